/*
 * Tests PresetListModel, which turns the factory table and a list of user preset files into menu
 * entries with item IDs, a selection and stepping. Factory presets take IDs 1 to numFactoryPresets
 * under one heading. User files, when there are any, follow after a separator and a second
 * heading, with IDs from 1001 in the order listUserPresetFiles gives them. rebuild takes the files
 * together with a recorded kind and name and picks the selected ID from them. nextId and
 * previousId walk all IDs as one ring.
 */
#include "PresetFixture.h"

using Kind = murmora::PresetListModel::Entry::Kind;

namespace
{
// Only File objects are built; rebuild is handed the paths, and the stepping test needs nothing on
// disk.
juce::Array<juce::File> userFilesNamed (const juce::StringArray& names)
{
    juce::Array<juce::File> files;
    for (const auto& name : names)
        files.add (juce::File ("/presets").getChildFile (name + ".murmorapreset"));
    return files;
}

// IDs 1 to numFactoryPresets in order, which is how itemIds() must begin.
juce::Array<int> factoryIds()
{
    juce::Array<int> ids;
    for (int id = 1; id <= murmora::numFactoryPresets; ++id)
        ids.add (id);
    return ids;
}
} // namespace

TEST_F (PresetTest, FactoryOnlyListHasOneHeading)
{
    murmora::PresetListModel list;
    // The folder holds no presets here, so only factory entries appear.
    list.rebuild (murmora::listUserPresetFiles (folder), {}, {});

    const auto& entries = list.entries();
    // One heading plus 29 factory rows. Because the heading sits at index 0, each entry's index
    // equals its item ID.
    ASSERT_EQ (entries.size(), 30u);
    EXPECT_EQ (entries[0].kind, Kind::heading);
    EXPECT_EQ (entries[0].text, "FACTORY PRESETS");
    for (int id = 1; id <= murmora::numFactoryPresets; ++id)
    {
        EXPECT_EQ (entries[(size_t) id].kind, Kind::preset);
        EXPECT_EQ (entries[(size_t) id].itemId, id);
        EXPECT_EQ (entries[(size_t) id].text, juce::String (murmora::factoryPresets[(size_t) id - 1].name));
    }
    EXPECT_EQ (list.itemIds(), factoryIds());
    // An empty recorded kind and name select nothing, reported as ID 0.
    EXPECT_EQ (list.selectedId(), 0);
}

TEST_F (PresetTest, UserPresetsFollowInNaturalOrderFrom1001)
{
    // Natural order reads digit runs as numbers and ignores case, so "alpha" comes first and "Take
    // 2" comes before "Take 10".
    for (auto name : { "Take 10", "Take 2", "alpha" })
        writeFile (juce::String (name) + ".murmorapreset", "x");

    murmora::PresetListModel list;
    list.rebuild (murmora::listUserPresetFiles (folder), {}, {});

    const auto& entries = list.entries();
    // 30 factory entries, then a separator, a heading and three presets: 30 + 2 + 3 = 35.
    ASSERT_EQ (entries.size(), 35u);
    EXPECT_EQ (entries[30].kind, Kind::separator);
    EXPECT_EQ (entries[31].kind, Kind::heading);
    EXPECT_EQ (entries[31].text, "USER PRESETS");

    const struct { const char* name; int itemId; } expected[] = { { "alpha", 1001 }, { "Take 2", 1002 }, { "Take 10", 1003 } };
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& entry = entries[32 + i];
        EXPECT_EQ (entry.kind, Kind::preset);
        EXPECT_EQ (entry.text, expected[i].name);
        EXPECT_EQ (entry.itemId, expected[i].itemId);
        // userFileFor maps an ID back to the file it was built from.
        EXPECT_EQ (list.userFileFor (expected[i].itemId), folder.getChildFile (juce::String (expected[i].name) + ".murmorapreset"));
    }

    auto ids = factoryIds();
    ids.addArray ({ 1001, 1002, 1003 });
    EXPECT_EQ (list.itemIds(), ids);

    // Only 1001 to 1003 are user IDs in this list; 0, the factory ID 29, 1000 and the next unused
    // ID all give an empty File.
    for (int notAUserId : { 0, 29, 1000, 1004 })
        EXPECT_EQ (list.userFileFor (notAUserId), juce::File()) << notAUserId;
    EXPECT_EQ (murmora::PresetListModel::factoryPresetFor (1001), nullptr);
    EXPECT_EQ (murmora::PresetListModel::factoryPresetFor (0), nullptr);
}

