# Only empty pictures: the species table gives way to one line.
. "$(dirname "$0")/show.bash"
velt -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 empties
status=$?
show velt_results.csv
exit $status
