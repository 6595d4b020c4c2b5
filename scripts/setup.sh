#!/usr/bin/env bash
# Installs what velt needs to build and test on Debian 12, as root, and puts
# ONNX Runtime's shared library in .deps/onnxruntime/. Safe to run again: it
# installs only what is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

ORT_VERSION=1.22.0
ORT_SHA256=08cf3bf4218f0e816c2a534e960d85221274cb319569bdf1136b29da7065b015
ORT_IN_PACKAGE=package/bin/napi-v6/linux/x64/libonnxruntime.so.1

packages=(
  g++ cmake ninja-build pkg-config
  libjpeg62-turbo-dev        # the JPEG decoder
  googletest libgtest-dev libgmock-dev
  python3-onnx python3-numpy # makes the test models
  unicode-data               # CaseFolding.txt, for base/json_fold_table.py
  clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev  # libFuzzer targets
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
# Node.js fetches ONNX Runtime and checks our JSON in tests; a machine may
# have it from elsewhere, with npm inside, so look for the commands.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

dest="$root/.deps/onnxruntime"
lib="$dest/libonnxruntime.so.1"
have_sha() { [ -f "$lib" ] && echo "$ORT_SHA256  $lib" | sha256sum --check --status; }
if ! have_sha; then
  echo "setup: fetching ONNX Runtime $ORT_VERSION (npm package onnxruntime-node, no install scripts)"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  # npm pack downloads the tarball only; nothing in the package runs.
  (cd "$tmp" && npm pack --silent "onnxruntime-node@$ORT_VERSION" >/dev/null)
  tar -xzf "$tmp/onnxruntime-node-$ORT_VERSION.tgz" -C "$tmp" "$ORT_IN_PACKAGE"
  mkdir -p "$dest"
  install -m 0644 "$tmp/$ORT_IN_PACKAGE" "$lib.new"
  mv "$lib.new" "$lib"
  if ! have_sha; then
    echo "setup: $lib does not have the expected SHA-256" >&2
    rm -f "$lib"
    exit 1
  fi
fi
echo "setup: ready (ONNX Runtime $ORT_VERSION in .deps/onnxruntime)"
