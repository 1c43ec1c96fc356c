#!/usr/bin/env bash
# Configures and builds one or both trees.
#   build.sh [win64|host|all]     default: all
# Trees: build/win64 (MinGW-w64 cross build) and build/host (native, ASan+UBSan).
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
case "$which" in
  win64|all) configure_and_build win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DQZ_FFMPEG_DIR="$root/build/deps/ffmpeg-win64" ;;&
  host|all) configure_and_build host ;;
  win64) ;;
  *) echo "usage: $0 [win64|host|all]" >&2; exit 2 ;;
esac
