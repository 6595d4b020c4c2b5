#!/usr/bin/env bash
# velt-export folders on a generated card, as a user would run it: the
# label folders' layout, each copy equal to its picture with its time, a
# rerun that skips, a changed copy never overwritten, a destination inside
# the card refused (also through a link), -link within one file system and
# refused across two, and the card, after all of it, the same tree name for
# name and byte for byte.
#
#   bash tests/export/folders_test.sh VELT VELT_EXPORT MAKE_CARD
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# == 3)) || usage "folders_test.sh VELT VELT_EXPORT MAKE_CARD"
velt=$1
export_=$2
make_card=$3

make_temp_dir
card=$tmp/card

quietly make_card "$tmp/make_card.log" "$make_card" "$card"
# A name that HTML and shells both find awkward, and what a card holds
# besides pictures.
first=$(cd "$card" && find . -name '*.JPG' | LC_ALL=C sort | head -n 1)
odd="$(dirname "$first")/odd <&\"'> name.JPG"
cp -p "$card/$first" "$card/$odd"
printf 'x' >"$card/.hidden"
quietly velt "$tmp/velt.log" "$velt" -readonly -o "$tmp/results.csv" "$card"
snapshot "$card" >"$tmp/before"

# The table's file and label of each picture ("unreadable" for an error), as
# "LABEL/FILE" lines; velt's CSV quotes a cell with a quote in it.
python3 - "$tmp/results.csv" >"$tmp/expected" <<'PY' || fail "cannot read the table"
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.DictReader(f):
        print(("unreadable" if row["error"] else row["label"]) + "/" + row["file"])
PY
images=$(wc -l <"$tmp/expected")
grep -q '^unreadable/' "$tmp/expected" || fail "the generated card has no unreadable picture"
grep -q '^empty/' "$tmp/expected" || fail "the generated card has no empty picture"

run() {  # run NAME ARGS...: velt-export folders ARGS, streams in NAME.out and NAME.err
  local name=$1
  shift
  "$export_" folders "$@" >"$tmp/$name.out" 2>"$tmp/$name.err"
}

# The copies: the layout, equal bytes and times, no file left over.
sorted=$tmp/sorted
run first -card "$card" -to "$sorted" "$tmp/results.csv" || fail "folders failed: $(<"$tmp/first.err")"
[[ $(<"$tmp/first.out") == "$images copied, 0 skipped, 0 different, 0 failed" ]] ||
  fail "closing count: $(<"$tmp/first.out")"
