#!/bin/sh
# Configures and builds everything into ./build (one build directory, ccache when present).
# Extra arguments go to CMake's configure step, e.g. -DMURMORA_JUCE_DIR=/path/to/JUCE.
set -eu
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=1

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build --parallel "$(nproc 2>/dev/null || echo 2)"
