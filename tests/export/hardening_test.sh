#!/usr/bin/env bash
# What velt-export refuses and what it leaves behind, as a hostile card, a
# crafted table and a careless user would try it: table cells that lead out
# of the card, outputs that are inputs or no regular files, report folders
# of others, links in the card and in the destination, the umask, a
# package swap killed between its renames, thumbnails of another picture
# under the same name, and the longest names. Each case with its message.
#
#   bash tests/export/hardening_test.sh VELT VELT_EXPORT MAKE_JPEG MODELS
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# == 4)) || usage "hardening_test.sh VELT VELT_EXPORT MAKE_JPEG MODELS"
velt=$1
E=$2
make_jpeg=$3
models=$4
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)

make_temp_dir
cd "$tmp" || exit 1
cp "$models"/simple.onnx "$models"/simple.json .
M=(-model simple.onnx)
mkdir -p card/DCIM/100CAM card/DCIM/101CAM
"$make_jpeg" -gray 160 -original "2026:05:01 06:00:00" card/DCIM/100CAM/IMG_0001.JPG >/dev/null || fail make_jpeg
"$make_jpeg" -gray 64 -original "2026:05:01 07:00:00" card/DCIM/101CAM/IMG_0002.JPG >/dev/null || fail make_jpeg
quietly velt velt.log "$velt" -readonly -model simple.onnx -o run.csv card
H=$(head -n 1 run.csv)
R=$(sed -n 2p run.csv | cut -d, -f4-)

