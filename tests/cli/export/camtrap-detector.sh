# A detector's run (the stand-in of testdata/models, whose boxes are the
# coloured squares of a picture) published as a package: each box at or
# above the threshold an observation of its own, with its place, count 1
# and its category as the type (person: human, vehicle: vehicle); a picture
# without boxes one observation, as before; the event counts the most
# animal boxes in one picture. Then -threshold 0.6 leaves out the boxes
# below it. The package checker passes both.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
cp "$src"/tests/cli/export/camtrap/{project.json,names.csv} .
cp "$src"/testdata/models/detector_v5.{onnx,json} models/
printf 'folder,deploymentID,latitude,longitude,utcOffset\nDCIM/100CAM,north,50.81,4.35,+02:00\n' \
  >deployments.csv
# Pictures with squares (red: animal, blue: person, green: vehicle), their
# capture time as the first directory's DateTime.
/usr/bin/python3 - <<'PY' || exit
import os
import numpy as np
from PIL import Image
RED, BLUE, GREEN = (230, 20, 30), (20, 30, 230), (20, 230, 30)
os.makedirs("card/DCIM/100CAM")
for name, when, squares in [
        ("IMG_0001.JPG", "2026:05:01 06:00:00", [(40, 60, 160, RED)]),
        ("IMG_0002.JPG", "2026:05:01 06:00:30", [(320, 80, 128, RED), (40, 240, 96, BLUE)]),
        ("IMG_0003.JPG", "2026:05:01 06:01:00", []),
        ("IMG_0004.JPG", "2026:05:01 09:00:00", [(0, 320, 160, GREEN)])]:
    img = np.full((480, 640, 3), 110, np.uint8)
    for x, y, s, c in squares:
        img[y:y + s, x:x + s] = c
    exif = Image.Exif()
    exif[0x0132] = when
    Image.fromarray(img).save("card/DCIM/100CAM/" + name, quality=92, exif=exif)
PY
velt -readonly -model models/detector_v5.onnx -j 1 -b 1 -s 1 -t 1 card >/dev/null 2>&1 || exit
touch -d "2026-05-12 10:00:00 UTC" velt_results.csv
tr '\\' / <velt_results_boxes.csv  # the same on Windows
for t in "" 0.6; do
  echo "== camtrap-dp${t:+ -threshold $t}"
  velt-export camtrap-dp -model models/detector_v5.onnx ${t:+-threshold $t} -deployments deployments.csv \
    -project project.json -names names.csv -o "dp$t" velt_results.csv || exit
  /usr/bin/python3 "$src/tests/cli/export/camtrap/show.py" "dp$t"
  /usr/bin/python3 "$src/tests/formats/check_camtrap_dp.py" "dp$t" --media-root card && echo "checked: passed" || exit
done
