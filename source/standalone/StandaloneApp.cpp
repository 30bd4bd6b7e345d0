// The Standalone application: the plug-in in a window of its own, played
// through the computer's audio device (ALSA or JACK on Linux), with a tempo of
// its own for SYNC.

#include "standalone/StandaloneSettings.h"
#include "standalone/StandaloneWindow.h"

namespace murmora
{

class StandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Murmora"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        properties.setStorageParameters (standaloneSettingsOptions());
        window = std::make_unique<StandaloneWindow> (*properties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->savePluginState();

        // Close any open dialog first, then try again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<StandaloneWindow> window;
};

} // namespace murmora

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new murmora::StandaloneApp();
}
