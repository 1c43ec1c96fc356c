#!/usr/bin/env bash
# Checks the deliverables of a Windows tree as they would ship:
#   - each imports only system DLLs and the DLLs its line names;
#   - none holds stand-in code: no symbol or source file name with
#     "standin", no stand-in object name;
#   - each contains the symbols its line requires (the real backends);
#   - the tree holds none of the test tools (the test camera server).
#   check-shipped.sh <tree>/deliverables.txt
# Lines: <binary> TAB <extra DLLs, comma-separated> TAB <symbol regexes, comma-separated>.
# Exits 1 on the first tree with any finding, listing every finding.
set -uo pipefail
list=$1

# The binutils of the binary's own architecture (x86_64 or i686): the other
# one's nm reads no symbols.
tools_for() {
  local prefix=x86_64-w64-mingw32
  if x86_64-w64-mingw32-objdump -f "$1" | grep -q 'file format pei-i386'; then prefix=i686-w64-mingw32; fi
  objdump=$prefix-objdump
  nm=$prefix-nm
}

# Windows' own DLLs a deliverable may import.
system_dlls='^(kernel32|advapi32|user32|gdi32|ole32|oleaut32|shell32|shlwapi|comdlg32|comctl32|msvcrt|ucrtbase|psapi|version|bcrypt|crypt32|winhttp|ws2_32|secur32|d3d11|dxgi|windowscodecs|dwmapi|uxtheme|shcore|ntdll|userenv|setupapi|winmm|api-ms-win-[a-z0-9-]+)\.dll$'
# Object names only the stand-ins create, and the variables only the Wine
# test build reads (UTF-16 in the binaries): the release settings, the
# manager's loopback launch file and port, and the tests' local release
# service.
standin_names=('QZLAB.QZVCAM.SharedTexture' 'QZ_MANAGER_RELEASE_SETTINGS' 'QZ_MANAGER_REFUSE_ELEVATION'
               'QZ_MANAGER_LAUNCH_FILE' 'QZ_MANAGER_LOOPBACK_PORT' 'QZ_RELEASE_SERVICE')
# Texts only the stand-ins hold in 8-bit form: the manager's loopback host's
# command channel and event stream.
standin_texts=('/__cmd' '/__events')
# Test tools of the Wine test build, never shipped.
test_tools=('qz-test-camera-server.dll')

findings=0
report() { echo "$1: $2"; findings=$((findings + 1)); }

[ -s "$list" ] || { echo "no deliverables listed in $list"; exit 1; }
while IFS=$'\t' read -r binary extra requires; do
  [ -n "$binary" ] || continue
  name=$(basename "$binary")
  if [ ! -f "$binary" ]; then report "$name" "not built"; continue; fi
  tools_for "$binary"

  extra_re=$(tr ',' '\n' <<<"${extra,,}" | sed '/^$/d; s/[.]/[.]/g' | paste -sd'|')
  while read -r dll; do
    lower=${dll,,}
    if [[ $lower =~ $system_dlls ]]; then continue; fi
    if [ -n "$extra_re" ] && [[ $lower =~ ^($extra_re)$ ]]; then continue; fi
    report "$name" "imports $dll"
  done < <("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')

  symbols=$("$nm" -C "$binary" 2>/dev/null)
  if grep -qi 'standin' <<<"$symbols"; then
    report "$name" "holds stand-in symbols: $(grep -i 'standin' <<<"$symbols" | head -3 | awk '{$1=$2=""; print}' | paste -sd';')"
  fi
  if grep -aqi '_standin\.\(cpp\|h\)' "$binary"; then
    report "$name" "was built from stand-in sources"
  fi
  for text in "${standin_names[@]}"; do
    # UTF-16LE: every character followed by a zero byte.
    pattern=$(printf '%s' "$text" | sed 's/./&\\x00/g')
    if LC_ALL=C grep -aqP "$pattern" "$binary"; then
      report "$name" "holds the stand-in object name \"$text\""
    fi
  done
  for text in "${standin_texts[@]}"; do
    if LC_ALL=C grep -aqF -- "$text" "$binary"; then
      report "$name" "holds the stand-in text \"$text\""
    fi
  done
  IFS=',' read -ra wanted <<<"$requires"
  for re in "${wanted[@]}"; do
    [ -n "$re" ] || continue
    grep -qE -- "$re" <<<"$symbols" || report "$name" "lacks $re"
  done
done <"$list"

tree=$(dirname "$list")
for tool in "${test_tools[@]}"; do
  while read -r found; do
    [ -n "$found" ] && report "$tool" "is in the tree (${found#"$tree"/})"
  done < <(find "$tree" -name "$tool" -not -path '*/CMakeFiles/*' 2>/dev/null)
done

# The manager's embedded front end: the shipped bundle has no test hook.
bundle="$(dirname "$list")/manager/assets/dist/assets/main.js"
if [ -f "$bundle" ] && grep -qF '__qzTest' "$bundle"; then
  report "QZVCAMManager.exe" "embeds a front end with its test hook"
fi

if [ $findings -gt 0 ]; then
  echo "$findings finding(s) in $(dirname "$list")"
  exit 1
fi
echo "$(grep -c . "$list") deliverable(s) in $(dirname "$list"): system imports only, no stand-in, real backends present"
