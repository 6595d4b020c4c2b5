# A camera-like sample card (make_card: bursts, an unset clock, a picture
# without EXIF, a damaged one) run through velt and written for Timelapse:
# the file passes every check of the format and the importer, and names
# each picture of the card once, in the table's order.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
make_card card >/dev/null 2>&1 || exit
velt -readonly -model models/simple.onnx -j 2 -b 4 -s 1 -t 1 card >/dev/null 2>&1 || exit
velt-export timelapse -model models/simple.onnx -o card/timelapse_recognitions.json velt_results.csv || exit
/usr/bin/python3 "$src/tests/formats/check_recognition_json.py" card/timelapse_recognitions.json --card card || exit
/usr/bin/python3 - card <<'PY'
import csv, json, os, sys
card = sys.argv[1]
doc = json.load(open(os.path.join(card, "timelapse_recognitions.json"), encoding="utf-8"))
files = [image["file"] for image in doc["images"]]
on_card = sorted(os.path.relpath(os.path.join(d, f), card).replace(os.sep, "/")
                 for d, _, names in os.walk(card) for f in names if f.lower().endswith((".jpg", ".jpeg")))
rows = [row["file"].replace("\\", "/") for row in csv.DictReader(open("velt_results.csv", encoding="utf-8", newline=""))]
print(len(files), "images;", "every picture once" if sorted(files) == on_card else "NOT the card's pictures",
      "in table order" if files == rows else "NOT in table order")
failures = sum(1 for image in doc["images"] if image.get("failure"))
print(failures, "failures;", sum(1 for image in doc["images"] if image.get("detections") == []), "without detection")
PY
