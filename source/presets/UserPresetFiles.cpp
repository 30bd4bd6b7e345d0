#include "presets/PresetLibrary.h"

#include "plugin/PluginProcessor.h"

namespace murmora
{
namespace
{
// Far beyond any preset this program writes; a bigger file is not a preset and
// would only stall the message thread.
constexpr juce::int64 maximumPresetFileBytes = 1024 * 1024;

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

SaveResult saveUserPreset (PavluneAudioProcessor& processor, const juce::String& boxText, const juce::File& folder)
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

    const auto xml = processor.parameterTree.copyState().createXml();
    if (xml == nullptr)
        return result;

    if (replaceFileWithText (userPresetFile (folder, result.presetName), xml->toString()))
        result.outcome = SaveOutcome::saved;

    return result;
}

bool loadUserPresetFile (PavluneAudioProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maximumPresetFileBytes)
        return false;

    // Parsed from text, so a DOCTYPE in the file cannot pull in other files.
    juce::XmlDocument document (file.loadFileAsString());
    const auto xml = document.getDocumentElement();
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.parameterTree.state.getType().toString()))
        return false;

    const auto fileTree = juce::ValueTree::fromXml (*xml);
    if (! fileTree.isValid())
        return false;

    // The tree keeps the type it is given, and every later save would write a
    // root spelt like this file's; keep the tree's own spelling instead.
    juce::ValueTree tree (processor.parameterTree.state.getType());
    tree.copyPropertiesAndChildrenFrom (fileTree, nullptr);

    // A preset names no selection; left in the tree it would be written into
    // every preset saved afterwards.
    tree.removeProperty (PavluneAudioProcessor::selectedPresetKindProperty, nullptr);
    tree.removeProperty (PavluneAudioProcessor::selectedPresetNameProperty, nullptr);

    processor.applyParameterState (tree);
    processor.setSelectedPreset (userPresetKind, userPresetName (file));
    return true;
}

bool deleteUserPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    return file.deleteFile() && ! file.exists();
}

} // namespace murmora
