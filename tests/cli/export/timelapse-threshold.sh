# -threshold moves the thresholds that Timelapse reads with the labels, and
# -o names the file.
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
velt-export timelapse -model models/simple.onnx -threshold 0.75 -o bursts.json velt_results.csv || exit
head -c 420 bursts.json
echo
