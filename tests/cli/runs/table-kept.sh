# A table that cannot be written at the end after all (here the device is
# full): the run fails, and its rows are kept in the temporary folder.
# Windows has no full device to write to.
. "$(dirname "$0")/show.bash"
if [[ $(head -c 4 "$(command -v velt)") != $'\x7fELF' ]]; then
  echo "no full device to write to"
  exit 0
fi
mkdir tmp
printf 'x' >tmp/full
TMPDIR=$PWD/tmp TMP=$PWD/tmp velt -readonly -o /dev/full -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 only
status=$?
ls tmp
show tmp/full-1
exit $status
