#pragma once

#include <juce_core/juce_core.h>

// The whole test program runs with HOME pointing at a private temporary
// folder, so nothing it does can reach the presets of the person running it.
// Empty when the folder could not be made (the program then stops at once).
const char* privateTestHome();

// The user preset folder with everything under "Valkam Plugins" removed, so a
// test starts without presets; an invalid File (nothing removed) when the
// folder does not lie inside the private HOME.
juce::File emptiedUserPresetFolder();
