#!/usr/bin/env bash
# Makes the video fixtures of the tests and the benchmark with Debian's
# ffmpeg command-line tool (libx264, libx265, libvpx, libaom). The files are
# committed, so a build or a test run never needs an encoder; run this only
# to change them.
#   make-video-fixtures.sh [<out-dir>]   default: native/video/tests/fixtures
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/native/video/tests/fixtures}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# Four colour quadrants (red, lime / blue, white) of w x h each, at 30 fps.
quad() {
  local w=$1 h=$2
  local c out=
  for c in red:a lime:b blue:c white:d; do
    # 4:4:4 first: the colour source alone rounds odd sizes down to even.
    out+="color=${c%%:*}:s=${w}x${h}:r=30,format=yuv444p[${c##*:}];"
  done
  printf '%s[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack' "$out"
}
x264=(-c:v libx264 -qp 0 -preset ultrafast -pix_fmt yuv420p -threads 1 -bf 0)
x265=(-c:v libx265 -pix_fmt yuv420p -x265-params log-level=none:lossless=1 -tag:v hvc1)
meta=(-map_metadata -1 -fflags +bitexact -flags:v +bitexact)

# The quadrant clip, 64 x 48, 10 frames, in both codecs.
ff -f lavfi -i "$(quad 32 24)" -frames:v 10 "${x264[@]}" "${meta[@]}" "$out/quad.mp4"
ff -f lavfi -i "$(quad 32 24)" -frames:v 10 "${x265[@]}" "${meta[@]}" "$out/quad-hevc.mp4"
# 96 x 72 stored, pixels 4:3 wide: shown at 16:9.
ff -f lavfi -i "$(quad 48 36),setsar=4/3" -frames:v 10 "${x264[@]}" "${meta[@]}" "$out/quad-sar43.mp4"
# An audio stream beside the video.
ff -f lavfi -i "$(quad 32 24)" -f lavfi -i "sine=frequency=440:duration=0.4" -frames:v 10 -shortest \
  "${x264[@]}" -c:a aac -b:a 32k "${meta[@]}" "$out/quad-audio.mp4"

# Display matrices written into the video track's header (a b u / c d v /
# x y w; 16.16 fixed point, w 2.30): a quarter turn clockwise (FFmpeg's
# counter-clockwise angle -90), 45 degrees, and a horizontal mirror.
with_matrix() {  # <out> <nine integers>
  local file=$1; shift
  cp "$out/quad.mp4" "$file"
  python3 - "$file" "$@" <<'EOF'
import struct, sys
path, matrix = sys.argv[1], [int(v) for v in sys.argv[2:]]
data = bytearray(open(path, 'rb').read())

def find(start, end, names):
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack('>I4s', data[pos:pos + 8])
        if size < 8:
            raise SystemExit('unexpected box size')
        if kind == names[0]:
            return pos if len(names) == 1 else find(pos + 8, pos + size, names[1:])
        pos += size
    raise SystemExit('box not found: %r' % (names,))

tkhd = find(0, len(data), [b'moov', b'trak', b'tkhd'])
version = data[tkhd + 8]
offset = tkhd + 8 + 4 + (32 if version == 1 else 20) + 8 + 8
struct.pack_into('>9i', data, offset, *matrix)
open(path, 'wb').write(data)
EOF
}
with_matrix "$out/quad-rot90.mp4" 0 65536 0 -65536 0 0 0 0 1073741824
with_matrix "$out/quad-rot45.mp4" 46341 46341 0 -46341 46341 0 0 0 1073741824
with_matrix "$out/quad-hflip.mp4" -65536 0 0 0 65536 0 $((64 << 16)) 0 1073741824

# HDR: 10-bit HEVC in HLG, refused at open.
ff -f lavfi -i "$(quad 32 24)" -frames:v 10 -c:v libx265 -pix_fmt yuv420p10le \
  -x265-params log-level=none:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc \
  -tag:v hvc1 "${meta[@]}" "$out/quad-hlg.mp4"

