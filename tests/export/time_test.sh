#!/usr/bin/env bash
# Clocks, visits and effort on a generated card whose pictures carry EXIF
# times written by exiftool (an independent writer, and reader afterwards):
# a fixed offset, a reference picture, drift over 90 days, a clock on
# Berlin time across the step to summer time, a day/month swap, two folders
# of one camera, gaps and a clock reset. The clock file's corrections reach
# visits, effort and the Camtrap DP package (which passes the package
# checker), R loads the effort table as camtrapR wants it, and the card,
# after all of it, is the same tree byte for byte.
#
#   bash tests/export/time_test.sh VELT VELT_EXPORT MAKE_JPEG
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# == 3)) || usage "time_test.sh VELT VELT_EXPORT MAKE_JPEG"
velt=$(realpath "$1")
export_=$(realpath "$2")
make_jpeg=$(realpath "$3")
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)
model=$src/testdata/models/simple.onnx
command -v exiftool >/dev/null || fail "no exiftool: run scripts/setup.sh"
command -v Rscript >/dev/null || fail "no Rscript: run scripts/setup.sh"

make_temp_dir
card=$tmp/card
cd "$tmp" || exit 1

# pic FOLDER/FILE LABEL "YYYY:MM:DD hh:mm:ss": a picture the simple model
# labels so (deer: strong red; fox: green above red; empty: dark gray),
# its capture time written by exiftool.
pic() {
  local file=$card/DCIM/$1
  mkdir -p "$(dirname "$file")"
  case $2 in
    deer) "$make_jpeg" -quality 60 -rgb 224,32,0 "$file" ;;
    fox) "$make_jpeg" -quality 60 -rgb 160,192,0 "$file" ;;
    empty) "$make_jpeg" -quality 60 -gray 64 "$file" ;;
  esac || fail "make_jpeg $1"
  exiftool -q -overwrite_original "-DateTimeOriginal=$3" "$file" || fail "exiftool $1"
}
# Camera A, two folders: visits, a gap of days, midnight, a clock reset.
pic 100RECNX/IMG_0001.JPG deer "2026:05:01 06:00:00"
pic 100RECNX/IMG_0002.JPG deer "2026:05:01 06:01:00"
pic 100RECNX/IMG_0003.JPG fox "2026:05:01 06:01:30"
pic 100RECNX/IMG_0004.JPG empty "2026:05:02 12:00:00"
pic 100RECNX/IMG_0005.JPG fox "2026:05:03 20:00:00"
pic 100RECNX/IMG_0006.JPG deer "2026:05:07 23:59:30"
pic 100RECNX/IMG_0007.JPG deer "2026:05:08 00:00:40"
pic 101RECNX/IMG_0001.JPG fox "2026:05:08 18:00:00"
pic 101RECNX/IMG_0002.JPG fox "2026:05:08 18:00:50"
pic 101RECNX/IMG_0003.JPG deer "2026:05:08 18:01:10"
pic 101RECNX/IMG_0004.JPG deer "2026:05:08 18:01:20"
pic 101RECNX/IMG_0005.JPG empty "2026:05:09 09:00:00"
pic 101RECNX/IMG_0006.JPG empty "1999:01:01 00:00:05"
pic 101RECNX/IMG_0007.JPG empty "1999:01:01 00:10:00"
# B: a fixed offset of +1d 02:30:00.
pic 102CAM/IMG_0001.JPG deer "2026:04:30 03:30:00"
pic 102CAM/IMG_0002.JPG empty "2026:04:30 04:00:00"
# C: a clock reset to 1999, one reference picture.
pic 103CAM/IMG_0001.JPG fox "1999:12:31 23:00:10"
pic 103CAM/IMG_0002.JPG fox "1999:12:31 23:01:10"
# D: losing 6 s a day, two reference pictures 90 days apart.
pic 104CAM/IMG_0001.JPG deer "2026:02:01 12:00:00"
pic 104CAM/IMG_0002.JPG deer "2026:03:18 12:00:00"
pic 104CAM/IMG_0003.JPG deer "2026:05:02 12:00:00"
pic 104CAM/IMG_0004.JPG deer "2026:05:17 12:00:00"
# E: on Berlin time, across the step of 2026-03-29 02:00 to 03:00.
pic 105CAM/IMG_0001.JPG fox "2026:03:29 01:59:30"
pic 105CAM/IMG_0002.JPG fox "2026:03:29 03:00:30"
pic 105CAM/IMG_0003.JPG fox "2026:07:01 12:00:00"
# F: day and month swapped.
pic 106CAM/IMG_0001.JPG deer "2026:03:04 10:00:00"
pic 106CAM/IMG_0002.JPG deer "2026:12:04 10:00:00"

