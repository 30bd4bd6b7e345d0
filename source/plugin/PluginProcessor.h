#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "engine/ParameterTable.h"
#include "presets/PresetTarget.h"

class PavluneAudioProcessor : public juce::AudioProcessor,
                              public murmora::PresetTarget
{
public:
    PavluneAudioProcessor();
    ~PavluneAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The one way program code sets a parameter: snapped to its range, then set
    // with host notification. An unknown ID changes nothing.
    void setParameterValue (const juce::String& parameterId, float plainValue) override;

    juce::ValueTree copyParameterState() override;

    // Makes the tree the parameter state and fills in what older states lack
    // (output at 0 dB, octave levels from the legacy mode and blend). The
    // parameter tree keeps its own type ("PARAMETERS") whatever the given
    // tree's type, so a root read in another letter case is never saved again.
    void applyParameterState (const juce::ValueTree& tree) override;

    static bool hasParameterEntry (const juce::ValueTree& tree, const juce::String& parameterId);

    SelectedPreset getSelectedPreset() const override;
    void setSelectedPreset (const juce::String& kind, const juce::String& name) override;

    juce::AudioProcessorValueTreeState parameterTree;

private:
    murmora::EngineParameters readEngineParameters() const noexcept;
    static murmora::HostTransport readHostTransport (juce::AudioPlayHead* playHead);

    // Live plain values, looked up once so the audio thread never searches by ID.
    std::array<std::atomic<float>*, murmora::numParameters> rawValues {};

    murmora::Engine engine;

    juce::CriticalSection selectedPresetLock;
    juce::String selectedPresetKind;
    juce::String selectedPresetName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PavluneAudioProcessor)
};
