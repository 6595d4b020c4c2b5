# An empty file and a cut-off picture: their rows hold the decoder's message
# (and the cut-off one its capture time), they are counted apart, and they
# get no annotation file.
. "$(dirname "$0")/show.bash"
velt -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 broken
status=$?
show velt_results.csv
files broken
exit $status
