# The demo card's clips (scripts/demo_clips.sh): the demonstration model
# labels the fox and the deer walking in front of the vegetation as
# animals, the wind's clip as empty, and the fox's first frame, before it
# came into view, as empty.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
cp "$src"/testdata/models/velt.{onnx,json} models/
bash "$src/scripts/demo_clips.sh" demo 2>/dev/null || exit
velt -readonly -o out.csv -frames frames.csv -video -model models/velt.onnx -j 2 -b 2 -s 1 -t 1 demo >/dev/null 2>&1
status=$?
# (Paths read with "/" on Windows too.)
awk -F, 'NR > 1 { print $1, $4, ($5 >= 0.5 ? "animal" : "not animal") }' out.csv | tr '\\' /
awk -F, '$2 == 0 && /CLIP0001/ { print $1, "frame", $2, ($4 >= 0.5 ? "animal" : "not animal") }' frames.csv | tr '\\' /
exit $status
