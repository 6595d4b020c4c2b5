# Clips in a Camera Trap Data Package, from a detector's run (the stand-in
# of testdata/models): a clip is media of its video type, its observations
# lie within it (timestamp to timestamp + its length in whole seconds), a box
# at its frame's time where the box table gives the frame, and the event
# holding it ends with it. A clip without a capture time is left out, as a
# picture without one. The package checker passes. Prints nothing.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
cp "$src"/testdata/models/detector_v5.{onnx,json} models/
cp "$src"/tests/cli/export/camtrap/project.json .
printf 'folder,deploymentID,latitude,longitude,utcOffset\nDCIM/100CAM,north,50.81,4.35,+02:00\n' \
  >deployments.csv
# A red square (an animal to the stand-in) from 1 s to 3 s of a 4 s clip.
ffmpeg -hide_banner -loglevel error -y -f lavfi \
  -i "color=c=0x606060:s=640x360:r=10:d=4,format=yuv420p,drawbox=x=200:y=100:w=120:h=120:color=0xE6141E@1:t=fill:enable='between(t,1,3)'" \
  -c:v libx264 -preset veryfast -crf 10 -pix_fmt yuv420p -g 10 \
  -metadata creation_time=2026-05-01T06:01:00Z card/DCIM/100CAM/CLIP0003.MKV || exit
velt -video -readonly -model models/detector_v5.onnx -j 2 -b 2 -s 1 -t 1 card >/dev/null 2>&1 || exit
[[ -f velt_results_clips.csv ]] || { echo "velt wrote no clip table"; exit 1; }
velt-export camtrap-dp -model models/detector_v5.onnx -deployments deployments.csv \
  -project project.json velt_results.csv >export.out || exit
/usr/bin/python3 "$src/tests/formats/check_camtrap_dp.py" camtrap-dp --media-root card || exit
/usr/bin/python3 - <<'PY'
import csv
import datetime

def rows(name):
    return list(csv.DictReader(open(f"camtrap-dp/{name}.csv", encoding="utf-8")))

def at(text):
    return datetime.datetime.fromisoformat(text)

media = {m["mediaID"]: m for m in rows("media")}
obs = rows("observations")
clip = "DCIM/100CAM/CLIP000"
assert sorted(media) == ["DCIM/100CAM/CLIP0001.MP4", "DCIM/100CAM/CLIP0003.MKV",
                         "DCIM/100CAM/IMG_0001.JPG", "DCIM/100CAM/IMG_0002.JPG"], sorted(media)
assert media[clip + "1.MP4"]["fileMediatype"] == "video/mp4", media[clip + "1.MP4"]
assert media[clip + "3.MKV"]["fileMediatype"] == "video/x-matroska", media[clip + "3.MKV"]
assert media["DCIM/100CAM/IMG_0001.JPG"]["fileMediatype"] == "image/jpeg"
left = open("camtrap-dp-left-out.csv", encoding="utf-8").read().replace("\\", "/").splitlines()
assert left == ["file,reason", "DCIM/100CAM/BROKEN.MOV,no capture time",
                "DCIM/100CAM/CLIP0002.AVI,no capture time"], left
# The dark clip: blank, across its 4 s.
(dark,) = [o for o in obs if o["mediaID"] == clip + "1.MP4"]
assert (dark["observationType"], dark["eventStart"], dark["eventEnd"]) == \
    ("blank", "2026-05-01T06:00:40+02:00", "2026-05-01T06:00:44+02:00"), dark
# The red clip: its animal box where the square is, within the clip, at
# the frame's second when the box table gives the frame.
boxes = {r["category"]: r for r in csv.DictReader(open("velt_results_boxes.csv", encoding="utf-8"))
         if r["file"].replace("\\", "/") == clip + "3.MKV"}
red = [o for o in obs if o["mediaID"] == clip + "3.MKV"]
animal = [o for o in red if o["observationType"] == "animal"]
assert len(animal) == 1 and animal[0]["count"] == "1", red
a = animal[0]
assert (a["bboxX"], a["bboxY"], a["bboxWidth"], a["bboxHeight"]) == \
    (boxes["animal"]["x"], boxes["animal"]["y"], boxes["animal"]["width"], boxes["animal"]["height"]), a
assert abs(float(a["bboxX"]) - 200 / 640) < 0.01 and abs(float(a["bboxWidth"]) - 120 / 640) < 0.01, a
start, end = at("2026-05-01T06:01:00+02:00"), at("2026-05-01T06:01:04+02:00")
assert start <= at(a["eventStart"]) <= at(a["eventEnd"]) <= end, a
frame = boxes["animal"].get("frame", "")
if frame:
    second = start + datetime.timedelta(seconds=int(frame) // 10)
    assert at(a["eventStart"]) == at(a["eventEnd"]) == second, (a, frame)
    assert a["observationTags"].endswith("|frame:" + frame), a
else:
    assert (at(a["eventStart"]), at(a["eventEnd"])) == (start, end), a
# Its event ends with the clip.
(event,) = [o for o in obs if o["observationLevel"] == "event" and o["eventID"] == a["eventID"]]
assert (event["eventEnd"], event["count"]) == ("2026-05-01T06:01:04+02:00", "1"), event
PY
[[ $? == 0 ]] || exit
# The clip's boxes on frame 25 (the box table's frame cell): at 2 s.
/usr/bin/python3 - <<'PY' || exit
import csv
rows = list(csv.reader(open("velt_results_boxes.csv", encoding="utf-8", newline="")))
for r in rows[1:]:
    if r[0].endswith("CLIP0003.MKV"):
        r[7] = "25"
csv.writer(open("velt_results_boxes.csv", "w", encoding="utf-8", newline=""),
           lineterminator="\n").writerows(rows)
PY
velt-export camtrap-dp -model models/detector_v5.onnx -deployments deployments.csv \
  -project project.json -o framed velt_results.csv >export.out || exit
/usr/bin/python3 "$src/tests/formats/check_camtrap_dp.py" framed --media-root card || exit
/usr/bin/python3 - <<'PY'
import csv
obs = [o for o in csv.DictReader(open("framed/observations.csv", encoding="utf-8"))
       if o["mediaID"].endswith("CLIP0003.MKV")]
assert [(o["eventStart"], o["eventEnd"], o["observationTags"]) for o in obs] == [
    ("2026-05-01T06:01:02+02:00", "2026-05-01T06:01:02+02:00", "category:animal|confidence:0.8550|frame:25"),
    ("2026-05-01T06:01:02+02:00", "2026-05-01T06:01:02+02:00", "category:person|confidence:0.5400|frame:25")], obs
PY
