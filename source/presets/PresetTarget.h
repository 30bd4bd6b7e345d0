#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The preset a state or an editor action last chose: kind "factory" or "user"
// and a name, or both empty.
struct SelectedPreset
{
    juce::String kind;
    juce::String name;
};

namespace murmora
{

// The two kinds of preset a selection names, compared exactly.
inline const juce::String factoryPresetKind { "factory" };
inline const juce::String userPresetKind { "user" };

// What the preset library and the preset bar need of the plug-in, and all
// they reach: its parameters and its selected-preset record. The processor is
// the one in use; message thread only.
class PresetTarget
{
public:
    virtual ~PresetTarget() = default;

    // Snapped to the parameter's range and set with host notification; an
    // unknown ID changes nothing.
    virtual void setParameterValue (const juce::String& parameterId, float plainValue) = 0;

    // Every parameter's current value, in the tree form a preset file holds.
    virtual juce::ValueTree copyParameterState() = 0;

    // Makes the tree the parameter state, with the upgrade of older states.
    virtual void applyParameterState (const juce::ValueTree& tree) = 0;

    virtual SelectedPreset getSelectedPreset() const = 0;

    // A pair that is not a known kind with a name clears the selection.
    virtual void setSelectedPreset (const juce::String& kind, const juce::String& name) = 0;

    void clearSelectedPreset() { setSelectedPreset ({}, {}); }
};

} // namespace murmora
