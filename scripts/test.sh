#!/bin/sh
# Sets up the machine, builds everything (and the Windows VST3) and runs every
# test, the Windows bundle's under Wine included.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/build.sh
./scripts/build-windows.sh
ctest --test-dir build --output-on-failure --timeout 900
