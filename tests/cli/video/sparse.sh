# -video-fps sets the sampling: one frame every 4 s takes only the first
# and the last frame of CLIP0001.MP4, both dark, and misses its deer.
. "$(dirname "$0")/../runs/show.bash"
velt -readonly -o out.csv -video -video-fps 0.25 -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card >/dev/null
status=$?
grep CLIP out.csv
exit $status
