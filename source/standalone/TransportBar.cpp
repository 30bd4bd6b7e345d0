/*
 * Builds the strip above the Standalone editor: an audio settings button, an input mute toggle
 * bound to the player's mute value, a tempo box with arrows, and a TAP button. Every tempo,
 * whether typed, stepped or tapped, reaches the owner through the box's onValueChange. A tap only
 * sets the box, which then reports the change.
 */
#include "standalone/TransportBar.h"

#include "standalone/StandaloneTransport.h"

namespace murmora
{
namespace
{
const juce::Colour barColour { 0xff24211d };
const juce::Colour mutedColour { 0xffc8641e }; // amber: the input is not heard
}

TransportBar::TransportBar (juce::Value& inputMuted, double initialTempo,
                            std::function<void()> showAudioSettings,
                            std::function<void (double)> tempoChanged)
{
    audioButton.setTooltip ("Choose the audio system (ALSA or JACK), the device, its sample rate and buffer size.");
    audioButton.onClick = std::move (showAudioSettings);
    addAndMakeVisible (audioButton);

    // On means muted: the framework starts with the input muted so that
    // speakers cannot feed back into a microphone.
    inputButton.setClickingTogglesState (true);
    // referTo shares the player's Value, so the button and the player's mute change together in
    // both directions.
    inputButton.getToggleStateValue().referTo (inputMuted);
    inputButton.setColour (juce::TextButton::buttonOnColourId, mutedColour);
    inputButton.onStateChange = [this] { showInputState(); };
    addAndMakeVisible (inputButton);
    // Called once so the button has text and a tooltip before any state change.
    showInputState();

    tempoLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (tempoLabel);

    // The 0.1 step matches the one decimal shown.
    tempoBox.setRange (StandaloneTransport::minimumTempo, StandaloneTransport::maximumTempo, 0.1);
    tempoBox.setTextValueSuffix (" BPM");
    tempoBox.setNumDecimalPlacesToDisplay (1);
    tempoBox.setTextBoxIsEditable (true);
    // Set without notification, so building the bar does not send the tempo back to its owner.
    tempoBox.setValue (StandaloneTransport::legalTempo (initialTempo), juce::dontSendNotification);
    tempoBox.setTooltip ("The tempo SYNC follows in the Standalone, 20 to 400 BPM: type it in, step it with the arrows, or tap it on TAP.");
    tempoBox.setTitle ("Tempo");
    tempoBox.onValueChange = [this, changed = std::move (tempoChanged)] { changed (tempoBox.getValue()); };
    addAndMakeVisible (tempoBox);

    // Taps count when the button goes down, where the beat is felt.
    tapButton.setTriggeredOnMouseDown (true);
    tapButton.setTooltip ("Tap four times or more in time: the tempo follows the last taps.");
    tapButton.onClick = [this]
    {
        // A first tap or a restarted count gives no tempo and leaves the box as it is. A tempo is
        // rounded to the box's 0.1 step, and the synchronous notification runs tempoChanged before
        // the click returns.
        if (const auto bpm = taps.tap (juce::Time::getMillisecondCounterHiRes()))
            tempoBox.setValue (std::round (*bpm * 10.0) / 10.0, juce::sendNotificationSync);
    };
    addAndMakeVisible (tapButton);
}

void TransportBar::showInputState()
{
    const bool muted = inputButton.getToggleState();
    inputButton.setButtonText (muted ? "INPUT MUTED" : "INPUT ON");
    inputButton.setTooltip (muted ? "The device's input is muted, so nothing reaches Murmora. Click to hear it through Murmora (use headphones near a microphone)."
                                  : "The device's input plays through Murmora. Click to mute it.");
}

void TransportBar::paint (juce::Graphics& g)
{
    g.fillAll (barColour);
}

void TransportBar::resized()
{
    auto area = getLocalBounds().reduced (6, 5);
    // The buttons are laid out from the left and TAP from the right. The tempo box and its label
    // take the next 150 and 70 pixels from the right.
    audioButton.setBounds (area.removeFromLeft (150));
    area.removeFromLeft (8);
    inputButton.setBounds (area.removeFromLeft (120));

    tapButton.setBounds (area.removeFromRight (56));
    area.removeFromRight (6);
    // Within the box's 150 pixels, the text takes 90 and the arrows share the rest.
    tempoBox.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 90, area.getHeight());
    tempoBox.setBounds (area.removeFromRight (150));
    tempoLabel.setBounds (area.removeFromRight (70));
}

} // namespace murmora
