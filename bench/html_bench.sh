#!/usr/bin/env bash
# The report command end to end: velt-export html on a generated card, its
# thumbnails per second on every core from an empty report folder, and the
# time of a second run over the same report, when every thumbnail is up to
# date. (bench/thumb_bench sets the thumbnail alone against the raw decode
# of the same files.) The card and its table are made once into
# BUILD/bench-cache/html-card-SCALE.
#
#   bash bench/html_bench.sh BUILD [SCALE]
set -euo pipefail

build=${1:?usage: html_bench.sh BUILD [SCALE]}
scale=${2:-4}
cache=$build/bench-cache/html-card-$scale
if [[ ! -f $cache/results.csv ]]; then
  rm -rf "$cache"
  mkdir -p "$cache"
  "$build/make_card" "$cache/card" "$scale" >/dev/null 2>&1
  "$build/velt" -readonly -o "$cache/results.csv" "$cache/card" >/dev/null 2>&1
fi
report=$(mktemp -d)
trap 'rm -rf "$report"' EXIT

seconds() {  # seconds COMMAND...: the wall time of COMMAND, its stdout in $report.out
  local start end
  start=$(date +%s.%N)
  "$@" >"$report.out"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' 
}

images=$(($(wc -l <"$cache/results.csv") - 1))
fresh=$(seconds "$build/velt-export" html -card "$cache/card" -o "$report/r" "$cache/results.csv")
made=$(sed -E 's/.*thumbnails: ([0-9]+) made.*/\1/' "$report.out")
again=$(seconds "$build/velt-export" html -card "$cache/card" -o "$report/r" "$cache/results.csv")
rm -f "$report.out"
printf 'card: %d images (make_card scale %d), %d cores\n' "$images" "$scale" "$(nproc)"
printf 'first report:  %d thumbnails in %.2f s = %.1f thumbnails/s, pages included\n' \
  "$made" "$fresh" "$(awk -v n="$made" -v s="$fresh" 'BEGIN { print n / s }')"
printf 'second report: all up to date, %.2f s\n' "$again"
