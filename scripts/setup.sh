#!/bin/sh
# Installs the Debian packages Murmora needs. Idempotent and quick when
# everything is already there; never asks questions except sudo's password.
#
#   ./scripts/setup.sh          everything: the build, the tools and every test
#   ./scripts/setup.sh --demo   only what the native build and the demo need
#
# Run it as yourself: it asks for sudo when it has something to install.
set -eu

# The native build (plug-ins, Standalone with ALSA and JACK, renderer) and the demo.
DEMO_PACKAGES="
  build-essential cmake pkg-config ccache git
  juce-modules-source libflac-dev libvorbis-dev libjack-jackd2-dev
"

# The tests, the checking builds, the Windows cross-build and the packages.
TEST_PACKAGES="
  libgtest-dev libbenchmark-dev valgrind
  fonts-lmodern
  dpkg-dev lintian nsis zip p7zip-full libtext-markdown-discount-perl
  xvfb xauth x11-apps imagemagick
  lilv-utils jackd2
  python3 python3-pil python3-numpy
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libstb-dev wine64 file
  clang libclang-rt-14-dev
"

case "${1:-}" in
  --demo) PACKAGES="$DEMO_PACKAGES" ;;
  "") PACKAGES="$DEMO_PACKAGES $TEST_PACKAGES" ;;
  *) echo "usage: $0 [--demo]" >&2; exit 2 ;;
esac

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
    echo "setup: installing packages needs root: sudo may ask for your password"
  else
    echo "setup: these packages are missing and there is no sudo here to install them:"
    echo " $missing"
    echo "Install them as root (for example: su -c 'apt-get install$missing'),"
    echo "or ask the machine's administrator to, then run this again as yourself."
    exit 1
  fi
fi

echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
echo "setup: done"
