#!/usr/bin/env bash
# The read-only promise, checked as a user would: after a run with -readonly
# the card is the same tree as before, byte for byte and name for name,
# hidden entries included, and the run-wide CSV is written elsewhere. A run
# without -readonly over the same card then changes the tree, which shows
# that the comparison sees what velt writes.
#
#   bash tests/cli/readonly_test.sh VELT MAKE_CARD
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# == 2)) || usage "readonly_test.sh VELT MAKE_CARD"
velt=$1
make_card=$2

# The Windows build's programs run through the command prefix in VELT_RUNNER
# (Wine, on Linux).
runner=(${VELT_RUNNER:-})

make_temp_dir
card=$tmp/card

quietly make_card "$tmp/make_card.log" "${runner[@]}" "$make_card" "$card"
# What a card used before holds besides the pictures: annotation files, a
# table of an earlier run, hidden files and folders, a link.
first=$(cd "$card" && find . -name '*.JPG' | sort | head -n 1)
printf '[{"Operator":"earlier"}]' >"$card/$first.data"
printf 'file,time\n' >"$card/DCIM/preds_velt-old_2020-01-01.csv"
printf 'x' >"$card/.hidden"
mkdir -p "$card/.Trashes/501"
cp "$card/$first" "$card/.Trashes/501/._$(basename "$first")"
ln -s DCIM "$card/link"

snapshot "$card" >"$tmp/before"
mkdir "$tmp/out"
"${runner[@]}" "$velt" -readonly -o "$tmp/out/results.csv" "$card" >"$tmp/stdout" 2>"$tmp/stderr" ||
  fail "velt -readonly failed: $(<"$tmp/stderr")"
snapshot "$card" >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" >"$tmp/diff" || fail "the card changed under -readonly:
$(<"$tmp/diff")"

images=$(cd "$card" && find . -path ./.Trashes -prune -o -type f -name '*.JPG' -print | wc -l)
lines=$(wc -l <"$tmp/out/results.csv")
((lines == images + 1)) || fail "the CSV has $lines lines for $images images"
grep -q '^beside the images' "$tmp/stderr" && fail "-readonly printed the summary of the files beside the images"

# Without -readonly the same comparison sees the new files.
"${runner[@]}" "$velt" -o "$tmp/out/results.csv" "$card" >/dev/null 2>"$tmp/stderr" ||
  fail "velt without -readonly failed: $(<"$tmp/stderr")"
snapshot "$card" >"$tmp/written"
cmp -s "$tmp/before" "$tmp/written" && fail "a run without -readonly left the card as it was"
grep -Eq '^beside the images: preds CSV in [0-9]+ folders' "$tmp/stderr" ||
  fail "no summary of the files beside the images: $(<"$tmp/stderr")"
echo "ok: $images images; the card stayed the same under -readonly ($(wc -l <"$tmp/before") lines compared)"
