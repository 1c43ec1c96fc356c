# 64-bit Windows cross build (x86_64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QZ_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