snapshot "$card" >before
quietly velt velt.log "$velt" -readonly -model "$model" -o results.csv "$card"
ex() { "$export_" "$1" -model "$model" "${@:2}"; }

# The template: a row per folder with what the clock recorded.
ex clock -o clock.csv results.csv >clock.out 2>clock.err || fail "clock: $(<clock.err)"
python3 - <<'PY' || fail "clock template"
import csv
rows = {r["folder"]: r for r in csv.DictReader(open("clock.csv", encoding="utf-8-sig"))}
assert len(rows) == 7, rows.keys()
r = rows["DCIM/101RECNX"]
assert (r["firstTime"], r["lastTime"], r["pictures"]) == ("1999-01-01 00:00:05", "2026-05-09 09:00:00", "7"), r
assert rows["DCIM/103CAM"]["firstTime"] == "1999-12-31 23:00:10"
PY
ex clock -o clock.csv results.csv >/dev/null 2>again.err && fail "clock overwrote its file"
[[ $(<again.err) == "velt-export: clock.csv exists already: fill it in, or remove it for a new template" ]] ||
  fail "clock again: $(<again.err)"

# Filled in.
cat >clock.csv <<'CSV'
folder,deploymentID,offset,referenceFile,referenceTime,referenceFile2,referenceTime2,timeZone,utcOffset,dayMonthSwap
DCIM/100RECNX,camA,,,,,,,+02:00,
DCIM/101RECNX,camA,,,,,,,+02:00,
DCIM/102CAM,camB,+1d 02:30:00,,,,,,,
DCIM/103CAM,camC,,DCIM/103CAM/IMG_0001.JPG,2026-05-02 07:00:00,,,,,
DCIM/104CAM,camD,,DCIM/104CAM/IMG_0001.JPG,2026-02-01 12:00:00,DCIM/104CAM/IMG_0003.JPG,2026-05-02 12:09:00,,,
DCIM/105CAM,camE,,,,,,Europe/Berlin,+01:00,
DCIM/106CAM,camF,,,,,,,,true
CSV
cat >deployments.csv <<'CSV'
folder,deploymentID,latitude,longitude,utcOffset
DCIM/100RECNX,camA,50.1,8.6,+02:00
DCIM/101RECNX,camA,50.1,8.6,+02:00
DCIM/102CAM,camB,50.2,8.7,+02:00
DCIM/103CAM,camC,50.3,8.8,+02:00
DCIM/104CAM,camD,50.4,8.9,+01:00
DCIM/105CAM,camE,50.5,9.0,+01:00
DCIM/106CAM,camF,50.6,9.1,+02:00
CSV
cat >project.json <<'JSON'
{"contributors": [{"title": "Field team", "role": "contact"}],
 "project": {"title": "Clock test", "samplingDesign": "targeted",
             "captureMethod": ["activityDetection"], "individualAnimals": false}}
JSON

# velt's summary with corrected times: its events and dates (the swap
# makes 2026-12-04 into 2026-04-12; Berlin's two foxes become one event).
ex summary -clock clock.csv results.csv >summary.out 2>summary.err || fail "summary: $(<summary.err)"
grep -Eq '^  deer +10 +13 +5  2026-02-01 \.\. 2026-05-17 ' summary.out || fail "summary's deer: $(<summary.out)"
grep -Eq '^  fox +6 +9 +4  2026-03-29 \.\. 2026-07-01 ' summary.out || fail "summary's fox: $(<summary.out)"

# Visits without and with the clock file.
ex visits -o raw-visits.csv results.csv >/dev/null 2>visits.err || fail "visits: $(<visits.err)"
ex visits -clock clock.csv -o visits.csv results.csv >visits.out 2>visits.err ||
  fail "visits: $(<visits.err)"
[[ $(<visits.out) == "visits.csv: 19 visits of 6 cameras (gap 2m)" ]] || fail "visits: $(<visits.out)"
python3 - <<'PY' || fail "visits"
import csv
def visits(name):
    return list(csv.DictReader(open(name, encoding="utf-8")))
