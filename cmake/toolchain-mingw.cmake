# Windows cross build with Debian's MinGW-w64 (POSIX thread model), shared
# by toolchain-mingw64.cmake (x86_64) and toolchain-mingw32.cmake (i686),
# which set QZ_MINGW_PREFIX and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${QZ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QZ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${QZ_MINGW_PREFIX}-windres)
set(CMAKE_AR           ${QZ_MINGW_PREFIX}-gcc-ar-posix)
set(CMAKE_RANLIB       ${QZ_MINGW_PREFIX}-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${QZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything a loaded DLL needs beside system DLLs is linked in: libgcc,
# libstdc++ and winpthread. Plain -static-libgcc still imports
# libwinpthread-1.dll because the driver appends -lpthread dynamically.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
