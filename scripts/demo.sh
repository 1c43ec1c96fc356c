#!/usr/bin/env bash
# The system's main job, as far as it stands: builds the Windows binaries
# and runs them under Wine, saying plainly what each step shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build-ffmpeg.sh "$root/build/deps"
scripts/build-libsodium.sh "$root/build/deps"
scripts/build-brotli-dec.sh "$root/build/deps"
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

out="$root/build/demo"
mkdir -p "$out"
echo
echo "The main job as a streamer does it: the manager's pages (in Debian's Chromium, driven by Playwright)"
echo "enable a second camera and play a picture, then the 1080p30 H.264 clip into \"QZ RIVU\", which the capture"
echo "tool receives:"
QZ_WINE_RUN="$root/scripts/wine-run.sh" QZ_WINE_STATE="$state" QZ_BIN="$root/build/win64/bin" QZ_SHOTS="$out" \
  node scripts/streamer-demo.mjs
echo "Page screenshots: $out/streamer-{cameras,picture-page,clip-page}.png; captured frames:"
echo "$out/streamer-picture-RGB32.png and $out/streamer-clip-NV12.png."
echo
echo "A 32-bit application captures 2 s of the standby picture:"
scripts/wine-run.sh "$state" build/win32/bin/qz-capture.exe --device "QZ RIVU" --seconds 2 --format RGB32 \
  --size 1280x720 --fps 30 | sed 's/^/  /'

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

echo
echo "An RGB32 producer (what the file input publishes): the test producer's BGRA pattern with straight alpha,"
echo "1280x720 at 30 fps. The camera's read-back owner copies it bottom-up for RGB32 receivers and converts it"
echo "to NV12 for NV12 receivers (the conversion runs on the CPU in this Wine build; the shipped filter uses a"
echo "Direct3D 11 compute shader):"
scripts/wine-run.sh "$state" build/win64/bin/qz_test_producer.exe --camera 1 --format rgb32 --alpha straight \
  --size 1280x720 --fps 30 --seconds 12 | sed 's/^/  /' &
producer=$!
sleep 2
for fmt in NV12 RGB32; do
  live_png="$out/qz-rivu-rgb-producer-$fmt.png"
  echo "Capturing 3 s of $fmt from \"QZ RIVU\" while the RGB32 producer runs (the pattern, not the standby picture):"
  scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --device "QZ RIVU" --seconds 3 \
    --format "$fmt" --size 1280x720 --fps 30 --png "$(winpath "$live_png")" | sed 's/^/  /'
  echo "PNG of a live $fmt frame made from the RGB32 producer: $live_png"
done
wait "$producer"
echo
echo "File input: pictures through the native library, driven by qz-native as the control host will drive it."
pics=$(winpath "$root/native/picture/tests/fixtures")
native() { scripts/wine-run.sh "$state" build/win64/bin/qz-native.exe "$@"; }
echo "The media probe (stored width, height, rotation, shown aspect) of a camera JPEG stored 4000x3000 with"
echo "EXIF orientation 8, and of a file that is not a picture:"
native inspect "$pics\\camera-exif8.jpg" | sed 's/^/  /'
native inspect "$pics\\not-a-picture.png" 2>&1 | sed 's/^/  /' || true
echo "Playing portrait-exif6.jpg (stored 800x600 with EXIF orientation 6, so shown upright as 600x800) into"
echo "camera 1 at 1080x1920, turned 90 degrees and moved down 100 pixels: 1080x810 between black bars."
native play 0 "$pics\\portrait-exif6.jpg" --size 1080x1920 --rotation 90 --offset 0,100 --seconds 9 | sed 's/^/  /' &
player=$!
sleep 3
echo "Usage of camera 1 while it plays: $(native usage 0)"
echo "A second producer for camera 1 is refused:"
native play 0 "$pics\\quad.png" --seconds 1 2>&1 | sed 's/^/  /' || true
for fmt in RGB32 NV12; do
  pic_png="$out/qz-rivu-$fmt-picture.png"
  echo "Capturing 2 s of $fmt at 1080x1920 (the file input publishes RGB32: the camera reads it back, and"
  echo "converts it for NV12; the capture shows the picture, not the standby picture):"
  scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --device "QZ RIVU" --seconds 2 \
    --format "$fmt" --size 1080x1920 --fps 30 --png "$(winpath "$pic_png")" | sed 's/^/  /'
  echo "PNG: $pic_png"
