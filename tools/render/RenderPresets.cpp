#include "RenderPresets.h"

#include "plugin/PluginProcessor.h"

juce::StringArray listRenderPresets()
{
    return {};
}

bool applyRenderPreset (PavluneAudioProcessor&, const juce::String& name, juce::String& error)
{
    error = "unknown preset '" + name + "'";
    return false;
}
