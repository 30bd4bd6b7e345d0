#include "presets/PresetLibrary.h"

#include "plugin/ParameterStateText.h"

namespace murmora
{
namespace
{
// Writes the text with CR LF line ends into a hidden temporary file beside the
// target and only then moves it over the target, so a failed write never costs
// the preset already there. The size check catches writes that a full disk cut
// short without reporting an error.
bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    if (! bytes.writeText (text, false, false, "\r\n"))
        return false;

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        out.write (bytes.getData(), bytes.getDataSize());
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    if (temporary.getFile().getSize() != (juce::int64) bytes.getDataSize())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

SaveResult saveUserPreset (PresetTarget& target, const juce::String& boxText, const juce::File& folder)
{
    SaveResult result { SaveOutcome::failed, makePresetName (boxText) };

    if (result.presetName.isEmpty())
    {
        result.outcome = SaveOutcome::emptyName;
        return result;
    }

    if (isFactoryPresetName (result.presetName))
    {
        result.outcome = SaveOutcome::reservedName;
        return result;
    }

    if (folder.getFullPathName().isEmpty() || folder.createDirectory().failed() || ! folder.isDirectory())
        return result;

    const auto xml = target.copyParameterState().createXml();
    if (xml == nullptr)
        return result;

    if (replaceFileWithText (userPresetFile (folder, result.presetName), xml->toString()))
        result.outcome = SaveOutcome::saved;

    return result;
}

bool loadUserPresetFile (PresetTarget& target, const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maximumParameterStateTextBytes)
        return false;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;

    return applyUserPresetText (target, bytes.getData(), bytes.getSize(), userPresetName (file));
}

bool applyUserPresetText (PresetTarget& target, const void* data, size_t sizeInBytes, const juce::String& presetName)
{
    // A preset names no selection: its selected-preset attributes are not read,
    // so they are never written into a preset saved afterwards.
    const auto tree = readParameterStateText (static_cast<const char*> (data), sizeInBytes, SelectionAttributes::drop);
    if (! tree.isValid())
        return false;

    target.applyParameterState (tree);
    target.setSelectedPreset (userPresetKind, presetName);
    return true;
}

bool deleteUserPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    return file.deleteFile() && ! file.exists();
}

} // namespace murmora
