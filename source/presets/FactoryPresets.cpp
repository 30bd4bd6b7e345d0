/*
 * Holds the fixed factory preset rows, finds a row by name, and applies one to a PresetTarget.
 * Applying sends each stored value through the target's setParameterValue, one parameter at a
 * time, and then records the factory selection under the row's name. Lookups return pointers into
 * the static table, so they stay valid for the whole program. Values are stored in each
 * parameter's own units, and the target does any snapping or normalising.
 */
#include "presets/PresetLibrary.h"

namespace murmora
{

// Every value in its parameter's own units, in parameter table order: time ms,
// feedback %, fade ms, age %, spread %, mix %, freeze, sync, division index,
// dotted, octave mode, octave blend %, octave low / normal / high %, ageMotion %,
// output dB. Freeze is off in every row; every row starts from unity gain and
// the neutral legacy octave setting (mode off, blend 100 %).
const std::array<FactoryPreset, numFactoryPresets> factoryPresets {{
    { "Clean Backspin",      { 420.0f,  20.0f, 25.0f,  5.0f,  15.0f,  35.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   0.0f,   0.0f } },
    { "Vocal Flip",          { 310.0f,  32.0f, 60.0f,  12.0f, 28.0f,  40.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   0.0f,   0.0f } },
    { "Guitar Bloom",        { 560.0f,  42.0f, 85.0f,  18.0f, 45.0f,  46.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   6.0f,   0.0f } },
    { "Piano Ghost",         { 780.0f,  38.0f, 105.0f, 28.0f, 55.0f,  40.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   10.0f,  0.0f } },
    { "Drum Reversal",       { 185.0f,  28.0f, 18.0f,  8.0f,  25.0f,  28.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   0.0f,   0.0f } },
    { "Short Slap Reverse",  { 95.0f,   18.0f, 10.0f,  3.0f,  12.0f,  22.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   0.0f,   0.0f } },
    { "Wide Quarter",        { 500.0f,  38.0f, 55.0f,  15.0f, 80.0f,  45.0f, 0.0f, 1.0f, 3.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   0.0f,   0.0f } },
    { "Dotted Eighth",       { 500.0f,  43.0f, 52.0f,  18.0f, 62.0f,  45.0f, 0.0f, 1.0f, 2.0f, 1.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   4.0f,   0.0f } },
    { "Half Note Dream",     { 500.0f,  52.0f, 110.0f, 25.0f, 72.0f,  52.0f, 0.0f, 1.0f, 4.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   12.0f,  0.0f } },
    { "One Bar Cloud",       { 500.0f,  64.0f, 180.0f, 38.0f, 86.0f,  58.0f, 0.0f, 1.0f, 5.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   18.0f,  0.0f } },
    { "Old Cassette",        { 640.0f,  45.0f, 70.0f,  52.0f, 40.0f,  48.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   38.0f,  0.0f } },
    { "Sick Tape",           { 920.0f,  58.0f, 95.0f,  72.0f, 65.0f,  55.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   92.0f,  0.0f } },
    { "Dark Octave Down",    { 690.0f,  40.0f, 70.0f,  35.0f, 45.0f,  50.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 100.0f, 0.0f,   0.0f,   20.0f,  0.0f } },
    { "Airy Octave Up",      { 360.0f,  32.0f, 45.0f,  10.0f, 58.0f,  42.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   0.0f,   100.0f, 0.0f,   0.0f } },
    { "Stereo Mirage",       { 1250.0f, 48.0f, 120.0f, 20.0f, 100.0f, 55.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   8.0f,   0.0f } },
    { "Narrow Focus",        { 480.0f,  30.0f, 45.0f,  15.0f, 5.0f,   38.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   0.0f,   0.0f } },
    { "Feedback Tunnel",     { 720.0f,  82.0f, 80.0f,  30.0f, 60.0f,  60.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   14.0f,  0.0f } },
    { "Ambient Swell",       { 1900.0f, 68.0f, 210.0f, 35.0f, 75.0f,  58.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   16.0f,  0.0f } },
    { "Percussion Scatter",  { 500.0f,  35.0f, 15.0f,  25.0f, 78.0f,  38.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   6.0f,   0.0f } },
    { "Slow Fade-In",        { 2600.0f, 55.0f, 250.0f, 22.0f, 60.0f,  50.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   10.0f,  0.0f } },
    { "Tiny Reverse",        { 500.0f,  20.0f, 8.0f,   5.0f,  35.0f,  30.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   0.0f,   0.0f } },
    { "Infinite Edge",       { 500.0f,  94.0f, 150.0f, 45.0f, 80.0f,  65.0f, 0.0f, 1.0f, 4.0f, 1.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   25.0f,  0.0f } },
    { "Broken Memory",       { 1450.0f, 72.0f, 130.0f, 85.0f, 70.0f,  60.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 0.0f,   100.0f, 0.0f } },
    { "Low Memory Blend",    { 620.0f,  38.0f, 72.0f,  32.0f, 48.0f,  48.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 68.0f,  100.0f, 0.0f,   18.0f,  0.0f } },
    { "High Ghost Blend",    { 390.0f,  34.0f, 50.0f,  14.0f, 64.0f,  46.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 0.0f,   100.0f, 66.0f,  5.0f,   0.0f } },
    { "Split Personality",   { 510.0f,  44.0f, 64.0f,  28.0f, 75.0f,  52.0f, 0.0f, 1.0f, 3.0f, 0.0f, 0.0f, 100.0f, 100.0f, 0.0f,   100.0f, 12.0f,  0.0f } },
    { "Three Headed Echo",   { 740.0f,  50.0f, 92.0f,  36.0f, 82.0f,  56.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 72.0f,  100.0f, 72.0f,  24.0f,  0.0f } },
    { "Dotted Octave Choir", { 500.0f,  56.0f, 105.0f, 24.0f, 90.0f,  58.0f, 0.0f, 1.0f, 2.0f, 1.0f, 0.0f, 100.0f, 58.0f,  82.0f,  78.0f,  14.0f,  0.0f } },
    { "Crooked Family",      { 1120.0f, 63.0f, 125.0f, 70.0f, 68.0f,  60.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 100.0f, 88.0f,  42.0f,  88.0f,  78.0f,  0.0f } },
}};

// A linear scan over the table that returns the first row whose name matches, so duplicates would
// hide the later rows.
const FactoryPreset* findFactoryPreset (const juce::String& name, bool ignoreCase)
{
    // With ignoreCase, "vocal flip" finds the "Vocal Flip" row; without it, only an exact match
    // does.
    for (const auto& preset : factoryPresets)
        if (ignoreCase ? name.equalsIgnoreCase (preset.name) : name == preset.name)
            return &preset;

    // nullptr when no row matches, including for an empty name.
    return nullptr;
}

bool isFactoryPresetName (const juce::String& name)
{
    // Matching ignores case, so "CLEAN BACKSPIN" also counts as a factory name.
    return findFactoryPreset (name, true) != nullptr;
}

// Each value goes through the target's setParameterValue, which in the processor snaps it to range
// and notifies the host, one parameter per call.
void applyFactoryPreset (PresetTarget& target, const FactoryPreset& preset)
{
    // Output first, then the rest in table order.
    target.setParameterValue (idOf (ParameterIndex::output), preset.valueOf (ParameterIndex::output));

    // Assumes ParameterIndex values run from 0 to numParameters - 1. Output is skipped here
    // because it was already set above, so each parameter is set exactly once, for numParameters
    // calls in total.
    for (int i = 0; i < numParameters; ++i)
        if (const auto index = static_cast<ParameterIndex> (i); index != ParameterIndex::output)
            target.setParameterValue (idOf (index), preset.valueOf (index));

    // The selection is recorded only after every value is set. Table names are never empty, so a
    // processor target accepts the ("factory", name) pair.
    target.setSelectedPreset (factoryPresetKind, preset.name);
}

} // namespace murmora
