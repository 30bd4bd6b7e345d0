#include "editor/PluginEditor.h"

#include "plugin/PluginProcessor.h"

PavluneAudioProcessorEditor::PavluneAudioProcessorEditor (PavluneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), pluginProcessor (p)
{
    setSize (1200, 800);
}

PavluneAudioProcessorEditor::~PavluneAudioProcessorEditor() = default;

void PavluneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