// Stepping forward from the last factory preset reaches the first user preset when there is one,
// and stepping past the last user preset wraps to ID 1. From 0, or from an ID missing in this
// list, forward gives the first ID and back gives the last.
TEST_F (PresetTest, SteppingRunsRoundOneRing)
{
    const struct { int userFiles; int from; int next; int previous; } cases[] = {
        { 0, 29,   1,    28 },
        { 0, 1,    2,    29 },
        { 0, 0,    1,    29 },   // nothing selected: first going forward, last going back
        { 0, 1001, 1,    29 },   // a user ID from an older list is not in this one
        { 2, 29,   1001, 28 },
        { 2, 1001, 1002, 29 },
        { 2, 1002, 1,    1001 },
        { 2, 1,    2,    1002 },
        { 2, 0,    1,    1002 },
    };

    for (const auto& c : cases)
    {
        murmora::PresetListModel list;
        // Two files, A and B, get IDs 1001 and 1002.
        list.rebuild (c.userFiles == 2 ? userFilesNamed ({ "A", "B" }) : juce::Array<juce::File>(), {}, {});
        EXPECT_EQ (list.nextId (c.from), c.next) << c.userFiles << " user presets, from " << c.from;
        EXPECT_EQ (list.previousId (c.from), c.previous) << c.userFiles << " user presets, from " << c.from;
    }

    // A model that was never rebuilt has no IDs, so both directions answer 0 from any start.
    const murmora::PresetListModel empty;
    EXPECT_EQ (empty.nextId (0), 0);
    EXPECT_EQ (empty.previousId (5), 0);
}

TEST_F (PresetTest, RebuildReselectsTheRecordedPreset)
{
    for (auto name : { "b 10", "B 2", "a", "c", "Vocal Flip" })
        writeFile (juce::String (name) + ".murmorapreset", "x");
    // Sorted, "b 10" is the third file (1003) and the user file "Vocal Flip" the fifth (1005).
    const auto files = murmora::listUserPresetFiles (folder);   // a, B 2, b 10, c, Vocal Flip

    // matchedName is the name that found a row, and stays empty when nothing matched. A match must
    // be exact in case, and a record only looks among rows of its own kind.
    const struct { const char* kind; const char* name; int selectedId; const char* matched; } cases[] = {
        { "factory", "Vocal Flip",    2,    "Vocal Flip" },
        { "factory", "Crooked Family", 29,  "Crooked Family" },
        { "user",    "b 10",          1003, "b 10" },          // sorts third
        { "user",    "Vocal Flip",    1005, "Vocal Flip" },    // the user file, not the factory row
        { "user",    "Removed",       0,    "" },
        { "factory", "vocal flip",    0,    "" },              // names match exactly
        { "user",    "B 10",          0,    "" },
        { "factory", "a",             0,    "" },              // kinds do not mix
        { "",        "",              0,    "" },
    };

    for (const auto& c : cases)
    {
        murmora::PresetListModel list;
        list.rebuild (files, c.kind, c.name);
        EXPECT_EQ (list.selectedId(), c.selectedId) << c.kind << " " << c.name;
        EXPECT_EQ (list.matchedName(), c.matched) << c.kind << " " << c.name;
    }

    murmora::PresetListModel withoutUserFiles;
    // With no user files, the factory row is the only "Vocal Flip", and it must still not be
    // chosen.
    withoutUserFiles.rebuild ({}, "user", "Vocal Flip");
    EXPECT_EQ (withoutUserFiles.selectedId(), 0) << "a user record never selects the factory row of that name";
}
