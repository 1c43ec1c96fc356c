#!/usr/bin/env bash
# Runs one Windows program against a local release service of its own:
#   run-with-release-service.sh <wine-run.sh> <wine-state> <trust.exe> <program.exe> [args...]
# Starts release_service.py on a fresh state folder and waits for its
# service.json, adds the service's test CA to the machine root store of the
# Wine session's prefix (trust.exe; adding it again changes nothing, the
# host's trust store is never touched), runs the program with
# QZ_RELEASE_SERVICE naming the state folder, and stops the service by its
# pid. Exits with the program's code.
set -euo pipefail
run=$1 state=$2 trust=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
service=$(mktemp -d "${TMPDIR:-/tmp}/qz-release-service.XXXXXX")
# Debian's interpreter, whose python3-cryptography signs the manifests.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$here/release_service.py" --state "$service" >"$service/service.log" 2>&1 &
pid=$!
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$service"
}
trap stop EXIT
for _ in $(seq 1 300); do
  [ -s "$service/service.json" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$service/service.json" ]; then
  echo "the release service did not start:" >&2
  cat "$service/service.log" >&2
  exit 1
fi
# Wine's drive Z: is the Linux root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
"$run" "$state" "$trust" "$(windows_path "$service/tls/ca1.der")"
set +e
QZ_RELEASE_SERVICE="$service" "$run" "$state" "$@"
rc=$?
set -e
if [ "$rc" -ne 0 ]; then
  echo "== release service log" >&2
  tail -n 40 "$service/service.log" >&2 || true
fi
exit "$rc"
