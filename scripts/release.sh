#!/bin/sh
# Builds Murmora's release artefacts with link-time optimisation and writes
# the release packages to dist/ (see packaging/make-packages.sh):
#   murmora_VERSION_ARCH.deb, Murmora-VERSION-linux-CPU.tar.gz,
#   Murmora-VERSION-windows-x64-setup.exe, Murmora-VERSION-windows-x64-vst3.zip,
#   SHA256SUMS
# then runs lintian and the unpacked-package checks on the Debian package, and
# the installer check under Wine when build-windows/ holds the test host.
# Builds into build-release/ and build-release-windows/ (the LTO links take
# several minutes each; JUCE's LTO flags leave MinGW out, so the Windows DLL
# is built without). The test command makes the same packages from its own
# builds, without LTO, and checks them all.
set -eu
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=1
jobs="$(nproc 2>/dev/null || echo 2)"

./scripts/setup.sh

release_options="-DCMAKE_BUILD_TYPE=Release -DMURMORA_LTO=ON -DMURMORA_BUILD_TESTS=OFF -DMURMORA_BUILD_BENCH=OFF"

echo "release: Linux build (LTO)"
cmake -S . -B build-release $release_options >/dev/null
cmake --build build-release --parallel "$jobs" \
  --target Murmora_VST3 Murmora_LV2 Murmora_CLAP Murmora_Standalone murmora-render

echo "release: Windows build (LTO)"
cmake -S . -B build-release-windows \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake $release_options >/dev/null
cmake --build build-release-windows --parallel "$jobs" --target Murmora_VST3 Murmora_CLAP

rm -rf dist
packaging/make-packages.sh build-release build-release-windows dist

packaging/check-deb.sh lintian dist
packaging/check-deb.sh contents dist
# The installer under Wine, when the test command's Windows build has left
# its test host (scripts/build-windows.sh builds it).
status=0
packaging/check-windows-installer.sh dist build-windows build-release || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"

for made in dist/murmora_*.deb dist/Murmora-*-linux-*.tar.gz dist/Murmora-*-windows-x64-setup.exe \
            dist/Murmora-*-windows-x64-vst3.zip dist/SHA256SUMS; do
  [ -f "$made" ] || { echo "release: $made was not made"; exit 1; }
done
echo "release: done; the packages are in $(pwd)/dist"
