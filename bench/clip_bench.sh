#!/usr/bin/env bash
# velt's clip stage (bench/clip_bench.cc: sample, convert, prepare for the
# model) against FFmpeg decoding every frame of the same clip
# (`ffmpeg -threads T -i CLIP -f null -`), on the same threads, one after
# the other in each round. The clips: 60 s of 1080p at 30 frames a second,
# H.264, a key frame every 2 s and every 10 s, made once into
# BUILD/bench-cache/ by Debian's ffmpeg program.
#
#   bash bench/clip_bench.sh BUILD [THREADS] [RATE]
#
# BUILD holds clip_bench (cmake --build BUILD --target clip_bench);
# THREADS defaults to 4, RATE (frames a second sampled) to 1.
set -euo pipefail

build=${1:?usage: clip_bench.sh BUILD [THREADS] [RATE]}
threads=${2:-4}
rate=${3:-1}
cache=$build/bench-cache
mkdir -p "$cache"

for gop in 2 10; do
  clip=$cache/clip-1080p30-gop${gop}s.mp4
  if [[ ! -f $clip ]]; then
    echo "clip_bench: making $clip" >&2
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
      -c:v libx264 -preset veryfast -pix_fmt yuv420p -g $((30 * gop)) -keyint_min $((30 * gop)) \
      -sc_threshold 0 "$clip"
  fi
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-22s %8s %10s %10s %8s %8s\n' clip threads "all (s)" "velt (s)" decoded speedup
for gop in 2 10; do
  clip=$cache/clip-1080p30-gop${gop}s.mp4
  all=() velt=()
  for round in 1 2 3; do
    start=$(date +%s.%N)
    ffmpeg -hide_banner -loglevel error -threads "$threads" -i "$clip" -f null -
    all+=("$(echo "$(date +%s.%N) - $start" | bc)")
    line=$("$build/clip_bench" "$clip" "$rate" "$threads" 1)
    velt+=("$(awk '{ print $2 }' <<<"$line")")
    decoded=$(awk '{ print $4 }' <<<"$line")
  done
  a=$(printf '%s\n' "${all[@]}" | median)
  v=$(printf '%s\n' "${velt[@]}" | median)
  printf '%-22s %8s %10.3f %10.3f %8s %7.2fx\n' "gop ${gop}s" "$threads" "$a" "$v" "$decoded" \
    "$(echo "$a / $v" | bc -l)"
done
