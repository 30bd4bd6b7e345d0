#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The processor's parameter tree and editor need the framework's message
// manager; the tests run on its thread.
int main (int argc, char** argv)
{
    // Counts as an application, so the framework installs its X error handler
    // and a harmless error from a bare X server does not end the process.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
