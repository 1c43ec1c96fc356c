#!/usr/bin/env bash
# Configures and builds the trees.
#   build.sh [win64|ship64|host|all]     default: all
# Trees:
#   build/win64   MinGW-w64 cross build with every Wine stand-in: the tests
#                 and the demo run it under Wine
#   build/ship64  MinGW-w64 cross build as shipped: real code only; its
#                 test run checks the deliverables and runs the tests that
#                 need no stand-in
#   build/host    native, ASan+UBSan: the code that needs no Windows API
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
windows=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DQZ_FFMPEG_DIR="$root/build/deps/ffmpeg-win64")
case "$which" in
  win64|all) configure_and_build win64 "${windows[@]}" -DQZ_WINE_STANDINS=ON -DQZ_TEST_SET=all ;;&
  ship64|all) configure_and_build ship64 "${windows[@]}" -DQZ_WINE_STANDINS=OFF -DQZ_TEST_SET=shipped ;;&
  host|all) configure_and_build host ;;
  win64|ship64) ;;
  *) echo "usage: $0 [win64|ship64|host|all]" >&2; exit 2 ;;
esac
