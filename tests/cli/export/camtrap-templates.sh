# The first export of a card: no deployments file and no project file, so
# both templates are written beside the package folder, status 1 and no
# package. Run again, the templates are left as they are; a deployments
# file without a row for one folder gets a template with every folder,
# keeping its rows.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
velt-export camtrap-dp -model models/simple.onnx velt_results.csv
echo "status $?"
cat camtrap-dp-deployments.csv camtrap-dp-project.json
echo "edited" >>camtrap-dp-project.json
velt-export camtrap-dp -model models/simple.onnx -deployments none.csv -project none.json velt_results.csv
echo "status $?"
tail -1 camtrap-dp-project.json
rm camtrap-dp-deployments.csv
printf 'folder,latitude,longitude,utcOffset,habitat\nDCIM/100CAM,50.81,4.35,+02:00,"oak, ash"\n' >deployments.csv
cp "$src/tests/cli/export/camtrap/project.json" .
velt-export camtrap-dp -model models/simple.onnx -deployments deployments.csv \
  -project project.json velt_results.csv
echo "status $?"
cat camtrap-dp-deployments.csv
ls -a
