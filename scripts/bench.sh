#!/usr/bin/env bash
# Builds both trees and runs every benchmark, printing its figures. Host
# benchmarks run natively, Windows ones under Wine. Benchmarks never fail a
# build: they report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh all >/dev/null
# Host benchmarks from the optimised tree without sanitizers.
for exe in build/bench/bin/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe") (host)"
  "$exe" || true
done
shopt -s nullglob
wine_benches=(build/win64/bin/*_bench.exe)
if [ ${#wine_benches[@]} -gt 0 ]; then
  state="$root/build/win64/wine-bench"
  scripts/wine-session.sh start "$state" >/dev/null
  trap 'scripts/wine-session.sh stop "$state" >/dev/null' EXIT
  for exe in "${wine_benches[@]}"; do
    echo "== $(basename "$exe") (Wine)"
    case "$(basename "$exe")" in
      # Beside a local release service of its own.
      release_download_bench.exe|software_update_bench.exe)
        manager/tests/release_service/run-with-release-service.sh scripts/wine-run.sh "$state" \
          build/win64/bin/qz_trust_test_ca.exe "$exe" || true ;;
      *) scripts/wine-run.sh "$state" "$exe" || true ;;
    esac
  done
  # The manager's page in Debian's Chromium, in the same session.
  echo "== manager_bench (Wine, Chromium)"
  (set -a; eval "$(tr ';' '\n' <build/win64/manager-page-bench.env)"; QZ_WINE_STATE="$state" \
     node manager/tests/page/manager_bench.mjs) || true
  echo "== local_media_bench (Wine, Chromium, the capture tool)"
  (set -a; eval "$(tr ';' '\n' <build/win64/manager-page-bench.env)"; QZ_WINE_STATE="$state" \
     node manager/tests/page/local_media_bench.mjs) || true
fi