done
wait "$player"
echo "The player has stopped and closed camera 1's channel: $(native usage 0)"
echo
echo "OBS plug-in: qz-obs-host (a stand-in OBS for this test build) loads qz-vcam-obs-brige.dll as OBS does,"
echo "auto-starts the NV12 output to camera 1 and feeds it a stamped test pattern; the capture checks every frame:"
obs_settings="$out/obs-settings.json"
echo '{"transport":"nv12","target_mask":1,"auto_start":true}' >"$obs_settings"
scripts/wine-run.sh "$state" build/win64/obs-standin/bin/64bit/qz-obs-host.exe --settings "$(winpath "$obs_settings")" \
  --seconds 8 --size 1280x720 --fps 30 >"$out/obs-host.log" 2>&1 &
host=$!
sleep 2
obs_png="$out/qz-rivu-obs-NV12.png"
scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --device "QZ RIVU" --seconds 3 --format NV12 \
  --size 1280x720 --fps 30 --check-pattern --png "$(winpath "$obs_png")" | sed 's/^/  /'
wait "$host" || true
grep -E 'Started|Consumer (connected|disconnected)|Unloaded' "$out/obs-host.log" | sed 's/^/  plug-in: /'
echo "PNG of a frame OBS published: $obs_png (log: $out/obs-host.log)."
echo "The same plug-in with a scene in YUY2: the stand-in's scene \"B\" (green) on a 1920x1080 canvas, packed"
echo "on the GPU by the plug-in's YUY2 effect and published to camera 1 at 1280x720:"
echo '{"transport":"yuy2","target_mask":1,"auto_start":true,"output_type":2,"output_source_name":"B"}' >"$obs_settings"
scripts/wine-run.sh "$state" build/win64/obs-standin/bin/64bit/qz-obs-host.exe --settings "$(winpath "$obs_settings")" \
  --seconds 7 --base 1920x1080 --size 1280x720 --fps 30 >"$out/obs-host-yuy2.log" 2>&1 &
host=$!
sleep 2
obs_yuy2_png="$out/qz-rivu-obs-YUY2-scene-B.png"
scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --device "QZ RIVU" --seconds 3 --format YUY2 \
  --size 1280x720 --fps 30 --png "$(winpath "$obs_yuy2_png")" | sed 's/^/  /'
wait "$host" || true
grep -E 'Started|texture-created|Unloaded' "$out/obs-host-yuy2.log" | sed 's/^/  plug-in: /'
echo "PNG of the scene as camera 1 got it: $obs_yuy2_png (log: $out/obs-host-yuy2.log)."
echo
echo "File input: videos through the native library, driven by qz-native as the control host will drive it."
vids=$(winpath "$root/native/video/tests/fixtures")
echo "The media probe (stored width, height, clockwise rotation, shown aspect) of a quadrant clip stored"
echo "64x48 with a quarter turn in its display matrix, and of one whose matrix mirrors it (refused):"
native inspect "$vids\\quad-rot90.mp4" --video | sed 's/^/  /'
native inspect "$vids\\quad-hflip.mp4" --video 2>&1 | sed 's/^/  /' || true
echo "Playing the quadrant clip, looped, into camera 1 at 1280x720: upright, between black pillars."
native play 0 "$vids\\quad-rot90.mp4" --video --loop --size 1280x720 --seconds 6 | sed 's/^/  /' &
player=$!
sleep 3
vid_png="$out/qz-rivu-RGB32-video.png"
echo "Capturing 2 s of RGB32 at 1280x720 (the file input publishes RGB32, which the camera reads back: the"
echo "capture shows the video, not the standby picture):"
scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --device "QZ RIVU" --seconds 2 \
  --format RGB32 --size 1280x720 --fps 30 --png "$(winpath "$vid_png")" | sed 's/^/  /'
echo "PNG: $vid_png"
wait "$player"
echo "The 1920x1080 30 fps clips with a frame counter, H.264 and HEVC, played in real time into camera 1"
echo "(software decoding here: Wine has no Direct3D 11 video decoding or video processor):"
for clip in counter-1080p30.mp4 counter-1080p30-hevc.mp4; do
  native play 0 "$vids\\$clip" --video --size 1920x1080 --seconds 5 | sed 's/^/  /'
