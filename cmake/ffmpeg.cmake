# FFmpeg's libraries that velt decodes clips with (libavformat, libavcodec,
# libavutil, libswscale): the LGPL build that scripts/setup.sh puts in
# .deps/ffmpeg, or for Windows scripts/setup-windows.sh in
# $VELT_WIN_DEPS/ffmpeg; never the system's, which Debian builds as GPL.
# Defines the imported targets FFmpeg::avformat ... and the list
# velt_ffmpeg_runtime of the files that go beside the programs (the shared
# libraries under their sonames, or the DLLs).

if(WIN32)
  set(velt_ffmpeg_default "${VELT_WIN_DEPS}/ffmpeg")
else()
  set(velt_ffmpeg_default "${CMAKE_SOURCE_DIR}/.deps/ffmpeg")
endif()
set(VELT_FFMPEG_DIR "${velt_ffmpeg_default}" CACHE PATH "velt's LGPL build of FFmpeg's libraries")
if(NOT EXISTS "${VELT_FFMPEG_DIR}/include/libavcodec/avcodec.h")
  message(FATAL_ERROR "no FFmpeg build in ${VELT_FFMPEG_DIR}: run scripts/setup.sh "
                      "(or scripts/setup-windows.sh for Windows)")
endif()

set(velt_ffmpeg_runtime)
# Name, then the major version of its shared library.
foreach(pair avformat:59 avcodec:59 avutil:57 swscale:6)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 major)
  add_library(FFmpeg::${name} SHARED IMPORTED)
  if(WIN32)
    set(dll "${VELT_FFMPEG_DIR}/bin/${name}-${major}.dll")
    set_target_properties(FFmpeg::${name} PROPERTIES
      IMPORTED_LOCATION "${dll}" IMPORTED_IMPLIB "${VELT_FFMPEG_DIR}/lib/lib${name}.dll.a")
    list(APPEND velt_ffmpeg_runtime "${dll}")
  else()
    set(so "${VELT_FFMPEG_DIR}/lib/lib${name}.so.${major}")
    set_target_properties(FFmpeg::${name} PROPERTIES
      IMPORTED_LOCATION "${so}" IMPORTED_SONAME "lib${name}.so.${major}")
    list(APPEND velt_ffmpeg_runtime "${so}")
  endif()
  if(NOT EXISTS "${dll}${so}")
    message(FATAL_ERROR "FFmpeg build in ${VELT_FFMPEG_DIR} has no ${dll}${so}")
  endif()
  set_target_properties(FFmpeg::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${VELT_FFMPEG_DIR}/include")
  unset(dll)
  unset(so)
endforeach()

# The build's version (Debian's source version, then a digest of the
# configure options) and options, for the licence notice.
file(STRINGS "${VELT_FFMPEG_DIR}/.version" velt_ffmpeg_stamp LIMIT_COUNT 1)
string(REGEX REPLACE " .*" "" velt_ffmpeg_version "${velt_ffmpeg_stamp}")
file(STRINGS "${VELT_FFMPEG_DIR}/.configure" velt_ffmpeg_configure LIMIT_COUNT 1)
