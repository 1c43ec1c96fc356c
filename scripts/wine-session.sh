#!/usr/bin/env bash
# The Wine session of one test run: a throwaway prefix, a persistent
# wineserver and an Xvfb display for Direct3D 11.
#   wine-session.sh start <state-dir>   fresh prefix, fonts mapped, Xvfb up
#   wine-session.sh stop  <state-dir>   ends this prefix's wineserver and our Xvfb
#   wine-session.sh start-pool <state-dir> <n>   n sessions s0..s<n-1> side by side
#   wine-session.sh stop-pool  <state-dir>       stops every session of the pool
#                                                and deletes its prefix
# Only processes this run started are ended: wineserver -k for this prefix,
# Xvfb by the pid recorded at start.
set -euo pipefail
cmd=$1
# Wine wants an absolute prefix path.
mkdir -p "$2"
state=$(cd "$2" && pwd)

case "$cmd" in
  start-pool)
    n=${3:-1}
    rm -f "$state/pool"
    "$0" stop-pool "$state" >/dev/null
    pids=()
    for ((i = 0; i < n; i++)); do
      "$0" start "$state/s$i" &
      pids+=($!)
    done
    failed=0
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    [ "$failed" -eq 0 ] || { "$0" stop-pool "$state" >/dev/null; exit 1; }
    echo "$n" >"$state/pool"
    exit 0
    ;;
  stop-pool)
    # A pool's prefixes are thrown away with it (about 1.3 GB each).
    for dir in "$state"/s[0-9]*/; do
      [ -d "$dir" ] || continue
      "$0" stop "$dir"
      rm -rf "${dir}prefix"
    done
    rm -f "$state/pool"
    exit 0
    ;;
esac
export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# A process's start time in clock ticks since boot (field 22 of its stat),
# empty when it does not run.
process_start() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  set -- $stat
  echo "${20}"
}

stop_session() {
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
  fi
  # Our Xvfb only: the pid file holds its pid and its start time, and a
  # pid that another process has since taken is left alone.
  if [ -f "$state/xvfb.pid" ]; then
    local pid started
    read -r pid started <"$state/xvfb.pid" || true
    if [ -n "$pid" ] && [ -n "$started" ] && [ "$(process_start "$pid")" = "$started" ]; then
      kill "$pid" 2>/dev/null || true
    fi
    rm -f "$state/xvfb.pid"
  fi
  rm -f "$state/ready"
}

case "$cmd" in
  start)
    stop_session
    rm -rf "$WINEPREFIX"
    mkdir -p "$state"
    # Xvfb picks a free display and writes its number to the fd.
    exec 9>"$state/display"
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
    echo "$! $(process_start $!)" >"$state/xvfb.pid"
    exec 9>&-
    for _ in $(seq 1 100); do
      [ -s "$state/display" ] && break
      sleep 0.1
    done
    [ -s "$state/display" ] || { echo "Xvfb did not start" >&2; cat "$state/xvfb.log" >&2; exit 1; }
    DISPLAY=":$(cat "$state/display")"
    export DISPLAY
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # Keep one wineserver for the whole run: every test start is then quick.
    wineserver -p >/dev/null 2>&1
    # The standby picture asks for "Microsoft YaHei UI"; map it to a CJK
    # face from Debian's fonts-wqy-microhei.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei UI' /t REG_SZ /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
    # Menus and message boxes draw in Tahoma and "MS Shell Dlg": linked to
    # the same face, their Chinese texts show instead of boxes.
    for face in Tahoma 'MS Shell Dlg'; do
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
        /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
    done
    touch "$state/ready"
    echo "wine session ready: prefix $WINEPREFIX display $DISPLAY"
    ;;
  stop)
    stop_session
    echo "wine session stopped"
    ;;
  *)
    echo "usage: $0 start|stop <state-dir> | start-pool <state-dir> <n> | stop-pool <state-dir>" >&2
    exit 2
    ;;
esac
