/*
 * Checks how the processor saves and restores its state block and how it reads parameter-state
 * XML. A block is 4 magic bytes, a 4-byte little-endian text length, the UTF-8 text and a zero
 * byte. The helpers build blocks with any length field, or without the zero byte, so the reader
 * cannot rely on it. Most tests first call makeDistinctState, so a refused block shows up as no
 * change at all, then restore bytes and compare the values and the selection. An accepted document
 * replaces the selection. Absent parameters keep their values, except OUTPUT, which becomes 0 dB,
 * and the octave levels, which are recomputed.
 */
#include "ProcessorFixture.h"

#include "HostileDocuments.h"

#include "plugin/ParameterStateText.h"
#include "plugin/StateBlock.h"
#include "presets/PresetLibrary.h"

namespace
{
// lengthField is written as given, independent of the text, so tests can build headers that claim
// too little, too much or an impossible length. With terminate set, a zero byte follows the text.
juce::MemoryBlock blockWithLength (const juce::String& text, juce::uint32 lengthField, bool terminate = true)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // writeInt writes little-endian, which matches the littleEndianInt read in the layout test.
    out.writeInt ((int) murmora::stateBlockMagic);
    out.writeInt ((int) lengthField);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (terminate)
        out.writeByte (0);
    out.flush();
    return block;
}

juce::MemoryBlock block (const juce::String& text)
{
    // A consistent block: the length counts only the text bytes, so the block is 9 bytes longer
    // than the text, e.g. 10 bytes of text give 19.
    return blockWithLength (text, (juce::uint32) text.getNumBytesAsUTF8());
}

// A block holding exactly these bytes as its text, without the terminating zero.
juce::MemoryBlock unterminatedBlock (const std::string& text)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.writeInt ((int) murmora::stateBlockMagic);
    // The size is narrowed to the 32-bit field, and the block is 8 bytes plus the text.
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.flush();
    return bytes;
}

// This is how saved texts begin, including the space before the root element.
const juce::String declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";
} // namespace

class StateTests : public ProcessorTest
{
protected:
    void restore (const juce::MemoryBlock& b)
    {
        // Hands the raw bytes to setStateInformation, the entry point a host uses to restore
        // state.
        processor.setStateInformation (b.getData(), (int) b.getSize());
    }

    // Moves every parameter and the selection away from the defaults.
    void makeDistinctState()
    {
        // 777 differs from TIME's default of 500, so later tests read 777 back to prove that a
        // value was left alone.
        processor.setParameterValue ("time", 777.0f);
        processor.setParameterValue ("feedback", 61.0f);
        processor.setParameterValue ("output", -7.5f);
        // When a document carries no levels, the levels are recomputed from this mode 2 and blend
        // 30.
        processor.setParameterValue ("octaveMode", 2.0f);
        processor.setParameterValue ("octaveBlend", 30.0f);
        processor.setParameterValue ("octaveHigh", 40.0f);
        processor.setParameterValue ("sync", 1.0f);
        processor.setSelectedPreset ("user", "Before");
    }
};

TEST_F (StateTests, SaveWritesTheBlockLayoutAndSelection)
{
    juce::MemoryBlock b;
    processor.getStateInformation (b);
    // More than 9 bytes: the 8-byte header and the closing zero still leave room for text.
    ASSERT_GT (b.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (b.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length field counts only the text, e.g. a 300-byte block holds 291 bytes of text.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) b.getSize() - 9);
    EXPECT_EQ (bytes[b.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS>)")) << text;
    // The saved text is one line, and it has no selection attributes while nothing is selected.
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.contains ("murmoraSelectedPreset"));

    processor.setSelectedPreset ("factory", "Vocal Flip");
    processor.getStateInformation (b);
    const juce::String withSelection (juce::CharPointer_UTF8 (static_cast<const char*> (b.getData()) + 8));
    // Once a preset is selected, its kind and name become attributes on the PARAMETERS root.
    EXPECT_TRUE (withSelection.contains (R"(<PARAMETERS murmoraSelectedPresetKind="factory" murmoraSelectedPresetName="Vocal Flip">)"))
        << withSelection;
}

