#!/usr/bin/env bash
# libsodium for Windows (x86_64, static) from Debian's libsodium source
# package with Debian's patches, in its minimal configuration (Ed25519 and
# SHA-256 are what the manager uses). Cached per source version and recipe:
# a second run with the same version and recipe does nothing.
#   build-libsodium.sh [<deps-dir>]     default: build/deps
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${1:-$root/build/deps}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)

. "$root/scripts/debian-source.sh"
# The recipe: bump it when the configuration changes, so that existing caches rebuild.
debian_build libsodium libsodium-win64 1 "libsodium" || exit 0

work="$deps/libsodium-src"
rm -rf "$prefix"
fetch_debian_source libsodium "$version" "$work"
cd "$work/src"
# Not ./autogen.sh: it fetches config.guess and config.sub from the network.
autoreconf -ivf >"$deps/libsodium-autoreconf.log" 2>&1 || { tail -30 "$deps/libsodium-autoreconf.log" >&2; exit 1; }
./configure \
  --prefix="$prefix" \
  --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
  --disable-shared --enable-static --enable-minimal >"$deps/libsodium-configure.log" 2>&1 \
  || { tail -30 "$deps/libsodium-configure.log" >&2; exit 1; }
make -j"$(nproc)" >"$deps/libsodium-make.log" 2>&1 || { tail -30 "$deps/libsodium-make.log" >&2; exit 1; }
make install >>"$deps/libsodium-make.log" 2>&1
touch "$stamp"
rm -rf "$work"
echo "libsodium $version for win64 built in $prefix"
