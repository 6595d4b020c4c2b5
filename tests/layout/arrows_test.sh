#!/usr/bin/env bash
# The tree against docs/arrows.txt: its includes, and CMake's own graph of
# which target links which (configured afresh into WORK).
# Usage: arrows_test.sh SOURCE_ROOT WORK
set -euo pipefail
root=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cmake -S "$root" -B "$work" -G Ninja -Wno-dev --graphviz="$work/targets.dot" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
exec python3 "$root/tests/layout/arrows_test.py" "$root" "$work/targets.dot"
