#include "RenderPresets.h"

#include "plugin/PluginProcessor.h"
#include "presets/PresetLibrary.h"

namespace
{
// The user's presets without creating the folder: listing is no reason to
// leave a folder behind on a machine that never saved a preset.
juce::Array<juce::File> existingUserPresetFiles()
{
    const auto folder = murmora::getUserPresetFolder();
    return folder.isDirectory() ? murmora::listUserPresetFiles (folder) : juce::Array<juce::File>();
}

juce::File findUserPresetFile (const juce::String& name)
{
    const auto files = existingUserPresetFiles();

    for (const auto& file : files)
        if (murmora::userPresetName (file) == name)
            return file;

    for (const auto& file : files)
        if (murmora::userPresetName (file).equalsIgnoreCase (name))
            return file;

    return {};
}
} // namespace

juce::StringArray listRenderPresets()
{
    juce::StringArray lines;

    for (const auto& preset : murmora::factoryPresets)
        lines.add ("factory: " + juce::String (preset.name));

    for (const auto& file : existingUserPresetFiles())
        lines.add ("user: " + murmora::userPresetName (file));

    return lines;
}

bool applyRenderPreset (PavluneAudioProcessor& processor, const juce::String& name, juce::String& error)
{
    // Factory names differ in more than letter case, so any case finds one row.
    if (const auto* factory = murmora::findFactoryPreset (name, true))
    {
        murmora::applyFactoryPreset (processor, *factory);
        return true;
    }

    const auto file = findUserPresetFile (name);
    if (file == juce::File())
    {
        error = "unknown preset '" + name + "' (see --list-presets)";
        return false;
    }

    if (! murmora::loadUserPresetFile (processor, file))
    {
        error = "cannot read user preset '" + name + "' (not a Murmora preset file): " + file.getFullPathName();
        return false;
    }

    return true;
}
