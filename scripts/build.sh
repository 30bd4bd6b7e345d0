#!/bin/sh
# Configures and builds everything into ./build (one build directory, ccache when present).
# Extra arguments go to CMake's configure step, e.g. -DMURMORA_JUCE_DIR=/path/to/JUCE;
# they come after the defaults here, so -DMURMORA_BUILD_TESTS=OFF (as run-demo.sh
# builds) wins, and the next plain build brings the tests back.
set -eu
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=1

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMURMORA_BUILD_TESTS=ON -DMURMORA_BUILD_BENCH=ON "$@" >/dev/null
cmake --build build --parallel "$(nproc 2>/dev/null || echo 2)"
