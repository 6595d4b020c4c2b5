# A table that cannot be written at the end after all (here the device is
# full): the run fails, and its rows are kept in the temporary folder, beside
# what is there already.
. "$(dirname "$0")/../runs/show.bash"
mkdir -p only/DCIM/100CAM tmp
make_jpeg -gray 128 -original "2026:05:09 07:00:00" only/DCIM/100CAM/IMG_0001.JPG
make_jpeg -gray 96 -original "2026:05:09 07:00:10" only/DCIM/100CAM/IMG_0002.JPG
printf 'x' >tmp/full
TMPDIR=$PWD/tmp velt -readonly -o /dev/full -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 only
status=$?
ls tmp
show tmp/full-1
exit $status
