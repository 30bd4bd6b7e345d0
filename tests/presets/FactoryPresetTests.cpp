/*
 * Checks every factory preset against a text copy of the sound designer's table, and checks that
 * factory names are reserved in any letter case. Each row is split into cells, and its ID is
 * looked up through PresetListModel::factoryPresetFor. The processor is then pushed away from
 * every value the preset should set before applyFactoryPreset runs, so a parameter the preset
 * fails to write shows up as a mismatch. Parameters that have no table column are expected at
 * fixed values. Afterwards the recorded selection must name the factory preset.
 */
#include "PresetFixture.h"

namespace
{
// The factory presets as the sound designer handed them over:
// ID | name | time | feedback | fade | age | spread | mix | sync | division | dotted | low | normal | high | old
const char* const expectedRows[] = {
    "1 | Clean Backspin | 420 | 20 | 25 | 5 | 15 | 35 | off | 2 | off | 0 | 100 | 0 | 0",
    "2 | Vocal Flip | 310 | 32 | 60 | 12 | 28 | 40 | off | 2 | off | 0 | 100 | 0 | 0",
    "3 | Guitar Bloom | 560 | 42 | 85 | 18 | 45 | 46 | off | 2 | off | 0 | 100 | 0 | 6",
    "4 | Piano Ghost | 780 | 38 | 105 | 28 | 55 | 40 | off | 2 | off | 0 | 100 | 0 | 10",
    "5 | Drum Reversal | 185 | 28 | 18 | 8 | 25 | 28 | off | 2 | off | 0 | 100 | 0 | 0",
    "6 | Short Slap Reverse | 95 | 18 | 10 | 3 | 12 | 22 | off | 2 | off | 0 | 100 | 0 | 0",
    "7 | Wide Quarter | 500 | 38 | 55 | 15 | 80 | 45 | on | 3 | off | 0 | 100 | 0 | 0",
    "8 | Dotted Eighth | 500 | 43 | 52 | 18 | 62 | 45 | on | 2 | on | 0 | 100 | 0 | 4",
    "9 | Half Note Dream | 500 | 52 | 110 | 25 | 72 | 52 | on | 4 | off | 0 | 100 | 0 | 12",
    "10 | One Bar Cloud | 500 | 64 | 180 | 38 | 86 | 58 | on | 5 | off | 0 | 100 | 0 | 18",
    "11 | Old Cassette | 640 | 45 | 70 | 52 | 40 | 48 | off | 2 | off | 0 | 100 | 0 | 38",
    "12 | Sick Tape | 920 | 58 | 95 | 72 | 65 | 55 | off | 2 | off | 0 | 100 | 0 | 92",
    "13 | Dark Octave Down | 690 | 40 | 70 | 35 | 45 | 50 | off | 2 | off | 100 | 0 | 0 | 20",
    "14 | Airy Octave Up | 360 | 32 | 45 | 10 | 58 | 42 | off | 2 | off | 0 | 0 | 100 | 0",
    "15 | Stereo Mirage | 1250 | 48 | 120 | 20 | 100 | 55 | off | 2 | off | 0 | 100 | 0 | 8",
    "16 | Narrow Focus | 480 | 30 | 45 | 15 | 5 | 38 | off | 2 | off | 0 | 100 | 0 | 0",
    "17 | Feedback Tunnel | 720 | 82 | 80 | 30 | 60 | 60 | off | 2 | off | 0 | 100 | 0 | 14",
    "18 | Ambient Swell | 1900 | 68 | 210 | 35 | 75 | 58 | off | 2 | off | 0 | 100 | 0 | 16",
    "19 | Percussion Scatter | 500 | 35 | 15 | 25 | 78 | 38 | on | 1 | off | 0 | 100 | 0 | 6",
    "20 | Slow Fade-In | 2600 | 55 | 250 | 22 | 60 | 50 | off | 2 | off | 0 | 100 | 0 | 10",
    "21 | Tiny Reverse | 500 | 20 | 8 | 5 | 35 | 30 | on | 0 | off | 0 | 100 | 0 | 0",
    "22 | Infinite Edge | 500 | 94 | 150 | 45 | 80 | 65 | on | 4 | on | 0 | 100 | 0 | 25",
    "23 | Broken Memory | 1450 | 72 | 130 | 85 | 70 | 60 | off | 2 | off | 0 | 100 | 0 | 100",
    "24 | Low Memory Blend | 620 | 38 | 72 | 32 | 48 | 48 | off | 2 | off | 68 | 100 | 0 | 18",
    "25 | High Ghost Blend | 390 | 34 | 50 | 14 | 64 | 46 | off | 2 | off | 0 | 100 | 66 | 5",
    "26 | Split Personality | 510 | 44 | 64 | 28 | 75 | 52 | on | 3 | off | 100 | 0 | 100 | 12",
    "27 | Three Headed Echo | 740 | 50 | 92 | 36 | 82 | 56 | off | 2 | off | 72 | 100 | 72 | 24",
    "28 | Dotted Octave Choir | 500 | 56 | 105 | 24 | 90 | 58 | on | 2 | on | 58 | 82 | 78 | 14",
    "29 | Crooked Family | 1120 | 63 | 125 | 70 | 68 | 60 | off | 2 | off | 88 | 42 | 88 | 78",
};

// Columns of expectedRows, after ID and name.
const char* const rowParameterIds[] = { "time", "feedback", "fade", "age", "spread", "mix", "sync", "division",
                                        "dotted", "octaveLow", "octaveNormal", "octaveHigh", "ageMotion" };

// Turns a table cell into the raw parameter value. The switch words give 1 and 0, and any other
// cell is read as a number, so a division of 3 stays the index 3 and a level of 100 stays 100.
float cellValue (const juce::String& cell)
{
    if (cell == "on")  return 1.0f;
    if (cell == "off") return 0.0f;
    return cell.getFloatValue();
}
} // namespace