raw, fixed = visits("raw-visits.csv"), visits("visits.csv")
by_best = {r["best_picture"]: r for r in fixed}
# Two folders, one camera: the visit of 101RECNX's first four pictures.
v = by_best["DCIM/101RECNX/IMG_0003.JPG"]
assert (v["camera"], v["pictures"], v["label"], v["also"], v["picture_labels"]) == \
    ("camA", "4", "deer", "fox", "deer:2|fox:2"), v
# Across midnight: one visit.
v = by_best["DCIM/100RECNX/IMG_0006.JPG"]
assert (v["start"], v["end"], v["pictures"]) == ("2026-05-07 23:59:30", "2026-05-08 00:00:40", "2"), v
# The first visit: two deer and a fox make a deer.
v = by_best["DCIM/100RECNX/IMG_0001.JPG"]
assert (v["pictures"], v["label"], v["also"]) == ("3", "deer", ""), v
# Berlin: an hour apart as recorded, a minute once corrected.
assert sum(r["camera"] == "DCIM/105CAM" for r in raw) == 3, raw
e = [r for r in fixed if r["camera"] == "camE"]
assert [(r["start"], r["end"], r["pictures"]) for r in e] == [
    ("2026-03-29 01:59:30", "2026-03-29 02:00:30", "2"), ("2026-07-01 11:00:00", "2026-07-01 11:00:00", "1")], e
# The offset, the reference, the drift and the swap.
starts = {r["best_picture"]: r["start"] for r in fixed}
expect = {
    "DCIM/102CAM/IMG_0001.JPG": "2026-05-01 06:00:00",
    "DCIM/103CAM/IMG_0001.JPG": "2026-05-02 07:00:00",
    "DCIM/104CAM/IMG_0002.JPG": "2026-03-18 12:04:30",
    "DCIM/104CAM/IMG_0004.JPG": "2026-05-17 12:10:30",
    "DCIM/106CAM/IMG_0001.JPG": "2026-04-03 10:00:00",
    "DCIM/106CAM/IMG_0002.JPG": "2026-04-12 10:00:00",
}
for f, t in expect.items():
    assert starts.get(f) == t, (f, starts.get(f), t)
PY

# Effort: camA worked 1-3 and 7-9 May; its clock went back in 101RECNX.
ex effort -clock clock.csv -o effort.csv results.csv >effort.out 2>effort.err ||
  fail "effort: $(<effort.err)"
[[ $(<effort.err) == "velt-export: camera camA: the clock went back at DCIM/101RECNX/IMG_0006.JPG: 1999-01-01 00:00:05 after 2026-05-09 09:00:00" ]] ||
  fail "effort's warnings: $(<effort.err)"
python3 - <<'PY' || fail "effort cameras"
import csv
rows = {r["camera"]: r for r in csv.DictReader(open("effort-cameras.csv", encoding="utf-8"))}
a = rows["camA"]
assert (a["first_day"], a["last_day"], a["trap_nights"], a["interruptions"], a["before_2000"]) == \
    ("2026-05-01", "2026-05-09", "6", "3", "2"), a
# Visits of deer: 100/1-3, 100/6-7, 101/1-4; of fox: 100/5 and the second observation of 101/1-4.
assert (a["visits.deer"], a["per100.deer"], a["visits.fox"], a["per100.fox"]) == ("3", "50.00", "2", "33.33"), a
PY
Rscript --vanilla -e '
m <- read.csv("effort.csv", row.names = 1, check.names = FALSE)
stopifnot(identical(rownames(m), c("camA", "camB", "camC", "camD", "camE", "camF")))
stopifnot(colnames(m)[1] == "2026-02-01", colnames(m)[ncol(m)] == "2026-07-01")
stopifnot(identical(as.numeric(m["camA", c("2026-05-01", "2026-05-03", "2026-05-04", "2026-05-06", "2026-05-07", "2026-05-09")]), c(1, 1, 0, 0, 1, 1)))
stopifnot(is.na(m["camA", "2026-04-30"]), is.na(m["camA", "2026-05-10"]), sum(m["camA", ], na.rm = TRUE) == 6)
stopifnot(is.numeric(m[["2026-05-01"]]))
' >r.out 2>&1 || fail "R: $(<r.out)"

