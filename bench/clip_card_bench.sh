#!/usr/bin/env bash
# A card of 100 clips through the whole pipeline (velt -video -readonly,
# its defaults but -j) with the demonstration model (velt.onnx) and the
# heavy test model (testdata/models/bench_cnn.onnx), side by side with the
# clip stage alone on the same readers and decoder threads
# (clip_bench -card: open, sample, RGB, prepare for the model; no model).
# The card: 100 hard links, made once into BUILD/bench-cache/, to one clip
# of bench/clip_bench.sh (60 s of 1080p30 H.264, a key frame every GOP
# seconds), so every file is decoded in full but read from one file's
# pages. Each round runs the three one after the other, timed by GNU time
# (Debian package time): wall seconds and processor seconds (user +
# system, which other work on the machine disturbs far less). The table
# gives the medians over the rounds, the range, each run's rate over the
# clip stage's in the same round (median and range), and the processor
# seconds per clip.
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

# Runs the command (its output to $out/log); prints its wall and processor
# seconds. Fails when the command does.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$out/time" "$@" >"$out/log" 2>&1 || { cat "$out/log" >&2; exit 1; }
  awk '{ print $1, $2 + $3 }' "$out/time"
}

stage=() demo=() heavy=() c_stage=() c_demo=() c_heavy=() r_demo=() r_heavy=()
for round in $(seq "$rounds"); do
  read -r s cs < <(timed "$build/clip_bench" -card "$readers" 1 "$threads" 1 "$card"/*.mp4)
  frames=$(awk '{ print $6 }' "$out/log")
  decoded=$(awk '{ print $8 }' "$out/log")
  clips=$(awk '{ print $4 }' "$out/log")
  read -r d cd < <(timed "$build/velt" -video -readonly -j "$readers" -o "$out/run.csv" "$card")
  read -r h ch < <(timed "$build/velt" -video -readonly -j "$readers" -o "$out/run.csv" \
    -model "$root/testdata/models/bench_cnn.onnx" "$card")
  stage+=("$s") demo+=("$d") heavy+=("$h") c_stage+=("$cs") c_demo+=("$cd") c_heavy+=("$ch")
  r_demo+=("$(echo "$s / $d" | bc -l)") r_heavy+=("$(echo "$s / $h" | bc -l)")
  echo "clip_card_bench: round $round: clip stage $s s ($cs cpu), demo $d s ($cd cpu)," \
    "bench_cnn $h s ($ch cpu)" >&2
done

stats() {  # median min max of the arguments
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'
}
row() {  # name, the seconds of each round, "--", the processor seconds, "--", the ratios
  local name=$1
  shift
  local secs=() cpus=() ratios=()
  while [[ $1 != -- ]]; do secs+=("$1"); shift; done
  shift
  while [[ $1 != -- ]]; do cpus+=("$1"); shift; done
  shift
  ratios=("$@")
  local cpu
  read -r cpu _ < <(stats "${cpus[@]}")
  read -r med lo hi < <(stats "${secs[@]}")
  local ratio="1"
  if ((${#ratios[@]})); then
    read -r rm rl rh < <(stats "${ratios[@]}")
    ratio=$(printf '%.2f (%.2f-%.2f)' "$rm" "$rl" "$rh")
  fi
  printf '%-26s %8.2f %15s %8.2f %9.1f %9.2f  %s\n' "$name" "$med" "$(printf '%.2f-%.2f' "$lo" "$hi")" \
    "$(echo "$clips / $med" | bc -l)" "$(echo "$frames / $med" | bc -l)" "$(echo "$cpu / $clips" | bc -l)" \
    "$ratio"
}

echo "card: $clips hard links to $(basename "$clip"); $frames frames sampled at 1/s ($decoded decoded);"
echo "readers $readers, decoder threads $threads a clip, $cores processors; $rounds rounds"
printf '%-26s %8s %15s %8s %9s %9s  %s\n' run "s" "range (s)" clips/s frames/s "cpu s/clip" \
  "rate / clip stage"
row "clip stage alone" "${stage[@]}" -- "${c_stage[@]}" --
row "velt -video, velt.onnx" "${demo[@]}" -- "${c_demo[@]}" -- "${r_demo[@]}"
row "velt -video, bench_cnn" "${heavy[@]}" -- "${c_heavy[@]}" -- "${r_heavy[@]}"
