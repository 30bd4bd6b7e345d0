#pragma once

#include "engine/ParameterTable.h"
#include "presets/PresetTarget.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace murmora
{

// One row of the factory table: its name and every parameter's value in the
// parameter's own units, indexed like the parameter table.
struct FactoryPreset
{
    const char* name;
    std::array<float, numParameters> values;

    float valueOf (ParameterIndex index) const noexcept { return values[static_cast<std::size_t> (index)]; }
};

constexpr int numFactoryPresets = 29;
extern const std::array<FactoryPreset, numFactoryPresets> factoryPresets;

// The row of that name, or nullptr. Names are unique in the table in any case.
const FactoryPreset* findFactoryPreset (const juce::String& name, bool ignoreCase = false);

constexpr int firstUserPresetId = 1001;
inline const juce::String presetFileExtension { ".murmorapreset" };

// Sets the 17 parameters in their fixed order (output, time ... ageMotion) and
// records ("factory", name).
void applyFactoryPreset (PresetTarget& target, const FactoryPreset& preset);

// <per-user application data>/Valkam Plugins/Murmora 2/Presets
juce::File getUserPresetFolder();

// Creates the folder if needed; the "*.murmorapreset" files directly inside it,
// in natural order of their names without regard to case.
juce::Array<juce::File> listUserPresetFiles (const juce::File& folder);

// A user preset's name: its file name without the extension.
juce::String userPresetName (const juce::File& file);

// <folder>/<presetName>.murmorapreset, always inside the folder (a name
// starting with "~" is not taken as a home folder).
juce::File userPresetFile (const juce::File& folder, const juce::String& presetName);

// The box text made a legal file name: the characters a file name cannot hold
// dropped, spaces at either end trimmed, at most 128 characters.
juce::String makePresetName (const juce::String& boxText);

// True when the name equals a factory preset's name in any letter case.
bool isFactoryPresetName (const juce::String& name);

enum class SaveOutcome { saved, emptyName, reservedName, failed };

struct SaveResult
{
    SaveOutcome outcome;
    juce::String presetName;   // the legal name that was (or would have been) saved
};

// Writes the current parameter tree as <folder>/<name>.murmorapreset through a
// temporary file; an existing preset of that name is replaced, never lost on failure.
SaveResult saveUserPreset (PresetTarget& target, const juce::String& boxText, const juce::File& folder);

// Parses the file; when its root is "PARAMETERS" (any case) applies it with the
// state upgrade rules and records ("user", file name). False: nothing changed.
bool loadUserPresetFile (PresetTarget& target, const juce::File& file);

// The same for a preset file's bytes as read from disk.
bool applyUserPresetText (PresetTarget& target, const void* data, size_t sizeInBytes, const juce::String& presetName);

// True when the file is gone afterwards.
bool deleteUserPresetFile (const juce::File& file);

// The preset list of the editor's box, as plain data: the entries in order,
// their item IDs, the re-selection after a rebuild and the stepping ring.
class PresetListModel
{
public:
    struct Entry
    {
        enum class Kind { heading, separator, preset };
        Kind kind;
        juce::String text;
        int itemId = 0;       // 0 for headings and separators
    };

    // Rebuilds from the user files (already in list order) and re-selects the
    // target (kind, name). selectedId() is 0 when the target is not listed.
    void rebuild (const juce::Array<juce::File>& userFiles, const juce::String& targetKind, const juce::String& targetName);

    const std::vector<Entry>& entries() const noexcept { return listEntries; }
    const juce::Array<int>& itemIds() const noexcept { return presetItemIds; }
    const juce::Array<juce::File>& userFiles() const noexcept { return userPresetFiles; }
    int selectedId() const noexcept { return selected; }
    const juce::String& matchedName() const noexcept { return matched; }

    // The user file of an item ID, or a non-existent File when the ID is not a user entry.
    juce::File userFileFor (int itemId) const;
    // Factory items are numbered 1 to 29 in table order: the one mapping from
    // an item ID to its factory row, used to build the list and to apply an item.
    static bool isFactoryId (int itemId) noexcept { return itemId >= 1 && itemId <= numFactoryPresets; }
    // The factory row of an item ID, or nullptr when the ID is not a factory entry.
    static const FactoryPreset* factoryPresetFor (int itemId) noexcept;
    bool isUserId (int itemId) const noexcept { return itemId >= firstUserPresetId && itemId < firstUserPresetId + userPresetFiles.size(); }

    // The ring: after the last entry comes factory 1; an unknown ID (0) goes to
    // the first entry going forward and to the last going back. 0 when empty.
    int nextId (int currentId) const;
    int previousId (int currentId) const;

private:
    std::vector<Entry> listEntries;
    juce::Array<int> presetItemIds;
    juce::Array<juce::File> userPresetFiles;
    int selected = 0;
    juce::String matched;
};

} // namespace murmora
