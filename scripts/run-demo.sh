#!/bin/sh
# Installs what the native build and the demo need, builds the plug-ins, the
# Standalone and the renderer, renders a demo through the plug-in, installs the
# VST3, LV2 and CLAP for the user who runs it and starts the Standalone, and
# says how long it all took.
#
# Run it as the user who will use the plug-ins: it asks for sudo itself when
# packages are missing. Run through sudo, it installs the packages as root and
# does everything else as the user who called sudo, so that the plug-ins land
# where that user's hosts look and build/ stays theirs.
set -eu
cd "$(dirname "$0")/.."
project="$(pwd)"

. ./scripts/as-calling-user.sh
continue_as_calling_user --demo "$project/scripts/run-demo.sh"
minutes() { echo "$(($1 / 60)) min $(($1 % 60)) s"; }

./scripts/setup.sh --demo

# The plug-ins, the Standalone and the renderer; the tests are left to test.sh.
build_started=$(date +%s)
./scripts/build.sh -DMURMORA_BUILD_TESTS=OFF -DMURMORA_BUILD_BENCH=OFF
build_seconds=$(($(date +%s) - build_started))

artefacts=build/Murmora_artefacts/Release

# Demo render: a synthesized drum-and-chord loop through the plug-in's processor.
mkdir -p build/demo
build/tools/murmora-make-demo-input build/demo/demo-input.wav
build/tools/murmora-render build/demo/demo-input.wav build/demo/demo-murmora.wav --preset "Guitar Bloom"
echo "Demo: input build/demo/demo-input.wav, rendered through Murmora: $project/build/demo/demo-murmora.wav"

# Install for this user.
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.clap"
rm -rf "$HOME/.vst3/Murmora.vst3" "$HOME/.lv2/Murmora.lv2" "$HOME/.clap/Murmora.clap"
cp -R "$artefacts/VST3/Murmora.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Murmora.lv2" "$HOME/.lv2/"
cp "$artefacts/CLAP/Murmora.clap" "$HOME/.clap/"
echo "Installed for $(id -un): $HOME/.vst3/Murmora.vst3, $HOME/.lv2/Murmora.lv2 and $HOME/.clap/Murmora.clap"
if [ "$(id -u)" -eq 0 ]; then
  echo "These are root's plug-in folders: a host run by another user does not look there."
  echo "To install for that user, run ./scripts/run-demo.sh as that user (or through sudo from their account)."
fi

echo "run-demo: took $(minutes $(($(date +%s) - started))) (the build $(minutes "$build_seconds"))"

standalone="$project/$artefacts/Standalone/Murmora"
if [ -n "${DISPLAY:-}" ]; then
  echo "Starting the Standalone: $standalone"
  exec "$standalone"
else
  echo "No display: start the Standalone later with $standalone"
fi
