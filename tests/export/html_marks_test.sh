#!/usr/bin/env bash
# velt-export html on a detector's run and on a run with video clips,
# opened in headless chromium: the boxes show on the thumbnails (checked by
# pixel on the screenshots), the animals are counted, a chain's species
# name its boxes, and a clip's thumbnail is exactly its best frame, with
# its time, its p_animal strip and its link; a clip that cannot be decoded
# gets a placeholder and a warning, and the report is still written. The
# stand-in detector finds red squares (testdata/models/field_models.py).
#
#   bash tests/export/html_marks_test.sh VELT VELT_EXPORT MODELS WORK
#
# WORK (emptied first) keeps the cards, the reports and the screenshots in
# WORK/shots for a look.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# == 4)) || usage "html_marks_test.sh VELT VELT_EXPORT MODELS WORK"
velt=$1
export_=$2
models=$3
work=$4
checker=$(cd "$(dirname "$0")/../browser" && pwd)/check_pages.mjs
[[ -d $(dirname "$checker")/node_modules/playwright-core ]] ||
  fail "no playwright-core in $(dirname "$checker")/node_modules: run scripts/setup.sh"
detector=$models/detector_v5.onnx

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# check NAME PAGE... [-- CHECKER FLAGS]: the pages pass the page checker;
# their screenshots go to WORK/shots/NAME.
check() {
  local name=$1
  shift
  local pages=() flags=()
  while (($#)) && [[ $1 != -- ]]; do pages+=("$1") && shift; done
  (($#)) && shift
  flags=("$@")
  node "$checker" --shots "$work/shots/${name// /_}" "${flags[@]}" "${pages[@]}" >"$work/check.log" 2>&1 ||
    fail "$name: $(<"$work/check.log")"
}

# --- A detector's run: a red square (an animal) in two pictures hours
# apart, one with a blue square (a person) beside it, and an empty one.
/usr/bin/python3 - <<'EOF' || fail "pictures not made"
import os
import numpy as np
from PIL import Image
rng = np.random.default_rng(3)
os.makedirs("card/DCIM/100CAM")
for name, hour, squares in [
        ("DEER.JPG", 6, [(300, 200, 150, (230, 20, 30))]),
        ("PAIR.JPG", 9, [(100, 300, 120, (230, 20, 30)), (550, 60, 100, (20, 30, 230))]),
        ("EMPTY.JPG", 7, [])]:
    img = np.clip(rng.normal(120, 15, (600, 800, 3)), 0, 255).astype(np.uint8)
    for x, y, s, c in squares:
        img[y:y + s, x:x + s] = c
    exif = Image.Exif()
    exif[0x0132] = "2026:05:01 %02d:00:00" % hour  # DateTime of the first directory
    Image.fromarray(img).save("card/DCIM/100CAM/" + name, quality=92, exif=exif)
EOF
quietly velt velt.log "$velt" -readonly -model "$detector" -o det.csv card
[[ -s det_boxes.csv ]] || fail "velt wrote no box table"
"$export_" html -model "$detector" -card card -o report det.csv >html.out 2>html.err ||
  fail "html failed: $(<html.err)"
[[ $(<html.out) == "4 pages; thumbnails: 3 made, 0 up to date, 0 failed" ]] ||
  fail "counts: $(<html.out)"
grep -q '<p>animals counted: 2 in 2 events (the most animal boxes in one picture of each)</p>' \
  report/index.html || fail "index.html: no count of the animals"
grep -q '<p>2 events, 2 images in 1 folder, 2026-05-01 .. 2026-05-01, 2 animals counted.' report/species-3-animal.html ||
  fail "no page of the detector's animals with their count"
check "detector run" report/index.html report/folder-1.html report/empty.html -- --card card
for tag in '<span class="tag t0" style="background:#ffd21f">animal 0.86</span>' \
  '<span class="tag t1" style="background:#33c3ff">person 0.86</span>' \
  '<span class="count">1 animal</span>'; do
  grep -q -F "$tag" report/species-3-animal.html || fail "species-3-animal.html: no $tag"
done
check "detector run" report/species-3-animal.html -- --card card --boxes 3

# Per visit: the animals of each visit.
"$export_" html -model "$detector" -card card -o visit_report -visit-gap 120s det.csv \
  >html.out 2>html.err || fail "html per visit failed: $(<html.err)"
grep -q '<p>animals counted: 1 in 1 visit (the most animal boxes in one picture of each)</p>' \
  visit_report/index.html || fail "visit_report/index.html: no count of the visits' animals"

# A chain (testdata/models/chain.json: the stand-in detector, then a
# classifier of its animal boxes): the boxes name their species.
quietly velt velt.log "$velt" -readonly -model "$models/chain.onnx" -o chain.csv card
grep -q ',deer,0.9[0-9]*$' chain_boxes.csv || fail "the chain named no species: $(<chain_boxes.csv)"
"$export_" html -model "$models/chain.onnx" -card card -o chain_report chain.csv >html.out 2>html.err ||
  fail "html of the chain failed: $(<html.err)"
grep -q '<p>animals counted: 2 in 2 events' chain_report/index.html ||
  fail "chain_report/index.html: no count of the animals"
grep -q -F '<span class="tag t0" style="background:#ffd21f">deer 0.97</span>' \
  chain_report/species-1-deer.html || fail "species-1-deer.html: no box says deer"
check "chain run" chain_report/species-1-deer.html -- --card card --boxes 3

# --- A run with clips: CLIP0001.MP4 holds the square from frame 20 to 29
# (10 frames a second), moving 8 pixels a frame, so that its thumbnail
# tells which frame it is; 101CAM's copy of it is cut after the run; a
# dark clip is empty.
ff() { ffmpeg -hide_banner -loglevel error -y "$@" || fail "ffmpeg $*"; }
mkdir -p vcard/DCIM/100CAM vcard/DCIM/101CAM vcard/DCIM/102CAM
ff -f lavfi -i "color=c=0x707070:s=640x480:r=10:d=4[a];color=c=0xe0141e:s=120x120:r=10:d=4[b];[a][b]overlay=x='100+8*n':y=150:enable='between(n,20,29)'" \
  -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p -g 10 \
  -metadata creation_time=2026-05-01T06:00:00Z vcard/DCIM/100CAM/CLIP0001.MP4
cp vcard/DCIM/100CAM/CLIP0001.MP4 vcard/DCIM/101CAM/CLIP0002.MP4
ff -f lavfi -i "color=c=0x404040:s=640x480:r=10:d=3" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  -metadata creation_time=2026-05-01T07:00:00Z vcard/DCIM/102CAM/CLIP0003.MP4
quietly velt velt.log "$velt" -video -readonly -model "$detector" -o clips.csv vcard
[[ -s clips_clips.csv ]] || fail "velt wrote no clip table"
# Each sampled frame's p_animal, where the run left them out: the clip's
# p_animal on its best frame, 0.01 (at most that) on the others.
/usr/bin/python3 - <<'EOF' || fail "clip table not filled"
import csv
run = {r["file"]: r for r in csv.DictReader(open("clips.csv", newline=""))}
rows = list(csv.DictReader(open("clips_clips.csv", newline="")))
for r in rows:
    if r["frame_p_animal"] == "" and r["frames"]:
        best, p = r["best_frame"], run[r["file"]]["p_animal"]
        r["frame_p_animal"] = " ".join(
            "%.3f" % (float(p) if f == best else min(0.01, float(p))) for f in r["frames"].split())
with open("clips_clips.csv", "w", newline="") as f:
    w = csv.DictWriter(f, fieldnames=rows[0].keys(), lineterminator="\n")
    w.writeheader()
    w.writerows(rows)
EOF
grep -q '^DCIM/100CAM/CLIP0001.MP4,4.000,10.000,20,' clips_clips.csv ||
  fail "CLIP0001.MP4's best frame is not 20: $(<clips_clips.csv)"
head -c 3000 vcard/DCIM/100CAM/CLIP0001.MP4 >vcard/DCIM/101CAM/CLIP0002.MP4

"$export_" html -model "$detector" -card vcard -o vreport clips.csv >html.out 2>html.err ||
  fail "html of the clips failed: $(<html.err)"
[[ $(<html.out) == "6 pages; thumbnails: 2 made, 0 up to date, 1 failed" ]] ||
  fail "clip counts: $(<html.out)"
[[ $(<html.err) == "thumbnail not made: vcard/DCIM/101CAM/CLIP0002.MP4: frame 20: "* ]] ||
  fail "no warning of the clip that cannot be decoded: $(<html.err)"
grep -q '<p>0 images and 3 clips in 3 folders, 2026-05-01 .. 2026-05-01</p>' vreport/index.html ||
  fail "index.html does not count the clips"
species=vreport/species-3-animal.html
grep -q '<a href="../vcard/DCIM/100CAM/CLIP0001.MP4">clip</a>, frame 20 at 2.0 s of 4.0 s<svg class="strip"' \
  "$species" || fail "$species: CLIP0001.MP4 without its frame, link and strip"
grep -q '<span class="none">clip: frame not decoded</span>' "$species" ||
  fail "$species: no placeholder for the clip that cannot be decoded"
grep -q 'frame [0-9]* at [0-9.]* s of 3.0 s<svg class="strip"' vreport/empty.html ||
  fail "empty.html: the empty clip without its frame and strip"
check "clip run" vreport/index.html vreport/empty.html vreport/folder-*.html -- --card vcard
check "clip run" "$species" \
  -- --card vcard --boxes 1 --text "clip 2.0 s" --text "frame 20 at 2.0 s of 4.0 s"

# The thumbnail is frame 20 as ffmpeg decodes it, not its neighbours: the
# square's columns, halved.
for n in 19 20 21; do
  ff -i vcard/DCIM/100CAM/CLIP0001.MP4 -vf "select=eq(n\,$n)" -frames:v 1 -update 1 frame$n.png
done
/usr/bin/python3 - <<'EOF' || fail "the clip's thumbnail is not its frame 20"
import numpy as np
from PIL import Image
def red_columns(path):
    a = np.asarray(Image.open(path).convert("RGB")).astype(int)
    cols = np.nonzero(((a[:, :, 0] - np.maximum(a[:, :, 1], a[:, :, 2])) > 100).any(axis=0))[0]
    return a.shape[1], (cols[0], cols[-1]) if len(cols) else None
width, thumb = red_columns("vreport/thumbs/DCIM/100CAM/CLIP0001.MP4.jpg")
assert width == 320 and thumb, (width, thumb)
for n in (19, 20, 21):
    _, frame = red_columns("frame%d.png" % n)
    same = frame is not None and all(abs(t - f / 2) <= 1.5 for t, f in zip(thumb, frame))
    assert same == (n == 20), (n, thumb, frame)
EOF

# Again: the clip's thumbnail is kept, its time read back with it.
"$export_" html -model "$detector" -card vcard -o vreport clips.csv >html.out 2>html.err ||
  fail "html rerun failed: $(<html.err)"
[[ $(<html.out) == "6 pages; thumbnails: 0 made, 2 up to date, 1 failed" ]] ||
  fail "rerun counts: $(<html.out)"
grep -q 'frame 20 at 2.0 s of 4.0 s' "$species" || fail "$species: the time lost on the rerun"
echo "ok: boxes, counts, species and clips checked in chromium; screenshots in $work/shots"