TEST_F (StateTests, RoundTripIntoAFreshInstance)
{
    makeDistinctState();
    processor.setSelectedPreset ("factory", "Sick Tape");
    juce::MemoryBlock b;
    processor.getStateInformation (b);

    // A separate instance proves that the block alone carries every value and the selection.
    PavluneAudioProcessor fresh;
    fresh.setStateInformation (b.getData(), (int) b.getSize());

    for (const auto& spec : murmora::parameterSpecs)
        EXPECT_FLOAT_EQ (fresh.parameterTree.getRawParameterValue (spec.id)->load(), value (spec.id)) << spec.id;
    EXPECT_EQ (fresh.getSelectedPreset().kind, "factory");
    EXPECT_EQ (fresh.getSelectedPreset().name, "Sick Tape");
}

TEST_F (StateTests, MalformedBlocksChangeNothing)
{
    const auto document = declaration + R"(<PARAMETERS><PARAM id="time" value="100.0"/></PARAMETERS>)";
    const auto documentBytes = (juce::uint32) document.getNumBytesAsUTF8();
    const auto truncated = declaration + R"(<PARAMETERS><PARAM id="time" value="100.0"/>)";

    struct Case { const char* what; juce::MemoryBlock bytes; };
    // Each case must be refused whole: a header with no text, a wrong first byte, a zero length, a
    // length with the top bit set, an overlong length with an incomplete document, text that isn't
    // XML, and a root not named PARAMETERS.
    const std::vector<Case> cases {
        { "empty", {} },
        { "8 bytes", juce::MemoryBlock ("VC2!\x10\0\0\0", 8) },
        { "wrong magic", [&] { auto b = block (document); static_cast<char*> (b.getData())[0] = 'X'; return b; }() },
        { "length 0", blockWithLength (document, 0) },
        { "length with the top bit set", blockWithLength (document, 0x80000000u | documentBytes) },
        { "length beyond the data, incomplete document", blockWithLength (truncated, 100000, false) },
        { "not XML", block ("this is not xml") },
        { "wrong root", block (declaration + R"(<SETTINGS><PARAM id="time" value="100.0"/></SETTINGS>)") },
    };

    // Copies the fixed cases, then appends each shared hostile document as an unterminated block.
    auto hostile = cases;
    for (const auto& hostileDocument : hostileDocuments())
    {
        // Without the terminating zero, so a reader that runs past the text is caught.
        hostile.push_back ({ hostileDocument.what, unterminatedBlock (hostileDocument.text) });
    }

    for (const auto& c : hostile)
    {
        // Every case starts from the distinct state, so a refused block must leave exactly these
        // values and the user selection Before.
        makeDistinctState();
        const auto before = allValues();
        restore (c.bytes);
        EXPECT_EQ (allValues(), before) << c.what;
        EXPECT_EQ (processor.getSelectedPreset().kind, "user") << c.what;
        EXPECT_EQ (processor.getSelectedPreset().name, "Before") << c.what;
    }
}

