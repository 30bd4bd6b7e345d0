#!/bin/sh
# Loads the cross-built Windows Murmora.vst3 into the cross-built VST3 test host
# under Wine and checks what a Windows DAW would see: identity, parameters, bus
# layouts, a state round trip, a few processed blocks (finite, non-silent), the
# editor opening and resizing, and the plug-in's PNG artwork decoding; then the
# Windows Murmora.clap in the CLAP test host, with the same checks as on Linux
# (against the Windows VST3). Build them first with scripts/build-windows.sh.
# Runs on its own virtual X display.
#
# Usage: scripts/check-windows.sh [Windows build folder] [Linux murmora_vst3_host]
#   The Windows build folder defaults to build-windows. Given the Linux test
#   host, the decoded artwork must match the Linux decoder's pixel for pixel.
# Exits 77 (a skip for CTest) when the Windows build is not there.
set -eu
cd "$(dirname "$0")/.."

build="$(cd "${1:-build-windows}" 2>/dev/null && pwd)" || { echo "check-windows: no Windows build; run scripts/build-windows.sh"; exit 77; }
linux_host="${2:-}"
dll="$build/Murmora_artefacts/Release/VST3/Murmora.vst3/Contents/x86_64-win/Murmora.vst3"
host="$(find "$build/tests/host" -name 'murmora_vst3_host.exe' -type f 2>/dev/null | head -n 1)"
clap="$build/Murmora_artefacts/Release/CLAP/Murmora.clap"
clap_host="$(find "$build/tests/host" -name 'murmora_clap_host.exe' -type f 2>/dev/null | head -n 1)"

if [ ! -f "$dll" ] || [ -z "$host" ] || [ ! -f "$clap" ] || [ -z "$clap_host" ]; then
  echo "check-windows: the Windows bundle, CLAP or test hosts are missing; run scripts/build-windows.sh"
  exit 77
fi

# The editor needs a display: never the user's, always a fresh virtual one.
if [ -z "${MURMORA_CHECK_WINDOWS_XVFB:-}" ]; then
  MURMORA_CHECK_WINDOWS_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$build" "$linux_host"
fi

# A fresh 64-bit prefix for every run, kept inside the build folder.
export WINEPREFIX="$build/wine-prefix"
. ./scripts/wine.sh
trap stop_wine EXIT INT TERM

# Booted on the display, so Wine knows its screen before JUCE asks for it.
if ! fresh_wine_prefix; then
  echo "check-windows: the Wine prefix could not be created"
  exit 1
fi

# JUCE's Windows VST3 host takes the DLL inside the bundle.
windows_dll="$(windows_path "$dll")"

echo "check-windows: $(file -b "$dll")"
log="$build/check-windows.log"
status=0
timeout 600 "$wine" "$host" "$windows_dll" identity parameters layouts state quick-audio bad-input editor images >"$log" 2>&1 || status=$?
tr -d '\r' <"$log"
[ "$status" -ne 124 ] || echo "check-windows: timed out"

if [ "$status" -eq 0 ] && [ -n "$linux_host" ]; then
  tr -d '\r' <"$log" | grep '^image ' >"$build/images-windows.txt" || true
  "$linux_host" "$dll" images | grep '^image ' >"$build/images-linux.txt" || true
  if [ -s "$build/images-linux.txt" ] && cmp -s "$build/images-linux.txt" "$build/images-windows.txt"; then
    echo "ok   images decode as on Linux"
  else
    echo "FAILED images decode as on Linux:"
    diff "$build/images-linux.txt" "$build/images-windows.txt" || true
    status=1
  fi
fi

echo "check-windows: $(file -b "$clap")"
clap_log="$build/check-windows-clap.log"
clap_status=0
timeout 900 "$wine" "$clap_host" "$(windows_path "$clap")" --vst3 "$windows_dll" \
  descriptor ports parameters state quick-audio bad-input compare lifecycle threads editor >"$clap_log" 2>&1 || clap_status=$?
tr -d '\r' <"$clap_log"
[ "$clap_status" -ne 124 ] || echo "check-windows: the CLAP checks timed out"
[ "$clap_status" -eq 0 ] || status=1

exit "$status"
