# FFmpeg for Windows, built by scripts/build-ffmpeg.sh into QZ_FFMPEG_DIR
# (shared DLLs that import only system DLLs and each other).
#   qz_ffmpeg   one target for all four libraries (headers, import libraries)
# The DLLs are copied beside the tree's binaries and checked as shipped
# binaries like the project's own. The host tree takes Debian's FFmpeg of
# the same source version (libavformat-dev and the like), when installed.
if(NOT QZ_WINDOWS)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(QZ_HOST_FFMPEG QUIET IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
  endif()
  if(QZ_HOST_FFMPEG_FOUND)
    add_library(qz_ffmpeg INTERFACE)
    target_link_libraries(qz_ffmpeg INTERFACE PkgConfig::QZ_HOST_FFMPEG)
  else()
    message(STATUS "FFmpeg: Debian's development packages not found; the host tree skips the video source")
  endif()
  return()
endif()
set(QZ_FFMPEG_DIR "" CACHE PATH "FFmpeg for win64 (scripts/build-ffmpeg.sh)")
if(NOT QZ_FFMPEG_DIR OR NOT EXISTS ${QZ_FFMPEG_DIR}/include/libavutil/avutil.h)
  message(STATUS "FFmpeg: not found (QZ_FFMPEG_DIR=${QZ_FFMPEG_DIR})")
  return()
endif()

# library, DLL, the FFmpeg DLLs it imports
set(qz_ffmpeg_libraries
  "avutil|avutil-57.dll|"
  "swscale|swscale-6.dll|avutil-57.dll"
  "avcodec|avcodec-59.dll|avutil-57.dll"
  "avformat|avformat-59.dll|avcodec-59.dll,avutil-57.dll")

add_library(qz_ffmpeg INTERFACE)
foreach(entry IN LISTS qz_ffmpeg_libraries)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 lib)
  list(GET fields 1 dll)
  list(GET fields 2 imports)
  add_library(qz_ffmpeg_${lib} SHARED IMPORTED GLOBAL)
  set_target_properties(qz_ffmpeg_${lib} PROPERTIES
    IMPORTED_LOCATION ${QZ_FFMPEG_DIR}/bin/${dll}
    IMPORTED_IMPLIB ${QZ_FFMPEG_DIR}/lib/lib${lib}.dll.a
    INTERFACE_INCLUDE_DIRECTORIES ${QZ_FFMPEG_DIR}/include)
  target_link_libraries(qz_ffmpeg INTERFACE qz_ffmpeg_${lib})
  file(COPY ${QZ_FFMPEG_DIR}/bin/${dll} DESTINATION ${CMAKE_BINARY_DIR}/bin)
  string(REPLACE "," ";" imports "${imports}")
  qz_deliverable(qz_ffmpeg_${lib} IMPORTS ${imports})
endforeach()
