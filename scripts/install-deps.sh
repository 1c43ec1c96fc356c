#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need
# (only those missing). Runs as root on Debian 12.
set -euo pipefail

packages=(
  cmake ninja-build make pkg-config g++ clang clang-format
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  googletest libbenchmark-dev
  libobs-dev libsimde-dev nlohmann-json3-dev
  libswscale-dev libyuv-dev  # benchmark anchors of the NV12 conversion only: the product links neither
  # The host test of the NV12 pass's shader: glslang compiles its HLSL to
  # SPIR-V, Mesa's software Vulkan driver (lavapipe) runs it.
  glslang-tools libvulkan-dev mesa-vulkan-drivers
  wine wine64 wine32:i386 xvfb xauth
  fonts-wqy-microhei
  nasm dpkg-dev
  python3 python3-pil imagemagick libimage-exiftool-perl
  # FFmpeg of the same source version as the Windows build: the host tree
  # tests the video source against it; the command-line tool and its
  # encoders (libx264, libx265, libvpx, libaom) make the video fixtures.
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  # The manager: its front end's tools run on node (TypeScript, esbuild and
  # Preact from npm, pinned by manager/web/package-lock.json), its fonts
  # are Inter, the host tree decodes its assets with Debian's Brotli;
  # the tests drive Debian's Chromium with playwright-core and click the
  # tray with xdotool.
  fonts-inter libbrotli-dev chromium xdotool
  # The manager's Wine tests and benchmark run a local HTTPS release
  # service: its certificates come from the openssl tool, its manifests are
  # signed with python3-cryptography.
  openssl python3-cryptography
)

# wine32 (the 32-bit camera filter's tests) comes from the i386 architecture;
# a new architecture leaves wine32 missing, so the update below follows.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Node and npm from Debian, unless a node with its npm is there already.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm >/dev/null
fi

# The front end's packages, exactly as the lock file pins them (no install
# scripts: esbuild's binary is an optional dependency; playwright-core
# downloads no browser).
web="$(cd "$(dirname "$0")/.." && pwd)/manager/web"
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.qz-installed-lock.json" 2>/dev/null; then
  (cd "$web" && npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
  cp "$web/package-lock.json" "$web/node_modules/.qz-installed-lock.json"
fi
