#!/usr/bin/env bash
# The same card through the Linux and the Windows program: a card generated
# by make_card, with its folders and pictures renamed to names with accents,
# spaces and a character beyond the Basic Multilingual Plane, is classified
# by both; the run-wide CSVs must hold the same cells, with "\" in place of
# "/" in the Windows one.
#
#   VELT_RUNNER=wine64 bash tests/windows/same_card.sh LINUX_BUILD WINDOWS_BUILD
#
# Each build folder holds its velt (velt.exe) with the default model and the
# runtime library beside it; LINUX_BUILD also holds make_card.
set -euo pipefail

if (($# != 2)); then
  echo "usage: same_card.sh LINUX_BUILD WINDOWS_BUILD" >&2
  exit 2
fi
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
runner=${VELT_RUNNER:-wine64}
# Wine turns Unix file names and arguments into UTF-16 through the locale.
export LC_ALL=C.UTF-8

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

"$linux/make_card" generated >/dev/null 2>&1
card="Karte Wald – Süd"
mkdir -p "$card"
n=0
while IFS= read -r -d '' picture; do
  # Three folders with names to spell, pictures with spaces and accents.
  case $((n % 3)) in
    0) folder="Reh & Fuchs" ;;
    1) folder="Été 2024/Nuit à l'étang" ;;
    2) folder="Лес 🦊" ;;
  esac
  mkdir -p "$card/$folder"
  cp "$picture" "$card/$folder/Bild $((n + 1)) – Ürsel.JPG"
  n=$((n + 1))
done < <(find generated -type f -print0 | sort -z)

"$linux/velt" -readonly -o linux.csv "$card" >linux.out 2>linux.err ||
  { echo "FAIL: the Linux run failed:" >&2; cat linux.err >&2; exit 1; }
$runner "$windows/velt.exe" -readonly -o windows.csv "$card" >windows.out 2>windows.err ||
  { echo "FAIL: the Windows run failed:" >&2; cat windows.err >&2; exit 1; }

lines=$(wc -l <linux.csv)
if ((lines != n + 1)); then
  echo "FAIL: the Linux CSV has $lines lines for $n pictures" >&2
  exit 1
fi
if grep -q '\\' linux.csv; then
  echo "FAIL: the Linux CSV holds a backslash, so the separators cannot be told apart" >&2
  exit 1
fi
if grep -q / windows.csv || ! grep -q '\\' windows.csv; then
  echo "FAIL: the Windows CSV should separate folders with backslashes only" >&2
  exit 1
fi
if ! diff -u linux.csv <(tr '\\' / <windows.csv); then
  echo "FAIL: the CSVs differ beyond the separator (- Linux, + Windows)" >&2
  exit 1
fi
echo "same card: $n pictures in $(cut -d, -f2 linux.csv | sort -u | grep -vc '^folder$') folders, the same CSV on Linux and on Windows"
