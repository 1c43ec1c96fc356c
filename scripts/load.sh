#!/usr/bin/env bash
# Load benchmark (not a test): C cameras, each fed by a test producer, and R
# capturing applications per camera, at one size and rate for S seconds, in
# a Wine session of its own. Every receiver is a qz-capture process that
# counts the samples it got and the distinct frame stamps among them, over
# the same S seconds of the producers' frames for all (frame numbers
# 10 s x fps on: the receivers start before and end after them, so that
# their start-up and a read-back owner's leaving are not counted).
#   load.sh [-c cameras] [-r receivers] [-s WxH] [-f fps] [-t seconds] [-F nv12|yuy2]
#   defaults: 4 cameras x 5 receivers, 1920x1080, 30 fps, 60 s, NV12
# Prints one line per receiver (its samples, the new frames among them and
# the producer's frames it never got), each producer's frames published,
# lost (refused as busy while a receiver was attached) and refused while
# nobody received, the worst share of new samples, the CPU by process name
# and the machine it ran on (cores, load average before and after).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cameras=4 receivers=5 size=1920x1080 fps=30 seconds=60 format=nv12
while getopts "c:r:s:f:t:F:" opt; do
  case "$opt" in
    c) cameras=$OPTARG ;;
    r) receivers=$OPTARG ;;
    s) size=$OPTARG ;;
    f) fps=$OPTARG ;;
    t) seconds=$OPTARG ;;
    F) format=${OPTARG,,} ;;
    *) echo "usage: $0 [-c cameras] [-r receivers] [-s WxH] [-f fps] [-t seconds] [-F nv12|yuy2]" >&2; exit 2 ;;
  esac
done
if ! [[ $cameras =~ ^[1-4]$ && $receivers =~ ^[1-5]$ && $size =~ ^[0-9]+x[0-9]+$ && $fps =~ ^[0-9]+$ &&
        $seconds =~ ^[0-9]+$ && ( $format == nv12 || $format == yuy2 ) ]]; then
  echo "cameras 1..4, receivers 1..5 (the camera's limit), size WxH, fps and seconds whole numbers, nv12 or yuy2" >&2
  exit 2
fi

