# Sourced by the scripts that build a dependency from Debian's source:
#   debian_source_version <package>        the source version apt offers
#   fetch_debian_source <package> <version> <dir>
#                                          <dir>/src: the unpacked source with Debian's patches
#   debian_build <package> <prefix name> <recipe> <label>
#                                          sets version, prefix ($deps/<prefix name>) and stamp
#                                          of a build cached per source version and recipe;
#                                          false, after saying so, when it is already there
# apt-get source needs a deb-src entry; one for the configured mirror is
# added when none is there.
ensure_debian_sources() {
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

debian_source_version() {
  ensure_debian_sources
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ && !v {v = $2} END {print v}'
}

fetch_debian_source() {
  rm -rf "$3"
  mkdir -p "$3"
  (cd "$3" && apt-get source -qq --download-only "$1=$2" >/dev/null 2>&1 && dpkg-source -x --no-check ./*.dsc src >/dev/null)
}

debian_build() {
  version=$(debian_source_version "$1")
  [ -n "$version" ] || { echo "no $1 source package found" >&2; exit 1; }
  prefix="$deps/$2"
  stamp="$prefix/.built-$version-r$3"
  if [ -f "$stamp" ]; then
    echo "$4 $version for win64 already built in $prefix"
    return 1
  fi
}
