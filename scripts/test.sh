#!/usr/bin/env bash
# Installs what is missing, builds the dependencies and every tree, and runs
# every test: the win64 tree (Wine stand-ins on) under Wine, with the 32-bit
# programs of the win32 tree in the same Wine session; the shipped ship64
# tree's deliverable check and the tests that need no stand-in; the
# deliverable checks of the 32-bit trees win32 and ship32; the host tree
# natively under AddressSanitizer and UndefinedBehaviorSanitizer.
# Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build-ffmpeg.sh "$root/build/deps"
scripts/build-libsodium.sh "$root/build/deps"
scripts/build-brotli-dec.sh "$root/build/deps"
scripts/build.sh all

status=0
summary=()
run_tree() {
  local tree=$1; shift
  echo "== tests: $tree"
  if ctest --test-dir "build/$tree" --output-on-failure --no-tests=error "$@" 2>&1 | tee "build/$tree-ctest.log"; then
    summary+=("$tree: $(grep -E 'tests passed' "build/$tree-ctest.log" | tail -1)")
  else
    status=1
    summary+=("$tree: FAILED ($(grep -E 'tests passed' "build/$tree-ctest.log" | tail -1))")
  fi
}
run_tree host -j "$(nproc)"
# A tree's Wine tests run side by side in its Wine sessions, one test per
# session at a time (cmake/Testing.cmake).
run_tree win64 -j "$(nproc)" --resource-spec-file "$root/build/win64/wine-sessions.json"
run_tree ship64 -j "$(nproc)" --resource-spec-file "$root/build/ship64/wine-sessions.json"
run_tree win32
run_tree ship32

echo "== summary"
printf '%s\n' "${summary[@]}"
# One closing line over every tree.
passed=0; failed=0
for tree in host win64 ship64 win32 ship32; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "build/$tree-ctest.log" | tail -1 || true)
  if [ -n "$line" ]; then
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + t - f)); failed=$((failed + f))
  else
    failed=$((failed + 1))
  fi
done
echo "tests: $passed passed, $failed failed"
exit $status
