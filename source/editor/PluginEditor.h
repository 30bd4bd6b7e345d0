#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class PavluneAudioProcessor;

class PavluneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit PavluneAudioProcessorEditor (PavluneAudioProcessor&);
    ~PavluneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    PavluneAudioProcessor& pluginProcessor;
};
