# For every card of the run cases, the summary of its table is what velt
# printed for the run, but for the duration and rate that a table does not
# hold. The table's name (its file name without .csv) stands for the card in
# the header line.
for card in bursts empties untimed unset broken only typed; do
  velt -readonly -o "$card.csv" -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 "$card" \
    >"$card.velt" 2>/dev/null || exit
  velt-export summary -model models/simple.onnx "$card.csv" >"$card.export" || exit
  sed -E 's/, ([0-9]+h)?([0-9]+m)?[0-9]+s \([0-9]+\.[0-9] img\/s\)$//' "$card.velt" >"$card.want"
  if ! diff -u "$card.want" "$card.export"; then
    echo "$card: differs from velt's summary"
    exit 1
  fi
done
cat bursts.export broken.export
