#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/TapTempo.h"

#include <functional>

namespace murmora
{

// The strip above the editor in the Standalone: the audio device settings,
// whether the device's input is heard, and the tempo SYNC follows, typed into
// its box or tapped in.
class TransportBar final : public juce::Component
{
public:
    static constexpr int height = 36;

    // inputMuted is the player's mute switch; tempoChanged hears every new
    // tempo, typed, stepped or tapped.
    TransportBar (juce::Value& inputMuted, double initialTempo,
                  std::function<void()> showAudioSettings,
                  std::function<void (double)> tempoChanged);

    double getTempo() const { return tempoBox.getValue(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void showInputState();

    juce::TextButton audioButton { "AUDIO SETTINGS..." };
    juce::TextButton inputButton;
    juce::Label tempoLabel { {}, "TEMPO" };
    juce::Slider tempoBox { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::TextButton tapButton { "TAP" };
    TapTempo taps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};

} // namespace murmora
