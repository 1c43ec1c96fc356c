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

# apt-get source needs a deb-src entry; add one for the configured mirror.
if ! apt-get indextargets --no-release-info 2>/dev/null | grep -c 'Identifier: Sources' >/dev/null; then
  src=/etc/apt/sources.list.d/qz-rivu-sources.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$src"
  else
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/qz-rivu-sources.list
  fi
  apt-get update -qq
fi

version=$(apt-cache showsrc brotli 2>/dev/null | awk '/^Version:/ && !v {v = $2} END {print v}')
[ -n "$version" ] || { echo "no brotli source package found" >&2; exit 1; }
prefix="$deps/brotli-dec-win64"
# Bump when the build changes, so that existing caches rebuild.
recipe=1
stamp="$prefix/.built-$version-r$recipe"
if [ -f "$stamp" ]; then
  echo "Brotli decoder $version for win64 already built in $prefix"
  exit 0
fi

work="$deps/brotli-src"
rm -rf "$work" "$prefix"
mkdir -p "$work"
# The version's own file names first; the suite name when the pool lacks
# them (a security update listed before its files arrive).
(cd "$work" && { apt-get source -qq --download-only "brotli=$version" >/dev/null 2>&1 \
                 || apt-get source -qq --download-only brotli/bookworm >/dev/null; } \
   && dpkg-source -x --no-check ./*.dsc src >/dev/null)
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
