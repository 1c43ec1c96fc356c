#!/usr/bin/env bash
# Configures and builds the trees.
#   build.sh [win64|ship64|win32|ship32|host|bench|all]     default: all
# Trees:
#   build/win64   MinGW-w64 cross build with every Wine stand-in: the tests
#                 and the demo run it under Wine
#   build/ship64  MinGW-w64 cross build as shipped: real code only, and
#                 not a single warning (-Werror); its test run checks the
#                 deliverables and runs the tests that need no stand-in
#   build/win32   i686 build of the camera filter with the stand-ins and the
#                 32-bit programs that build/win64's cross-bitness tests
#                 start (in win64's Wine session)
#   build/ship32  the same as shipped, for build/ship64's tests; its own
#                 test run checks the deliverable
#   build/host    native, ASan+UBSan: the code that needs no Windows API
#   build/bench   native, optimised, no sanitizers: the host benchmarks
# A 64-bit tree is built after its 32-bit one, whose bin folder it is given
# (QZ_X86_BIN_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
jobs=$(nproc)

configure_and_build() {
  local tree=$1; shift
  local dir="$root/build/$tree"
  # Configured every time (a few seconds): component folders that appeared
  # since the last run are picked up.
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$root/build/$tree-configure.log" 2>&1 \
    || { cat "$root/build/$tree-configure.log" >&2; exit 1; }
  cmake --build "$dir" -j "$jobs"
}

mkdir -p "$root/build"
win64=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DQZ_FFMPEG_DIR="$root/build/deps/ffmpeg-win64"
       -DQZ_LIBSODIUM_DIR="$root/build/deps/libsodium-win64"
       -DQZ_BROTLI_DIR="$root/build/deps/brotli-dec-win64")
win32=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake")
case "$which" in
  win32|win64|all) configure_and_build win32 "${win32[@]}" -DQZ_WINE_STANDINS=ON -DQZ_TEST_SET=all ;;&
  win64|all) configure_and_build win64 "${win64[@]}" -DQZ_WINE_STANDINS=ON -DQZ_TEST_SET=all \
               -DQZ_X86_BIN_DIR="$root/build/win32/bin" ;;&
  ship32|ship64|all) configure_and_build ship32 "${win32[@]}" -DQZ_WINE_STANDINS=OFF -DQZ_TEST_SET=shipped \
                       -DQZ_WARNINGS_AS_ERRORS=ON ;;&
  ship64|all) configure_and_build ship64 "${win64[@]}" -DQZ_WINE_STANDINS=OFF -DQZ_TEST_SET=shipped \
                -DQZ_WARNINGS_AS_ERRORS=ON -DQZ_X86_BIN_DIR="$root/build/ship32/bin" ;;&
  host|all) configure_and_build host ;;&
  bench|all) configure_and_build bench -DCMAKE_BUILD_TYPE=Release -DQZ_HOST_SANITIZERS=OFF ;;
  win32|win64|ship64|ship32|host) ;;
  *) echo "usage: $0 [win64|ship64|win32|ship32|host|bench|all]" >&2; exit 2 ;;
esac
