#!/usr/bin/env bash
# Makes the release notes' media of the manager's page flows with Debian's
# ffmpeg command-line tool (libwebp, libx264): a picture, a video poster
# and a 2-second H.264 video, all 320 x 180. The files are committed, so a
# test run never needs an encoder; run this only to change them.
#   make-release-media-fixtures.sh [<out-dir>]   default: manager/tests/page/fixtures
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/manager/tests/page/fixtures}
mkdir -p "$out"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
meta=(-map_metadata -1 -fflags +bitexact -flags:v +bitexact)

ff -f lavfi -i testsrc2=size=320x180 -frames:v 1 -c:v libwebp -lossless 0 -q:v 70 "${meta[@]}" "$out/release-picture.webp"
ff -f lavfi -i smptebars=size=320x180 -frames:v 1 -c:v libwebp -lossless 0 -q:v 70 "${meta[@]}" "$out/release-poster.webp"
ff -f lavfi -i testsrc=size=320x180:rate=30 -t 2 -c:v libx264 -profile:v high -level 4.0 -pix_fmt yuv420p \
  -threads 1 -bf 0 -movflags +faststart "${meta[@]}" "$out/release-tour.mp4"
