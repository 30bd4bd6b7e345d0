/*
 * Exercises the user preset functions on a real folder: listing, turning box text into a name,
 * saving, loading, deleting, and saves that cannot complete. saveUserPreset cleans the box text
 * with makePresetName, refuses empty and factory names, and writes every parameter as XML with CR
 * LF line ends. loadUserPresetFile reads a file back, fills in values that older files lack, and
 * records the file's stem as the user selection. Each failing case checks that neither the files
 * on disk nor the processor's values and selection change. Two scoped guards create disk-full and
 * read-only conditions only for the duration of one save.
 */
#include "HostileDocuments.h"
#include "PresetFixture.h"

#include <csignal>
#include <functional>
#include <memory>
#include <set>

#if ! defined (_WIN32)
 #include <sys/resource.h>
 #include <unistd.h>
#endif

using murmora::SaveOutcome;

namespace
{
// Outcomes are compared as text so that a mismatch prints a readable word instead of an enum
// number.
juce::String outcomeText (SaveOutcome outcome)
{
    switch (outcome)
    {
        case SaveOutcome::saved:        return "saved";
        case SaveOutcome::emptyName:    return "emptyName";
        case SaveOutcome::reservedName: return "reservedName";
        case SaveOutcome::failed:       return "failed";
    }
    // Not reached for the four listed outcomes; any other value prints as empty text.
    return {};
}
} // namespace

TEST_F (PresetTest, FolderLiesUnderTheApplicationData)
{
    // The path is built from the application data directory, which lies under the test program's
    // private home.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Valkam Plugins/Murmora 2/Presets");
    EXPECT_EQ (folder, expected);

    // The folder does not exist before the first listing; the listing call is what creates it.
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (murmora::listUserPresetFiles (folder).isEmpty());
    EXPECT_TRUE (folder.isDirectory()) << "listing creates the folder";
}

TEST_F (PresetTest, ListingTakesPresetFilesInNaturalOrder)
{
    // Only regular files directly inside the folder with exactly the .murmorapreset extension
    // count. ".murmorapreset", with an empty stem, is listed; notes.txt, a .bak suffix, a folder
    // carrying the extension and a file in a subfolder are not.
    for (auto name : { "Take 10.murmorapreset", "take 2.murmorapreset", "Alpha.murmorapreset",
                       ".murmorapreset", "notes.txt", "Beta.murmorapreset.bak" })
        writeFile (name, "x");

    folder.getChildFile ("Folder.murmorapreset").createDirectory();
    folder.getChildFile ("nested").createDirectory();
    folder.getChildFile ("nested/Deep.murmorapreset").replaceWithText ("x");

    // Names come back without the extension. "take 2" sorts before "Take 10" by its number,
    // despite its lower-case first letter.
    EXPECT_EQ (listedNames(), juce::StringArray ({ ".murmorapreset", "Alpha", "take 2", "Take 10" }));
}

