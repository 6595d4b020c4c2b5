# Installing and packaging velt: `cmake --install BUILD --prefix DIR` puts
# one relocatable program folder together, and CPack packs the same folder as
# velt-VERSION-linux-x86_64.tar.gz or velt-VERSION-windows-x86_64.zip
# (`cmake --build BUILD --target package`). Everything lies at the top of the
# folder, where the programs look for the ONNX Runtime library and the model:
#
#   velt[.exe] ...                  the programs of velt_programs
#   libonnxruntime.so | onnxruntime.dll
#   libjpeg.so.62                   Linux: the JPEG library the programs link
#   libavcodec.so.59 ... | avcodec-59.dll ...  FFmpeg's libraries (LGPL), for clips
#   velt.onnx, velt.json            the demonstration model, the default one
#   README.md
#   licences/                       the notices of what the package ships
#
# Included once, at the end of the root CMakeLists.txt (not in the fuzz
# build), after every target and test is declared.

# The programs that go into the folder and the packages, one entry each.
set(velt_programs velt velt-export velt-tune)

set(velt_package_version 0.1.0)

# Programs load libraries from beside themselves: the runtime by its path,
# and on Linux the bundled JPEG library through an RPATH of $ORIGIN.
function(velt_install_program target)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION .)
endfunction()

foreach(program ${velt_programs})
  velt_install_program(${program})
endforeach()

# The runtime under the name the programs look for by default.
install(FILES "${VELT_ORT_LIBRARY}" DESTINATION . RENAME ${velt_ort_name})
install(FILES ${CMAKE_SOURCE_DIR}/testdata/models/velt.onnx ${CMAKE_SOURCE_DIR}/testdata/models/velt.json
        ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION .)

# Licence notes. The Windows programs link libjpeg-turbo, built from Debian's
# source package of the same version, statically; the Linux ones load the
# system's build, which goes into the folder under its soname.
set(VELT_JPEG_COPYRIGHT /usr/share/doc/libjpeg62-turbo/copyright
    CACHE FILEPATH "Debian's copyright file of libjpeg-turbo, shipped in the packages")
install(FILES ${CMAKE_SOURCE_DIR}/cmake/licences/onnxruntime.txt DESTINATION licences)

# FFmpeg's libraries under the names the programs load them by, its LGPL
# and a notice of where its exact source is (cmake/licences/ffmpeg.txt.in).
foreach(file ${velt_ffmpeg_runtime})
  get_filename_component(name "${file}" NAME)
  get_filename_component(real "${file}" REALPATH)
  install(FILES "${real}" DESTINATION . RENAME ${name})
endforeach()
set(velt_ffmpeg_files)
foreach(file ${velt_ffmpeg_runtime})
  get_filename_component(name "${file}" NAME)
  string(APPEND velt_ffmpeg_files " ${name}")
endforeach()
string(STRIP "${velt_ffmpeg_files}" velt_ffmpeg_files)
configure_file(${CMAKE_SOURCE_DIR}/cmake/licences/ffmpeg.txt.in ${CMAKE_BINARY_DIR}/licences/ffmpeg.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/licences/ffmpeg.txt DESTINATION licences)
install(FILES "${VELT_FFMPEG_DIR}/COPYING.LGPLv2.1" DESTINATION licences RENAME ffmpeg-COPYING.LGPLv2.1)
install(FILES "${VELT_JPEG_COPYRIGHT}" DESTINATION licences RENAME libjpeg-turbo.txt)
if(WIN32)
  # winpthreads, linked into every program by -static (Debian's notice
  # covers the whole MinGW-w64 runtime).
  install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION licences RENAME mingw-w64.txt)
else()
  list(GET JPEG_LIBRARIES 0 velt_jpeg_library)
  if(velt_jpeg_library MATCHES "\\.so")
    get_filename_component(velt_jpeg_file "${velt_jpeg_library}" REALPATH)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${velt_jpeg_file}"
                    OUTPUT_VARIABLE velt_jpeg_dynamic RESULT_VARIABLE velt_objdump_status)
    if(NOT velt_objdump_status EQUAL 0 OR NOT velt_jpeg_dynamic MATCHES "SONAME +([^ \n]+)")
      message(FATAL_ERROR "packaging: no soname found in ${velt_jpeg_file}")
    endif()
    install(FILES "${velt_jpeg_file}" DESTINATION . RENAME ${CMAKE_MATCH_1})
  endif()
endif()

# --- CPack: the archives ---------------------------------------------------
if(WIN32)
  set(velt_package_system windows)
  set(CPACK_GENERATOR ZIP)
else()
  set(velt_package_system linux)
  set(CPACK_GENERATOR TGZ)
endif()
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" velt_package_cpu)
if(velt_package_cpu MATCHES "^(amd64|x64|x86_64)$")
  set(velt_package_cpu x86_64)
endif()
set(CPACK_PACKAGE_NAME velt)
set(CPACK_PACKAGE_VENDOR velt)
set(CPACK_PACKAGE_VERSION ${velt_package_version})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sorts camera-trap photographs with an ONNX model")
# The archive holds one folder of the same name.
set(CPACK_PACKAGE_FILE_NAME velt-${velt_package_version}-${velt_package_system}-${velt_package_cpu})
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# --- the package test ------------------------------------------------------
# Packs, unpacks into a fresh folder and runs the program from there on a
# small generated card; the Windows one under the emulator.
set(velt_program_files)
foreach(program ${velt_programs})
  list(APPEND velt_program_files $<TARGET_FILE_NAME:${program}>)
endforeach()
add_test(NAME cli/package
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh
          ${CMAKE_CPACK_COMMAND} ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake
          $<TARGET_FILE:make_jpeg> ${velt_program_files})
set_tests_properties(cli/package PROPERTIES LABELS cli)
if(WIN32)
  set_property(TEST cli/package PROPERTY ENVIRONMENT "VELT_RUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()