TEST_F (PresetTest, EveryFactoryPresetSetsItsRowAndTheFixedRest)
{
    // The lengths must agree first; otherwise a preset with no table row would never be checked.
    ASSERT_EQ ((int) std::size (expectedRows), murmora::numFactoryPresets);

    for (const auto* row : expectedRows)
    {
        // The empty quote argument means no quote characters, so every '|' splits. trim then
        // strips the spaces around each cell, so " 420 " becomes "420".
        auto cells = juce::StringArray::fromTokens (row, "|", "");
        cells.trim();
        // Every failure inside this iteration carries the whole row text.
        SCOPED_TRACE (row);

        const int id = cells[0].getIntValue();
        const auto& name = cells[1];
        // A null here means the ID has no factory preset, so the rest of the row is not checked.
        const auto* preset = murmora::PresetListModel::factoryPresetFor (id);
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (juce::String (preset->name), name) << "item ID follows the table order";

        // Move every parameter away from what the preset sets.
        for (const auto& spec : murmora::parameterSpecs)
            processor.setParameterValue (spec.id, spec.kind == murmora::ParameterKind::continuous ? spec.minimum + 1.0f : 1.0f);
        // The loop sets continuous parameters to their minimum plus one and all others to 1. These
        // three then get values that differ from the fixed ones expected below.
        processor.setParameterValue ("output", -20.0f);
        processor.setParameterValue ("octaveMode", 2.0f);
        processor.setParameterValue ("octaveBlend", 30.0f);
        // A user selection, so the test can see applyFactoryPreset replace it.
        processor.setSelectedPreset ("user", "Elsewhere");

        murmora::applyFactoryPreset (processor, *preset);

        // Parameters with no column must come out as 0 dB output, octave mode 0, blend 100 and
        // freeze off, whatever they held before.
        std::map<juce::String, float> expected { { "output", 0.0f }, { "octaveMode", 0.0f }, { "octaveBlend", 100.0f }, { "freeze", 0.0f } };
        // Column 0 of rowParameterIds is cell 2, after ID and name. For row 8, sync and dotted
        // both map to 1 and division maps to 2.
        for (int column = 0; column < (int) std::size (rowParameterIds); ++column)
            expected[rowParameterIds[column]] = cellValue (cells[column + 2]);

        // Four fixed entries plus the thirteen columns must equal numParameters, so a newly added
        // parameter fails here until the table or the fixed list names it.
        EXPECT_EQ ((int) expected.size(), murmora::numParameters);
        expectValues (expected);
        EXPECT_EQ (processor.getSelectedPreset().kind, "factory");
        EXPECT_EQ (processor.getSelectedPreset().name, name);
    }
}

// Reservation is case-insensitive but covers whole names only: a name with a suffix, a prefix of a
// name and the empty string are all free.
TEST_F (PresetTest, FactoryNamesAreReservedInAnyCase)
{
    const struct { const char* name; bool reserved; } cases[] = {
        { "Vocal Flip", true }, { "vocal flip", true }, { "SLOW FADE-IN", true }, { "dotted octave choir", true },
        { "Vocal Flip 2", false }, { "Vocal", false }, { "", false }, { "My Take", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (murmora::isFactoryPresetName (c.name), c.reserved) << c.name;

    // findFactoryPreset matches case exactly unless its second argument is true, and then it
    // returns the entry with its stored spelling.
    EXPECT_EQ (murmora::findFactoryPreset ("sick tape"), nullptr) << "exact by default";
    ASSERT_NE (murmora::findFactoryPreset ("sick tape", true), nullptr);
    EXPECT_STREQ (murmora::findFactoryPreset ("sick tape", true)->name, "Sick Tape");
}
