#!/bin/sh
# Sets up the machine, builds everything (the Windows VST3 and the sanitizer
# and fuzzing builds included) and runs every test: the Windows bundle's under
# Wine, the sanitized tests, the fuzzers, the soak run, the thread stress run
# and the standard validators.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/build.sh
./scripts/build-windows.sh
./scripts/build-checked.sh
ctest --test-dir build --output-on-failure --timeout 900
