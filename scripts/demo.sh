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
echo "No camera component is built yet: the demo grows as the filter and producers land."
