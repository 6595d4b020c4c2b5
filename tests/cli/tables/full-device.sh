# The run-wide table on a device that fills up: the previous table stays
# whole under its name and no temporary file is left; once there is room
# again the table is replaced and keeps the permission bits it had (on
# Windows only its read-only flag, so that the table there reads 644). The
# device is a small tmpfs, which needs root to mount; without one the case
# fails and says why.
. "$(dirname "$0")/show.bash"
# A table that cannot be written is kept in the temporary folder instead.
mkdir full kept
export TMPDIR=$PWD/kept
if ! out=$(mount -t tmpfs -o size=64k velt-full full 2>&1); then
  echo "cannot mount a tmpfs (as root) for the full device: $out"
  exit 1
fi
trap 'umount full' EXIT
velt -readonly -model models/simple.onnx -o full/run.csv -j 1 -b 1 -s 1 -t 1 small >/dev/null 2>&1 ||
  echo "the first run failed"
chmod 0640 full/run.csv
cp full/run.csv before.csv
# Fill every block that is left.
dd if=/dev/zero of=full/fill bs=4k 2>/dev/null
velt -readonly -model models/simple.onnx -o full/run.csv -j 1 -b 1 -s 1 -t 1 wide >/dev/null
echo "status $?"
ls -A full
cmp before.csv full/run.csv && echo "the previous table is whole"
rm full/fill
velt -readonly -model models/simple.onnx -o full/run.csv -j 1 -b 1 -s 1 -t 1 wide >/dev/null
status=$?
ls -A full
stat -c '%a %s' full/run.csv
head -n 2 full/run.csv | cut -c 1-40
exit $status
