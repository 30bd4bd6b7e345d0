#include "presets/PresetLibrary.h"

#include <algorithm>

namespace murmora
{

juce::File getUserPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Valkam Plugins")
        .getChildFile ("Murmora 2")
        .getChildFile ("Presets");
}

juce::Array<juce::File> listUserPresetFiles (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return {};

    // A folder that cannot be created simply yields no presets.
    folder.createDirectory();

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + presetFileExtension);

    // Names that compare equal naturally (say "Take" and "take") still land in
    // the same order every time; a stable sort also stays safe if the natural
    // comparison is not a strict ordering for some odd names.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return userPresetName (a).compareNatural (userPresetName (b), false) < 0;
    });

    return files;
}

juce::String userPresetName (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

juce::File userPresetFile (const juce::File& folder, const juce::String& presetName)
{
    // getChildFile would read a leading "~" as a home folder.
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + presetName + presetFileExtension);
}

juce::String makePresetName (const juce::String& boxText)
{
    // Trimmed before the cut to 128 characters, so the cut counts from the first
    // visible character; trimmed again after the characters a file name cannot
    // hold are dropped, so "Take #" is saved as "Take", not as "Take " with a
    // space no one sees in the box (and a cut may end on a space too).
    return juce::File::createLegalFileName (boxText.trim()).trim();
}

} // namespace murmora
