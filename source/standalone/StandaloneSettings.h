#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace murmora
{

// Where the Standalone keeps its settings (audio device, input mute, tempo,
// window position and the plug-in's state between runs): the file the
// framework's own Standalone used, ~/.config/Murmora.settings on Linux, so
// settings from earlier versions carry over.
inline juce::PropertiesFile::Options standaloneSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Murmora";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #endif
    return options;
}

// The settings keys the Standalone adds to the framework's own.
namespace standaloneKeys
{
    inline constexpr const char* tempo = "tempo";
}

} // namespace murmora
