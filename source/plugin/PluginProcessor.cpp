/*
 * Hosts the stereo effect: each entry of the parameter spec table becomes one host parameter, and
 * the constructor caches that parameter's live atomic value. On every block, all cached values and
 * the host transport are copied into plain structs and passed with both channels to the engine,
 * which processes them in place. Program code changes parameters only through setParameterValue,
 * which snaps the value and notifies the host. The selected preset kind and name sit behind a lock
 * and are set and cleared together.
 */
#include "plugin/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include <cmath>

using murmora::ParameterIndex;
using murmora::ParameterKind;

PavluneAudioProcessor::PavluneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    // rawValues is indexed like parameterSpecs, so both must hold the same number of entries in
    // the same order; readEngineParameters relies on that same indexing.
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        rawValues[i] = parameterTree.getRawParameterValue (murmora::parameterSpecs[i].id);
        // getRawParameterValue gives nullptr for an ID missing from the tree; this check only
        // fires in debug builds, and a null entry would crash later in readEngineParameters.
        jassert (rawValues[i] != nullptr);
    }
}

PavluneAudioProcessor::~PavluneAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PavluneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : murmora::parameterSpecs)
    {
        const juce::ParameterID id { spec.id, murmora::parameterVersionHint };

        switch (spec.kind)
        {
            case ParameterKind::continuous:
            {
                // Arguments are minimum, maximum, step and skew; a step of 0 leaves the range
                // continuous.
                juce::NormalisableRange<float> range { spec.minimum, spec.maximum, spec.step, spec.skew };
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, spec.name, range, spec.defaultValue,
                    juce::AudioParameterFloatAttributes().withLabel (spec.unit)));
                break;
            }
            case ParameterKind::toggle:
                // The table stores every default as a float, so a toggle is on when its default is
                // at least 0.5 (1.0 on, 0.0 off).
                layout.add (std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue >= 0.5f));
                break;
            case ParameterKind::choice:
            {
                juce::StringArray items;
                // Only the first numChoices names are used, even if the choices array holds more.
                for (int i = 0; i < spec.numChoices; ++i)
                    items.add (spec.choices[(size_t) i]);
                // The float default is truncated to an item index, so a default of 2.0 selects the
                // third item.
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, spec.name, items, (int) spec.defaultValue));
                break;
            }
        }
    }

    return layout;
}

const juce::String PavluneAudioProcessor::getName() const { return "Murmora"; }

void PavluneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A negative block size from the host is clamped to 0, and the engine starts from the current
    // parameter values.
    engine.prepare (sampleRate, juce::jmax (0, maximumExpectedSamplesPerBlock), readEngineParameters());
}

void PavluneAudioProcessor::releaseResources() {}

void PavluneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormals are flushed only while this object lives, which is the whole block.
    juce::ScopedNoDenormals noDenormals;

    // Only stereo layouts are accepted; anything narrower is left untouched.
    if (buffer.getNumChannels() < 2)
        return;

    // Only channels 0 and 1 are processed, in place; parameters and transport are read fresh for
    // every block.
    engine.process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(),
                    readEngineParameters(), readHostTransport (getPlayHead()));
}

murmora::EngineParameters PavluneAudioProcessor::readEngineParameters() const noexcept
{
    murmora::EngineParameters p;
    // Each load is atomic on its own, but the snapshot as a whole is not: a parameter changed
    // mid-copy may land in this block or the next.
    for (std::size_t i = 0; i < p.values.size(); ++i)
        p.values[i] = rawValues[i]->load (std::memory_order_relaxed);
    return p;
}

murmora::HostTransport PavluneAudioProcessor::readHostTransport (juce::AudioPlayHead* playHead)
{
    murmora::HostTransport transport;
    // With no play head, all fields keep their defaults.
    if (playHead == nullptr)
        return transport;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return transport;

    // Tempo and beat position are copied only when the host reports them, and each has its own
    // flag telling the engine whether the value is valid.
    if (const auto bpm = position->getBpm())
    {
        transport.hasTempo = true;
        transport.tempoBpm = *bpm;
    }

    if (const auto beats = position->getPpqPosition())
    {
        transport.hasBeatPosition = true;
        transport.beatPosition = *beats;
    }

    transport.isPlaying = position->getIsPlaying();
    return transport;
}

// Reports a 30 s tail so the host keeps calling processBlock after the input goes silent.
double PavluneAudioProcessor::getTailLengthSeconds() const { return 30.0; }
bool PavluneAudioProcessor::acceptsMidi() const { return false; }
bool PavluneAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* PavluneAudioProcessor::createEditor()
{
    return new PavluneAudioProcessorEditor (*this);
}

bool PavluneAudioProcessor::hasEditor() const { return true; }

// Only one empty program exists, so the program calls do nothing; presets go through the
// PresetTarget methods instead.
int PavluneAudioProcessor::getNumPrograms() { return 1; }
int PavluneAudioProcessor::getCurrentProgram() { return 0; }
void PavluneAudioProcessor::setCurrentProgram (int) {}
const juce::String PavluneAudioProcessor::getProgramName (int) { return {}; }
void PavluneAudioProcessor::changeProgramName (int, const juce::String&) {}

bool PavluneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto stereo = juce::AudioChannelSet::stereo();
    // A missing bus counts as disabled, which never equals stereo, so the layout is rejected; the
    // output check below works the same way.
    const auto mainInput = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses.getReference (0);
    if (mainInput != stereo)
        return false;

    const auto mainOutput = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses.getReference (0);
    return mainOutput == stereo;
}

// --- parameters -------------------------------------------------------------

void PavluneAudioProcessor::setParameterValue (const juce::String& parameterId, float plainValue)
{
    auto* parameter = parameterTree.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // snapToLegalValue clamps the value and rounds it to the step. With 0..100 and step 1, 150.4
    // becomes 100; the result is then normalised, because setValueNotifyingHost takes 0..1.
    const auto snapped = range.snapToLegalValue (plainValue);
    parameter->setValueNotifyingHost (range.convertTo0to1 (snapped));
}

juce::ValueTree PavluneAudioProcessor::copyParameterState()
{
    return parameterTree.copyState();
}

// --- selected preset --------------------------------------------------------

SelectedPreset PavluneAudioProcessor::getSelectedPreset() const
{
    // Reading both fields under the lock means a caller never gets a kind from one write and a
    // name from another.
    const juce::ScopedLock lock (selectedPresetLock);
    return { selectedPresetKind, selectedPresetName };
}

void PavluneAudioProcessor::setSelectedPreset (const juce::String& kind, const juce::String& name)
{
    // An unknown kind or an empty name clears both fields, so a selection is either whole or
    // absent.
    const bool valid = (kind == murmora::factoryPresetKind || kind == murmora::userPresetKind) && name.isNotEmpty();

    const juce::ScopedLock lock (selectedPresetLock);
    selectedPresetKind = valid ? kind : juce::String();
    selectedPresetName = valid ? name : juce::String();
}


// --- saved state ------------------------------------------------------------

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Entry point the plugin wrapper calls; the caller takes ownership of the new processor.
    return new PavluneAudioProcessor();
}
