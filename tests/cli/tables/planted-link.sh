# Links planted on a card cannot redirect a per-folder table: one under the
# name of the temporary file that earlier versions wrote ("NAME.csv.tmp"),
# one under the table's own name. Neither is followed: the files they lead
# to outside the card keep their bytes, the old name is left alone, and the
# table itself becomes a regular file in its folder.
. "$(dirname "$0")/show.bash"
mkdir elsewhere
printf 'victim\n' >elsewhere/victim
printf 'second victim\n' >elsewhere/victim2
ln -s "$PWD/elsewhere/victim" "three/DCIM/100CAM/preds_velt-simple-1_${today}.csv.tmp"
ln -s "$PWD/elsewhere/victim2" "three/DCIM/101CAM/preds_velt-simple-1_${today}.csv"
velt -model models/simple.onnx -o run.csv -j 1 -b 1 -s 1 -t 1 three >/dev/null
status=$?
tree elsewhere three | sed "s|$PWD/||"
show elsewhere/victim elsewhere/victim2 three/DCIM/101CAM/preds_*.csv
exit $status
