#!/usr/bin/env bash
# demo_clips.sh CARD: adds the clips of a video trap camera to a sample card
# (as make_card writes it) with Debian's ffmpeg program, in
# CARD/DCIM/104VIDEO: a fox (strong red-brown) walking into a view of
# vegetation and a deer (middle brown) walking across it, in front of which
# the demonstration model sees them, and a clip of the empty view that wind
# set off. 1280 x
# 720 at 15 frames a second, 6 s each: H.264 in MP4 with a creation time in
# camera time, and MPEG-4 Part 2 in AVI without one, as cameras write them.
set -euo pipefail

(($# == 1)) || { echo "usage: demo_clips.sh CARD" >&2; exit 2; }
folder=$1/DCIM/104VIDEO
mkdir -p "$folder"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# The view: a green of vegetation with fixed sensor noise (the same in every
# frame, so that it costs the encoder little).
view="color=c=0x466e3c:s=1280x720:r=15:d=6,noise=alls=24:allf=u"
h264=(-c:v libx264 -preset veryfast -crf 23 -g 30 -pix_fmt yuv420p)
# shape COLOUR WxH: a second input, the animal's shape; the overlay moves it
# along x (t in seconds).
shape() { printf 'color=c=%s:s=%s:r=15:d=6' "$1" "$2"; }
ff -f lavfi -i "$view" -f lavfi -i "$(shape 0xcd5f28 400x220)" \
  -filter_complex "[0][1]overlay=x='-400+250*t':y=380" "${h264[@]}" \
  -metadata creation_time=2026-06-13T09:12:00Z "$folder/CLIP0001.MP4"
ff -f lavfi -i "$view" -f lavfi -i "$(shape 0x966c46 380x260)" \
  -filter_complex "[0][1]overlay=x='860-110*t':y=330" \
  -c:v mpeg4 -q:v 5 -g 30 "$folder/CLIP0002.AVI"
ff -f lavfi -i "$view" "${h264[@]}" -metadata creation_time=2026-06-13T11:40:00Z \
  "$folder/CLIP0003.MP4"
echo "demo_clips: 3 clips under $folder" >&2
