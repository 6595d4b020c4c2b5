# The clips of a classifier's run and of a detector's through velt-export:
# timelapse gives each clip MegaDetector's video fields (checked by the
# recognition checker), summary says what velt said after the run, merge
# carries the box and clip tables along, and a chain's box table (written
# here by hand, as a chain writes it) gives each box its species as a
# classification.
. "$(dirname "$0")/../runs/show.bash"
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
check() { /usr/bin/python3 "$src/tests/formats/check_recognition_json.py" "$@"; }
cp "$src"/testdata/models/detector_v5.{onnx,json} models/
# A strong red square in frames 10 to 19 of a 3 s clip at 10 frames a
# second: the detector's animal on the sampled frames 10 and 20 is seen on
# frame 10 alone. A red picture is one animal too.
ffmpeg -hide_banner -loglevel error -f lavfi \
  -i "color=c=0x404040:s=640x480:r=10:d=3,drawbox=x=160:y=120:w=200:h=160:color=0xE02000:t=fill:enable='between(n,10,19)'" \
  -c:v libx264 -preset veryfast -crf 10 -pix_fmt yuv420p -g 10 card/DCIM/100CAM/CLIP0003.MP4 || exit
make_jpeg -rgb 224,32,0 -original "2026:05:01 06:00:20" card/DCIM/100CAM/IMG_0003.JPG || exit

echo "--- the classifier"
# (Each run's table is named card.csv, so that its summary names the card.)
mkdir simple det
velt -readonly -video -o simple/card.csv -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card >simple.velt 2>/dev/null || exit
velt-export timelapse -model models/simple.onnx -o simple.json simple/card.csv || exit
grep -E '^\{"file":"[^"]*(CLIP|BROKEN)' simple.json
check simple.json --card card || exit
velt-export summary -model models/simple.onnx simple/card.csv >simple.export || exit
sed -E 's/, ([0-9]+h)?([0-9]+m)?[0-9]+s \([0-9]+\.[0-9] img\/s\)$//' simple.velt | diff - simple.export || exit

echo "--- the detector"
velt -readonly -video -o det/card.csv -model models/detector_v5.onnx -j 1 -b 1 -s 1 -t 1 card >det.velt 2>/dev/null || exit
velt-export timelapse -model models/detector_v5.onnx -o det.json det/card.csv || exit
grep -E '^\{"file":"[^"]*(CLIP|IMG_0003)' det.json
check det.json --card card || exit
velt-export summary -model models/detector_v5.onnx det/card.csv >det.export || exit
# (The best images' scores are left out: the table's p_empty of four
# decimals gives 1 - p_empty of 0.855 where velt had the box's 0.85499.)
mask() { sed -E 's/, ([0-9]+h)?([0-9]+m)?[0-9]+s \([0-9]+\.[0-9] img\/s\)$//; s/ \([0-9.]+\)//g' "$@"; }
diff <(mask det.velt) <(mask det.export) || exit
grep -E 'clips in|animals counted' det.export

echo "--- merged"
velt-export merge -model models/detector_v5.onnx -o all.csv north=det/card.csv south=det/card.csv || exit
# Each merged side table is both tables' records, paths as in all.csv.
/usr/bin/python3 - <<'PY' || exit
import csv
def rows(path):
    return list(csv.reader(open(path, newline="", encoding="utf-8")))
for side in ("boxes", "clips"):
    one, merged = rows(f"det/card_{side}.csv"), rows(f"all_{side}.csv")
    sep = "\\" if "\\" in one[1][0] else "/"
    want = [one[0]] + [[name + sep + r[0]] + r[1:] for name in ("north", "south") for r in one[1:]]
    assert merged == want, (side, merged, want)
    print(f"all_{side}.csv: {len(merged) - 1} records")
PY
velt-export summary -model models/detector_v5.onnx all.csv | head -3
# The merged side tables never replace a table read: "-o det/card" would
# write det/card_boxes.csv.
velt-export merge -model models/detector_v5.onnx -o det/card north=det/card.csv 2>&1 && exit 1
mkdir both && cp -r card both/north && cp -r card both/south
velt-export timelapse -model models/detector_v5.onnx -o all.json all.csv || exit
check all.json --card both || exit

echo "--- a chain"
# The detector's table with a chain's box table beside it: a species on
# the picture's animal box, none on the others (a clip's boxes have none).
cp det/card.csv chain.csv && cp det/card_clips.csv chain_clips.csv
/usr/bin/python3 - <<'PY' || exit
import csv
rows = list(csv.reader(open("det/card_boxes.csv", newline="", encoding="utf-8")))
out = csv.writer(open("chain_boxes.csv", "w", newline="", encoding="utf-8"), lineterminator="\n")
out.writerow(rows[0] + ["species", "species_confidence"])
for r in rows[1:]:
    species = ("deer", "0.810") if r[1] == "animal" and "IMG" in r[0] else ("", "")
    out.writerow(r + list(species))
PY
velt-export timelapse -model models/detector_v5.onnx -o chain.json chain.csv || exit
grep -E '^"classification_categories|^\{"file":"[^"]*(CLIP0003|IMG_0003)' chain.json
check chain.json --card card
