# The folder and the table path as typed, "./typed/" and "./run.csv", in the
# header line and the summary; the tables' paths are relative to the folder.
. "$(dirname "$0")/show.bash"
velt -o ./run.csv -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 ./typed/
status=$?
show run.csv
files typed
show typed/preds_*.csv
exit $status
