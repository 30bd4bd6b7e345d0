#pragma once

// The whole test program runs with HOME pointing at a private temporary
// folder, so nothing it does can reach the presets of the person running it.
// Empty when the folder could not be made (the program then stops at once).
const char* privateTestHome();