# expect NAME STATUS MESSAGE COMMAND...: COMMAND ends with STATUS and its
# standard error is MESSAGE.
expect() {
  local name=$1 want_status=$2 want=$3
  local f=${name//\//_}
  shift 3
  "$@" >"$f.out" 2>"$f.err"
  local status=$?
  ((status == want_status)) || fail "$name: status $status: $(<"$f.err")"
  [[ $(<"$f.err") == "$want" ]] || fail "$name: stderr
$(<"$f.err")
wanted
$want"
}

# A table's cell that climbs, is absolute, or goes through a link that
# leaves the card: refused by html and folders alike, nothing written.
mkdir -p victim card/d/d/d card/victim
ln -s d/d/d card/X
ln -s "$tmp/victim" card/out
"$make_jpeg" -size 64x48 victim/cat.jpg >/dev/null
touch -d 2020-01-01 victim/cat.jpg
cp victim/cat.jpg card/victim/cat
snapshot victim >victim.before
for cell in "X/../../../victim/cat" "$tmp/card/victim/cat" "out/cat.jpg"; do
  printf '%s\n%s\n' "$H" "$cell,$(dirname "$cell"),2026-06-13 08:00:00,$R" >bad.csv
  want="velt-export: file $cell: not a path inside the card"
  [[ $cell == out/* ]] && want="velt-export: file $cell: leads out of the card card through a link"
  expect "html-$cell" 1 "$want" "$E" html "${M[@]}" -card card -o report-bad bad.csv
  expect "folders-$cell" 1 "$want" "$E" folders "${M[@]}" -card card -to sorted-bad bad.csv
done
[[ ! -e report-bad && ! -e sorted-bad ]] || fail "a refused run made its folder"
snapshot victim | diff -u victim.before - >diff || fail "victim changed: $(<diff)"
rm -r card/X card/out card/d card/victim victim

# An output that is an input by identity, or no regular file.
mkdir folder
ln run.csv hard.csv
cases=(
  "timelapse -o run.csv|the JSON run.csv is the table run.csv"
  "timelapse -o hard.csv|the JSON hard.csv is the table run.csv"
  "timelapse -o simple.onnx|the JSON simple.onnx is the model simple.onnx"
  "timelapse -o simple.json|the JSON simple.json is the model description simple.json"
  "timelapse -o folder|the JSON folder is not a regular file"
  "merge -o run.csv|the CSV run.csv is the table run.csv"
  "camtrap-dp -o .|the package file ./media.csv is the table ./media.csv"
)
if mknod node c 1 3 2>/dev/null; then cases+=("timelapse -o node|the JSON node is not a regular file"); fi
cp run.csv media.csv
for c in "${cases[@]}"; do
  read -ra args <<<"${c%%|*}"
  table=run.csv
  [[ ${args[0]} == camtrap-dp ]] && table=./media.csv
  expect "out-${args[2]}" 1 "velt-export: ${c#*|}: choose -o elsewhere" "$E" "${args[@]}" "${M[@]}" "$table"
done
cmp -s run.csv hard.csv && [[ $(head -c 4 run.csv) == file ]] || fail "run.csv was replaced"
[[ -c node || ! -e node ]] || fail "the device node was replaced"
rm -f media.csv node

# New files get 0666 less the umask.
(umask 077 && "$E" timelapse "${M[@]}" -o masked.json run.csv) || fail "timelapse failed"
[[ $(stat -c %a masked.json) == 600 ]] || fail "masked.json: mode $(stat -c %a masked.json)"

# html writes into an empty folder or one of its own, never onto the card.
mkdir mine && echo "<p>my page</p>" >mine/index.html
expect html-others 1 "velt-export: the folder mine holds files that html did not make: choose an empty folder or a report of html's" \
  "$E" html "${M[@]}" -card card -o mine run.csv
[[ $(<mine/index.html) == "<p>my page</p>" ]] || fail "the user's index.html was replaced"
expect html-card 1 "velt-export: the folder card/report is inside the card card: choose one elsewhere" \
  "$E" html "${M[@]}" -card card -o card/report run.csv
[[ ! -e card/report ]] || fail "a report was made on the card"
mkdir empty
"$E" html "${M[@]}" -card card -o empty run.csv >html1.out 2>&1 || fail "html into an empty folder: $(<html1.out)"
# A report of before the mark counts as html's.
rmdir empty/.velt-report
"$E" html "${M[@]}" -card card -o empty run.csv >html2.out 2>&1 || fail "html over its old report: $(<html2.out)"
[[ $(<html2.out) == *"0 made, 2 up to date, 0 failed" ]] || fail "rerun: $(<html2.out)"
# Another picture under the same name and time is not up to date.
touch -r card/DCIM/100CAM/IMG_0001.JPG stamp
"$make_jpeg" -gray 192 card/DCIM/100CAM/IMG_0001.JPG >/dev/null
touch -r stamp card/DCIM/100CAM/IMG_0001.JPG
"$E" html "${M[@]}" -card card -o empty run.csv >html3.out 2>&1 || fail "html rerun: $(<html3.out)"
[[ $(<html3.out) == *"1 made, 1 up to date, 0 failed" ]] || fail "changed picture: $(<html3.out)"

# folders: a link below a label folder of DEST is never followed into the
# card; a link on the card is no picture to copy.
snapshot card >card.before
mkdir -p sorted/deer
ln -s "$tmp/card/DCIM" sorted/deer/DCIM
expect folders-link 1 "failed: sorted/deer/DCIM is a link: links inside the output folder are not followed
velt-export: 1 of 2 pictures failed" "$E" folders "${M[@]}" -card card -to sorted run.csv
snapshot card | diff -u card.before - >diff || fail "the card changed: $(<diff)"
rm -r sorted
mv card/DCIM/101CAM/IMG_0002.JPG real.jpg
ln -s /etc/passwd card/DCIM/101CAM/IMG_0002.JPG
expect folders-not-file 0 "not a file: card/DCIM/101CAM/IMG_0002.JPG" \
  "$E" folders "${M[@]}" -card card -to sorted run.csv
[[ $(<folders-not-file.out) == "1 copied, 0 skipped, 0 different, 1 not a file, 0 failed" ]] ||
  fail "not a file: $(<folders-not-file.out)"
[[ -z $(find sorted -name IMG_0002.JPG) ]] || fail "the link's target was copied"
rm card/DCIM/101CAM/IMG_0002.JPG && mv real.jpg card/DCIM/101CAM/IMG_0002.JPG
rm -r sorted
# Re-sorting at a new threshold moves the earlier copy: no picture in two
# label folders.
"$E" folders "${M[@]}" -card card -to sorted run.csv >sort1.out 2>&1 || fail "folders: $(<sort1.out)"
"$E" folders "${M[@]}" -threshold 0.2 -card card -to sorted run.csv >sort2.out 2>&1 || fail "re-sort: $(<sort2.out)"
[[ $(<sort2.out) == "0 copied, 1 skipped, 0 different, 1 moved, 0 failed" ]] || fail "re-sort: $(<sort2.out)"
[[ -f sorted/deer/DCIM/101CAM/IMG_0002.JPG && ! -e sorted/empty/DCIM/101CAM/IMG_0002.JPG ]] ||
  fail "re-sort left: $(cd sorted && find . -type f)"
rm -r sorted
# -animals: the empty picture stays out.
"$E" folders "${M[@]}" -animals -card card -to sorted run.csv >animals.out 2>&1 || fail "-animals: $(<animals.out)"
[[ $(<animals.out) == "1 copied, 0 skipped, 0 different, 0 failed" && ! -e sorted/empty ]] ||
  fail "-animals: $(<animals.out); $(ls sorted)"
rm -r sorted

# The longest names: temporary names do not grow with them.
long=$(printf 'L%.0s' {1..240}).JPG
cp card/DCIM/100CAM/IMG_0001.JPG "card/DCIM/100CAM/$long"
quietly velt velt-long.log "$velt" -readonly -model simple.onnx -o long.csv card
"$E" folders "${M[@]}" -card card -to sorted long.csv >long.out 2>&1 || fail "folders, long name: $(<long.out)"
[[ -f sorted/deer/DCIM/100CAM/$long ]] || fail "the long name was not copied: $(<long.out)"
"$E" html "${M[@]}" -card card -o long-report long.csv >long-html.out 2>&1 || fail "html, long name: $(<long-html.out)"
[[ $(<long-html.out) == *"3 made, 0 up to date, 0 failed" ]] || fail "html, long name: $(<long-html.out)"
rm "card/DCIM/100CAM/$long"

# camtrap-dp killed at each of its renames: the next run finishes or rolls
# back the swap and leaves none of its hidden folders.
if command -v strace >/dev/null; then
  cp "$src"/tests/cli/export/camtrap/project.json .
  head -n 3 "$src"/tests/cli/export/camtrap/deployments.csv >deployments.csv
  pkg=(camtrap-dp "${M[@]}" -deployments deployments.csv -project project.json -o pkg run.csv)
  quietly camtrap-dp camtrap.log "$E" "${pkg[@]}"
  for when in 1 2 3; do
    { strace -f -o /dev/null -e inject=rename:signal=SIGKILL:when=$when "$E" "${pkg[@]}" >/dev/null; } 2>/dev/null
    quietly "camtrap-dp after a kill at rename $when" camtrap.log "$E" "${pkg[@]}"
    [[ $(ls pkg | tr '\n' ' ') == "datapackage.json deployments.csv media.csv observations.csv " ]] ||
      fail "kill at rename $when: pkg holds $(ls -a pkg)"
    [[ -z $(find . -maxdepth 1 -name '.pkg.*') ]] || fail "kill at rename $when left $(find . -maxdepth 1 -name '.pkg.*')"
  done
else
  fail "strace is not installed (scripts/setup.sh installs it)"
fi
echo "ok: every refusal with its message; nothing written outside its place"
