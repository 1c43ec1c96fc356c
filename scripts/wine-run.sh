#!/usr/bin/env bash
# Runs one Windows program in a tree's test Wine session.
#   wine-run.sh <state-dir> <program.exe> [args...]
# The session (prefix, wineserver, Xvfb display) is made by wine-session.sh.
set -euo pipefail
state=$1; shift
mkdir -p "$state"
state=$(cd "$state" && pwd)  # Wine wants an absolute prefix path
if [ ! -f "$state/ready" ]; then
  "$(dirname "$0")/wine-session.sh" start "$state" >&2
fi
export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
DISPLAY=":$(cat "$state/display")"
export DISPLAY
exec wine "$@"
