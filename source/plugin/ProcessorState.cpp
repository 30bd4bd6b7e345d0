// The processor's saved state: saving into a host's state block, restoring
// from one, and making a parameter state the processor's own, with the upgrade
// of older states, which restoring and user preset files share.
#include "plugin/PluginProcessor.h"

#include "plugin/ParameterStateText.h"
#include "plugin/StateBlock.h"

#include <cmath>

using murmora::ParameterIndex;
using murmora::idOf;

void PavluneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameterTree.copyState();
    const auto selected = getSelectedPreset();

    if (selected.kind.isNotEmpty() && selected.name.isNotEmpty())
    {
        state.setProperty (murmora::stateNames::selectedPresetKind, selected.kind, nullptr);
        state.setProperty (murmora::stateNames::selectedPresetName, selected.name, nullptr);
    }
    else
    {
        state.removeProperty (murmora::stateNames::selectedPresetKind, nullptr);
        state.removeProperty (murmora::stateNames::selectedPresetName, nullptr);
    }

    if (auto xml = state.createXml())
        murmora::writeStateBlock (*xml, destData);
}

void PavluneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that is not a parameter state is refused whole: nothing changes.
    const auto text = murmora::readStateBlockText (data, sizeInBytes);
    auto tree = murmora::readParameterStateText (text.data(), text.size(), murmora::SelectionAttributes::keep);
    if (! tree.isValid())
        return;

    const auto kind = tree.getProperty (murmora::stateNames::selectedPresetKind).toString();
    const auto name = tree.getProperty (murmora::stateNames::selectedPresetName).toString();
    tree.removeProperty (murmora::stateNames::selectedPresetKind, nullptr);
    tree.removeProperty (murmora::stateNames::selectedPresetName, nullptr);

    applyParameterState (tree);
    setSelectedPreset (kind, name);
}

bool PavluneAudioProcessor::hasParameterEntry (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (const auto& child : tree)
        if (const auto* id = child.getPropertyPointer (murmora::stateNames::id); id != nullptr && id->toString() == parameterId)
            return true;

    return false;
}

void PavluneAudioProcessor::applyParameterState (const juce::ValueTree& tree)
{
    const bool hasOctaveLevels = hasParameterEntry (tree, idOf (ParameterIndex::octaveLow))
                              && hasParameterEntry (tree, idOf (ParameterIndex::octaveNormal))
                              && hasParameterEntry (tree, idOf (ParameterIndex::octaveHigh));
    const bool hasOutput = hasParameterEntry (tree, idOf (ParameterIndex::output));

    // The parameter tree keeps its own type, whatever letter case the state's
    // root was written in, so every later save and preset writes the same root.
    juce::ValueTree incoming (parameterTree.state.getType());
    incoming.copyPropertiesAndChildrenFrom (tree, nullptr);

    // The framework resets a parameter that has no child to its default; a
    // state that does not name a parameter must leave it as it is, so such
    // parameters get a child holding their current value.
    for (size_t i = 0; i < murmora::parameterSpecs.size(); ++i)
    {
        const auto* id = murmora::parameterSpecs[i].id;
        if (! hasParameterEntry (incoming, id))
        {
            juce::ValueTree child (murmora::stateNames::parameter);
            child.setProperty (murmora::stateNames::id, id, nullptr);
            child.setProperty (murmora::stateNames::value, rawValues[i]->load(), nullptr);
            incoming.appendChild (child, nullptr);
        }
    }

    parameterTree.replaceState (incoming);

    if (! hasOutput)
        setParameterValue (idOf (ParameterIndex::output), 0.0f);

    if (! hasOctaveLevels)
    {
        // Older states described the voices as one mode plus a blend amount.
        const auto modeValue = rawValues[(size_t) ParameterIndex::octaveMode]->load();
        const auto blendValue = rawValues[(size_t) ParameterIndex::octaveBlend]->load();

        const int mode = juce::jlimit (0, 2, (int) modeValue);
        const float blend = juce::jlimit (0.0f, 1.0f, blendValue * 0.01f);
        const float angle = blend * 1.5707964f;
        const float s = std::sin (angle) * 100.0f;
        const float c = std::cos (angle) * 100.0f;

        float low = 0.0f, normal = 100.0f, high = 0.0f;
        if (mode == 1) { normal = c; high = s; }
        else if (mode == 2) { low = s; normal = c; }

        setParameterValue (idOf (ParameterIndex::octaveLow), low);
        setParameterValue (idOf (ParameterIndex::octaveNormal), normal);
        setParameterValue (idOf (ParameterIndex::octaveHigh), high);
    }
}
