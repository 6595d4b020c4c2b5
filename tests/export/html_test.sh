#!/usr/bin/env bash
# velt-export html on a generated card, opened in headless chromium as a
# user would open it from a USB stick: index.html, a species page, a
# camera folder's page and the empty page load every picture, link only to
# the card's files and the report's own, ask nothing of the network and log
# no error, and names holding <, & and quotes show as text. A second run
# makes no thumbnail again, and the card stays as it was.
#
#   bash tests/export/html_test.sh VELT VELT_EXPORT MAKE_CARD WORK
#
# WORK (emptied first) keeps the card, the report and the screenshots in
# WORK/shots for a look.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# == 4)) || usage "html_test.sh VELT VELT_EXPORT MAKE_CARD WORK"
velt=$1
export_=$2
make_card=$3
work=$4
checker=$(cd "$(dirname "$0")/../browser" && pwd)/check_pages.mjs
[[ -d $(dirname "$checker")/node_modules/playwright-core ]] ||
  fail "no playwright-core in $(dirname "$checker")/node_modules: run scripts/setup.sh"

rm -rf "$work"
mkdir -p "$work"
card=$work/card
report=$work/report
quietly make_card "$work/make_card.log" "$make_card" "$card"
# Awkward names where the pages show them: the picture without EXIF (an
# event of its own on its species' page) and the damaged one (listed on the
# overview).
untimed=$(cd "$card" && find . -name 'NOEXIF.JPG' | head -n 1)
damaged=$(cd "$card" && find . -name 'CUT_*.JPG' | head -n 1)
[[ -n $untimed && -n $damaged ]] || fail "the generated card lacks NOEXIF.JPG or CUT_*.JPG"
odd_untimed="odd <&\"'> untimed.JPG"
odd_damaged="cut <&\"'> damaged.JPG"
mv "$card/$untimed" "$card/$(dirname "$untimed")/$odd_untimed"
mv "$card/$damaged" "$card/$(dirname "$damaged")/$odd_damaged"
# A long camera folder name, whose files' paths must break between folders.
long_folder=DCIM/102_WOOD_beech_plantation_north_edge_by_the_old_gate
[[ -d $card/DCIM/102_WOOD ]] || fail "the generated card lacks DCIM/102_WOOD"
mv "$card/DCIM/102_WOOD" "$card/$long_folder"
quietly velt "$work/velt.log" "$velt" -readonly -o "$work/results.csv" "$card"
snapshot "$card" >"$work/before"

"$export_" html -card "$card" -o "$report" "$work/results.csv" >"$work/first.out" 2>"$work/first.err" ||
  fail "html failed: $(<"$work/first.err")"
[[ $(<"$work/first.out") =~ ^([0-9]+)\ pages\;\ thumbnails:\ ([0-9]+)\ made,\ 0\ up\ to\ date,\ 0\ failed$ ]] ||
  fail "counts: $(<"$work/first.out")"
pages=${BASH_REMATCH[1]}
thumbnails=${BASH_REMATCH[2]}
((thumbnails > 0)) || fail "no thumbnails"
[[ $(find "$report" -name '*.html' | wc -l) == "$pages" ]] || fail "$pages pages said, others found"
[[ $(find "$report/thumbs" -name '*.jpg' | wc -l) == "$thumbnails" ]] || fail "$thumbnails thumbnails said, others found"

species=$(grep -l -F 'odd &lt;&amp;&quot;&#39;&gt; untimed.JPG' "$report"/species-*.html | head -n 1)
[[ -n $species ]] || fail "no species page shows the untimed picture"
folder=$(grep -l 'class="chart"' "$report"/folder-*.html | head -n 1)
[[ -n $folder ]] || fail "no folder page has a chart"
# The folder whose clock looks unset: the note, and no chart of its times.
unset_page=$(grep -l '<h1>DCIM/103_UNSET</h1>' "$report"/folder-*.html | head -n 1)
[[ -n $unset_page ]] || fail "no page for DCIM/103_UNSET"
grep -q 'Not charted: the camera clock looks unset' "$unset_page" || fail "$unset_page: no note in place of the charts"
! grep -q 'class="chart"' "$unset_page" || fail "$unset_page: charts of an unset clock"
# The overview's best pictures say their folder and file, and link both.
grep -q '<p class="place"><a href="folder-[0-9]*.html">DCIM/<wbr>[^<]*</a><br><span class="file"><a href="' \
  "$report/index.html" || fail "index.html: best pictures without their folder and file"

node "$checker" --card "$card" --shots "$work/shots" --text "$(basename "$odd_damaged")" \
  "$report/index.html" >"$work/check.log" 2>&1 || fail "index.html: $(<"$work/check.log")"
node "$checker" --card "$card" --shots "$work/shots" --text "$(basename "$odd_untimed")" \
  "$species" >"$work/check.log" 2>&1 || fail "$(basename "$species"): $(<"$work/check.log")"
node "$checker" --card "$card" --shots "$work/shots" "$folder" "$unset_page" "$report/empty.html" \
  >"$work/check.log" 2>&1 || fail "folder and empty pages: $(<"$work/check.log")"

# Again: every thumbnail is up to date and stays untouched.
(cd "$report/thumbs" && find . -type f -printf '%p %T@\n' | LC_ALL=C sort) >"$work/thumbs.before"
"$export_" html -card "$card" -o "$report" "$work/results.csv" >"$work/again.out" 2>"$work/again.err" ||
  fail "html rerun failed: $(<"$work/again.err")"
[[ $(<"$work/again.out") == "$pages pages; thumbnails: 0 made, $thumbnails up to date, 0 failed" ]] ||
  fail "rerun counts: $(<"$work/again.out")"
(cd "$report/thumbs" && find . -type f -printf '%p %T@\n' | LC_ALL=C sort) | diff -u "$work/thumbs.before" - >"$work/diff" ||
  fail "thumbnails were made again: $(<"$work/diff")"

snapshot "$card" >"$work/after"
diff -u "$work/before" "$work/after" >"$work/diff" || fail "the card changed: $(<"$work/diff")"
echo "ok: $pages pages, $thumbnails thumbnails checked in chromium; screenshots in $work/shots"
