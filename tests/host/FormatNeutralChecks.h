#pragma once

#include "HostedPlugin.h"

#include <random>
#include <string>
#include <vector>

// Checks that mean the same whatever format carries the plug-in; each format's
// host program runs them on its own binary.
namespace formatneutral
{
// The seventeen parameters in the order every host lists them.
const juce::StringArray& parameterNames();

// A 220 Hz tone with short noise bursts twice a second, left and right apart.
void fillTestSignal (juce::AudioBuffer<float>& buffer, std::mt19937& random, long& position, double rate);

// Every rate and block pattern (1 to 4096 frames, and varying sizes) gives
// finite, audible output, with no allocation inside the processor.
void checkAudio (const PluginLoader& load, bool quick);

// One bad input sample (NaN, infinities, FLT_MAX) plays exactly as its stand-in.
void checkBadInput (const PluginLoader& load);

// The state block round-trips byte for byte, restores into a fresh instance,
// upgrades an older block, and refuses hostile blocks with nothing changed.
void checkState (const PluginLoader& load);

// A host's resize of the editor, and the size the editor settles at.
struct ResizeRequest
{
    int width, height;
    int expectedWidth, expectedHeight;
};
const std::vector<ResizeRequest>& editorResizeRequests();
// Sizes of another proportion: the editor comes back at 3:2 within its limits.
const std::vector<std::pair<int, int>>& editorOddProportions();
bool isThreeToTwoWithinLimits (int width, int height);
} // namespace formatneutral
