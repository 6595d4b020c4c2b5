#!/usr/bin/env bash
# velt against a user's detector script in Node.js (bench/peer/detect.mjs,
# with sharp and onnxruntime-node at the versions bench/peer/package-lock.json
# pins; onnxruntime-node at the ONNX Runtime release velt is built with).
# Installs the script's packages into BUILD/peer-bench (npm ci, no install
# scripts: both ship their native parts inside the packages), builds
# peer_bench and runs it there; the options go to peer_bench.
#
#   bash bench/peer_bench.sh BUILD [--reps=N] [--images=N] [--jobs=K]...
set -euo pipefail

build=${1:?usage: peer_bench.sh BUILD [peer_bench options]}
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=../scripts/setup-common.bash
source "$root/scripts/setup-common.bash"

pinned=$(node -p "require('$root/bench/peer/package.json').dependencies['onnxruntime-node']")
if [[ $pinned != "$ORT_VERSION" ]]; then
  echo "peer_bench: bench/peer/package.json pins onnxruntime-node $pinned, velt uses $ORT_VERSION" >&2
  exit 1
fi

dir=$build/peer-bench
mkdir -p "$dir"
cp "$root/bench/peer/package.json" "$root/bench/peer/package-lock.json" "$root/bench/peer/detect.mjs" "$dir/"
# npm ci again only when the lock file changed since the last install.
if ! cmp -s "$dir/package-lock.json" "$dir/.installed-lock.json"; then
  echo "peer_bench: npm ci in $dir (sharp, onnxruntime-node $ORT_VERSION)" >&2
  (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --silent)
  cp "$dir/package-lock.json" "$dir/.installed-lock.json"
fi

cmake --build "$build" --target peer_bench >/dev/null
exec "$build/peer_bench" --peer="$dir" "$@"
