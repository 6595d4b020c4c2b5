# Tables that velt did not write, or not with this model: the file, the line
# and what is wrong; status 1 each time.
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
sed 's/$/\r/' velt_results.csv >crlf.csv
sed '4s/,0.7529,0.5669,$/,0.5669,/' velt_results.csv >short.csv
: >empty.csv
printf '{"name": "other-2", "rep": ["empty", "deer", "fox", "hare"], "threshold": 0.5}\n' >models/other.json
for args in crlf.csv short.csv empty.csv missing.csv "-model models/other.onnx velt_results.csv" \
  "-threshold 0 velt_results.csv"; do
  # shellcheck disable=SC2086
  velt-export summary -model models/simple.onnx $args
  echo "status $?"
done
