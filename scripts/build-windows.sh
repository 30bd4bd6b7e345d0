#!/bin/sh
# Cross-builds the 64-bit Windows VST3 and CLAP with MinGW-w64 into
# ./build-windows, together with the VST3 and CLAP test hosts that check them
# under Wine (scripts/check-windows.sh) and the engine's checksum program that
# holds the DLL's engine to the recorded hashes under Wine (the ctest
# engine_paths_windows). Extra arguments go to CMake's configure step.
#
# Bundle: build-windows/Murmora_artefacts/Release/VST3/Murmora.vst3
# CLAP:   build-windows/Murmora_artefacts/Release/CLAP/Murmora.clap
set -eu
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=1

cmake -S . -B build-windows \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build-windows --parallel "$(nproc 2>/dev/null || echo 2)" \
  --target Murmora_VST3 Murmora_CLAP murmora_vst3_host murmora_clap_host murmora_engine_checksum
