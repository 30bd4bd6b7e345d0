#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The processor's parameter tree and editor need the framework's message
// manager; the tests run on its thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
