#!/usr/bin/env bash
# Sets everything up, builds and runs every test: the unit tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, each libFuzzer target for a short while, the Windows build
# with its tests under Wine, then the unit and command-line tests of the
# normal build with clang-tidy-16 over the sources among them (ctest -L
# tidy, about 40 s on 8 threads), ending with ctest's summary.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${VELT_FUZZ_SECONDS:-60}

configure() {  # folder, then extra cmake arguments
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
}

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure build-asan -DVELT_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L 'unit|threads' -j "$jobs" --output-on-failure

echo "== threaded tests under ThreadSanitizer"
configure build-tsan -DVELT_SANITIZE=thread
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="suppressions=$root/tests/sanitizer/tsan.supp halt_on_error=1" \
  ctest --test-dir build-tsan -L threads -j "$jobs" --output-on-failure

echo "== libFuzzer targets, ${fuzz_seconds}s each"
configure build-fuzz -DVELT_FUZZ=ON -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DVELT_FUZZ_SECONDS="$fuzz_seconds"
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz -L fuzz -j "$jobs" --output-on-failure

echo "== normal build"
configure build
cmake --build build -j "$jobs"

# --- Windows: velt.exe cross-built with MinGW-w64, its tests under Wine ------
# (after the normal build, whose velt and make_card serve its card check)
echo "== Windows build and its tests under Wine"
bash scripts/test-windows.sh build

echo "== unit and command-line tests"
ctest --test-dir build -j "$jobs" --output-on-failure
