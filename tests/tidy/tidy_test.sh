#!/usr/bin/env bash
# clang-tidy-16 with the checks of .clang-tidy over every product source
# (the library and program folders, not tests, benchmarks, tools or fuzz
# targets). It reads a compile database of its own, configured afresh into
# WORK for clang 16 with libc++ as the fuzz build compiles (clang 16 with
# libstdc++ 12 has no std::expected); nothing is built. Fails on any
# finding, each printed with its check.
# Usage: tidy_test.sh SOURCE_ROOT WORK
set -euo pipefail
root=$1 work=$2
for tool in clang-tidy-16 run-clang-tidy-16 clang++-16; do
  command -v "$tool" >/dev/null || { echo "tidy: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"
cmake -S "$root" -B "$work" -G Ninja -Wno-dev -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DVELT_BUILD_TESTS=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
jobs=$(nproc)
((jobs > 8)) && jobs=8
folders='base|model|prep|video|engine|datafile|results|cli|classify|measure|tune|export|velt'
status=0
run-clang-tidy-16 -quiet -j "$jobs" -p "$work" "^$root/($folders)/" >"$work/tidy.log" 2>&1 || status=$?
if ((status != 0)) || grep -q -E '(warning|error): ' "$work/tidy.log"; then
  grep -E -A3 '(warning|error): ' "$work/tidy.log" >&2 || cat "$work/tidy.log" >&2
  echo "tidy: findings above (exit status $status); fix them or give the line a NOLINT with its reason" >&2
  exit 1
fi
echo "tidy: no findings in $(grep -c '"file"' "$work/compile_commands.json") compiled files' worth of sources"
