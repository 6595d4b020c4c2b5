#!/usr/bin/env bash
# Installs what velt needs to build and test on Debian 12, as root, and puts
# ONNX Runtime's shared library in .deps/onnxruntime/ and an LGPL build of
# FFmpeg's libraries (from Debian's source package) in .deps/ffmpeg/. Safe to run again: it
# installs only what is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/setup-common.bash"

ORT_SHA256=08cf3bf4218f0e816c2a534e960d85221274cb319569bdf1136b29da7065b015
ORT_IN_PACKAGE=package/bin/napi-v6/linux/x64/libonnxruntime.so.1

packages=(
  g++ cmake ninja-build pkg-config
  libjpeg62-turbo-dev        # the JPEG decoder
  ffmpeg                     # makes test clips; its version names the FFmpeg source we build
  nasm dpkg-dev              # FFmpeg's SIMD code; unpacks Debian's source package
  googletest libgtest-dev libgmock-dev
  python3-onnx python3-numpy # makes the test models
  python3-pil                # the independent JPEG decode of the frame checks
  unicode-data               # CaseFolding.txt, for base/json_fold_table.py
  clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev  # libFuzzer targets
  dosfstools fusefat         # a FAT32 card for tests (testing/fat32_mount.sh); fusefat brings fuse
  strace mtools              # bench/beside_bench.sh: flush calls, a FAT32 card filled offline
  libimage-exiftool-perl     # tests/export/time_test.sh: EXIF times written and read independently
  r-base-core                # tests/export/time_test.sh: R reads the effort table
  # Node.js fetches ONNX Runtime and checks our JSON in tests; a machine may
  # have it from elsewhere, with npm inside, so look for the commands.
  node=nodejs npm=npm
  chromium                   # opens the HTML report in the browser tests
  # A one-node Slurm cluster, started by hand, for tests/slurm/slurm_test.sh.
  munge slurmctld slurmd slurm-client
)
install_missing setup "${packages[@]}"

fetch_onnxruntime setup "ONNX Runtime $ORT_VERSION" "$ORT_IN_PACKAGE" \
  "$root/.deps/onnxruntime/libonnxruntime.so.1" "$ORT_SHA256"
# FFmpeg's libraries, LGPL, decode the clips (Debian's are a GPL build).
ensure_ffmpeg setup "$root/.deps"
# playwright-core drives that chromium in tests/browser; it downloads no
# browser of its own.
echo "setup: npm ci in tests/browser (playwright-core)"
(cd "$root/tests/browser" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --silent)
echo "setup: ready (ONNX Runtime $ORT_VERSION in .deps/onnxruntime, FFmpeg $ffmpeg_version in .deps/ffmpeg)"
