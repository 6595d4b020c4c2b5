# Bad deployments, project and names files stop the export with the file,
# the line and the column (or the member), status 1 and no package; so does
# a package folder that holds something else.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
cp "$src"/tests/cli/export/camtrap/* .
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
good='DCIM/100CAM,50.81,4.35,+02:00'
for row in 'DCIM/101CAM,91,4.35,+02:00' 'DCIM/101CAM,50.81,4.35,+2' 'DCIM/999,50.81,4.35,+02:00'; do
  printf 'folder,latitude,longitude,utcOffset\n%s\n%s\n' "$good" "$row" >bad.csv
  velt-export camtrap-dp -model models/simple.onnx -deployments bad.csv -project project.json \
    velt_results.csv
  echo "status $?"
done
printf 'folder,latitude,longitude,utcOffset\n%s\nDCIM/101CAM,50.81,4.36,+02:00\n' "$good" >two.csv
sed 's/"targeted"/"random"/' project.json >bad.json
velt-export camtrap-dp -model models/simple.onnx -deployments two.csv -project bad.json velt_results.csv
echo "status $?"
printf 'label,scientificName\ndeer,Capreolus capreolus\ndeer,Cervus elaphus\n' >bad-names.csv
velt-export camtrap-dp -model models/simple.onnx -deployments two.csv -project project.json \
  -names bad-names.csv velt_results.csv
echo "status $?"
mkdir -p camtrap-dp/media
velt-export camtrap-dp -model models/simple.onnx -deployments two.csv -project project.json velt_results.csv
echo "status $?"
ls -a camtrap-dp