TEST_F (StateTests, ValidBlocksAreDecodedAndUpgraded)
{
    struct Expect { const char* id; float value; };
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        std::vector<Expect> expected;
        const char* kind;
        const char* name;
    };

    // A complete document that is given a length field far beyond the data. Unlike the truncated
    // document in the malformed test, it is still read.
    const auto document = declaration + R"(<PARAMETERS murmoraSelectedPresetKind="user" murmoraSelectedPresetName="Mine">)"
                                        R"(<PARAM id="time" value="100.0"/><PARAM id="octaveLow" value="10"/>)"
                                        R"(<PARAM id="octaveNormal" value="20"/><PARAM id="octaveHigh" value="30"/></PARAMETERS>)";

    // The expected octave levels form an equal-power pair: for blend b, the two active levels are
    // 100·cos(b·90°) and 100·sin(b·90°). Blend 30 gives 89.1 and 45.4, and blend 50 gives 70.71
    // twice. Mode 0 leaves NORMAL at 100. With fewer than all three levels present, all three are
    // recomputed.
    const std::vector<Case> cases {
        { "length beyond the data with a complete document",
          blockWithLength (document, 100000), { { "time", 100.0f }, { "octaveLow", 10.0f }, { "octaveHigh", 30.0f }, { "output", 0.0f } },
          "user", "Mine" },
        { "root differing only in case",
          block (declaration + R"(<parameters><PARAM id="time" value="120.0"/></parameters>)"), { { "time", 120.0f } }, "", "" },
        { "no PARAM children: output 0 dB, levels from the current mode and blend",
          block (declaration + "<PARAMETERS/>"),
          { { "time", 777.0f }, { "output", 0.0f }, { "octaveLow", 45.4f }, { "octaveNormal", 89.1f }, { "octaveHigh", 0.0f } }, "", "" },
        { "kind factory with an empty name",
          block (declaration + R"(<PARAMETERS murmoraSelectedPresetKind="factory" murmoraSelectedPresetName=""><PARAM id="mix" value="80"/></PARAMETERS>)"),
          { { "mix", 80.0f } }, "", "" },
        { "legacy Oct Up at 50 %",
          block (declaration + R"(<PARAMETERS><PARAM id="octaveMode" value="1"/><PARAM id="octaveBlend" value="50"/></PARAMETERS>)"),
          { { "octaveLow", 0.0f }, { "octaveNormal", 70.71f }, { "octaveHigh", 70.71f }, { "output", 0.0f } }, "", "" },
        { "legacy Oct Down at 100 %",
          block (declaration + R"(<PARAMETERS><PARAM id="octaveMode" value="2"/><PARAM id="octaveBlend" value="100"/></PARAMETERS>)"),
          { { "octaveLow", 100.0f }, { "octaveNormal", 0.0f }, { "octaveHigh", 0.0f } }, "", "" },
        { "legacy Off ignores the blend",
          block (declaration + R"(<PARAMETERS><PARAM id="octaveMode" value="0"/><PARAM id="octaveBlend" value="13"/></PARAMETERS>)"),
          { { "octaveLow", 0.0f }, { "octaveNormal", 100.0f }, { "octaveHigh", 0.0f } }, "", "" },
        { "levels present, no output",
          block (declaration + R"(<PARAMETERS><PARAM id="octaveLow" value="5"/><PARAM id="octaveNormal" value="6"/><PARAM id="octaveHigh" value="7"/></PARAMETERS>)"),
          { { "octaveLow", 5.0f }, { "octaveNormal", 6.0f }, { "octaveHigh", 7.0f }, { "output", 0.0f } }, "", "" },
        { "only two levels: all three recomputed",
          block (declaration + R"(<PARAMETERS><PARAM id="octaveMode" value="1"/><PARAM id="octaveBlend" value="100"/>)"
                               R"(<PARAM id="octaveLow" value="5"/><PARAM id="octaveNormal" value="6"/></PARAMETERS>)"),
          { { "octaveLow", 0.0f }, { "octaveNormal", 0.0f }, { "octaveHigh", 100.0f } }, "", "" },
        { "unknown ids are harmless",
          block (declaration + R"(<PARAMETERS><PARAM id="bogus" value="5"/><PARAM id="output" value="-3"/></PARAMETERS>)"),
          { { "output", -3.0f } }, "", "" },
    };

    for (const auto& c : cases)
    {
        // The distinct state supplies the mode and blend when a case carries none, which is why
        // the empty document expects 45.4 and 89.1.
        makeDistinctState();
        restore (c.bytes);
        for (const auto& e : c.expected)
            EXPECT_NEAR (value (e.id), e.value, 0.01f) << c.what << ": " << e.id;
        // Accepting a block replaces the selection, so a case without a valid pair of attributes
        // expects it empty.
        EXPECT_EQ (processor.getSelectedPreset().kind, c.kind) << c.what;
        EXPECT_EQ (processor.getSelectedPreset().name, c.name) << c.what;
    }
}

