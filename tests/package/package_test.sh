#!/usr/bin/env bash
# The package as a user gets it: CPack builds it into a fresh temporary
# folder, it is unpacked into another, and velt runs from the unpacked folder
# with its defaults (the runtime library and the model beside it) on a small
# generated card, from a working folder outside the package. The run must
# classify every picture as expected; a package that misses a file fails,
# and so does one whose programs hold test or benchmark code.
#
#   bash tests/package/package_test.sh CPACK CMAKE CPACK_CONFIG MAKE_JPEG PROGRAM...
#
# PROGRAM... are the file names of the programs the package must hold, velt
# (velt.exe) first. The Windows package's programs run through the command
# prefix in VELT_RUNNER (Wine, on Linux); its pictures are made by the
# Linux build's make_jpeg when VELT_HOST_TOOLS names that build.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# >= 5)) || usage "package_test.sh CPACK CMAKE CPACK_CONFIG MAKE_JPEG PROGRAM..."
cpack=$1
cmake=$2
config=$3
make_jpeg=$4
shift 4
programs=("$@")
runner=()
if [[ ${programs[0]} == *.exe ]]; then
  runner=(${VELT_RUNNER:-})
fi

# The package's own libraries only, not ones the environment points to.
unset LD_LIBRARY_PATH

make_temp_dir
mkdir "$tmp/packed" "$tmp/unpacked" "$tmp/work"

"$cpack" --config "$config" -B "$tmp/packed" >"$tmp/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$tmp/cpack.log")"
shopt -s nullglob
archives=("$tmp/packed"/velt-*.tar.gz "$tmp/packed"/velt-*.zip)
shopt -u nullglob
((${#archives[@]} == 1)) || fail "expected one archive, got: $(ls "$tmp/packed")"
archive=${archives[0]}
name=$(basename "$archive")
name=${name%.tar.gz}
name=${name%.zip}
(cd "$tmp/unpacked" && "$cmake" -E tar xf "$archive") || fail "cannot unpack $archive"
dir=$tmp/unpacked/$name
[[ -d $dir ]] || fail "$name does not hold the folder $name"
echo "package $name:"
(cd "$dir" && find . -type f | LC_ALL=C sort | sed 's/^\.\//  /')

for program in "${programs[@]}"; do
  [[ -f $dir/$program && -x $dir/$program ]] || fail "$name has no program $program"
done
# No shipped program holds test or benchmark code: no symbol of the
# namespaces velt::testing, velt::testjpeg, velt::bench or GoogleTest's
# testing::, by name, so that code moved elsewhere under another file name
# is caught too. nm must find velt's own symbols, or the check proves
# nothing; a Windows package that no nm here can read is said to be
# skipped.
nm_tool=nm
if [[ ${programs[0]} == *.exe ]] && command -v x86_64-w64-mingw32-nm >/dev/null; then
  nm_tool=x86_64-w64-mingw32-nm
fi
for program in "${programs[@]}"; do
  if ! "$nm_tool" -C "$dir/$program" >"$tmp/nm.txt" 2>"$tmp/nm.err" || ! grep -q 'velt::' "$tmp/nm.txt"; then
    if [[ $program == *.exe ]]; then
      echo "package $name: $program not checked for test symbols: $nm_tool cannot read it ($(head -c 200 "$tmp/nm.err"))"
      continue
    fi
    fail "$nm_tool -C $program lists no velt symbols: the test-symbol check cannot be made: $(head -c 200 "$tmp/nm.err")"
  fi
  if grep -E 'velt::(testing|testjpeg|bench)::|(^|[^A-Za-z0-9_:])testing::' "$tmp/nm.txt" >"$tmp/test-symbols.txt"; then
    fail "$program holds test or benchmark symbols:
$(head -n 10 "$tmp/test-symbols.txt")"
  fi
done
echo "package $name: no test or benchmark symbols in ${programs[*]}"

for notice in README.md licences/onnxruntime.txt licences/libjpeg-turbo.txt; do
  [[ -s $dir/$notice ]] || fail "$name has no $notice"
done

# A library the package brings must be the one the program loads.
if [[ ${programs[0]} != *.exe ]]; then
  for library in "$dir"/libjpeg.so.*; do
    [[ -e $library ]] || continue
    loaded=$(ldd "$dir/${programs[0]}" | awk -v lib="$(basename "$library")" '$1 == lib { print $3 }')
    [[ $loaded == "$dir/$(basename "$library")" ]] ||
      fail "${programs[0]} loads $(basename "$library") from '$loaded', not from the package"
  done
fi

# The card: a fox-red, a green and a dark-brown picture, as the demonstration
# model sees them.
if [[ $make_jpeg == *.exe && -x ${VELT_HOST_TOOLS:-}/make_jpeg ]]; then
  make_jpeg=(${VELT_HOST_TOOLS}/make_jpeg)
elif [[ $make_jpeg == *.exe ]]; then
  make_jpeg=("${runner[@]}" "$make_jpeg")
else
  make_jpeg=("$make_jpeg")
fi
cd "$tmp/work"
mkdir -p card/DCIM/100CAM
pic() {
  "${make_jpeg[@]}" -size 640x480 -rgb "$2" -original "2026:05:01 06:0$3:00" "card/DCIM/100CAM/$1" \
    >"$tmp/make_jpeg.log" 2>&1 || fail "make_jpeg $1: $(cat "$tmp/make_jpeg.log")"
}
pic IMG_0001.JPG 205,95,40 0
pic IMG_0002.JPG 60,150,50 1
pic IMG_0003.JPG 72,44,36 2

"${runner[@]}" "$dir/${programs[0]}" -readonly -o run.csv card >run.out 2>run.err ||
  fail "the packaged ${programs[0]} failed: $(cat run.err)"
want='file,label
DCIM/100CAM/IMG_0001.JPG,fox
DCIM/100CAM/IMG_0002.JPG,empty
DCIM/100CAM/IMG_0003.JPG,boar'
[[ -f run.csv ]] || fail "the run wrote no run.csv"
got=$(tr '\\' / <run.csv | cut -d, -f1,4)
[[ $got == "$want" ]] || fail "run.csv (file and label columns):
$got
expected:
$want"
grep -q "^animal in 2 images, empty 1 " run.out || fail "the summary differs: $(cat run.out)"
echo "package $name: the unpacked ${programs[0]} classified the card"
