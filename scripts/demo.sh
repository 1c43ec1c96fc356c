#!/usr/bin/env bash
# The system's main job, as far as it stands: builds the Windows binaries
# and runs them under Wine, saying plainly what each step shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh win64 >/dev/null

state="$root/build/demo-wine"
scripts/wine-session.sh start "$state" >/dev/null
trap 'scripts/wine-session.sh stop "$state" >/dev/null' EXIT

echo "Wine session ready (prefix $state/prefix)."
echo "Platform check: what this Wine gives the cameras (named objects, registry, DirectShow, Direct3D 11):"
scripts/wine-run.sh "$state" build/win64/bin/wine_platform_test.exe --gtest_brief=1

echo
echo "Camera filter: registering QZLABObsRGBVirtualCam.dll in the prefix (regsvr32), the 64-bit module and"
echo "the 32-bit one that 32-bit applications load."
# Wine maps the Unix root to drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
win_bin=$(winpath "$root/build/win64/bin")
win_bin32=$(winpath "$root/build/win32/bin")
regsvr32_x86='C:\windows\syswow64\regsvr32.exe'
scripts/wine-run.sh "$state" regsvr32 /s "$win_bin\\QZLABObsRGBVirtualCam.dll"
scripts/wine-run.sh "$state" "$regsvr32_x86" /s "$win_bin32\\QZLABObsRGBVirtualCam.dll"
echo "Video capture devices that DirectShow lists now, to a 64-bit application:"
scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --list | sed 's/^/  /'
echo "and to a 32-bit application:"
scripts/wine-run.sh "$state" build/win32/bin/qz-capture.exe --list | sed 's/^/  /'
echo "A 32-bit application captures 2 s of the standby picture:"
scripts/wine-run.sh "$state" build/win32/bin/qz-capture.exe --device "QZ RIVU" --seconds 2 --format RGB32 \
  --size 1280x720 --fps 30 | sed 's/^/  /'

out="$root/build/demo"
mkdir -p "$out"
echo "Capturing 3 s from \"QZ RIVU\" (no producer runs, so the camera shows its standby picture):"
for fmt in RGB32 NV12 YUY2; do
  png="$out/qz-rivu-$fmt.png"
  scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --device "QZ RIVU" --seconds 3 \
    --format "$fmt" --size 1280x720 --fps 30 --png "$(winpath "$png")" | sed 's/^/  /'
done
echo "PNG frames: $out/qz-rivu-{RGB32,NV12,YUY2}.png"

echo
echo "Live frames: the test producer publishes its moving test pattern into camera 1 (1280x720, 30 fps),"
echo "first in NV12, then in YUY2:"
for fmt in NV12 YUY2; do
  scripts/wine-run.sh "$state" build/win64/bin/qz_test_producer.exe --camera 1 --format "${fmt,,}" --size 1280x720 \
    --fps 30 --seconds 7 | sed 's/^/  /' &
  producer=$!
  sleep 2
  live_png="$out/qz-rivu-$fmt-live.png"
  echo "Capturing 3 s of $fmt from \"QZ RIVU\" while the producer runs (the capture shows the pattern, not the standby picture):"
  scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --device "QZ RIVU" --seconds 3 \
    --format "$fmt" --size 1280x720 --fps 30 --png "$(winpath "$live_png")" | sed 's/^/  /'
  wait "$producer"
  echo "PNG of a live $fmt frame: $live_png (the producer has closed its channel since; the camera is back to standby)."
done
scripts/wine-run.sh "$state" regsvr32 /s /u "$win_bin\\QZLABObsRGBVirtualCam.dll"
scripts/wine-run.sh "$state" "$regsvr32_x86" /s /u "$win_bin32\\QZLABObsRGBVirtualCam.dll"
listed64=$(scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --list | wc -l)
listed32=$(scripts/wine-run.sh "$state" build/win32/bin/qz-capture.exe --list | wc -l)
echo "Unregistered again; DirectShow now lists $listed64 video capture device(s) to 64-bit applications"
echo "and $listed32 to 32-bit ones."
