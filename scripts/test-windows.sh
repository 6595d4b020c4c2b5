#!/usr/bin/env bash
# Builds velt for Windows x86-64 in build-win/ (MinGW-w64 cross build) and
# runs its unit and command-line tests under Wine, headless, in a Wine prefix
# of the build's own (build-win/wine). Then the card check: one generated card
# with accents and spaces in its folder and file names, run by the Linux and
# the Windows program, must give the same CSV cells apart from the separator.
#
#   bash scripts/test-windows.sh [LINUX_BUILD]
#
# LINUX_BUILD (default build) is the Linux build folder whose velt and
# make_card serve the card check; the check is skipped with a note when that
# build has no velt.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-windows.sh

jobs=$(nproc)
build=$root/build-win
linux_build=${1:-build}
[[ $linux_build == /* ]] || linux_build=$root/$linux_build

echo "== Windows build (MinGW-w64) in build-win"
cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$build" -j "$jobs"

# No window system: console programs need none, and Wine then asks for none.
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "== Wine prefix in build-win/wine"
  "$wine" wineboot --init >/dev/null 2>&1
fi
# Wine 8 has no dxcore.dll; onnxruntime.dll needs one to set up.
install -m 0644 "$build/wine-system32/dxcore.dll" "$WINEPREFIX/drive_c/windows/system32/dxcore.dll"

echo "== unit and command-line tests under Wine"
# The cases' set-up makes its pictures with the Linux build's tools when
# there are some: they write the same files, without Wine's start-up time.
if [[ -x $linux_build/make_jpeg ]]; then export VELT_HOST_TOOLS=$linux_build; fi
# The unit tests below state POSIX facts that Windows does not share (the
# forward slash in expected paths, ELF library names, errno texts for cases
# that Windows reports otherwise, permission bits that do not stop Windows);
# they run on Linux only until their packages state the platform's forms.
posix_only=(
  'OsTest\.LibraryErrorsComeFromTheLoader'
  'EngineTest\.LoadFailuresAndCleanup'
  'WriteTest\.FolderThatCannotTakeANewFileKeepsTheOldOne'
  'FlagsTest\.DefaultsBesideTheExecutable'
  'FlagsTest\.UsageListsEveryOptionSortedWithItsDefault'
  'PathTest\.CleanAndJoin'
  'WalkTest\.TakesJpegNamesOnly'
  'WalkTest\.SkipsHiddenFoldersBelowTheInputFolder'
  'WalkTest\.VisitsLinksAsFilesWithoutFollowingThem'
  'WalkTest\.SortsWholePathsByteWise'
  'WalkTest\.JoinsOntoTheInputFolderAsTyped'
  'WalkTest\.InputsChecksInOrder'
  'WalkTest\.InsideInput'
  'WalkTest\.UnreadableFolderAsNobody'
  'OutTest\.RunWideTable$'
  'OutTest\.RunWideTableUnderARelativeRoot'
  'OutTest\.VanishedFolderStopsTheTables'
  'Report\.SummaryWithoutNotes'
  'Report\.NaNScoresSortLast'
  'BesideTest\.FolderThatTakesNoFileFailsEachImageThere'
  'cli/readonly_tree'
  'cli/interrupt'
  # The whole-run cases still lack their Windows texts (paths with "\").
  'cli/runs/'
  # Wine shows a Unix link as a plain folder, so the link cases cannot run.
  'cli/inputs/link-to-folder'
  'cli/readonly/inside-through-link'
)
exclude=$(IFS='|'; echo "${posix_only[*]}")
ctest --test-dir "$build" -j "$jobs" --output-on-failure -E "$exclude"
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true

echo "== the same card on Linux and on Windows"
if [[ ! -x $linux_build/velt || ! -x $linux_build/make_card ]]; then
  echo "test-windows: no Linux velt and make_card in $linux_build: card check skipped"
  exit 0
fi
VELT_RUNNER=$wine bash tests/windows/same_card.sh "$linux_build" "$build"
