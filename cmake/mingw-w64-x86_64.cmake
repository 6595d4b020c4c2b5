# Cross build for Windows x86-64 with Debian's MinGW-w64 toolchain, in its
# posix-threads flavour (std::thread, std::jthread, std::mutex need it).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# VELT_WIN_DEPS names the folder that scripts/setup-windows.sh fills with the
# Windows builds of libjpeg-turbo and GoogleTest and with onnxruntime.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(velt_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${velt_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${velt_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${velt_mingw}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

if(NOT VELT_WIN_DEPS)
  get_filename_component(VELT_WIN_DEPS "${CMAKE_CURRENT_LIST_DIR}/../.deps/win" ABSOLUTE)
endif()
set(VELT_WIN_DEPS "${VELT_WIN_DEPS}" CACHE PATH "Windows builds of velt's dependencies")

# Libraries and headers come from the toolchain's own tree and from the
# dependency folder, never from the Linux system; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${velt_mingw} ${VELT_WIN_DEPS}/jpeg ${VELT_WIN_DEPS}/gtest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine on this machine (ctest and GoogleTest's test
# discovery both go through the emulator). The Wine prefix is chosen by
# whoever runs them (scripts/test-windows.sh sets WINEPREFIX).
find_program(VELT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELT_WINE})
endif()
