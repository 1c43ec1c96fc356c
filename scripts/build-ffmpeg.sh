#!/usr/bin/env bash
# FFmpeg for Windows (x86_64, shared) from Debian's ffmpeg source package,
# in the minimal configuration the media code needs. The DLLs link libgcc
# and winpthread statically (-static), so they import only system DLLs and
# each other. Cached per source version and recipe: a second run with the
# same version and recipe does nothing.
#   build-ffmpeg.sh [<deps-dir>]     default: build/deps
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${1:-$root/build/deps}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)

. "$root/scripts/debian-source.sh"
# The recipe: bump it when the configuration changes, so that existing caches rebuild.
debian_build ffmpeg ffmpeg-win64 2 "FFmpeg" || exit 0

work="$deps/ffmpeg-src"
rm -rf "$prefix"
fetch_debian_source ffmpeg "$version" "$work"
cd "$work/src"
./configure \
  --prefix="$prefix" \
  --target-os=mingw32 --arch=x86_64 --cross-prefix=x86_64-w64-mingw32- \
  --cc=x86_64-w64-mingw32-gcc-posix --cxx=x86_64-w64-mingw32-g++-posix \
  --enable-cross-compile --pkg-config=false \
  --enable-shared --disable-static \
  --disable-programs --disable-doc --disable-debug \
  --disable-autodetect --disable-network --disable-avdevice --disable-avfilter \
  --disable-swresample --disable-postproc \
  --disable-everything \
  --enable-protocol=file \
  --enable-demuxer=mov,matroska,h264,hevc \
  --enable-decoder=h264,hevc \
  --enable-parser=h264,hevc \
  --enable-d3d11va \
  --enable-hwaccel=h264_d3d11va,h264_d3d11va2,hevc_d3d11va,hevc_d3d11va2 \
  --enable-swscale \
  --extra-ldflags="-static" >"$deps/ffmpeg-configure.log" 2>&1 \
  || { tail -30 "$deps/ffmpeg-configure.log" >&2; exit 1; }
make -j"$(nproc)" >"$deps/ffmpeg-make.log" 2>&1 || { tail -30 "$deps/ffmpeg-make.log" >&2; exit 1; }
make install >>"$deps/ffmpeg-make.log" 2>&1
touch "$stamp"
rm -rf "$work"
echo "FFmpeg $version for win64 built in $prefix"
