#!/bin/sh
# Runs a program of another build folder, or reports the test as skipped (77)
# when that build is not there. With --virtual-display first, the program gets
# an Xvfb display of its own (the editor tests open windows).
#   tests/run-if-built.sh [--virtual-display] PROGRAM [ARGUMENTS...]
set -eu
display=""
if [ "${1:-}" = "--virtual-display" ]; then
    display="xvfb-run -a"
    shift
fi
if [ ! -x "$1" ]; then
    echo "SKIPPED: $1 is not built (scripts/build-checked.sh builds it)"
    exit 77
fi
exec $display "$@"