# The package: camA one deployment, corrected timestamps, the readings beside.
ex camtrap-dp -clock clock.csv -deployments deployments.csv -project project.json \
  -o camtrap-dp results.csv >camtrap.out 2>camtrap.err || fail "camtrap-dp: $(<camtrap.err)"
/usr/bin/python3 "$src/tests/formats/check_camtrap_dp.py" camtrap-dp --media-root "$card" >check.out 2>&1 ||
  fail "package: $(<check.out)"
exiftool -q -csv -DateTimeOriginal -r "$card" >exif.csv || fail "exiftool read"
python3 - "$card" <<'PY' || fail "package times"
import csv, sys
card = sys.argv[1]
exif = {r["SourceFile"][len(card) + 1:]: r["DateTimeOriginal"].replace(":", "-", 2)
        for r in csv.DictReader(open("exif.csv", encoding="utf-8"))}
deps = {r["deploymentID"]: r for r in csv.DictReader(open("camtrap-dp/deployments.csv", encoding="utf-8"))}
assert sorted(deps) == ["camA", "camB", "camC", "camD", "camE", "camF"], sorted(deps)
assert deps["camA"]["timestampIssues"] == "true"   # 1999
assert deps["camC"]["timestampIssues"] == "false", deps["camC"]  # 1999 as recorded, 2026 corrected
assert deps["camA"]["deploymentEnd"] == "2026-05-09T09:00:00+02:00", deps["camA"]
media = {r["mediaID"]: r for r in csv.DictReader(open("camtrap-dp/media.csv", encoding="utf-8"))}
assert media["DCIM/101RECNX/IMG_0001.JPG"]["deploymentID"] == "camA"
expect = {
    "DCIM/102CAM/IMG_0001.JPG": "2026-05-01T06:00:00+02:00",
    "DCIM/103CAM/IMG_0002.JPG": "2026-05-02T07:01:00+02:00",
    "DCIM/104CAM/IMG_0002.JPG": "2026-03-18T12:04:30+01:00",
    "DCIM/105CAM/IMG_0002.JPG": "2026-03-29T02:00:30+01:00",
    "DCIM/105CAM/IMG_0003.JPG": "2026-07-01T11:00:00+01:00",
    "DCIM/106CAM/IMG_0002.JPG": "2026-04-12T10:00:00+02:00",
}
for f, t in expect.items():
    assert media[f]["timestamp"] == t, (f, media[f]["timestamp"], t)
# Every corrected picture keeps exiftool's reading beside; the others none.
for f, m in media.items():
    comment = m["mediaComments"]
    if f.startswith("DCIM/10") and not f.startswith(("DCIM/100RECNX", "DCIM/101RECNX")):
        assert comment == "camera clock read " + exif[f], (f, comment, exif[f])
    else:
        assert comment == "", (f, comment)
PY

# A clock brought to +01:00 is not published at +02:00.
sed 's|^DCIM/105CAM,camE,50.5,9.0,+01:00|DCIM/105CAM,camE,50.5,9.0,+02:00|' deployments.csv >wrong.csv
ex camtrap-dp -clock clock.csv -deployments wrong.csv -project project.json -o wrong results.csv \
  >/dev/null 2>wrong.err && fail "camtrap-dp took two offsets for one clock"
[[ $(<wrong.err) == "velt-export: clock.csv:7:1: folder DCIM/105CAM: utcOffset +01:00 is not wrong.csv:7's +02:00" ]] ||
  fail "two offsets: $(<wrong.err)"

# Visits as the package's events, and in Timelapse's file.
ex camtrap-dp -clock clock.csv -visit-gap 2m -deployments deployments.csv -project project.json \
  -o visits-dp results.csv >/dev/null 2>camtrap.err || fail "camtrap-dp -visit-gap: $(<camtrap.err)"
/usr/bin/python3 "$src/tests/formats/check_camtrap_dp.py" visits-dp --media-root "$card" >check.out 2>&1 ||
  fail "package of visits: $(<check.out)"
ex timelapse -clock clock.csv -visit-gap 2m -o timelapse.json results.csv 2>timelapse.err ||
  fail "timelapse: $(<timelapse.err)"
