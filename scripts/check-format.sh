#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from what clang-format
# (the committed .clang-format) makes of it, and names the files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -co --exclude-standard '*.c' '*.h' '*.cpp')
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./manager/web/node_modules -prune -o \
                         -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' \) -print)
fi
# One clang-format run per batch; --Werror makes a file that differs fail it.
if printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" clang-format --style=file --dry-run --Werror \
     2> >(grep -E '^[^ ]+: error:' | sed -E 's/:[0-9]+:[0-9]+: error:.*//' | sort -u | sed 's/^/not formatted: /' >&2); then
  echo "${#files[@]} files formatted"
else
  exit 1
fi
