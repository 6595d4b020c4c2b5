#!/usr/bin/env bash
# Sets everything up, builds velt, writes a sample camera-trap card to
# out/sample-card (pictures, and the clips of a video camera made with
# Debian's ffmpeg program) and runs velt on it, clips included, with the
# bundled demonstration model.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j "$(nproc)" --target velt make_card velt_model_beside

rm -rf out/sample-card
mkdir -p out
build/make_card out/sample-card
bash scripts/demo_clips.sh out/sample-card
echo
build/velt -video -o out/velt_results.csv out/sample-card
echo
echo "The run's CSV (first lines of out/velt_results.csv):"
head -n 6 out/velt_results.csv
