# A memory card's file system, FAT32, which keeps no permission bits: the
# annotation files are written, a new one and one in place of another
# tool's, and the table beside them. Fails when the card cannot be mounted.
. "$(dirname "$0")/show.bash"
mount=$(dirname "$0")/../../../testing/fat32_mount.sh
mnt=$(bash "$mount" mount fat) || exit 1
trap 'bash "$mount" unmount fat' EXIT
cp -r card/DCIM "$mnt/"
printf '[{"Operator":"earlier"},[0,10,0,10,[{"certainty":50,"filter":"other","species":"wolf"}]]]' >"$mnt/DCIM/100CAM/IMG_0001.JPG.data"
velt -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 -o run.csv "$mnt" >/dev/null
status=$?
names "$mnt"
show "$mnt"/DCIM/100CAM/IMG_000[12].JPG.data
exit $status
