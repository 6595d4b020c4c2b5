#!/usr/bin/env bash
# A card of 100 clips through the whole pipeline (velt -video -readonly,
# its defaults but -j) with the demonstration model (velt.onnx) and the
# heavy test model (testdata/models/bench_cnn.onnx), side by side with the
# clip stage alone on the same readers and decoder threads
# (clip_bench -card: open, sample, RGB, prepare for the model; no model).
# The card: 100 hard links, made once into BUILD/bench-cache/, to one clip
# of bench/clip_bench.sh (60 s of 1080p30 H.264, a key frame every GOP
# seconds), so every file is decoded in full but read from one file's
# pages. Each round runs the three one after the other; the table gives
# the medians over the rounds, the range, and each run's rate over the
# clip stage's in the same round (median and range).
#
#   bash bench/clip_card_bench.sh BUILD [GOP] [ROUNDS] [READERS]
#
# BUILD holds velt and clip_bench (cmake --build BUILD --target velt
# clip_bench); GOP is 2 or 10 (default 2), ROUNDS defaults to 3, READERS
# (velt's -j) to velt's default of 3; a clip's decoder gets the processors
# divided among the readers, as in velt.
set -euo pipefail

build=${1:?usage: clip_card_bench.sh BUILD [GOP] [ROUNDS] [READERS]}
gop=${2:-2}
rounds=${3:-3}
readers=${4:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$build/bench-cache
clip=$cache/clip-1080p30-gop${gop}s.mp4
card=$cache/card-100-gop${gop}s
mkdir -p "$cache"
if [[ ! -f $clip ]]; then
  echo "clip_card_bench: making $clip" >&2
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g $((30 * gop)) -keyint_min $((30 * gop)) \
    -sc_threshold 0 "$clip"
fi
if [[ ! -d $card ]]; then
  mkdir -p "$card.tmp"
  for i in $(seq -w 1 100); do ln -f "$clip" "$card.tmp/clip-$i.mp4"; done
  mv "$card.tmp" "$card"
fi
cores=$(nproc)
threads=$((cores / readers > 0 ? cores / readers : 1))
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Seconds of one velt run; fails when velt does.
velt_run() {
  local start
  start=$(date +%s.%N)
  "$build/velt" -video -readonly -j "$readers" -o "$out/run.csv" "$@" "$card" >"$out/log" 2>&1 ||
    { cat "$out/log" >&2; exit 1; }
  echo "$(date +%s.%N) - $start" | bc
}

stage=() demo=() heavy=() r_demo=() r_heavy=()
for round in $(seq "$rounds"); do
  line=$("$build/clip_bench" -card "$readers" 1 "$threads" 1 "$card"/*.mp4)
  s=$(awk '{ print $2 }' <<<"$line")
  frames=$(awk '{ print $6 }' <<<"$line")
  decoded=$(awk '{ print $8 }' <<<"$line")
  d=$(velt_run)
  h=$(velt_run -model "$root/testdata/models/bench_cnn.onnx")
  stage+=("$s") demo+=("$d") heavy+=("$h")
  r_demo+=("$(echo "$s / $d" | bc -l)") r_heavy+=("$(echo "$s / $h" | bc -l)")
  echo "clip_card_bench: round $round: clip stage $s s, demo $d s, bench_cnn $h s" >&2
done

stats() {  # median min max of the arguments
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'
}
row() {  # name, then the seconds of each round, then "--", then the ratios
  local name=$1
  shift
  local secs=() ratios=()
  while [[ $1 != -- ]]; do secs+=("$1"); shift; done
  shift
  ratios=("$@")
  read -r med lo hi < <(stats "${secs[@]}")
  local ratio="1"
  if ((${#ratios[@]})); then
    read -r rm rl rh < <(stats "${ratios[@]}")
    ratio=$(printf '%.2f (%.2f-%.2f)' "$rm" "$rl" "$rh")
  fi
  printf '%-26s %8.2f %15s %8.2f %9.1f  %s\n' "$name" "$med" "$(printf '%.2f-%.2f' "$lo" "$hi")" \
    "$(echo "100 / $med" | bc -l)" "$(echo "$frames / $med" | bc -l)" "$ratio"
}

echo "card: 100 hard links to $(basename "$clip"); $frames frames sampled at 1/s ($decoded decoded);"
echo "readers $readers, decoder threads $threads a clip, $cores processors; $rounds rounds"
printf '%-26s %8s %15s %8s %9s  %s\n' run "s" "range (s)" clips/s frames/s "rate / clip stage"
row "clip stage alone" "${stage[@]}" --
row "velt -video, velt.onnx" "${demo[@]}" -- "${r_demo[@]}"
row "velt -video, bench_cnn" "${heavy[@]}" -- "${r_heavy[@]}"
