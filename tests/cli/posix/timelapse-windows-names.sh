# Names a Linux card may hold and Windows, where Timelapse runs, may not (a
# folder named "\.", a ":" in a file name) are left out of the recognition
# file, each with its reason; the others are in it.
mkdir -p 'card/DCIM/\.' card/DCIM/100CAM
make_jpeg -gray 160 -original "2026:05:12 06:00:00" 'card/DCIM/\./IMG_0001.JPG'
make_jpeg -gray 160 -original "2026:05:12 06:00:10" card/DCIM/100CAM/06:00:10.JPG
make_jpeg -gray 192 -original "2026:05:12 06:00:20" card/DCIM/100CAM/IMG_0003.JPG
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 -o t.csv card >/dev/null 2>&1 || exit
velt-export timelapse -model models/simple.onnx -o card/t.json t.csv
echo "status $?"
grep -o '"file":"[^"]*"' card/t.json
