# No picture has a usable capture time: no dates anywhere, and events by
# position in the list.
. "$(dirname "$0")/show.bash"
velt -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 untimed
status=$?
show velt_results.csv
exit $status