python3 - <<'PY' || fail "visits as events"
import csv, json
obs = list(csv.DictReader(open("visits-dp/observations.csv", encoding="utf-8")))
visits = list(csv.DictReader(open("visits.csv", encoding="utf-8")))
events = [o for o in obs if o["observationLevel"] == "event"]
# One event-level row per visit, and one per further label.
assert len(events) == len(visits) + sum(1 for v in visits if v["also"]), (len(events), len(visits))
v = next(o for o in events if o["eventStart"] == "2026-05-08T18:00:00+02:00" and o["observationID"].endswith("_2"))
assert v["observationTags"] == "label:fox", v
media = {o["mediaID"]: o["eventID"] for o in obs if o["observationLevel"] == "media"}
assert media["DCIM/101RECNX/IMG_0001.JPG"] == media["DCIM/101RECNX/IMG_0004.JPG"] == v["eventID"]
info = json.load(open("timelapse.json", encoding="utf-8"))["info"]["custom_metadata"]["velt"]
assert info["visit_gap"] == "2m" and len(info["visits"]) == len(visits), info.get("visit_gap")
berlin = [x for x in info["visits"] if "DCIM/105CAM/IMG_0001.JPG" in x["files"]][0]
assert berlin["files"] == ["DCIM/105CAM/IMG_0001.JPG", "DCIM/105CAM/IMG_0002.JPG"], berlin
PY
# A detector's table: its animals vote as "animal", and each visit counts
# the most animal boxes in one picture from the box table beside it.
detector=$src/testdata/models/detector_v5.onnx
quietly velt velt.log "$velt" -readonly -model "$detector" -o detector.csv "$card"
[[ -f detector_boxes.csv ]] || fail "velt wrote no box table"
"$export_" visits -model "$detector" -clock clock.csv -o detector-visits.csv detector.csv >/dev/null \
  2>visits.err || fail "visits of a detector: $(<visits.err)"
python3 - <<'PY' || fail "visits of a detector"
import csv
rows = {r["best_picture"]: r for r in csv.DictReader(open("detector-visits.csv", encoding="utf-8"))}
v = rows["DCIM/100RECNX/IMG_0001.JPG"]
assert (v["label"], v["pictures"], v["count"]) == ("animal", "3", "1"), v
v = rows["DCIM/102CAM/IMG_0002.JPG"]
assert (v["label"], v["count"]) == ("empty", "0"), v
PY

# The html report's species pages per visit.
ex html -clock clock.csv -visit-gap 2m -gap 24h -card "$card" -o report -j 2 results.csv >/dev/null 2>html.err ||
  fail "html: $(<html.err)"
# Fox: velt's events are 7 (100/3 alone, Berlin's hour apart); its visits 5
# (100/3 is outvoted, 101/1-4 keeps fox as a second label, Berlin's is one).
fox=$(ls report/species-2-*.html) || fail "no fox page"
n=$(grep -o '<figure' "$fox" | wc -l)
((n == 5)) || fail "the fox page shows $n pictures, not one per visit with fox (5)"
grep -q '<h2>Activity by hour of day</h2>' "$fox" || fail "the fox page has no chart of activity by hour"
# By the visits' corrected starts: 1 h (Berlin's), 7 h (camC), 11 h (July),
# 18 h and 20 h (camA); one each.
for h in 01 07 11 18 20; do
  grep -q "<title>$h:00-$h:59: 1</title>" "$fox" || fail "the fox chart has no visit at $h h"
done
grep -q "<title>03:00-03:59: 1</title>" "$fox" && fail "the fox chart has Berlin's recorded hour"
grep -q '2026-05-02 07:00:00 <span class="muted">(camera clock 1999-12-31 23:00:10)</span>' "$fox" ||
  fail "the fox page does not show the camera clock's reading beside the corrected time"
folder_page=$(grep -l '<h1>DCIM/100RECNX</h1>' report/folder-*.html) || fail "no page of 100RECNX"
grep -q '<h2>Working days of its camera</h2>' "$folder_page" || fail "no chart of working days"
ex html -card "$card" -o report-events -j 2 results.csv >/dev/null 2>html.err || fail "html: $(<html.err)"
! grep -q 'Activity by hour\|Working days' report-events/*.html || fail "charts of visits without -visit-gap"
n=$(grep -o '<figure' report-events/species-2-*.html | wc -l)
((n == 7)) || fail "without visits the fox page shows $n pictures, not one per event (7)"

snapshot "$card" >after
diff -u before after >tree.diff || fail "the card changed:
$(<tree.diff)"
echo "PASS"
