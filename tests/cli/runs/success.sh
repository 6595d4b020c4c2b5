# Animals in two folders between empty pictures, events counted by time; the
# run-wide table, the per-folder tables and an annotation file whole.
. "$(dirname "$0")/show.bash"
velt -model models/simple.onnx -j 2 -b 4 -s 1 -t 1 bursts
status=$?
show velt_results.csv
files bursts
show bursts/DCIM/100CAM/preds_*.csv bursts/DCIM/101CAM/preds_*.csv
show bursts/DCIM/100CAM/IMG_0002.JPG.data bursts/DCIM/101CAM/IMG_0001.JPG.data
exit $status
