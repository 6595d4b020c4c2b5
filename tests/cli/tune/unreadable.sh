# Unreadable pictures in the sample are skipped as velt skips them, each
# named, and counted in the header; velt-tune fails only when fewer than 8
# readable pictures remain (on a card of fewer, when any is unreadable).
# make CARD GOOD BAD: GOOD pictures and BAD files that are no JPEG, which
# sort between them.
make() {
  mkdir -p "$1/DCIM"
  local i
  for ((i = 1; i <= $2; i++)); do make_jpeg -gray $((i * 20)) "$(printf '%s/DCIM/IMG_%04d.JPG' "$1" $((i * 2)))"; done
  for ((i = 1; i <= $3; i++)); do printf 'no picture' >"$(printf '%s/DCIM/IMG_%04d.JPG' "$1" $((i * 2 + 1)))"; done
}
make eight 8 2
make seven 7 3
make small 2 1
for card in eight seven small card; do
  velt-tune -card $card -model models/simple.onnx -seconds 1 >line 2>err
  echo "$card: status $?"
  grep -E '^velt-tune: (skipping|only|[0-9]+ cores)' err | sed -E 's/^velt-tune: [0-9]+ cores, /velt-tune: N cores, /'
done
