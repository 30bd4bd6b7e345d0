#!/bin/sh
# Sets up the machine, builds everything (the Windows VST3 and the sanitizer
# and fuzzing builds included) and runs every test: the Windows bundle's under
# Wine, the sanitized tests, the fuzzers, the soak run, the thread stress run
# and the standard validators.
#
# Run it as yourself: it asks for sudo itself when packages are missing, and
# run through sudo it installs them as root and goes on as the calling user.
set -eu
cd "$(dirname "$0")/.."

. ./scripts/as-calling-user.sh
continue_as_calling_user "" "$(pwd)/scripts/test.sh"

./scripts/setup.sh
./scripts/build.sh
./scripts/build-windows.sh
./scripts/build-checked.sh
ctest --test-dir build --output-on-failure --timeout 900
