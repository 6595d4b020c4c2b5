# A chain's run (a detector whose animal boxes a classifier named), written
# here by hand: its table has the classifier's species as labels and
# columns, its box table each box's species. Each animal box at or above
# the threshold is an observation named by its species (its probability the
# species'), a box without one stays "animal"; a picture with two species
# has both; an event of a species counts its boxes (the most in one
# picture). The description stands in for the chain's: its categories give
# the table's classes.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
cp "$src"/tests/cli/export/camtrap/{project.json,names.csv} .
cat >models/chain.json <<'JSON'
{"name": "chain-1", "threshold": 0.2,
 "input": {"width": 640, "height": 640, "resize": "letterbox"},
 "output": {"kind": "yolov5", "categories": ["animal", "deer", "fox", "person", "vehicle"]}}
JSON
printf 'folder,deploymentID,latitude,longitude,utcOffset\nDCIM/100CAM,north,50.81,4.35,+02:00\n' \
  >deployments.csv
cat >chain.csv <<'CSV'
file,folder,time,label,p_animal,p_empty,p_deer,p_fox,p_person,p_vehicle,error
DCIM/100CAM/IMG_0001.JPG,DCIM/100CAM,2026-05-01 06:00:00,deer,0.9000,0.1000,0.8000,0.1500,0.0000,0.0000,
DCIM/100CAM/IMG_0002.JPG,DCIM/100CAM,2026-05-01 06:00:20,deer,0.8500,0.1500,0.7000,0.6000,0.0000,0.0000,
DCIM/100CAM/IMG_0003.JPG,DCIM/100CAM,2026-05-01 06:05:00,animal,0.7000,0.3000,0.3000,0.2000,0.0000,0.0000,
DCIM/100CAM/IMG_0004.JPG,DCIM/100CAM,2026-05-01 07:00:00,empty,0.1000,0.9000,0.0000,0.0000,0.0000,0.0000,
CSV
cat >chain_boxes.csv <<'CSV'
file,category,confidence,x,y,width,height,species,species_confidence
DCIM/100CAM/IMG_0001.JPG,animal,0.900,0.1000,0.2000,0.3000,0.4000,deer,0.800
DCIM/100CAM/IMG_0001.JPG,animal,0.600,0.6000,0.5000,0.2500,0.3000,deer,0.750
DCIM/100CAM/IMG_0002.JPG,animal,0.850,0.0000,0.0000,0.5000,0.5000,deer,0.700
DCIM/100CAM/IMG_0002.JPG,animal,0.550,0.5000,0.5000,0.5000,0.5000,fox,0.600
DCIM/100CAM/IMG_0003.JPG,animal,0.700,0.2500,0.2500,0.5000,0.5000,,
DCIM/100CAM/IMG_0004.JPG,animal,0.100,0.2500,0.2500,0.1000,0.1000,deer,0.300
CSV
touch -d "2026-05-12 10:00:00 UTC" chain.csv
velt-export camtrap-dp -model models/chain.onnx -deployments deployments.csv \
  -project project.json -names names.csv chain.csv || exit
/usr/bin/python3 "$src/tests/cli/export/camtrap/show.py" camtrap-dp
/usr/bin/python3 "$src/tests/formats/check_camtrap_dp.py" camtrap-dp && echo "checked: passed"