[[ ! -s $tmp/first.err ]] || fail "messages on a clean run: $(<"$tmp/first.err")"
(cd "$sorted" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/got"
LC_ALL=C sort "$tmp/expected" | diff -u - "$tmp/got" >"$tmp/diff" || fail "layout:
$(<"$tmp/diff")"
while IFS= read -r line; do
  file=${line#*/}
  cmp -s "$card/$file" "$sorted/$line" || fail "$line differs from its picture"
  [[ $(stat -c %y "$card/$file") == "$(stat -c %y "$sorted/$line")" ]] || fail "$line lost its time"
  [[ $(stat -c %i "$card/$file") != "$(stat -c %i "$sorted/$line")" ]] || fail "$line is a link, not a copy"
done <"$tmp/expected"
[[ -f "$sorted/$(grep -F "odd <&" "$tmp/expected")" ]] || fail "the odd name was not copied"

# Again: all skipped; a changed copy and a removed one.
run again -j 3 -card "$card" -to "$sorted" "$tmp/results.csv" || fail "rerun failed: $(<"$tmp/again.err")"
[[ $(<"$tmp/again.out") == "0 copied, $images skipped, 0 different, 0 failed" ]] ||
  fail "rerun count: $(<"$tmp/again.out")"
changed=$(sed -n 2p "$tmp/expected")
removed=$(sed -n 3p "$tmp/expected")
printf 'edited by hand' >"$sorted/$changed"
rm "$sorted/$removed"
run third -card "$card" -to "$sorted" "$tmp/results.csv" || fail "third run failed: $(<"$tmp/third.err")"
[[ $(<"$tmp/third.out") == "1 copied, $((images - 2)) skipped, 1 different, 0 failed" ]] ||
  fail "third count: $(<"$tmp/third.out")"
[[ $(<"$tmp/third.err") == "different: $sorted/$changed is another file; $card/${changed#*/} not copied" ]] ||
  fail "different message: $(<"$tmp/third.err")"
[[ $(<"$sorted/$changed") == "edited by hand" ]] || fail "a different file was overwritten"
cmp -s "$card/${removed#*/}" "$sorted/$removed" || fail "the removed copy was not made again"
leftovers=$(find "$sorted" -name '.*')
[[ -z $leftovers ]] || fail "temporary files left: $leftovers"

# A destination inside the card, by its own name and through a link.
ln -s "$card" "$tmp/card-link"
for dest in "$card/sorted" "$card" "$tmp/card-link/DCIM/new"; do
  run inside -card "$card" -to "$dest" "$tmp/results.csv"
  status=$?
  ((status == 1)) || fail "-to $dest: status $status"
  [[ $(<"$tmp/inside.err") == "velt-export: the folder $dest is inside the card $card: choose one elsewhere" ]] ||
    fail "-to $dest: $(<"$tmp/inside.err")"
done
[[ ! -e $card/sorted && ! -e $card/DCIM/new ]] || fail "a refused destination was made"

# Hard links within one file system.
linked=$tmp/linked
run link -link -card "$card" -to "$linked" "$tmp/results.csv" || fail "-link failed: $(<"$tmp/link.err")"
[[ $(<"$tmp/link.out") == "$images linked, 0 skipped, 0 different, 0 failed" ]] ||
  fail "-link count: $(<"$tmp/link.out")"
while IFS= read -r line; do
  [[ $(stat -c %i "$card/${line#*/}") == "$(stat -c %i "$linked/$line")" ]] || fail "$line is not a link"
done <"$tmp/expected"
run relink -link -card "$card" -to "$linked" "$tmp/results.csv" || fail "-link rerun failed"
[[ $(<"$tmp/relink.out") == "0 linked, $images skipped, 0 different, 0 failed" ]] ||
  fail "-link rerun count: $(<"$tmp/relink.out")"

# -link onto another file system: a tmpfs of our own as root, else
# /dev/shm when it is one.
other=
if mkdir "$tmp/tmpfs" && mount -t tmpfs -o size=64m velt-test "$tmp/tmpfs" 2>/dev/null; then
  on_exit 'umount "$tmp/tmpfs"'
  other=$tmp/tmpfs
elif [[ -d /dev/shm && $(stat -c %d /dev/shm) != "$(stat -c %d "$tmp")" ]]; then
  other=$(mktemp -d /dev/shm/velt-folders.XXXXXX)
  on_exit 'rm -rf "$other"'
fi
[[ -n $other ]] || fail "no second file system to link across (not root, no /dev/shm)"
[[ $(stat -c %d "$other") != "$(stat -c %d "$card")" ]] || fail "$other is on the card's file system"
run cross -link -card "$card" -to "$other/sorted" "$tmp/results.csv"
status=$?
((status == 1)) || fail "-link across file systems: status $status"
table_first=$(sed -n 1p "$tmp/expected")
[[ $(<"$tmp/cross.err") == "velt-export: -link: $card/${table_first#*/} and $other/sorted are on different file systems, which hard links cannot cross (leave out -link to copy)" ]] ||
  fail "-link across file systems: $(<"$tmp/cross.err")"
[[ -z $(find "$other" -mindepth 1) ]] || fail "files left on the other file system: $(find "$other" -mindepth 1)"

snapshot "$card" >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" >"$tmp/diff" || fail "the card changed:
$(<"$tmp/diff")"
echo "ok: $images pictures sorted, copied and linked; the card stayed the same ($(wc -l <"$tmp/before") lines compared)"
