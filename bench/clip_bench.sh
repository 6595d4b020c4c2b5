#!/usr/bin/env bash
# velt's clip stage (bench/clip_bench.cc: sample, convert, prepare for the
# model) against FFmpeg decoding every frame of the same clip
# (`ffmpeg -threads T -i CLIP -f null -`) and against the yardstick
# bench/needed_decode.cc (libavcodec decoding only the frames the samples
# need), on the same threads, the three one after the other in each round.
# The clips: 60 s of 1080p at 30 frames a second, H.264, a key frame every
# 2 s and every 10 s, made once into BUILD/bench-cache/ by Debian's ffmpeg
# program. Each run is timed by GNU time (Debian package time): wall
# seconds, and processor seconds (user + system), which another load on the
# machine disturbs far less. The table gives the medians over the rounds
# and, for each ratio, the median and range of the rounds' ratios.
#
#   bash bench/clip_bench.sh BUILD [THREADS] [RATE] [ROUNDS]
#
# BUILD holds clip_bench and needed_decode (cmake --build BUILD --target
# clip_bench needed_decode); THREADS defaults to 4, RATE (frames a second
# sampled) to 1, ROUNDS to 5.
set -euo pipefail

build=${1:?usage: clip_bench.sh BUILD [THREADS] [RATE] [ROUNDS]}
threads=${2:-4}
rate=${3:-1}
rounds=${4:-5}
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

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Runs the command; prints its wall and processor seconds.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$out" "$@" >/dev/null
  awk '{ print $1, $2 + $3 }' "$out"
}

stats() {  # median min max of the arguments
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'
}
ratio() {  # "median (min-max)" of the arguments
  local m l h
  read -r m l h < <(stats "$@")
  printf '%.2f (%.2f-%.2f)' "$m" "$l" "$h"
}

echo "threads $threads, $rate frames/s sampled, $rounds rounds; seconds are medians (wall, and processor)"
printf '%-8s %7s %7s %7s %8s %8s %8s %8s %19s %19s %17s\n' clip "all" needed velt "cpu all" "cpu need" \
  "cpu velt" decoded "all / velt" "velt / needed rate" "cpu all / velt"
for gop in 2 10; do
  clip=$cache/clip-1080p30-gop${gop}s.mp4
  all=() needed=() velt=() c_all=() c_needed=() c_velt=() speedup=() reach=() work=()
  for round in $(seq "$rounds"); do
    read -r a ca < <(timed ffmpeg -hide_banner -loglevel error -threads "$threads" -i "$clip" -f null -)
    read -r n cn < <(timed "$build/needed_decode" "$clip" "$rate" "$threads" 1)
    read -r v cv < <(timed "$build/clip_bench" "$clip" "$rate" "$threads" 1)
    all+=("$a") needed+=("$n") velt+=("$v") c_all+=("$ca") c_needed+=("$cn") c_velt+=("$cv")
    speedup+=("$(echo "$a / $v" | bc -l)") reach+=("$(echo "$n / $v" | bc -l)")
    work+=("$(echo "$ca / $cv" | bc -l)")
  done
  decoded=$("$build/clip_bench" "$clip" "$rate" "$threads" 1 | awk '{ print $4 }')
  needed_decoded=$("$build/needed_decode" "$clip" "$rate" "$threads" 1 | awk '{ print $4 }')
  med() { stats "$@" | awk '{ print $1 }'; }
  printf '%-8s %7.2f %7.2f %7.2f %8.2f %8.2f %8.2f %8s %19s %19s %17s\n' "gop ${gop}s" \
    "$(med "${all[@]}")" "$(med "${needed[@]}")" "$(med "${velt[@]}")" "$(med "${c_all[@]}")" \
    "$(med "${c_needed[@]}")" "$(med "${c_velt[@]}")" "$decoded/$needed_decoded" \
    "$(ratio "${speedup[@]}")x" "$(ratio "${reach[@]}")" "$(ratio "${work[@]}")x"
done
echo "all: ffmpeg -threads $threads -i CLIP -f null -; needed: needed_decode CLIP $rate $threads;"
echo "velt: clip_bench CLIP $rate $threads; decoded: frames velt / needed_decode decoded (of 1800)"
echo "goals: all / velt >= 1.6 (key frame every 2 s); velt / needed rate >= 0.8"