TEST_F (StateTests, ValuesThatAreNotFiniteNumbersCountAsAbsent)
{
    // NaN, infinities, numbers beyond float range such as 1e39, text with trailing junk, empty or
    // blank values, hexadecimal and a comma decimal all count as absent.
    for (const auto* text : { "nan", "NaN", "inf", "-inf", "1e99999999999", "1e39", "-4e38", "abc", "12abc", "", " ", "0x10", "1,5" })
    {
        makeDistinctState();
        restore (block (declaration + R"(<PARAMETERS><PARAM id="time" value=")" + juce::String (text)
                        + R"("/><PARAM id="output" value=")" + text + R"("/><PARAM id="mix" value="64"/></PARAMETERS>)"));

        // An absent TIME keeps its 777, an absent OUTPUT becomes 0 dB, and the valid MIX beside
        // them is still applied.
        EXPECT_EQ (value ("time"), 777.0f) << text;
        EXPECT_EQ (value ("output"), 0.0f) << text << ": an output that is absent is 0 dB";
        EXPECT_EQ (value ("mix"), 64.0f) << text;

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const juce::String savedText (juce::CharPointer_UTF8 (static_cast<const char*> (saved.getData()) + 8));
        // Resaving must not write a rejected value back as nan or inf.
        EXPECT_FALSE (savedText.containsIgnoreCase ("nan") || savedText.containsIgnoreCase ("inf")) << savedText;
    }

    // Any decimal text the framework writes or a person types is a number.
    for (auto [text, expected] : { std::pair<const char*, float> { " 250.5 ", 250.5f }, { "+3e2", 300.0f }, { ".5e3", 500.0f }, { "1200.", 1200.0f } })
    {
        // There is no makeDistinctState here: each accepted number overwrites TIME directly.
        restore (block (declaration + R"(<PARAMETERS><PARAM id="time" value=")" + juce::String (text) + R"("/></PARAMETERS>)"));
        EXPECT_EQ (value ("time"), expected) << text;
    }
}

TEST_F (StateTests, UnknownElementsAndAttributesAreNotSavedAgain)
{
    // One document with an unknown root attribute, extra attributes and a child on a PARAM, a
    // comment, unknown elements and ids, a second TIME entry and a non-PARAM element naming mix.
    // The name holds an entity and a hexadecimal character reference.
    restore (block (declaration + R"(<PARAMETERS junk="1" murmoraSelectedPresetKind="user" murmoraSelectedPresetName="Mine &amp; &#x00e9;">)"
                                  R"(<PARAM id="time" value="100" extra="x"><CHILD deep="1"/></PARAM>)"
                                  R"(<!-- a comment --><JUNK id="bogus"/><PARAM id="bogus" value="5"/>)"
                                  R"(<PARAM id="time" value="999"/><OTHER id="mix" value="33"/></PARAMETERS>)"));

    EXPECT_EQ (value ("time"), 100.0f) << "the first entry for a parameter counts";
    EXPECT_EQ (value ("mix"), 33.0f) << "an entry is found by its id, whatever its tag";
    EXPECT_EQ (processor.getSelectedPreset().name, juce::String::fromUTF8 ("Mine & \xc3\xa9"));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (saved.getData()) + 8));
    // Resaving writes only known parameters and the selection, so none of the extra names survive
    // and the block stays small.
    for (const auto* word : { "junk", "extra", "CHILD", "JUNK", "bogus", "OTHER" })
        EXPECT_FALSE (text.contains (word)) << word << " in " << text;
    EXPECT_LT (saved.getSize(), 2000u);
}

TEST_F (StateTests, ARootInAnotherLetterCaseIsSavedAsPARAMETERS)
{
    restore (block (declaration + R"(<parameters murmoraSelectedPresetKind="user" murmoraSelectedPresetName="Mine">)"
                                  R"(<PARAM id="time" value="120"/></parameters>)"));
    ASSERT_EQ (value ("time"), 120.0f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (saved.getData()) + 8));
    // Saving writes the root as PARAMETERS, not in the letter case that was read.
    EXPECT_TRUE (text.startsWith (declaration + R"(<PARAMETERS murmoraSelectedPresetKind="user" murmoraSelectedPresetName="Mine">)")) << text;
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>")) << text;
}

TEST_F (StateTests, HasParameterEntryLooksAtDirectChildrenExactly)
{
    juce::ValueTree tree ("PARAMETERS");
    // An empty tree has no entry. A direct child of any type whose id property matches exactly
    // counts, and ids that differ in case do not.
    EXPECT_FALSE (PavluneAudioProcessor::hasParameterEntry (tree, "time"));
    juce::ValueTree other ("ANYTHING");
    other.setProperty ("id", "time", nullptr);
    tree.appendChild (other, nullptr);
    EXPECT_TRUE (PavluneAudioProcessor::hasParameterEntry (tree, "time"));
    EXPECT_FALSE (PavluneAudioProcessor::hasParameterEntry (tree, "Time"));
}

