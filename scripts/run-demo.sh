#!/bin/sh
# Sets up the machine, builds everything, renders a demo through the plug-in,
# installs the VST3, LV2 and CLAP for this user and starts the Standalone.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/build.sh

artefacts=build/Murmora_artefacts/Release

# Demo render: a synthesized drum-and-chord loop through the plug-in's processor.
if [ -x build/tools/murmora-render ]; then
  mkdir -p build/demo
  build/tools/murmora-make-demo-input build/demo/demo-input.wav
  build/tools/murmora-render build/demo/demo-input.wav build/demo/demo-murmora.wav --preset "Guitar Bloom"
  echo "Demo: input build/demo/demo-input.wav, rendered through Murmora: $(pwd)/build/demo/demo-murmora.wav"
fi

# Install for this user.
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.clap"
rm -rf "$HOME/.vst3/Murmora.vst3" "$HOME/.lv2/Murmora.lv2" "$HOME/.clap/Murmora.clap"
cp -R "$artefacts/VST3/Murmora.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Murmora.lv2" "$HOME/.lv2/"
cp "$artefacts/CLAP/Murmora.clap" "$HOME/.clap/"
echo "Installed $HOME/.vst3/Murmora.vst3, $HOME/.lv2/Murmora.lv2 and $HOME/.clap/Murmora.clap"

standalone="$(pwd)/$artefacts/Standalone/Murmora"
if [ -n "${DISPLAY:-}" ]; then
  echo "Starting the Standalone: $standalone"
  exec "$standalone"
else
  echo "No display: start the Standalone later with $standalone"
fi
