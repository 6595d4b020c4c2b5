# The temporary files of tables and of the short-named annotation files that
# killed runs left: a run that writes beside the images removes velt's own
# prediction tables' and annotation files' in its images' folders, and the
# run table's beside -o (any run, since it writes that table), when they are
# regular files from before the run; another run's, being written now, and
# names velt never gives stay.
. "$(dirname "$0")/show.bash"
c=card/DCIM/100CAM
left() {
  printf 'file,time' >"$1"
  touch -d '2026-01-01 00:00' "$1"
}
now() {
  printf 'file,time' >"$1"
  touch -d '+1 hour' "$1"
}
mkdir out
left $c/.preds_velt-simple-1_2026-01-01.csv.tmp123
left $c/.preds_velt-older_2025-12-31.csv.tmp4
now $c/.preds_velt-simple-1_2026-01-02.csv.tmp5
left $c/.preds_other_2026-01-01.csv.tmp6
left $c/.velt-0123abcd.tmp
now $c/.velt-4567cdef.tmp
left $c/.velt-0123ABCD.tmp
left $c/.velt-0123abc.tmp
left out/.run.csv.tmp77
now out/.run.csv.tmp78
left out/.other.csv.tmp79

velt -model models/simple.onnx -j 1 -readonly -o out/run.csv card >/dev/null || exit
echo "after the read-only run:"
tree card out
velt -model models/simple.onnx -j 1 -o out/run.csv card >/dev/null
status=$?
echo "after the run:"
tree card out
exit $status
