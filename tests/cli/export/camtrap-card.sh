# A card with animals, empty pictures, an unset clock and unreadable files,
# run through velt and published as a Camera Trap Data Package with the
# deployments, project and names files of camtrap/: every file of the
# package whole, and every rule of the standard checked against the card.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
cp "$src"/tests/cli/export/camtrap/* .
mkdir card
cp -r bursts/DCIM card/
cp -r broken/DCIM/100CAM card/DCIM/102CAM
cp -r unset/DCIM/100CAM card/DCIM/103CAM
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card >/dev/null 2>&1 || exit
# The time the run wrote its table is the classifications' time.
touch -d "2026-05-12 10:00:00 UTC" velt_results.csv
velt-export camtrap-dp -model models/simple.onnx -deployments deployments.csv \
  -project project.json -names names.csv velt_results.csv || exit
for f in datapackage.json deployments.csv media.csv observations.csv; do
  echo "== $f"
  cat "camtrap-dp/$f"
done
echo
echo "== camtrap-dp-left-out.csv"
cat camtrap-dp-left-out.csv
/usr/bin/python3 "$src/tests/formats/check_camtrap_dp.py" camtrap-dp --media-root card
