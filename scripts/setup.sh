#!/bin/sh
# Installs every Debian package that the build, the tools and the tests need.
# Idempotent and quick when everything is already there; never asks questions.
set -eu

PACKAGES="
  build-essential cmake pkg-config ccache git
  juce-modules-source libflac-dev libvorbis-dev
  libgtest-dev libbenchmark-dev valgrind
  fonts-lmodern
  dpkg-dev lintian nsis zip p7zip-full libtext-markdown-discount-perl
  xvfb xauth x11-apps imagemagick
  lilv-utils
  python3 python3-pil python3-numpy
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libstb-dev wine64 file
  clang libclang-rt-14-dev
"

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
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
echo "setup: done"
