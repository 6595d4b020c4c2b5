# Only regular files are read, each within its size limit: the FIFO, the
# link to /dev/zero and the 3 GiB file fail in their own rows at once, the
# annotation files that are a FIFO and a device fail on their own lines, and
# the run goes on to the tables and the summary.
. "$(dirname "$0")/../runs/show.bash"
timeout 60 velt -model models/simple.onnx -j 2 -b 1 -s 1 -t 1 hostile
status=$?
show velt_results.csv
exit $status