done
echo
echo "The main job: the control host, started as the manager starts it (standard input and output on pipes),"
echo "plays files into \"QZ RIVU\" through its line protocol, one JSON request and one JSON reply a line."
coproc HOST { scripts/wine-run.sh "$state" build/win64/bin/QZVCAMControlHost.exe --stdio 2>/dev/null; }
host_in=${HOST[1]}
host_out=${HOST[0]}
reply=
ask() {
  printf '%s\n' "$1" >&"$host_in"
  IFS= read -r -t 60 reply <&"$host_out" || { echo "  the control host did not answer" >&2; exit 1; }
}
# The first value of a key in the last reply (slot 0's for the keys of a slot).
field() { grep -o "\"$1\":\(\"[^\"]*\"\|[^,}]*\)" <<<"$reply" | head -1 | cut -d: -f2-; }
snapshot() { ask '{"op":"snapshot"}'; }
play_file() {  # a Windows path; asks for 1920x1080 at 30 fps
  local path=${1//\\/\\\\}
  ask '{"op":"saveConfig","slot":0,"config":{"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"'"$path"'","rotation":0,"width":1920}}'
  ask '{"op":"start","slot":0}'
  echo "  {\"op\":\"start\",\"slot\":0} -> $reply"
  sleep 2
  snapshot
  echo "  nobody receives yet: waiting $(field waiting), frames published $(field frames)"
}
capture_host() {  # format, png name
  local png="$out/$2"
  scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --device "QZ RIVU" --seconds 3 \
    --format "$1" --size 1920x1080 --fps 30 --png "$(winpath "$png")" | sed 's/^/  /'
  echo "  PNG: $png"
}
echo "A picture (quad.png, 64x48) into camera 1 at 1920x1080, 30 fps; the capture tool is the receiver:"
play_file "$pics\\quad.png"
for fmt in RGB32 NV12; do capture_host "$fmt" "control-host-picture-$fmt.png"; done
snapshot
echo "  after the captures: file $(field file), decoder $(field decoder), frames published $(field frames)"
ask '{"op":"stop","slot":0}'
echo "  {\"op\":\"stop\",\"slot\":0} -> $reply"
sleep 1
echo "A video (counter-1080p30.mp4, H.264 with a frame counter) into camera 1 at 1920x1080, 30 fps:"
play_file "$vids\\counter-1080p30.mp4"
capture_host RGB32 control-host-video-RGB32.png
snapshot
echo "  after the capture: file $(field file), decoder $(field decoder), frames decoded $(field decoded),"
echo "  published $(field frames), media time $(field mediaTimeMs) ms"
ask '{"op":"stop","slot":0}'
echo "  {\"op\":\"stop\",\"slot\":0} -> $reply"
sleep 1
echo "Camera 2 switched on and off through the elevated run of the control host (\"--admin <hex>\"):"
for on in true false; do
  ask '{"op":"enable","slot":1,"enabled":'"$on"'}'
  echo "  {\"op\":\"enable\",\"slot\":1,\"enabled\":$on} -> $reply"
  for _ in $(seq 100); do
    snapshot
    [ "$(field pending)" = false ] && break
    sleep 0.2
  done
  echo "  the elevated run ended: operation $(field operation), code $(field operationCode)"
  echo "  DirectShow lists: $(scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --list | tr -d '\r' | paste -sd, -)"
done
exec {host_in}>&-
wait "$HOST_PID" && echo "The control host ended with exit code 0 when its input closed."
echo
echo "The manager: QZVCAMManager.exe starts its control host lazily on the page's first snapshot poll and"
echo "shows camera 1 fed by the test producer; its page runs in Debian's Chromium here (Wine has no WebView2):"
QZ_WINE_RUN="$root/scripts/wine-run.sh" QZ_WINE_STATE="$state" QZ_BIN="$root/build/win64/bin" QZ_SHOTS="$out" \
  node scripts/manager-demo.mjs
echo "Screenshots: $out/manager-{cameras,desktop,instance,settings-en,cameras-en-dark,close-dialog}.png"
echo
scripts/wine-run.sh "$state" regsvr32 /s /u "$win_bin\\QZLABObsRGBVirtualCam.dll"
scripts/wine-run.sh "$state" "$regsvr32_x86" /s /u "$win_bin32\\QZLABObsRGBVirtualCam.dll"
listed64=$(scripts/wine-run.sh "$state" build/win64/bin/qz-capture.exe --list | wc -l)
listed32=$(scripts/wine-run.sh "$state" build/win32/bin/qz-capture.exe --list | wc -l)
echo "Unregistered again; DirectShow now lists $listed64 video capture device(s) to 64-bit applications"
echo "and $listed32 to 32-bit ones."
