# Sourced by the scripts that build a dependency from Debian's source
# packages (build-ffmpeg.sh, build-brotli-dec.sh).

# apt-get source needs a deb-src entry; adds one for the configured mirror.
ensure_deb_src() {
  if ! apt-get indextargets --no-release-info 2>/dev/null | grep -c 'Identifier: Sources' >/dev/null; then
    local src=/etc/apt/sources.list.d/qz-rivu-sources.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$src"
    else
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/qz-rivu-sources.list
    fi
    apt-get update -qq
  fi
}

# The newest source version of a package; exits when there is none.
source_version() {
  local version
  version=$(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ && !v {v = $2} END {print v}')
  [ -n "$version" ] || { echo "no $1 source package found" >&2; exit 1; }
  echo "$version"
}
