# A card with animals, empty pictures, an unset clock and unreadable files,
# run through velt and written for Timelapse: the file whole, and every rule
# of the format and of Timelapse's importer checked against the card.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
mkdir card
cp -r bursts/DCIM card/
cp -r broken/DCIM/100CAM card/DCIM/102CAM
cp -r unset/DCIM/100CAM card/DCIM/103CAM
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card >/dev/null 2>&1 || exit
velt-export timelapse -model models/simple.onnx velt_results.csv || exit
cat timelapse_recognitions.json
/usr/bin/python3 "$src/tests/formats/check_recognition_json.py" timelapse_recognitions.json --card card
