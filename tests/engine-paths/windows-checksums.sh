#!/bin/sh
# Runs the Windows build's engine checksum program (the engine the Windows DLL
# links, built by MinGW) under Wine, in the form this processor gets and in
# the narrow form, and requires the hashes the engine is recorded to play.
#   tests/engine-paths/windows-checksums.sh WINDOWS_BUILD_FOLDER RECORDED_HASHES
# Exits 77 (a skip for CTest) when the Windows build or its program is not there.
set -eu
cd "$(dirname "$0")/../.."

build="$(cd "$1" 2>/dev/null && pwd)" || { echo "SKIPPED: no Windows build in $1 (scripts/build-windows.sh builds it)"; exit 77; }
expected="$2"
program="$build/murmora_engine_checksum.exe"
if [ ! -f "$program" ]; then
  echo "SKIPPED: $program is not built (scripts/build-windows.sh builds it)"
  exit 77
fi

# A prefix of its own, so this never waits on or disturbs the plug-in checks'.
export WINEPREFIX="$build/wine-prefix-engine"
. ./scripts/wine.sh
trap stop_wine EXIT INT TERM

if ! fresh_wine_prefix; then
  echo "engine_paths_windows: the Wine prefix could not be created"
  exit 1
fi

echo "engine_paths_windows: $(file -b "$program")"
for form in "" narrow; do
  output="$build/engine-checksums-windows${form:+-$form}.txt"
  status=0
  timeout 600 "$wine" "$program" $form >"$output.raw" 2>&1 || status=$?
  tr -d '\r' <"$output.raw" >"$output"
  echo "engine_paths_windows: ${form:-the form for this processor}"
  cat "$output"
  if [ "$status" -ne 0 ]; then
    [ "$status" -ne 124 ] || echo "engine_paths_windows: timed out"
    echo "engine_paths_windows: the program failed ($status)"
    exit 1
  fi
  if ! cmp -s "$expected" "$output"; then
    echo "engine_paths_windows: the Windows engine plays something else than $expected records:"
    diff "$expected" "$output" || true
    exit 1
  fi
done
echo "engine_paths_windows: the recorded hashes, in both forms"
