#!/usr/bin/env bash
# Runs one Windows program in a Wine session.
#   wine-run.sh <state-dir> <program.exe> [args...]
# The session (prefix, wineserver, Xvfb display) is made by wine-session.sh.
# A pool's state dir (wine-session.sh start-pool) holds sessions s0, s1, ...:
# the program runs in the one ctest handed this test as the resource
# "wine_session", else in s0, one program at a time.
set -euo pipefail
state=$1; shift
mkdir -p "$state"
state=$(cd "$state" && pwd)  # Wine wants an absolute prefix path
serialise=()
if [ -f "$state/pool" ]; then
  allocated=${CTEST_RESOURCE_GROUP_0_WINE_SESSION:-}
  if [ -n "$allocated" ]; then
    id=${allocated#id:}
    id=${id%%,*}
  else
    id=0
    # flock -o: the lock stays with flock, not with what the program starts.
    serialise=(flock -o "$state/s0.lock")
  fi
  state="$state/s$id"
fi
if [ ! -f "$state/ready" ]; then
  "$(dirname "$0")/wine-session.sh" start "$state" >&2
fi
export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
DISPLAY=":$(cat "$state/display")"
export DISPLAY
# Wine now and then loses a process while starting it (docs/platform.md):
# start then reports "ShellExecuteEx failed: Internal error" and the program
# never ran, so it is started again, at most three times in all.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for attempt in 1 2 3; do
  : >"$errors"
  # Standard error goes on as it comes, and into $errors.
  set +e
  { "${serialise[@]}" wine "$@" 2>&1 1>&3 3>&- | tee "$errors" >&2; } 3>&1
  rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -eq 0 ] || ! grep -q 'ShellExecuteEx failed: Internal error' "$errors"; then
    exit "$rc"
  fi
  echo "wine-run.sh: Wine lost the start of $1 (attempt $attempt)" >&2
done
exit "$rc"
