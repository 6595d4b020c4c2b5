# What a spreadsheet or an editor makes of the user's files: a byte order
# mark in front of the deployments and names files is taken; cells that
# would run as formulas are kept and warned of with file, line and column;
# a project file with a byte that is not UTF-8 stops the export with its
# line and column.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
cp "$src"/tests/cli/export/camtrap/project.json .
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
printf '\xef\xbb\xbffolder,latitude,longitude,utcOffset,locationName,habitat\r\n' >deployments.csv
printf 'DCIM/100CAM,-5.2,4.35,+02:00,=HYPERLINK("http://x"),"\thedge"\r\n' >>deployments.csv
printf 'DCIM/101CAM,50.81,-0.5,-03:30,-north-,@edge\r\n' >>deployments.csv
printf '\xef\xbb\xbflabel,scientificName\ndeer,+Capreolus capreolus\n' >names.csv
velt-export camtrap-dp -model models/simple.onnx -deployments deployments.csv -project project.json \
  -names names.csv velt_results.csv
echo "status $?"
grep -c '=HYPERLINK' camtrap-dp/deployments.csv
sed 's/Ada Field/Ad\xe9 Field/' project.json >latin1.json
velt-export camtrap-dp -model models/simple.onnx -deployments deployments.csv -project latin1.json \
  velt_results.csv
echo "status $?"
