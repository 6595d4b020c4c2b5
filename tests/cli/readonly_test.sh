#!/usr/bin/env bash
# The read-only promise, checked as a user would: after a run with -readonly
# the card is the same tree as before, byte for byte and name for name,
# hidden entries included, and the run-wide CSV is written elsewhere. A run
# without -readonly over the same card then changes the tree, which shows
# that the comparison sees what velt writes.
#
#   bash tests/cli/readonly_test.sh VELT MAKE_CARD
set -uo pipefail

if (($# != 2)); then
  echo "usage: readonly_test.sh VELT MAKE_CARD" >&2
  exit 2
fi
velt=$1
make_card=$2

# The Windows build's programs run through the command prefix in VELT_RUNNER
# (Wine, on Linux).
runner=(${VELT_RUNNER:-})

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
card=$tmp/card

fail() {
  echo "FAIL: $*"
  exit 1
}

"${runner[@]}" "$make_card" "$card" >/dev/null 2>"$tmp/make_card.log" || fail "make_card: $(<"$tmp/make_card.log")"
# What a card used before holds besides the pictures: annotation files, a
# table of an earlier run, hidden files and folders, a link.
first=$(cd "$card" && find . -name '*.JPG' | sort | head -n 1)
printf '[{"Operator":"earlier"}]' >"$card/$first.data"
printf 'file,time\n' >"$card/DCIM/preds_velt-old_2020-01-01.csv"
printf 'x' >"$card/.hidden"
mkdir -p "$card/.Trashes/501"
cp "$card/$first" "$card/.Trashes/501/._$(basename "$first")"
ln -s DCIM "$card/link"

# Every entry under the card: name, type, permission bits, modification
# time (a file made and removed again still changes its folder's time),
# size and link target; then the SHA-256 of every file.
snapshot() {
  (cd "$card" && find . -printf '%p %y %M %T@ %s %l\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}

snapshot >"$tmp/before"
mkdir "$tmp/out"
"${runner[@]}" "$velt" -readonly -o "$tmp/out/results.csv" "$card" >"$tmp/stdout" 2>"$tmp/stderr" ||
  fail "velt -readonly failed: $(<"$tmp/stderr")"
snapshot >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" >"$tmp/diff" || fail "the card changed under -readonly:
$(<"$tmp/diff")"

images=$(cd "$card" && find . -path ./.Trashes -prune -o -type f -name '*.JPG' -print | wc -l)
lines=$(wc -l <"$tmp/out/results.csv")
((lines == images + 1)) || fail "the CSV has $lines lines for $images images"
grep -q '^beside the images' "$tmp/stderr" && fail "-readonly printed the summary of the files beside the images"

# Without -readonly the same comparison sees the new files.
"${runner[@]}" "$velt" -o "$tmp/out/results.csv" "$card" >/dev/null 2>"$tmp/stderr" ||
  fail "velt without -readonly failed: $(<"$tmp/stderr")"
snapshot >"$tmp/written"
cmp -s "$tmp/before" "$tmp/written" && fail "a run without -readonly left the card as it was"
grep -Eq '^beside the images: preds CSV in [0-9]+ folders' "$tmp/stderr" ||
  fail "no summary of the files beside the images: $(<"$tmp/stderr")"
echo "ok: $images images; the card stayed the same under -readonly ($(wc -l <"$tmp/before") lines compared)"
