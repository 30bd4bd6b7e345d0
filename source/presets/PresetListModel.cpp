/*
 * Builds the flat list a preset menu shows. It starts with a factory heading and the factory
 * presets, then adds a separator, a user heading and the user files only when files exist. Factory
 * IDs run from 1 and user IDs from firstUserPresetId. presetItemIds keeps only preset rows, in
 * list order, so nextId and previousId skip headings and separators. rebuild also records which
 * row matches the kind and name it is given.
 */
#include "presets/PresetLibrary.h"

namespace murmora
{

void PresetListModel::rebuild (const juce::Array<juce::File>& userFiles, const juce::String& targetKind, const juce::String& targetName)
{
    listEntries.clear();
    presetItemIds.clearQuick();
    userPresetFiles = userFiles;
    selected = 0;
    // With selected 0 and matched empty, no row matched; a later match overwrites both, so if two
    // rows match, the last one wins.
    matched = {};

    listEntries.push_back ({ Entry::Kind::heading, "FACTORY PRESETS", 0 });

    // The factory count is found by asking isFactoryId until it refuses, so factory IDs have no
    // gaps.
    for (int itemId = 1; isFactoryId (itemId); ++itemId)
    {
        const juce::String name (factoryPresetFor (itemId)->name);
        listEntries.push_back ({ Entry::Kind::preset, name, itemId });
        presetItemIds.add (itemId);

        if (targetKind == factoryPresetKind && targetName == name)
        {
            selected = itemId;
            matched = name;
        }
    }

    if (userPresetFiles.isEmpty())
        return;

    listEntries.push_back ({ Entry::Kind::separator, {}, 0 });
    listEntries.push_back ({ Entry::Kind::heading, "USER PRESETS", 0 });

    for (int i = 0; i < userPresetFiles.size(); ++i)
    {
        const auto name = userPresetName (userPresetFiles.getReference (i));
        const int itemId = firstUserPresetId + i;
        listEntries.push_back ({ Entry::Kind::preset, name, itemId });
        presetItemIds.add (itemId);

        if (targetKind == userPresetKind && targetName == name)
        {
            selected = itemId;
            matched = name;
        }
    }
}

juce::File PresetListModel::userFileFor (int itemId) const
{
    // A user ID maps to its file index, for example firstUserPresetId + 2 gives file 2; any other
    // ID gives an empty File.
    return isUserId (itemId) ? userPresetFiles[itemId - firstUserPresetId] : juce::File();
}

const FactoryPreset* PresetListModel::factoryPresetFor (int itemId) noexcept
{
    return isFactoryId (itemId) ? &factoryPresets[(size_t) itemId - 1] : nullptr;
}

int PresetListModel::nextId (int currentId) const
{
    const int n = presetItemIds.size();
    if (n == 0)
        return 0;

    const int k = presetItemIds.indexOf (currentId);
    // An unknown ID, such as 0, goes to the first preset, and the last wraps to the first: with n
    // 3 and k 2, (2 + 1) % 3 gives 0.
    return presetItemIds[k < 0 ? 0 : (k + 1) % n];
}

int PresetListModel::previousId (int currentId) const
{
    const int n = presetItemIds.size();
    if (n == 0)
        return 0;

    const int k = presetItemIds.indexOf (currentId);
    // Adding n keeps the index non-negative: k 0 and n 3 give (0 + 3 - 1) % 3, which is 2, the
    // last. An unknown ID goes to the last.
    return presetItemIds[k < 0 ? n - 1 : (k + n - 1) % n];
}

} // namespace murmora
