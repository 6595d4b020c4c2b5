#!/usr/bin/env bash
# Installs what the Windows build of velt needs on Debian 12, as root, and
# fills .deps/win/ with the Windows builds of its dependencies:
#   jpeg/         libjpeg-turbo, built from Debian's own source package (the
#                 same version as the Linux libjpeg62-turbo-dev) with nasm
#                 for its SIMD code, as a static library
#   gtest/        GoogleTest, built from Debian's googletest sources
#   ffmpeg/       FFmpeg's DLLs (LGPL, only what velt reads clips with), built
#                 from Debian's source package of the ffmpeg program's version
#   onnxruntime/  onnxruntime.dll from the onnxruntime-node npm package
# Safe to run again: each step is skipped when its result is there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/setup-common.bash"
deps=${VELT_WIN_DEPS:-$root/.deps/win}
toolchain=$root/cmake/mingw-w64-x86_64.cmake

ORT_SHA256=ba2a8a791133d97d6a80da393815565709dd6936f457bc00d8ce4c707873e3a6
ORT_IN_PACKAGE=package/bin/napi-v6/win32/x64/onnxruntime.dll

packages=(
  g++-mingw-w64-x86-64-posix  # the cross compiler, with posix threads
  nasm                        # libjpeg-turbo's and FFmpeg's SIMD code
  ffmpeg                      # its version names the FFmpeg source to build
  wine64                      # runs the tests
  dpkg-dev                    # unpacks Debian's source package
  cmake ninja-build googletest libjpeg62-turbo-dev
  npm=npm                     # fetches ONNX Runtime; may come from elsewhere
)
install_missing setup-windows "${packages[@]}"

mkdir -p "$deps"
jobs=$(nproc)

# --- libjpeg-turbo -----------------------------------------------------------
# The version of the Linux build, so that both programs decode alike.
jpeg_version=$(dpkg-query -W -f='${source:Version}' libjpeg62-turbo-dev)
jpeg_stamp=$deps/jpeg/.version
if [[ ! -f $jpeg_stamp || $(<"$jpeg_stamp") != "$jpeg_version" ]]; then
  fetch_debian_source setup-windows libjpeg-turbo "$jpeg_version" "$deps/apt" "$deps/src"
  src=$deps/src

  echo "setup-windows: building libjpeg-turbo for Windows"
  rm -rf "$deps/build-jpeg" "$deps/jpeg"
  cmake -S "$src/libjpeg-turbo" -B "$deps/build-jpeg" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/jpeg" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON \
    >"$deps/build-jpeg.log" 2>&1 || { cat "$deps/build-jpeg.log" >&2; exit 1; }
  cmake --build "$deps/build-jpeg" -j "$jobs" --target install >>"$deps/build-jpeg.log" 2>&1 ||
    { tail -50 "$deps/build-jpeg.log" >&2; exit 1; }
  echo "$jpeg_version" >"$jpeg_stamp"
fi

# --- GoogleTest ----------------------------------------------------------------
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_stamp=$deps/gtest/.version
if [[ ! -f $gtest_stamp || $(<"$gtest_stamp") != "$gtest_version" ]]; then
  echo "setup-windows: building GoogleTest $gtest_version for Windows"
  rm -rf "$deps/build-gtest" "$deps/gtest"
  cmake -S /usr/src/googletest -B "$deps/build-gtest" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/gtest" -Dgtest_disable_pthreads=OFF \
    >"$deps/build-gtest.log" 2>&1 || { cat "$deps/build-gtest.log" >&2; exit 1; }
  cmake --build "$deps/build-gtest" -j "$jobs" --target install >>"$deps/build-gtest.log" 2>&1 ||
    { tail -50 "$deps/build-gtest.log" >&2; exit 1; }
  echo "$gtest_version" >"$gtest_stamp"
fi

# --- FFmpeg ------------------------------------------------------------------
# The same source and options as the Linux build, cross-built, with
# Windows threads, and the MinGW runtime linked in (no libwinpthread-1.dll
# beside the DLLs, as beside velt.exe).
ensure_ffmpeg setup-windows "$deps" \
  --target-os=mingw32 --arch=x86_64 --cross-prefix=x86_64-w64-mingw32- --enable-w32threads \
  --extra-ldflags=-static

# --- ONNX Runtime ----------------------------------------------------------------
fetch_onnxruntime setup-windows "ONNX Runtime $ORT_VERSION for Windows" "$ORT_IN_PACKAGE" \
  "$deps/onnxruntime/onnxruntime.dll" "$ORT_SHA256"
echo "setup-windows: ready (libjpeg-turbo $jpeg_version, FFmpeg $ffmpeg_version, GoogleTest $gtest_version, ONNX Runtime $ORT_VERSION in ${deps#"$root"/})"
