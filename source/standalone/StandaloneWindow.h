#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "standalone/StandaloneTransport.h"

namespace murmora
{

// The Standalone's window: the framework's player (audio device, input mute,
// the plug-in's state kept between runs) with the transport bar above the
// plug-in's editor, and the Standalone's own transport lent to the processor
// as its play head.
class StandaloneWindow final : public juce::DocumentWindow
{
public:
    explicit StandaloneWindow (juce::PropertySet& settings);
    ~StandaloneWindow() override;

    void closeButtonPressed() override;
    void savePluginState();

private:
    class TransportClock;
    class Content;

    void lendPlayHead (juce::AudioPlayHead* playHead);
    void setTempo (double bpm);

    juce::PropertySet& settings;
    StandaloneTransport transport;
    std::unique_ptr<TransportClock> clock;
    std::unique_ptr<juce::StandalonePluginHolder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

} // namespace murmora