scripts/build.sh win64 >/dev/null
bin="$root/build/win64/bin"
state="$root/build/load-wine"
out="$state/out"
scripts/wine-session.sh start "$state" >/dev/null
trap 'scripts/wine-session.sh stop "$state" >/dev/null' EXIT
rm -rf "$out"
mkdir -p "$out"
run() { scripts/wine-run.sh "$state" "$@"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Cameras 1..C enabled and registered.
settings='HKLM\SOFTWARE\QZLAB\QZ RIVU'
mask=$(((1 << cameras) - 1))
for value in "InstanceCount $cameras" "EnabledMask $mask" "VisibleMask $mask"; do
  run reg add "$settings" /v "${value% *}" /t REG_DWORD /d "${value#* }" /f /reg:64 >/dev/null 2>&1
done
run regsvr32 /s "$(winpath "$bin")\\QZLABObsRGBVirtualCam.dll"
camera_name() { if [ "$1" -eq 1 ]; then echo "QZ RIVU"; else echo "QZ RIVU $1"; fi; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
pids=()
for c in $(seq 1 "$cameras"); do
  # Producers outlive the receivers' start-up and their whole capture, then
  # end by themselves and print their counts.
  run "$bin/qz_test_producer.exe" --camera "$c" --format "$format" --size "$size" --fps "$fps" \
    --seconds $((seconds + 20)) >"$out/producer.$c.txt" 2>&1 &
  pids+=($!)
done
sleep 3
first=$((10 * fps))
last=$((first + seconds * fps - 1))
receiver_pids=()
for c in $(seq 1 "$cameras"); do
  for r in $(seq 1 "$receivers"); do
    run "$bin/qz-capture.exe" --device "$(camera_name "$c")" --format "${format^^}" --size "$size" --fps "$fps" \
      --seconds $((seconds + 9)) --stamp-range "$first-$last" >"$out/receiver.$c.$r.txt" 2>&1 &
    receiver_pids+=($!)
  done
done
# CPU by process name, from the Linux side: every
# process of this session's prefix (the Wine server included), all threads.
session_cpu() {
  local pid comm ticks
  for pid in $(pgrep -u "$(id -u)" .); do
    grep -qaz "^WINEPREFIX=$state/prefix$" "/proc/$pid/environ" 2>/dev/null || continue
    comm=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null) || continue
    echo "$pid $comm $ticks"
  done
}
# Over the counted frames' seconds.
window=$seconds
(
  sleep 7
  session_cpu >"$out/cpu.before"
  sleep "$window"
  session_cpu >"$out/cpu.after"
) &
sampler=$!
failed=0
for p in "${receiver_pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
wait "$sampler" || true
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
for p in "${pids[@]}"; do wait "$p" || true; done
run regsvr32 /s /u "$(winpath "$bin")\\QZLABObsRGBVirtualCam.dll" || true

echo "load: $cameras camera(s) x $receivers receiver(s), ${format^^} $size at $fps fps, $seconds s"
worst=""
for c in $(seq 1 "$cameras"); do
  for r in $(seq 1 "$receivers"); do
    f="$out/receiver.$c.$r.txt"
    line=$(grep -a '^stamps:' "$f" || true)
    rate=$(grep -ao 'measured [0-9.]* frames/s' "$f" | awk '{print $2}' || true)
    if [ -z "$line" ]; then
      echo "camera $c receiver $r: no result ($(tr -d '\r' <"$f" | tail -1))"
      worst=0
      continue
    fi
    read -r samples stamped fresh missed < <(sed -E \
      's/stamps: ([0-9]+) samples, ([0-9]+) stamped, ([0-9]+) new, ([0-9]+) missed.*/\1 \2 \3 \4/' <<<"$line")
    share=$(awk -v n="$fresh" -v s="$samples" 'BEGIN { printf "%.1f", (s > 0 ? 100 * n / s : 0) }')
    printf 'camera %d receiver %d: %s samples (%s frames/s), %s stamped, %s new, %s missed: %s %% new\n' \
      "$c" "$r" "$samples" "${rate:-?}" "$stamped" "$fresh" "$missed" "$share"
    if [ -z "$worst" ] || awk -v a="$share" -v b="$worst" 'BEGIN { exit !(a < b) }'; then worst=$share; fi
  done
done
for c in $(seq 1 "$cameras"); do
  line=$(tr -d '\r' <"$out/producer.$c.txt" | grep -a 'frames published,' || true)
  if [[ $line =~ ([0-9]+)\ frames\ published,\ ([0-9]+)\ lost.*,\ ([0-9]+)\ busy\ unreceived ]]; then
    echo "producer $c: ${BASH_REMATCH[1]} frames published, ${BASH_REMATCH[2]} lost (refused as busy while a" \
      "receiver was attached), ${BASH_REMATCH[3]} refused while nobody received"
  else
    echo "producer $c: no count"
  fi
done
echo "worst share of new samples: ${worst:-0} %"
if [ -s "$out/cpu.before" ] && [ -s "$out/cpu.after" ]; then
  hz=$(getconf CLK_TCK)
  # Processes present at both samples, by name (receivers are qz-capture).
  awk -v hz="$hz" -v secs="$window" 'NR == FNR { before[$1] = $3; next }
    ($1 in before) { cpu[$2] += $3 - before[$1]; n[$2]++ }
    END { for (c in cpu) printf "cpu: %-16s %2d process(es) %6.2f cores\n", c, n[c], cpu[c] / hz / secs }' \
    "$out/cpu.before" "$out/cpu.after" | sort
fi
echo "machine: $(nproc) cores; load average $load_before before, $load_after after"
[ "$failed" -eq 0 ] || echo "$failed receiver(s) ended with an error"
