#pragma once

#include <juce_core/juce_core.h>

class PavluneAudioProcessor;

// Presets for the renderer: factory names first, then the user's files.
juce::StringArray listRenderPresets();

// Applies a factory preset or a user preset file by name; false and a
// one-line error when there is none of that name or the file cannot be read.
bool applyRenderPreset (PavluneAudioProcessor& processor, const juce::String& name, juce::String& error);
