#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostedPlugin.h"

// The VST3 binary through the framework's own VST3 hosting.
struct LoadedVst3
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

LoadedVst3 loadVst3 (const juce::String& path, double rate = 48000.0, int block = 512);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

// A loader of the VST3 at this path for the format-neutral checks.
PluginLoader vst3Loader (const juce::String& path);
