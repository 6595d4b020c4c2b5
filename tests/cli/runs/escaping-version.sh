# A model named "../../x": its per-folder table stays in the image folder,
# with "_" for each separator in the file name only, and the run adds no
# other file than the annotation file and the run-wide table.
. "$(dirname "$0")/show.bash"
before=$(find . | LC_ALL=C sort)
velt -model models/escape.onnx -j 1 -b 1 -s 1 -t 1 escape
status=$?
echo "--- added:"
LC_ALL=C comm -13 <(echo "$before") <(find . | LC_ALL=C sort) | sed "s/_${today}\.csv\$/_@TODAY@.csv/"
show escape/DCIM/100CAM/preds_*.csv escape/DCIM/100CAM/IMG_0001.JPG.data
exit $status
