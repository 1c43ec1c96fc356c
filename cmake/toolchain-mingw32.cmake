# 32-bit Windows cross build (i686): the camera filter for 32-bit
# applications.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QZ_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
