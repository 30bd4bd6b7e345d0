#!/bin/sh
# Builds the checking variants, each only from the targets it checks:
# - build-asan: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the
#   framework's assertions on: the engine tests, the in-process plug-in and
#   editor tests, the soak run and the two libFuzzer targets;
# - build-tsan: clang with ThreadSanitizer: the thread stress run.
# The main build's ctest runs them (they are skipped when absent).
set -eu
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=1
jobs="$(nproc 2>/dev/null || echo 2)"

configure() {
    folder="$1"
    shift
    CC=clang CXX=clang++ cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Checked -DMURMORA_BUILD_BENCH=OFF "$@" >/dev/null
}

configure build-asan -DMURMORA_SANITIZE=address,undefined -DMURMORA_FUZZ=ON
cmake --build build-asan --parallel "$jobs" --target \
    murmora_engine_tests murmora_plugin_tests murmora_soak murmora_fuzz_state_block murmora_fuzz_preset_file

configure build-tsan -DMURMORA_SANITIZE=thread
cmake --build build-tsan --parallel "$jobs" --target murmora_thread_stress