// makePresetName trims whitespace, drops characters such as slashes, colons, quotes, '#' and '?',
// then trims again. Other letters, such as the accented one, are kept.
TEST_F (PresetTest, BoxTextBecomesALegalPresetName)
{
    const struct { const char* boxText; juce::String name; } cases[] = {
        { "  My Take  ",               "My Take" },
        { "\tTabbed\n",                "Tabbed" },
        { "a/b\\c:d?e*f",              "abcdef" },
        { "\"#@,;:<>*^|?\\/",          "" },
        { "???",                       "" },
        { "   ",                       "" },
        { "Take #",                    "Take" },
        { "# Take 2 ?",                "Take 2" },
        { " : Take : ",                "Take" },
        { "Caf\xc3\xa9 Nuit",          juce::String::fromUTF8 ("Caf\xc3\xa9 Nuit") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (murmora::makePresetName (juce::String::fromUTF8 (c.boxText)), c.name) << c.boxText;

    // Names are cut to 128 characters. Leading spaces are trimmed before counting, and a space the
    // cut leaves at the end is trimmed afterwards: 127 n's, two spaces and "tail" come out as 127
    // n's.
    EXPECT_EQ (murmora::makePresetName (juce::String::repeatedString ("n", 200)).length(), 128);
    EXPECT_EQ (murmora::makePresetName ("  " + juce::String::repeatedString ("n", 200)).length(), 128)
        << "the cut counts from the first visible character";
    EXPECT_EQ (murmora::makePresetName (juce::String::repeatedString ("n", 127) + "  tail"),
               juce::String::repeatedString ("n", 127))
        << "a cut that ends on a space leaves no space at the end";
}

// The factory-name check runs on the cleaned name, so "Crooked Family?" and "Vocal Flip #" are
// refused. presetName reports the cleaned text even when nothing is written.
TEST_F (PresetTest, SaveRefusesEmptyAndFactoryNames)
{
    const struct { const char* boxText; SaveOutcome outcome; const char* name; } cases[] = {
        { "  My Take  ",       SaveOutcome::saved,        "My Take" },
        { "???",               SaveOutcome::emptyName,    "" },
        { "",                  SaveOutcome::emptyName,    "" },
        { "  vocal flip ",     SaveOutcome::reservedName, "vocal flip" },
        { "CLEAN BACKSPIN",    SaveOutcome::reservedName, "CLEAN BACKSPIN" },
        { "Crooked Family?",   SaveOutcome::reservedName, "Crooked Family" },
        { "Vocal Flip #",      SaveOutcome::reservedName, "Vocal Flip" },
        { "Take #",            SaveOutcome::saved,        "Take" },
        { "Clean Backspin 2",  SaveOutcome::saved,        "Clean Backspin 2" },
        { "~Tilde",            SaveOutcome::saved,        "~Tilde" },
    };

    juce::StringArray expectedFiles;
    for (const auto& c : cases)
    {
        const auto result = murmora::saveUserPreset (processor, c.boxText, folder);
        EXPECT_EQ (outcomeText (result.outcome), outcomeText (c.outcome)) << c.boxText;
        EXPECT_EQ (result.presetName, c.name) << c.boxText;

        if (c.outcome == SaveOutcome::saved)
            expectedFiles.add (juce::String (c.name) + ".murmorapreset");
        // A refused name must add no file, so the folder holds exactly the names saved so far.
        expectedFiles.sort (false);
        EXPECT_EQ (folderContents(), expectedFiles) << "after saving '" << c.boxText << "'";
    }

    // The processor's recorded selection starts empty, and saving must leave it that way.
    EXPECT_TRUE (processor.getSelectedPreset().kind.isEmpty()) << "saving alone records nothing";
}

TEST_F (PresetTest, SavedFileIsCrLfXmlOfAllParametersAndLoadsBack)
{
    // Every parameter gets a value that differs from the others, so an id that is swapped or
    // dropped shows up on reload.
    const std::map<juce::String, float> distinct {
        { "time", 1234.5f }, { "feedback", 61.25f }, { "fade", 77.7f }, { "age", 12.0f }, { "spread", 3.5f },
        { "mix", 88.0f }, { "freeze", 1.0f }, { "sync", 1.0f }, { "division", 4.0f }, { "dotted", 1.0f },
        { "octaveMode", 1.0f }, { "octaveBlend", 20.0f }, { "octaveLow", 11.0f }, { "octaveNormal", 22.0f },
        { "octaveHigh", 33.0f }, { "ageMotion", 44.0f }, { "output", -7.5f } };

    for (const auto& [id, v] : distinct)
        processor.setParameterValue (id, v);
    // This selection is set only to show that it stays out of the file.
    processor.setSelectedPreset ("factory", "Sick Tape");

    ASSERT_EQ (murmora::saveUserPreset (processor, "Format", folder).outcome, SaveOutcome::saved);
    const auto file = folder.getChildFile ("Format.murmorapreset");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // The declaration is followed by a blank line, then the root and the first PARAM element
    // indented by two spaces.
    EXPECT_TRUE (text.startsWith (xmlDeclaration + "\r\n\r\n<PARAMETERS>\r\n  <PARAM ")) << text;
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>\r\n")) << text;
    // Once every CR LF pair is removed, no lone CR or LF may be left.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends with CR LF";
    EXPECT_FALSE (text.contains ("murmoraSelected")) << "the selection belongs to the host's state, not to presets";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    std::set<juce::String> ids;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        ids.insert (param->getStringAttribute ("id"));
    // Exactly one PARAM per parameter spec, with no duplicates and no extras.
    EXPECT_EQ ((int) ids.size(), murmora::numParameters);
    for (const auto& spec : murmora::parameterSpecs)
        EXPECT_EQ (ids.count (spec.id), 1u) << spec.id;

    // A separate processor shows that the values come from the file and not from state left over.
    PavluneAudioProcessor fresh;
    ASSERT_TRUE (murmora::loadUserPresetFile (fresh, file));
    for (const auto& [id, v] : distinct)
        EXPECT_NEAR (fresh.parameterTree.getRawParameterValue (id)->load(), v, 0.001f) << id;
    EXPECT_EQ (fresh.getSelectedPreset().kind, "user");
    EXPECT_EQ (fresh.getSelectedPreset().name, "Format");
}

// " Take " cleans to "Take", so the second save replaces the first file rather than adding a new
// one.
TEST_F (PresetTest, SavingUnderAnExistingNameReplacesThatPreset)
{
    processor.setParameterValue ("time", 700.0f);
    ASSERT_EQ (murmora::saveUserPreset (processor, "Take", folder).outcome, SaveOutcome::saved);
    processor.setParameterValue ("time", 1200.0f);
    ASSERT_EQ (murmora::saveUserPreset (processor, " Take ", folder).outcome, SaveOutcome::saved);

    EXPECT_EQ (folderContents(), juce::StringArray ({ "Take.murmorapreset" }));

    processor.setParameterValue ("time", 300.0f);
    ASSERT_TRUE (murmora::loadUserPresetFile (processor, folder.getChildFile ("Take.murmorapreset")));
    EXPECT_NEAR (value ("time"), 1200.0f, 0.01f);
}

// Each file leaves some parameters out, and the test checks how the load fills them in. A missing
// output always becomes 0, whatever the processor held. If any octave level is missing, all three
// levels are derived from the older octaveMode and octaveBlend pair, ignoring any levels the file
// does give: mode 1 at blend 50 gives 0, 70.71 and 70.71, and mode 2 at blend 100 gives 100, 0 and
// 0. Without that pair, the processor's current mode and blend are used. Any other parameter the
// file omits keeps its current value, and the root tag's letter case does not matter.
TEST_F (PresetTest, OlderFilesAreFilledInOnLoad)
{
    const std::map<juce::String, float> restOfTheState {
        { "time", 900.0f }, { "feedback", 40.0f }, { "fade", 30.0f }, { "age", 10.0f }, { "spread", 20.0f },
        { "mix", 60.0f }, { "freeze", 0.0f }, { "sync", 0.0f }, { "division", 3.0f }, { "dotted", 0.0f },
        { "ageMotion", 5.0f } };

    // Adds the case's own values to the shared ones; no case names a key that is already among the
    // shared values.
    const auto with = [&] (std::map<juce::String, float> extra)
    {
        auto values = restOfTheState;
        values.insert (extra.begin(), extra.end());
        return values;
    };

    const struct
    {
        const char* what;
        juce::String text;
        // In the fourth case these are what the levels are derived from, and feedback 99 shows
        // that the file's 40 still wins.
        std::map<juce::String, float> before;    // set on the processor first
        std::map<juce::String, float> expected;
    } cases[] = {
        { "no output: 0 dB",
          presetText (with ({ { "octaveMode", 0 }, { "octaveBlend", 100 }, { "octaveLow", 10 }, { "octaveNormal", 80 }, { "octaveHigh", 30 } })),
          { { "output", -12.0f } },
          { { "output", 0.0f }, { "octaveLow", 10.0f }, { "octaveNormal", 80.0f }, { "octaveHigh", 30.0f }, { "time", 900.0f } } },
        { "no octaveHigh, Oct Up at 50: all three levels derived",
          presetText (with ({ { "output", -3 }, { "octaveMode", 1 }, { "octaveBlend", 50 }, { "octaveLow", 40 }, { "octaveNormal", 40 } })),
          {},
          { { "output", -3.0f }, { "octaveLow", 0.0f }, { "octaveNormal", 70.71f }, { "octaveHigh", 70.71f } } },
        { "no levels, Oct Down at 100",
          presetText (with ({ { "output", 2 }, { "octaveMode", 2 }, { "octaveBlend", 100 } })),
          {},
          { { "output", 2.0f }, { "octaveLow", 100.0f }, { "octaveNormal", 0.0f }, { "octaveHigh", 0.0f } } },
        { "no levels and no legacy pair: the current mode and blend count",
          presetText (restOfTheState),
          { { "octaveMode", 1.0f }, { "octaveBlend", 100.0f }, { "feedback", 99.0f } },
          { { "octaveLow", 0.0f }, { "octaveNormal", 0.0f }, { "octaveHigh", 100.0f }, { "feedback", 40.0f }, { "output", 0.0f } } },
        { "only time named: everything else keeps its value",
          presetText ({ { "time", 321.0f }, { "octaveLow", 1 }, { "octaveNormal", 2 }, { "octaveHigh", 3 }, { "output", -1 } }),
          { { "feedback", 77.0f }, { "division", 5.0f } },
          { { "time", 321.0f }, { "feedback", 77.0f }, { "division", 5.0f }, { "octaveHigh", 3.0f }, { "output", -1.0f } } },
        { "root in lower case",
          presetText (with ({ { "output", -6 }, { "octaveLow", 5 }, { "octaveNormal", 6 }, { "octaveHigh", 7 } }), "parameters"),
          {},
          { { "output", -6.0f }, { "octaveLow", 5.0f }, { "octaveNormal", 6.0f }, { "octaveHigh", 7.0f }, { "mix", 60.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each case, so values set before one case cannot affect the next.
        PavluneAudioProcessor target;
        for (const auto& [id, v] : c.before)
            target.setParameterValue (id, v);

        // Each case writes to the same path, and "Old One" is the stem the selection must record.
        const auto file = writeFile ("Old One.murmorapreset", c.text);
        ASSERT_TRUE (murmora::loadUserPresetFile (target, file));

        for (const auto& [id, v] : c.expected)
            EXPECT_NEAR (target.parameterTree.getRawParameterValue (id)->load(), v, 0.001f) << id;
        EXPECT_EQ (target.getSelectedPreset().kind, "user");
        EXPECT_EQ (target.getSelectedPreset().name, "Old One");
    }
}

// Every rejected file makes the load return false and leaves all parameter values and the recorded
// selection exactly as they were before.
TEST_F (PresetTest, UnreadableFilesChangeNothing)
{
    processor.setParameterValue ("time", 1500.0f);
    processor.setParameterValue ("output", -9.0f);
    processor.setParameterValue ("octaveHigh", 45.0f);
    processor.setSelectedPreset ("factory", "Sick Tape");
    const auto before = allValues();

    const auto valid = presetText ({ { "time", 100.0f }, { "output", 0.0f } });
    // Not XML, empty, cut off halfway, the wrong root tag, and a declaration with no root.
    const struct { const char* fileName; juce::String text; } cases[] = {
        { "Words.murmorapreset",     "just some words" },
        { "Empty.murmorapreset",     "" },
        { "Cut.murmorapreset",       valid.substring (0, valid.length() / 2) },
        { "Other Root.murmorapreset", presetText ({ { "time", 100.0f } }, "PRESET") },
        { "No Root.murmorapreset",   xmlDeclaration },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (murmora::loadUserPresetFile (processor, writeFile (c.fileName, c.text))) << c.fileName;

    // Byte for byte as a hostile file would hold them.
    for (const auto& document : hostileDocuments())
    {
        folder.createDirectory();
        const auto file = folder.getChildFile ("Hostile.murmorapreset");
        // The bytes are written exactly as given, so no text encoding changes them.
        file.replaceWithData (document.text.data(), document.text.size());
        EXPECT_FALSE (murmora::loadUserPresetFile (processor, file)) << document.what;
    }

    // A directory carrying the extension, and a path with nothing at it, are rejected too.
    folder.getChildFile ("Folder.murmorapreset").createDirectory();
    EXPECT_FALSE (murmora::loadUserPresetFile (processor, folder.getChildFile ("Folder.murmorapreset")));
    EXPECT_FALSE (murmora::loadUserPresetFile (processor, folder.getChildFile ("Missing.murmorapreset")));

    EXPECT_EQ (allValues(), before);
    EXPECT_EQ (processor.getSelectedPreset().kind, "factory");
    EXPECT_EQ (processor.getSelectedPreset().name, "Sick Tape");
}

// Loading accepts a lower-case root, extra attributes, unknown elements and unknown ids. A later
// save builds its file from the processor alone, so none of these is carried over and the root is
// written in upper case.
TEST_F (PresetTest, ALoadedFileLeavesNoTraceInLaterSaves)
{
    // A root in lower case and a selection pasted from a host's state.
    const auto file = writeFile ("Pasted.murmorapreset",
                                 R"(<parameters murmoraSelectedPresetKind="factory" murmoraSelectedPresetName="Vocal Flip">)"
                                 R"(<PARAM id="time" value="640" note="mine"/><JUNK id="junk">)" + juce::String::repeatedString ("x", 4000)
                                 + R"(</JUNK><PARAM id="notAParameter" value="1"/></parameters>)");
    ASSERT_TRUE (murmora::loadUserPresetFile (processor, file));
    // The file's stem is recorded, not the selection written inside the file.
    EXPECT_EQ (processor.getSelectedPreset().name, "Pasted");

    ASSERT_EQ (murmora::saveUserPreset (processor, "Again", folder).outcome, SaveOutcome::saved);
    const auto text = folder.getChildFile ("Again.murmorapreset").loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n<PARAMETERS>\r\n")) << text;
    EXPECT_FALSE (text.contains ("murmoraSelected")) << text;
    for (const auto* word : { "note", "JUNK", "junk", "notAParameter", "xxxx" })
        EXPECT_FALSE (text.contains (word)) << word << " in " << text;
}

TEST_F (PresetTest, DeletingReportsWhetherThePresetIsGone)
{
    const auto file = writeFile ("Doomed.murmorapreset", "x");
    // The function returns true as soon as no file remains at the path, even if there was none to
    // begin with. A directory with the extension, or an empty File, gives false, and the directory
    // is left in place.
    EXPECT_TRUE (murmora::deleteUserPresetFile (file));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (murmora::deleteUserPresetFile (file)) << "already gone counts as deleted";

    const auto directory = folder.getChildFile ("Dir.murmorapreset");
    directory.createDirectory();
    EXPECT_FALSE (murmora::deleteUserPresetFile (directory));
    EXPECT_TRUE (directory.isDirectory());
    EXPECT_FALSE (murmora::deleteUserPresetFile (juce::File()));
}

// --- saves that cannot complete ----------------------------------------------

TEST_F (PresetTest, SaveIntoAFolderThatCannotBeCreatedWritesNothing)
{
    // A plain file where a folder of the path should be.
    const auto blocker = folder.getParentDirectory();
    // Because the preset folder's parent is a plain file, the folder cannot be created. The save
    // fails, the blocking file keeps its text and the recorded selection stays.
    blocker.getParentDirectory().createDirectory();
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    processor.setSelectedPreset ("factory", "Vocal Flip");
    const auto result = murmora::saveUserPreset (processor, "Lost", folder);

    EXPECT_EQ (outcomeText (result.outcome), "failed");
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    EXPECT_TRUE (murmora::listUserPresetFiles (folder).isEmpty());
    EXPECT_EQ (processor.getSelectedPreset().name, "Vocal Flip");
}

#if ! defined (_WIN32)
namespace
{
// Makes every file write of this process stop after a few bytes, the way a
// full disk does, whatever the user's permissions (tests may run as root).
struct ScopedFileSizeLimit
{
    // The limits in force before; the destructor puts them back.
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;

    // Only the soft limit is lowered, which any process may do. With SIGXFSZ ignored, a write past
    // the limit fails with an error instead of ending the test program.
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
};

// For its lifetime the folder takes no new files, including any temporary one a save might make;
// the destructor makes it writable again.
struct ScopedReadOnlyFolder
{
    juce::File folder;
    explicit ScopedReadOnlyFolder (const juce::File& f) : folder (f) { folder.setReadOnly (true); }
    ~ScopedReadOnlyFolder() { folder.setReadOnly (false); }
};
} // namespace

// Each case saves "Keeper", changes time, and saves again under an obstruction. The second save
// must fail, the first file's bytes must stay unchanged, and no extra file may be left behind.
TEST_F (PresetTest, FailedWriteKeepsTheSavedPreset)
{
    const bool runningAsRoot = geteuid() == 0;

    // The guard is returned as shared_ptr<void>, which still runs the guard's own destructor when
    // the pointer is released.
    const struct { const char* what; bool needsPermissions; std::function<std::shared_ptr<void> (const juce::File&)> obstruct; } cases[] = {
        { "the disk fills up", false, [] (const juce::File&) { return std::make_shared<ScopedFileSizeLimit> (64); } },
        { "the folder is read-only", true, [] (const juce::File& f) { return std::make_shared<ScopedReadOnlyFolder> (f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.needsPermissions && runningAsRoot)
            continue; // permissions do not stop root

        processor.setParameterValue ("time", 444.0f);
        ASSERT_EQ (murmora::saveUserPreset (processor, "Keeper", folder).outcome, SaveOutcome::saved);
        const auto file = folder.getChildFile ("Keeper.murmorapreset");
        juce::MemoryBlock saved;
        ASSERT_TRUE (file.loadFileAsData (saved));

        processor.setParameterValue ("time", 999.0f);
        SaveOutcome outcome;
        {
            // The inner block ends the obstruction before the file is read back, so the checks and
            // later cases run without it.
            const auto obstruction = c.obstruct (folder);
            outcome = murmora::saveUserPreset (processor, "Keeper", folder).outcome;
        }

        EXPECT_EQ (outcomeText (outcome), "failed");
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_TRUE (after == saved) << "the preset saved before is intact";
        EXPECT_EQ (folderContents(), juce::StringArray ({ "Keeper.murmorapreset" })) << "no temporary file is left";
    }
}
#endif

TEST_F (PresetTest, AFolderInTheWayOfThePresetFileFailsTheSave)
{
    // A directory already holds the preset's file name. The save fails, and the directory and the
    // file inside it are left as they were.
    const auto inTheWay = folder.getChildFile ("Busy.murmorapreset");
    ASSERT_TRUE (inTheWay.getChildFile ("inside").create());

    EXPECT_EQ (outcomeText (murmora::saveUserPreset (processor, "Busy", folder).outcome), "failed");
    EXPECT_TRUE (inTheWay.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (folderContents(), juce::StringArray ({ "Busy.murmorapreset" }));
}
