#!/usr/bin/env bash
# The Brotli decoder for Windows (x86_64, static) from Debian's brotli
# source package: the manager decompresses its embedded front end with it.
# Only the decoder and the common tables are built. Cached per source
# version and recipe: a second run with the same version and recipe does
# nothing.
#   build-brotli-dec.sh [<deps-dir>]     default: build/deps
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${1:-$root/build/deps}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)

. "$root/scripts/debian-source.sh"
# The recipe: bump it when the build changes, so that existing caches rebuild.
debian_build brotli brotli-dec-win64 1 "Brotli decoder" || exit 0

work="$deps/brotli-src"
rm -rf "$prefix"
# The version's own files first; the suite's when the pool lacks them (a
# security update listed before its files arrive).
if ! fetch_debian_source brotli "$version" "$work"; then
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source -qq --download-only brotli/bookworm >/dev/null \
     && dpkg-source -x --no-check ./*.dsc src >/dev/null) || { echo "brotli source not fetched" >&2; exit 1; }
fi
cd "$work/src"
mkdir -p "$prefix/lib" "$prefix/include/brotli" obj
for f in c/common/*.c c/dec/*.c; do
  x86_64-w64-mingw32-gcc-posix -O2 -Ic/include -c "$f" -o "obj/$(basename "${f%.c}").o"
done
x86_64-w64-mingw32-ar rcs "$prefix/lib/libbrotlidec-static.a" obj/*.o
cp c/include/brotli/decode.h c/include/brotli/port.h c/include/brotli/types.h "$prefix/include/brotli/"
[ -f c/include/brotli/shared_dictionary.h ] && cp c/include/brotli/shared_dictionary.h "$prefix/include/brotli/"
touch "$stamp"
cd "$deps"
rm -rf "$work"
echo "Brotli decoder $version for win64 built in $prefix"
