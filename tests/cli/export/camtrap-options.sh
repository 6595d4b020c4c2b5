# Without -names the labels stand as scientific names, with a note; the
# picture paths take -media-url or -media-root; a second export (another
# threshold) replaces the package whole; several tables each keep their
# pictures under the table's name.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
cp "$src"/tests/cli/export/camtrap/project.json .
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
printf 'folder,latitude,longitude,utcOffset\nDCIM/100CAM,50.81,4.35,+02:00\nDCIM/101CAM,50.82,4.36,+02:00\n' >d.csv
velt-export camtrap-dp -model models/simple.onnx -deployments d.csv -project project.json \
  -media-url https://example.org/card7 velt_results.csv || exit
sed -n '2p' camtrap-dp/media.csv
cut -d, -f8,10 camtrap-dp/observations.csv | sort | uniq -c
velt-export camtrap-dp -model models/simple.onnx -threshold 0.7 -deployments d.csv \
  -project project.json -media-root media velt_results.csv || exit
sed -n '2p' camtrap-dp/media.csv
cut -d, -f8,10 camtrap-dp/observations.csv | sort | uniq -c
ls -a
cp velt_results.csv card7.csv
cp velt_results.csv card8.csv
printf 'folder,latitude,longitude,utcOffset\ncard7/DCIM/100CAM,50.81,4.35,+02:00\n' >two.csv
velt-export camtrap-dp -model models/simple.onnx -deployments two.csv -project project.json \
  -o both card7.csv card8.csv
echo "status $?"
cut -d, -f1 both-deployments.csv
velt-export camtrap-dp -media-root ../up -deployments d.csv -project project.json velt_results.csv
echo "status $?"
velt-export camtrap-dp -media-url "https://example.org/card 7" -deployments d.csv -project project.json \
  velt_results.csv 2>&1 | head -1
