# What every command refuses before it writes: an output that is one of its
# inputs (a table, the model's description), a table's cell that leads out
# of the card, a report folder of someone else's or on the card; status 1
# each time, and the user's files as they were.
mkdir card
cp -r bursts/DCIM card/
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card >/dev/null 2>&1 || exit
cp velt_results.csv kept.csv
cp velt_results.csv e-cameras.csv
sed -E '2s#^DCIM([/\\])100CAM[/\\]#..\1#; 2s#,DCIM[/\\]100CAM,#,..,#' velt_results.csv >escape.csv
mkdir mine
echo '<p>my page</p>' >mine/index.html
for args in "timelapse -o velt_results.csv velt_results.csv" \
  "timelapse -o models/simple.json velt_results.csv" \
  "merge -o velt_results.csv velt_results.csv" \
  "visits -o velt_results.csv velt_results.csv" \
  "effort -o e.csv e-cameras.csv" \
  "html -card card -o mine velt_results.csv" \
  "html -card card -o card/report velt_results.csv" \
  "html -card card -o report escape.csv"; do
  # shellcheck disable=SC2086
  velt-export ${args%% *} -model models/simple.onnx ${args#* }
  echo "status $?"
done
cmp velt_results.csv kept.csv && cat mine/index.html
[[ ! -e card/report && ! -e report ]] && echo "no report made"
