#!/usr/bin/env bash
# The page checker against a tiny report: the fixture passes and leaves its
# screenshot, and each broken variant of it is rejected with exactly its
# violations.
#
#   check_pages_test.sh WORK
#
# WORK (emptied first) receives the card and report, the variants, and the
# screenshots in WORK/shots, which stay for a look.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: check_pages_test.sh WORK}
if [[ ! -d $here/node_modules/playwright-core ]]; then
  echo "no playwright-core in $here/node_modules: run scripts/setup.sh" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
cp -R "$here/fixtures/." "$work/"
card=$work/card
report=$work/report
# A name that must show as text; it cannot be committed on every system.
name="Fox <b> & \"Jay's\""
cp "$card/DCIM/100MEDIA/IMG_0001.JPG" "$card/DCIM/100MEDIA/$name.JPG"
mkdir -p "$work/elsewhere"
cp "$card/DCIM/100MEDIA/IMG_0001.JPG" "$work/elsewhere/IMG_0001.JPG"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

html=$(<"$report/index.html")
thumb_tag='src="thumbs/IMG_0001.jpg" width="320"'
first_link='href="../card/DCIM/100MEDIA/IMG_0001.JPG"'
escaped='Fox &lt;b&gt; &amp; &quot;Jay&#39;s&quot;'

# variant [-g] NAME FROM TO EXPECTED...: report/NAME.html is index.html with
# its first FROM (every one, with -g) replaced by TO; the checker must say
# exactly the EXPECTED lines about it, in any order.
pages=("$report/index.html")
declare -A wanted=(["$report/index.html"]="")
variant() {
  local all=0
  if [[ $1 == -g ]]; then
    all=1
    shift
  fi
  local page=$report/$1.html from=$2 to=$3
  shift 3
  if ((all)); then
    printf '%s\n' "${html//"$from"/"$to"}" >"$page"
  else
    printf '%s\n' "${html/"$from"/"$to"}" >"$page"
  fi
  cmp -s "$page" "$report/index.html" && fail "$page: nothing replaced"
  pages+=("$page")
  wanted[$page]=$(printf '%s\n' "$@" | LC_ALL=C sort)
}

blocked="console error: Failed to load resource: net::ERR_BLOCKED_BY_CLIENT.Inspector"
variant missing_image "$thumb_tag" 'src="thumbs/IMG_0009.jpg" width="320"' \
  "image not loaded: thumbs/IMG_0009.jpg" \
  "console error: Failed to load resource: net::ERR_FILE_NOT_FOUND"
variant missing_link "$first_link" 'href="../card/DCIM/100MEDIA/IMG_0002.JPG"' \
  "link to a missing file: file://$card/DCIM/100MEDIA/IMG_0002.JPG"
variant outside_link "$first_link" 'href="../elsewhere/IMG_0001.JPG"' \
  "link to a picture outside the card and the report: file://$work/elsewhere/IMG_0001.JPG"
variant external_image "$thumb_tag" 'src="http://example.invalid/IMG_0001.jpg" width="320"' \
  "network request: http://example.invalid/IMG_0001.jpg" \
  "image not loaded: http://example.invalid/IMG_0001.jpg" \
  "$blocked"
variant external_style '</title>' \
  '</title><link rel="stylesheet" href="https://example.invalid/report.css">' \
  "network request: https://example.invalid/report.css" \
  "$blocked"
variant script_error '</body>' '<script>showEvents();</script></body>' \
  "script error: showEvents is not defined"
variant console_error '</body>' '<script>console.error("no events");</script></body>' \
  "console error: no events"
# A box over the first thumbnail as the report draws one, shown; the same
# box hidden.
img='<img src="thumbs/IMG_0001.jpg" width="320" height="240" alt="IMG_0001.JPG">'
boxed() {
  printf '<span style="position:relative;display:inline-block">%s<span class="box" %s %s></span></span>' \
    "$img" 'title="deer 0.93" style="position:absolute;left:20%;top:25%;width:40%;height:30%;' \
    "border:2px solid #ffd21f\"$1"
}
variant drawn_box "$img" "$(boxed "")"
variant hidden_box "$img" "$(boxed " hidden")" \
  "box 1 (deer 0.93) not drawn: no part of its border shows"
variant -g unescaped_name "$escaped" "$name" \
  "text not shown: \"Fox <b> & \\\"Jay's\\\"\""

# One run over every page; its lines say which page they are about.
status=0
out=$(node "$here/check_pages.mjs" --card "$card" --shots "$work/shots" --text "$name" \
  "${pages[@]}") || status=$?
((status == 1)) || fail "status $status, wanted 1 for the broken variants"
for page in "${pages[@]}"; do
  got=""
  while IFS= read -r line; do
    if [[ $line == "$page: "* ]]; then got+="${line#"$page: "}"$'\n'; fi
  done <<<"$out"
  got=$(printf '%s' "$got" | LC_ALL=C sort)
  if [[ $got != "${wanted[$page]}" ]]; then
    fail "${page##*/} said:"$'\n'"$got"$'\n'"wanted:"$'\n'"${wanted[$page]}"
  fi
  [[ -s $work/shots/$(basename "$page" .html).png ]] || fail "${page##*/}: no screenshot"
done

if ((failures)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "check_pages: the fixture passes, $((${#pages[@]} - 1)) variants gave exactly their faults;" \
  "screenshots in $work/shots"
