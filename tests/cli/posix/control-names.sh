# Names that hold control characters (an OSC title sequence in a folder, a
# C1 CSI and a DEL in a file name, an ESC in a typed path) reach the
# terminal as \xHH, in velt's summary and in velt-export's summary and
# messages; the table keeps them as they are.
cam=$'cam\e]0;owned\a'
mkdir -p "card/$cam"
for i in 1 2 3; do
  make_jpeg -gray 64 -original "2000:01:01 00:00:00" "card/$cam/IMG_000$i.JPG"
done
make_jpeg -gray 192 -original "2000:01:01 00:00:00" "card/$cam/IMG"$'\xc2\x9b'"2J"$'\x7f'".JPG"
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 -o t.csv card
echo "status $?"
grep -c $'\e]0;owned\a' t.csv
velt-export summary -model models/simple.onnx t.csv
echo "status $?"
velt-export html -model models/simple.onnx -card $'gone\e[2J' -o report t.csv
echo "status $?"
