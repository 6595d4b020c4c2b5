#!/usr/bin/env bash
# The writing beside the images on a slow card: for each velt executable
# given, the flush calls per annotation file (strace -c -f: fsync, fdatasync,
# syncfs, sync) and the time of the writing phase, from the end of the
# progress line to the annotation summary, of runs over a fresh card of
# IMAGES pictures in two folders (median of ROUNDS runs, each on the card as
# it was before any run). The card is a FAT32 image filled with mtools and
# mounted through fusefat as testing/fat32_mount.sh does, unless -dir names
# a folder to use.
#
#   bash bench/beside_bench.sh [-images N] [-rounds R] [-dir DIR] VELT...
#
# Each VELT needs make_jpeg, libonnxruntime.so and its model beside it as a
# build folder has them; the runs use testdata/models/simple.onnx.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
images=2000
rounds=3
dir=
while (($# > 0)); do
  case $1 in
    -images) images=$2; shift 2 ;;
    -rounds) rounds=$2; shift 2 ;;
    -dir) dir=$2; shift 2 ;;
    *) break ;;
  esac
done
(($# > 0)) || { echo "usage: beside_bench.sh [-images N] [-rounds R] [-dir DIR] VELT..." >&2; exit 2; }
command -v strace >/dev/null || { echo "beside_bench: strace not found (apt-get install strace)" >&2; exit 1; }

tmp=$(mktemp -d)
mnt=
cleanup() {
  # Never remove the folder through a card that is still mounted.
  if [[ -n $mnt && $(awk -v d="$mnt" '$2 == d' /proc/self/mounts) ]]; then unmount_card || return; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "beside_bench: $*" >&2
  exit 1
}

first=$(cd "$(dirname "$1")" && pwd)
"$first/make_jpeg" -size 320x240 -gray 160 "$tmp/pic.jpg" >/dev/null || fail "make_jpeg failed"
mkdir -p "$tmp/card/DCIM/100CAM" "$tmp/card/DCIM/101CAM"
for ((i = 0; i < images; i++)); do
  cp "$tmp/pic.jpg" "$tmp/card/DCIM/$((i < images / 2 ? 100 : 101))CAM/IMG_$(printf %05d "$i").JPG"
done

if [[ -z $dir ]]; then
  # Filling a card through fusefat takes minutes: the pictures go into the
  # image with mtools before each mount, and each run mounts a fresh copy,
  # with the options of testing/fat32_mount.sh.
  command -v mcopy >/dev/null || fail "mcopy not found (apt-get install mtools)"
  command -v fusefat >/dev/null || fail "fusefat not found (apt-get install fusefat)"
  truncate -s 64M "$tmp/card.img" && mkfs.vfat -F 32 -n VELTCARD "$tmp/card.img" >/dev/null ||
    fail "mkfs.vfat failed"
  mcopy -s -i "$tmp/card.img" "$tmp/card/DCIM" ::/ || fail "mcopy failed"
  mkdir "$tmp/mnt"
  mnt=$tmp/mnt
  card=$mnt
  where="FAT32 through fusefat"
  reset_card() {
    [[ $(awk -v d="$mnt" '$2 == d' /proc/self/mounts) ]] && unmount_card
    cp "$tmp/card.img" "$tmp/run.img"
    fusefat -o rw+,use_ino,entry_timeout=0,attr_timeout=0 "$tmp/run.img" "$mnt" >/dev/null 2>&1 ||
      fail "fusefat failed"
  }
  unmount_card() {
    fusermount -u "$mnt" || return
    while [[ $(awk -v d="$mnt" '$2 == d' /proc/self/mounts) ]]; do sleep 0.1; done
  }
else
  card=$dir/card
  mkdir -p "$card"
  cp -r "$tmp/card/DCIM" "$card/"
  where="$(df -T "$dir" | awk 'NR == 2 { print $2 }') at $dir"
  reset_card() { find "$card" \( -name '*.data' -o -name '.*.tmp*' -o -name 'preds_*' \) -delete; }
  unmount_card() { :; }
fi
models=$here/../testdata/models

# stamp: copies stdin to nothing and prints the seconds between the end of
# the progress line and the annotation summary.
stamp() {
  python3 -c '
import os, sys, time
buf = b""; t0 = t1 = None
while True:
    chunk = os.read(0, 65536)
    if not chunk: break
    now = time.monotonic()
    buf += chunk
    while b"\n" in buf:
        line, buf = buf.split(b"\n", 1)
        if t0 is None and b" left" in line: t0 = now
        if line.startswith(b"beside the images: preds"): t1 = now
print("%.3f" % (t1 - t0) if t0 is not None and t1 is not None else "nan")
'
}

printf '%d images on %s, median of %d runs\n' "$images" "$where" "$rounds"
printf '%-30s %14s %10s  %s\n' velt "flushes/image" "writing s" "annotation summary of the strace run"
for velt; do
  times=()
  for ((r = 0; r < rounds; r++)); do
    reset_card
    times+=("$("$velt" -model "$models/simple.onnx" -o "$tmp/run.csv" "$card" 2>&1 >/dev/null | stamp)")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p")
  reset_card
  strace -c -f -e trace=fsync,fdatasync,syncfs,sync -o "$tmp/strace.txt" \
    "$velt" -model "$models/simple.onnx" -o "$tmp/run.csv" "$card" >/dev/null 2>"$tmp/stderr"
  summary=$(grep -a '^beside the images: preds' "$tmp/stderr") || fail "$velt: no annotation summary: $(tail -c 500 "$tmp/stderr")"
  per_image=$(awk -v n="$images" '$NF ~ /^(fsync|fdatasync|syncfs|sync)$/ { calls += $4 } END { printf "%.3f", calls / n }' "$tmp/strace.txt")
  printf '%-30s %14s %10s  %s\n' "$velt" "$per_image" "$median" "${summary#beside the images: }"
done
