#!/usr/bin/env bash
# Builds velt for Windows x86-64 (MinGW-w64 cross build) and runs its unit
# and command-line tests under Wine, headless, in a Wine prefix of the
# build's own (WINDOWS_BUILD/wine). Then two whole runs: a card with links
# inside must list only its own picture, and in the card check one generated
# card with accents and spaces in its folder and file names, run by the Linux
# and the Windows program, must give the same CSV cells apart from the
# separator.
#
#   bash scripts/test-windows.sh [LINUX_BUILD [WINDOWS_BUILD]]
#
# LINUX_BUILD (default build) is the Linux build folder whose velt and
# make_card serve the card check; the check is skipped with a note when that
# build has no velt. WINDOWS_BUILD (default build-win) is the Windows build
# folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-windows.sh

jobs=$(nproc)
linux_build=${1:-build}
[[ $linux_build == /* ]] || linux_build=$root/$linux_build
build=${2:-build-win}
[[ $build == /* ]] || build=$root/$build

echo "== Windows build (MinGW-w64) in $build"
cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$build" -j "$jobs"

# No window system: console programs need none, and Wine then asks for none.
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "== Wine prefix in $build/wine"
  "$wine" wineboot --init >/dev/null 2>&1
fi
# Wine 8 has no dxcore.dll; onnxruntime.dll needs one to set up.
install -m 0644 "$build/wine-system32/dxcore.dll" "$WINEPREFIX/drive_c/windows/system32/dxcore.dll"

echo "== unit and command-line tests under Wine"
# The cases' set-up makes its pictures with the Linux build's tools when
# there are some: they write the same files, without Wine's start-up time.
if [[ -x $linux_build/make_jpeg ]]; then export VELT_HOST_TOOLS=$linux_build; fi
if ! ctest --test-dir "$build" -j "$jobs" --output-on-failure; then
  # Wine on a loaded machine now and then fails to start a program at all
  # (no output, status 1), which no case can tell from a fault of its own.
  # The failed cases run once more, one at a time, and must pass then.
  echo "== the failed cases once more under Wine, one at a time"
  ctest --test-dir "$build" --rerun-failed --output-on-failure
fi

echo "== links inside a card (Wine shows them as reparse points)"
VELT_RUNNER=$wine bash tests/windows/links_in_card.sh "$build"
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true

echo "== the same card on Linux and on Windows"
if [[ ! -x $linux_build/velt || ! -x $linux_build/make_card ]]; then
  echo "test-windows: no Linux velt and make_card in $linux_build: card check skipped"
  exit 0
fi
VELT_RUNNER=$wine bash tests/windows/same_card.sh "$linux_build" "$build"
