/*
 * Builds the Standalone window around the framework's player. The constructor reads the saved
 * tempo, creates the player, lends it the transport as play head, adds the clock as a second
 * callback on the player's device manager, then puts bar and editor in the window and restores its
 * saved position. The destructor works in reverse: content first, then the clock, then playback,
 * then the play head, and the player last. Content sizes the window to editor plus bar. Each tempo
 * from the bar goes through setTempo into both the transport and the settings.
 */
#include "standalone/StandaloneWindow.h"

#include "standalone/StandaloneSettings.h"
#include "standalone/TransportBar.h"

namespace murmora
{

// Moves the transport on after every block the device plays. The device
// manager calls it after the player, so a block always sees the position at
// its own first sample; it plays nothing itself.
class StandaloneWindow::TransportClock final : public juce::AudioIODeviceCallback
{
public:
    explicit TransportClock (StandaloneTransport& t) : transport (t) {}

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        // Written when the device starts and read in every block. Until then it stays 0, and
        // advance then moves nothing.
        sampleRate.store (device->getCurrentSampleRate());
    }

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        // Each output channel this callback is given is cleared, so the clock adds no sound; null
        // channels are skipped.
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

        // The transport moves only while the device calls back, so the position stands still when
        // audio stops.
        transport.advance (numSamples, sampleRate.load());
    }

    void audioDeviceStopped() override {}

private:
    StandaloneTransport& transport;
    std::atomic<double> sampleRate { 0.0 };
};

// The transport bar over the editor; follows the editor's size as it is dragged.
class StandaloneWindow::Content final : public juce::Component,
                                        private juce::ComponentListener
{
public:
    // Members are built in declaration order, so processor is bound before the editor is created
    // from it. The lambdas keep references to holder and owner, which outlive this content.
    Content (StandaloneWindow& owner, juce::StandalonePluginHolder& holder)
        : processor (*holder.processor),
          bar (holder.getMuteInputValue(), owner.transport.getTempo(),
               [&holder] { holder.showAudioSettingsDialog(); },
               [&owner] (double bpm) { owner.setTempo (bpm); }),
          editor (processor.createEditorIfNeeded())
    {
        addAndMakeVisible (bar);
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->addComponentListener (this);
        }
        // Sizes the content before the window takes it.
        fitEditor();
    }

    ~Content() override
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            // The processor is told before the unique_ptr deletes the editor.
            processor.editorBeingDeleted (editor.get());
        }
    }

    void resized() override
    {
        auto area = getLocalBounds();
        bar.setBounds (area.removeFromTop (TransportBar::height));
        if (editor != nullptr)
            editor->setTopLeftPosition (area.getTopLeft());
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // Only size changes refit, because resized already places the editor under the bar.
        if (wasResized)
            fitEditor();
    }

    void fitEditor()
    {
        // An editor of 600 by 400 gives content of 600 by 436. With no editor, the content is 600
        // wide and holds only the bar.
        const auto editorSize = editor != nullptr ? editor->getBounds() : juce::Rectangle<int> (0, 0, 600, 0);
        setSize (editorSize.getWidth(), TransportBar::height + editorSize.getHeight());
    }

    juce::AudioProcessor& processor;
    TransportBar bar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

StandaloneWindow::StandaloneWindow (juce::PropertySet& settingsToUse)
    : juce::DocumentWindow ("Murmora",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      settings (settingsToUse),
      clock (std::make_unique<TransportClock> (transport))
{
    // setTempo passes the stored value through legalTempo, so an out-of-range or non-numeric entry
    // cannot reach the engine. A missing key gives 120.
    transport.setTempo (settings.getDoubleValue (standaloneKeys::tempo, StandaloneTransport::defaultTempo));

    // false: the player does not take ownership of the settings, which the application's
    // properties own.
    holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
    // Needs the player to exist, since lendPlayHead reaches its processor.
    lendPlayHead (&transport);
    holder->deviceManager.addAudioCallback (clock.get());

    setContentOwned (new Content (*this, *holder), true);
    setResizable (false, false);

    // -100000 marks a position never saved.
    const auto x = settings.getIntValue ("windowX", -100000), y = settings.getIntValue ("windowY", -100000);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // A saved position is clamped into the primary display's user area. jmax keeps the lower bound
    // when the window is wider than the area. With an area of 0 to 1920, a width of 700 and a
    // saved x of 1800, x becomes 1220.
    if (x > -100000 && y > -100000)
        setTopLeftPosition (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - getWidth()), x),
                            juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - getHeight()), y));
    else
        centreWithSize (getWidth(), getHeight());
}

StandaloneWindow::~StandaloneWindow()
{
    settings.setValue ("windowX", getX());
    settings.setValue ("windowY", getY());

    // The content goes first, so the editor is deleted while its processor exists. The clock is
    // removed before playback stops, and the play head is taken back before the player is
    // destroyed.
    clearContentComponent();
    holder->deviceManager.removeAudioCallback (clock.get());
    holder->stopPlaying();
    lendPlayHead (nullptr);
    holder = nullptr;
}

void StandaloneWindow::lendPlayHead (juce::AudioPlayHead* playHead)
{
    // Under the processor's callback lock: the player lends its own play head
    // only to a processor that has none, and takes it back, under that lock.
    if (auto* processor = holder->processor.get())
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (playHead);
    }
}

void StandaloneWindow::setTempo (double bpm)
{
    transport.setTempo (bpm);
    // Stores the clamped tempo read back from the transport, not the raw bpm.
    settings.setValue (standaloneKeys::tempo, transport.getTempo());
}

void StandaloneWindow::savePluginState()
{
    holder->savePluginState();
}

void StandaloneWindow::closeButtonPressed()
{
    // The state is saved before quitting.
    savePluginState();
    juce::JUCEApplicationBase::quit();
}

} // namespace murmora
