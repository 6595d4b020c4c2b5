# A camera whose clock repeats the same reading: noted, and its events by
# position in the list.
. "$(dirname "$0")/show.bash"
velt -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 unset
status=$?
show velt_results.csv
exit $status
