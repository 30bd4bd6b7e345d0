#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

// What the command line asked murmora-render to do.
struct RenderOptions
{
    juce::File input;
    juce::File output;
    int blockSize = 512;
    double tempoBpm = 120.0;
    bool playing = true;
    std::optional<double> tailSeconds;   // empty: until the repeats die away
    double maximumTailSeconds = 60.0;
    juce::String presetName;
    bool listPresets = false;
    std::vector<std::pair<juce::String, float>> settings;

    // Changes during the render, as a host's automation makes them: each
    // parameter set at its moment (seconds from the start), in time order.
    struct TimedSetting
    {
        double seconds;
        juce::String id;
        float value;
    };
    std::vector<TimedSetting> timedSettings;
};

// Parses the arguments; on failure returns an empty optional and a one-line error.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& arguments, juce::String& error);

juce::String renderUsage();
