# A model whose name (282 characters) makes the table's file name longer
# than a file name may be: the table gets a shortened name that keeps the
# start of the version and a hash of the whole filter name, and the run goes
# on to the annotation files, which keep the full name as their filter.
. "$(dirname "$0")/show.bash"
velt -model models/long.onnx -o run.csv -j 1 -b 1 -s 1 -t 1 small
status=$?
tree small
for f in small/DCIM/100CAM/preds_*.csv; do
  echo "$(basename "$f" | wc -c) bytes in the name, line break included"
done
show small/DCIM/100CAM/IMG_0001.JPG.data
echo
exit $status