# Two H.264 segments in one stream, each with its own parameter sets: the
# second switches to PQ, or to another size, from frame 6 on.
segment() {  # <file> <w> <h> [more encoder options]
  local file=$1 w=$2 h=$3; shift 3
  ff -f lavfi -i "$(quad "$w" "$h")" -frames:v 5 "${x264[@]}" -x264-params repeat-headers=1 "$@" -f h264 "$file"
}
segment "$work/sdr.h264" 32 24 -color_primaries bt709 -color_trc bt709 -colorspace bt709
segment "$work/pq.h264" 32 24 -color_primaries bt709 -color_trc smpte2084 -colorspace bt709
cat "$work/sdr.h264" "$work/pq.h264" >"$work/sdr-pq.h264"
ff -r 30 -i "$work/sdr-pq.h264" -c copy "${meta[@]}" "$out/quad-pq-midway.mp4"
segment "$work/big.h264" 48 32 -color_primaries bt709 -color_trc bt709 -colorspace bt709
cat "$work/sdr.h264" "$work/big.h264" >"$work/size-change.h264"
ff -r 30 -i "$work/size-change.h264" -c copy "${meta[@]}" "$out/quad-size-change.mp4"

# Interlaced coding (64 x 64: whole macroblock pairs).
ff -f lavfi -i "$(quad 32 32)" -frames:v 10 -c:v libx264 -qp 0 -preset ultrafast -pix_fmt yuv420p -threads 1 \
  -flags +ildct+ilme -x264-params tff=1 "${meta[@]}" "$out/quad-interlaced.mp4"

# Codecs the cameras do not play.
ff -f lavfi -i "$(quad 32 24)" -frames:v 10 -c:v libvpx-vp9 -b:v 0 -crf 40 -threads 1 "${meta[@]}" "$out/quad-vp9.webm"
ff -f lavfi -i "$(quad 32 24)" -frames:v 10 -c:v libaom-av1 -cpu-used 8 -crf 50 -threads 1 "${meta[@]}" "$out/quad-av1.mp4"

# Sizes: odd (65 x 49, in 4:4:4), a crop of 2 pixels on the left and at the top (62 x 46 shown of 64 x 48),
# and wider than 8192.
ff -f lavfi -i "$(quad 33 25),crop=65:49:0:0" -frames:v 10 "${x264[@]}" -pix_fmt yuv444p "${meta[@]}" "$out/odd-65x49.mp4"
ff -f lavfi -i "$(quad 32 24)" -frames:v 10 "${x264[@]}" -bsf:v h264_metadata=crop_left=2:crop_top=2 \
  "${meta[@]}" "$out/quad-crop-left-top.mp4"
ff -f lavfi -i "color=gray:s=8208x16:r=30" -frames:v 2 "${x264[@]}" "${meta[@]}" "$out/wide-8208x16.mp4"

# 1920 x 1080, 10 s at 30 fps, a moving pattern with the frame number drawn
# large: for timing by eye and for the decode speed benchmark, in both codecs.
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
counter="testsrc2=s=1920x1080:r=30:d=10,drawtext=fontfile=$font:text='%{frame_num}':fontsize=240:fontcolor=white:box=1:boxcolor=black:x=(w-tw)/2:y=(h-th)/2"
ff -f lavfi -i "$counter" -c:v libx264 -preset medium -crf 32 -pix_fmt yuv420p -g 60 "${meta[@]}" "$out/counter-1080p30.mp4"
ff -f lavfi -i "$counter" -c:v libx265 -preset fast -crf 34 -pix_fmt yuv420p -g 60 \
  -x265-params log-level=none -tag:v hvc1 "${meta[@]}" "$out/counter-1080p30-hevc.mp4"
# The same at 60 fps for 5 s (as many frames): for the frame delivery
# benchmark at the faster output rate.
counter60="${counter/r=30:d=10/r=60:d=5}"
ff -f lavfi -i "$counter60" -c:v libx264 -preset medium -crf 32 -pix_fmt yuv420p -g 120 "${meta[@]}" \
  "$out/counter-1080p60.mp4"

ls -l "$out"
