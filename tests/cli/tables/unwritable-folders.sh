# Folders whose table cannot be written do not stop the run: 100CAM is
# read-only (a bind mount, as a card with its lock switch on; root only),
# 101CAM holds a folder under the table's name. Each failed table has its
# line, the annotation files and the summary follow, and 102CAM, where a
# folder under the old temporary name ("NAME.csv.tmp") no longer matters,
# gets its table. The summary line counts the tables written.
. "$(dirname "$0")/show.bash"
mkdir "three/DCIM/101CAM/preds_velt-simple-1_${today}.csv" "three/DCIM/102CAM/preds_velt-simple-1_${today}.csv.tmp"
ro=three/DCIM/100CAM
if ! out=$( (mount --bind $ro $ro && mount -o remount,bind,ro $ro) 2>&1); then
  echo "cannot mount $ro read-only (as root): $out"
  exit 1
fi
trap 'umount three/DCIM/100CAM' EXIT
velt -model models/simple.onnx -o run.csv -j 1 -b 1 -s 1 -t 1 three
status=$?
tree three
exit $status
