#!/usr/bin/env bash
# Links inside a card, as the Windows program meets them. Wine shows a Unix
# link to a folder as a reparse point, the way Windows shows a junction or a
# folder's symbolic link, so the Windows walk's rule (a reparse point is
# visited as a file and never entered) is checked here on real links: one
# back up to the card itself, which entered would repeat the card below
# itself until the path grew too long, and one to a folder off the card. The
# run-wide CSV must list the card's own picture and nothing else.
#
#   VELT_RUNNER=wine64 bash tests/windows/links_in_card.sh WINDOWS_BUILD
#
# WINDOWS_BUILD holds velt.exe with the default model and the runtime
# library beside it.
set -euo pipefail

if (($# != 1)); then
  echo "usage: links_in_card.sh WINDOWS_BUILD" >&2
  exit 2
fi
windows=$(cd "$1" && pwd)
runner=${VELT_RUNNER:-wine64}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# The pictures need not decode: an unreadable one still gets its line.
mkdir -p card/DCIM/100CAM elsewhere
: >card/DCIM/100CAM/IMG_0001.JPG
: >elsewhere/IMG_0002.JPG
ln -s ../.. card/DCIM/100CAM/up
ln -s "$tmp/elsewhere" card/DCIM/elsewhere

if ! "$runner" "$windows/velt.exe" -readonly -o run.csv card >stdout.txt 2>stderr.txt; then
  echo "links in card: velt.exe failed:" >&2
  cat stderr.txt >&2
  exit 1
fi
got=$(tail -n +2 run.csv | cut -d, -f1)
want='DCIM\100CAM\IMG_0001.JPG'
if [[ $got != "$want" ]]; then
  echo "links in card: the run-wide CSV lists other pictures than the card's one:" >&2
  printf '%s\n' "$got" >&2
  exit 1
fi
echo "links in card: no link entered, the card's one picture listed"
