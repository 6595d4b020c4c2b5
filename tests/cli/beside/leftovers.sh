# Temporary files that killed runs left beside the images: a run that writes
# the annotation files removes those of its images' files (regular files
# from before the run), and nothing that only looks alike; a read-only run
# removes nothing.
. "$(dirname "$0")/show.bash"
c=card/DCIM/100CAM
# left FILE: a half-written file from a run of long ago.
left() {
  printf '[{"Height":600,' >"$1"
  touch -d '2026-01-01 00:00' "$1"
}
left $c/.IMG_0001.JPG.data.tmp1658867332
left $c/.IMG_0001.JPG.data.tmp7
left $c/.IMG_0002.JPG.data.tmp42
# Another run's, being written now.
printf '[{"Height":600,' >$c/.IMG_0002.JPG.data.tmp43
touch -d '+1 hour' $c/.IMG_0002.JPG.data.tmp43
# Names velt never gives its temporary files, or for images not on the card.
left $c/.IMG_0003.JPG.data.tmp
left $c/.IMG_0003.JPG.data.tmp12x
left $c/.IMG_0003.JPG.tmp5
left $c/.IMG_0009.JPG.data.tmp5
# A folder and a link under the names velt would give.
mkdir $c/.IMG_0004.JPG.data.tmp99
touch -d '2026-01-01 00:00' $c/.IMG_0004.JPG.data.tmp99
left outside
ln -s ../../../outside $c/.IMG_0004.JPG.data.tmp98

run -readonly >/dev/null || exit
echo "after the read-only run:"
tree card
run >/dev/null
status=$?
echo "after the run:"
tree card
show outside
exit $status
