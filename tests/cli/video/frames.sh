# -frames writes one row per sampled frame: CLIP0001.MP4's frames 0, 10, 20,
# 30 and its last, 39, at their times in the clip, only frame 20 bright; a
# picture has no rows. The table replaces a link at its path rather than
# writing through it, as the run table does; the clip table holds each
# frame's p_animal; a clip too long for the cap
# (-video-fps 1000 asks for 4001 frames of 4 s) is sampled evenly and its
# row's error cell says so. (Paths read with "/" on Windows too.)
. "$(dirname "$0")/../runs/show.bash"
printf 'kept\n' >other.csv
ln -s other.csv frames.csv
velt -readonly -o out.csv -frames frames.csv -video -model models/simple.onnx -j 2 -b 2 -s 1 -t 1 card >/dev/null 2>&1
echo "status $?"
show frames.csv other.csv out_clips.csv | tr '\\' /
if [[ -L frames.csv ]]; then echo "frames.csv is still a link"; fi
velt -readonly -o out.csv -frames frames.csv -video -video-fps 1000 -model models/simple.onnx -j 1 -b 4 -s 1 -t 1 card >/dev/null 2>&1
echo "status $?"
grep CLIP0001 out.csv | tr '\\' /
echo "frame rows of CLIP0001.MP4: $(grep -c 'CLIP0001.MP4,[0-9]' frames.csv)"
grep CLIP0001 out_clips.csv | cut -d, -f1-6 | tr '\\' /
# The table's path is checked before any work, as the run table's is.
velt -readonly -o out.csv -frames card/frames.csv -video -model models/simple.onnx card
velt -o out.csv -frames out_clips.csv -video -model models/simple.onnx card
