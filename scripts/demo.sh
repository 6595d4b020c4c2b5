#!/usr/bin/env bash
# Sets everything up, builds velt, writes a sample camera-trap card to
# out/sample-card and runs velt on it with the bundled demonstration model.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j "$(nproc)" --target velt make_card velt_model_beside

rm -rf out/sample-card
mkdir -p out
build/make_card out/sample-card
echo
build/velt -o out/velt_results.csv out/sample-card
echo
echo "The run's CSV (first lines of out/velt_results.csv):"
head -n 6 out/velt_results.csv