// XML decides what a document says; the format's own rules only pick out
// what a parameter state means. Each row is one document restored as a host's
// block, with what it sets (TIME and the selected preset's name) or refused
// (nothing changes). A preset file's text is read by the same rules.
TEST_F (StateTests, XmlDecidesWhatADocumentSays)
{
    // Builders: utf8 is the plain declaration, declared makes one with another encoding, selecting
    // wraps a TIME of 250 with a chosen preset name, and timeOnly wraps children in a plain root.
    const std::string utf8 = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    const auto declared = [] (const char* encoding) { return std::string (R"(<?xml version="1.0" encoding=")") + encoding + "\"?>"; };
    const auto selecting = [] (const std::string& name, const std::string& children = R"(<PARAM id="time" value="250"/>)")
    {
        return R"(<PARAMETERS murmoraSelectedPresetKind="user" murmoraSelectedPresetName=")" + name + "\">" + children + "</PARAMETERS>";
    };
    const auto timeOnly = [] (const std::string& param) { return "<PARAMETERS>" + param + "</PARAMETERS>"; };
    const std::string utf16 ("\xff\xfe<\0P\0A\0R\0A\0M\0E\0T\0E\0R\0S\0/\0>\0", 28);

    // No case expects a TIME of -1, so that value marks a document that must be refused whole.
    constexpr float refused = -1.0f;
    struct Case { const char* what; std::string text; float time; const char* name; };
    // Repeated attributes are refused and names outside ASCII are accepted. Tabs and line ends in
    // attributes become spaces, while character references keep them. The declared encoding
    // decides how bytes are read, and white space before the declaration is refused while a byte
    // order mark is not.
    const Case cases[] {
        { "an attribute written twice", utf8 + timeOnly (R"(<PARAM id="time" value="300" value="400"/>)"), refused, "" },
        { "an id written twice", utf8 + timeOnly (R"(<PARAM id="time" id="mix" value="60"/>)"), refused, "" },
        { "a selection attribute written twice",
          utf8 + R"(<PARAMETERS murmoraSelectedPresetKind="user" murmoraSelectedPresetName="A" murmoraSelectedPresetName="B"/>)", refused, "" },
        { "an attribute name with a letter outside ASCII", utf8 + timeOnly ("<PARAM id=\"time\" value=\"600\" caf\xc3\xa9=\"1\"/>"), 600.0f, "" },
        { "an element name with a letter outside ASCII", utf8 + timeOnly ("<Pr\xc3\xa9set/><PARAM id=\"time\" value=\"600\"/>"), 600.0f, "" },
        { "a character reference of eight digits", utf8 + timeOnly (R"(<PARAM id="time" value="&#x00000031;00"/>)"), 100.0f, "" },
        { "CR LF inside an attribute: one space", utf8 + selecting ("A\r\nB"), 250.0f, "A B" },
        { "tab, CR and LF inside an attribute: spaces", utf8 + selecting ("A\tB\rC\nD"), 250.0f, "A B C D" },
        { "the same as character references: kept", utf8 + selecting ("A&#9;B&#13;&#10;C"), 250.0f, "A\tB\r\nC" },
        { "white space around a value: still the number", utf8 + timeOnly ("<PARAM id=\"time\" value=\"\t300\r\n\"/>"), 300.0f, "" },
        { "ISO-8859-1 declared", declared ("ISO-8859-1") + selecting ("Caf\xe9"), 250.0f, "Caf\xc3\xa9" },
        { "ISO-8859-1 declared, UTF-8 bytes: read as declared", declared ("ISO-8859-1") + selecting ("Caf\xc3\xa9"), 250.0f, "Caf\xc3\x83\xc2\xa9" },
        { "US-ASCII declared, a byte above 127", declared ("US-ASCII") + selecting ("Caf\xc3\xa9"), refused, "" },
        { "UTF-8 declared, ISO-8859-1 bytes", utf8 + selecting ("Caf\xe9"), refused, "" },
        { "an encoding expat does not know", declared ("windows-1252") + selecting ("Cafe"), refused, "" },
        { "UTF-16: its zero bytes end the text", utf16, refused, "" },
        { "a declaration without a version", "<?xml veae?>" + timeOnly (R"(<PARAM id="time" value="300"/>)"), refused, "" },
        { "markup inside a broken declaration",
          R"(<?xml version="1.0" <PARAMETERS><PARAM id="time" value="300"/></PARAMETERS> ?>)" + timeOnly (R"(<PARAM id="time" value="400"/>)"),
          refused, "" },
        { "white space before the declaration", " \r\n" + utf8 + timeOnly (R"(<PARAM id="time" value="120"/>)"), refused, "" },
        { "a byte order mark before the declaration", "\xef\xbb\xbf" + utf8 + timeOnly (R"(<PARAM id="time" value="120"/>)"), 120.0f, "" },
        { "no declaration, comments and line ends around the root",
          "<!-- mine -->\n" + timeOnly (R"(<PARAM id="time" value="120"/>)") + "\r\n<!-- end -->\n", 120.0f, "" },
        { "\"]]>\" in text", utf8 + timeOnly (R"(<PARAM id="time" value="120"/>a]]>b)"), refused, "" },
        { "\"--\" inside a comment", utf8 + timeOnly (R"(<!-- a -- b --><PARAM id="time" value="120"/>)"), refused, "" },
        { "a DOCTYPE without any declaration in it", "<!DOCTYPE PARAMETERS>" + timeOnly (R"(<PARAM id="time" value="120"/>)"), refused, "" },
        { "a processing instruction before the root", utf8 + "<?murmora keep?>" + timeOnly (R"(<PARAM id="time" value="120"/>)"), refused, "" },
    };

    for (const auto& c : cases)
    {
        makeDistinctState();
        const auto before = allValues();
        // Restored without the terminating zero, as the hostile cases are.
        restore (unterminatedBlock (c.text));

        const bool accepted = c.time != refused;
        if (accepted)
        {
            EXPECT_EQ (value ("time"), c.time) << c.what;
            EXPECT_EQ (processor.getSelectedPreset().name, juce::String::fromUTF8 (c.name)) << c.what;
        }
        else
        {
            EXPECT_EQ (allValues(), before) << c.what;
            EXPECT_EQ (processor.getSelectedPreset().name, "Before") << c.what;
        }

        PavluneAudioProcessor other;
        // The same text, read as a user preset file on a separate processor, must be accepted or
        // refused just as the block was.
        EXPECT_EQ (murmora::applyUserPresetText (other, c.text.data(), c.text.size(), "File"), accepted) << c.what << ", as a preset file";
    }
}

// Every text the plug-in writes (each factory preset as a state block and as a
// preset file), an earlier version wrote, or the fuzzers start from reads to
// the tree the hand-written reader before expat made of it, or is refused as
// it was.
TEST_F (StateTests, WrittenTextsReadAsTheyAlwaysHave)
{
    const juce::File repository (MURMORA_SOURCE_DIR);
    // Each line is a path relative to the source tree, a tab, then the expected single-line tree
    // text or the word refused.
    const auto recorded = repository.getChildFile ("tests/plugin/written-states/read-before.txt");
    juce::StringArray lines;
    lines.addLines (recorded.loadFileAsString());
    lines.removeEmptyStrings();
    // Requires at least two recorded files per factory preset plus six others, so a shortened
    // record cannot pass with fewer checks.
    ASSERT_GE (lines.size(), 2 * murmora::numFactoryPresets + 6) << recorded.getFullPathName();

    for (const auto& line : lines)
    {
        const auto path = line.upToFirstOccurrenceOf ("\t", false, false);
        const auto file = repository.getChildFile (path);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();

        juce::ValueTree tree;
        if (file.hasFileExtension ("murmorapreset"))
        {
            // Preset files drop the selection attributes, while state blocks keep them.
            tree = murmora::readParameterStateText (static_cast<const char*> (bytes.getData()), bytes.getSize(), murmora::SelectionAttributes::drop);
        }
        else
        {
            // readStateBlockText takes the text out from behind the block header before the same
            // XML reader runs.
            const auto text = murmora::readStateBlockText (bytes.getData(), (int) bytes.getSize());
            tree = murmora::readParameterStateText (text.data(), text.size(), murmora::SelectionAttributes::keep);
        }

        // An invalid tree is written as the word refused, matching how refusals are recorded in
        // the file.
        const auto read = tree.isValid() ? tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String ("refused");
        EXPECT_EQ (read, line.fromFirstOccurrenceOf ("\t", false, false)) << path;
    }

}

TEST_F (StateTests, AValueLongerThanSixtyFourCharactersCountsAsAbsent)
{
    // ASSERT pins the limit, so the two lengths below sit on its edge: 64 characters are read and
    // 65 are not.
    ASSERT_EQ (murmora::maximumParameterValueTextLength, 64);

    // A number written with leading zeros to the given number of characters.
    const auto padded = [] (int length, const juce::String& number) { return juce::String::repeatedString ("0", length - number.length()) + number; };

    struct Case { int length; float time; float output; };
    for (const auto& c : { Case { 64, 120.0f, -6.0f }, Case { 65, 777.0f, 0.0f } })
    {
        makeDistinctState();
        restore (block (declaration + R"(<PARAMETERS><PARAM id="time" value=")" + padded (c.length, "120.0")
                        + R"("/><PARAM id="output" value="-)" + padded (c.length - 1, "6.0") + R"("/></PARAMETERS>)"));
        // At 65 characters, TIME keeps 777 and OUTPUT, being absent, becomes 0 dB.
        EXPECT_EQ (value ("time"), c.time) << c.length << " characters";
        EXPECT_EQ (value ("output"), c.output) << c.length << " characters: an absent output is 0 dB";
    }
}

TEST_F (StateTests, AChildWhoseValueIsNotANumberIsSkippedForALaterOne)
{
    struct Case { const char* children; float time; };
    // The first child for TIME that holds a number wins, whatever its tag, and non-numbers are
    // skipped. A child with no value attribute gives the default 500 and ends the search. If no
    // child holds a number, TIME stays 777.
    const Case cases[] {
        { R"(<PARAM id="time" value="abc"/><PARAM id="time" value="300"/>)", 300.0f },
        { R"(<PARAM id="time" value="nan"/><OTHER id="time" value="300"/><PARAM id="time" value="400"/>)", 300.0f },
        { R"(<PARAM id="time" value="300"/><PARAM id="time" value="abc"/>)", 300.0f },
        { R"(<PARAM id="time"/><PARAM id="time" value="300"/>)", 500.0f },   // no value: the default, and it decides
        { R"(<PARAM id="time" value="abc"/><PARAM id="time" value="inf"/>)", 777.0f },
    };

    for (const auto& c : cases)
    {
        makeDistinctState();
        restore (block (declaration + "<PARAMETERS>" + c.children + "</PARAMETERS>"));
        EXPECT_EQ (value ("time"), c.time) << c.children;
    }
}

TEST_F (StateTests, EveryElementCountsTowardTheDepthLimit)
{
    // ASSERT pins the limit at 16, so the 16- and 17-level cases sit on its edge.
    ASSERT_EQ (murmora::maximumParameterStateDepth, 16);

    // The root, a child naming time, then elements down to the given level.
    const auto nestedTo = [] (int levels, bool innermostEmpty)
    {
        juce::String text = declaration + R"(<PARAMETERS><PARAM id="time" value="120"/>)";
        // Levels count the root as one. Sixteen levels open 15 a elements, or 14 plus one empty a,
        // so a self-closed element counts the same as an opened one.
        const int opened = innermostEmpty ? levels - 2 : levels - 1;
        text += juce::String::repeatedString ("<a>", opened);
        if (innermostEmpty)
            text += "<a/>";
        text += juce::String::repeatedString ("</a>", opened) + "</PARAMETERS>";
        return text;
    };

    struct Case { int levels; bool innermostEmpty; bool accepted; };
    for (const auto& c : { Case { 16, false, true }, Case { 16, true, true }, Case { 17, false, false }, Case { 17, true, false } })
    {
        makeDistinctState();
        restore (block (nestedTo (c.levels, c.innermostEmpty)));
        // A document that is too deep is refused whole, so TIME keeps 777 instead of taking the
        // 120 from its first child.
        EXPECT_EQ (value ("time"), c.accepted ? 120.0f : 777.0f) << c.levels << (c.innermostEmpty ? " levels, the last empty" : " levels");
    }
}
