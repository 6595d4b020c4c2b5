# With -video each clip is a row: the largest p_animal over its sampled
# frames, the capture time from the container, an error for a file that is
# no clip; the annotation file names the best frame.
. "$(dirname "$0")/../runs/show.bash"
velt -video -model models/simple.onnx -j 2 -b 2 -s 1 -t 1 card
status=$?
show velt_results.csv card/DCIM/100CAM/CLIP0001.MP4.data card/DCIM/100CAM/CLIP0002.AVI.data
exit $status
