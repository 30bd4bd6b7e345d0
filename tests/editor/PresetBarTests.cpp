// The preset bar as the user drives it: what the box shows, when DELETE can be
// pressed, SAVE's prompts, stepping through the ring and the delete question.
#include "EditorFixture.h"

using namespace editortest;

namespace
{
// The text the box shows while nothing is selected and nothing is typed. The first test checks it
// after opening with no recorded preset.
const juce::String placeholder { "TYPE NAME OR CHOOSE PRESET" };
// SAVE puts this prompt into the box when the typed name is empty, or is made only of spaces and
// characters such as ? " * : /.
const juce::String typeNamePrompt { "TYPE A PRESET NAME" };
// SAVE puts this prompt into the box when the typed name matches a factory preset once spaces are
// trimmed and case is ignored.
const juce::String differentNamePrompt { "USE A DIFFERENT NAME" };

class EditorPresetBar : public EditorTest
{
protected:
    // Waits through pumpUntil, with a limit of 1000, for any modal component to appear. Returns it
    // as an AlertWindow, or null if nothing is modal or the modal component is some other kind.
    juce::AlertWindow* openQuestion()
    {
        pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 1000);
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    // Presses the button with this text and waits for the modal state to end. settle() then lets
    // the editor finish acting on the answer before the caller checks the file and the box.
    static void answer (juce::AlertWindow& question, const juce::String& buttonText)
    {
        question.triggerButtonClick (buttonText);
        pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 1000);
        settle();
    }

    // Collects the text of every item in the box, in item order, so a test can check the whole
    // list or a slice of it.
    juce::StringArray boxEntries()
    {
        juce::StringArray texts;
        for (int i = 0; i < presetBox().getNumItems(); ++i)
            texts.add (presetBox().getItemText (i));
        return texts;
    }

    // Finds the id of the first item whose text matches exactly, including case. Returns 0 when
    // there is no match, which is also the box's id for "nothing selected".
    int idOf (const juce::String& name)
    {
        for (int i = 0; i < presetBox().getNumItems(); ++i)
            if (presetBox().getItemText (i) == name)
                return presetBox().getItemId (i);
        return 0;
    }
};
} // namespace

TEST_F (EditorPresetBar, OpensEmptyWithoutARecordedPreset)
{
    // With no recorded preset, the box opens editable, with no text and no selection, and DELETE
    // is disabled.
    openEditor();
    auto& box = presetBox();

    EXPECT_TRUE (box.isTextEditable());
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), placeholder);
    EXPECT_FALSE (button ("DELETE").isEnabled());

    // Only the factory section when there are no user presets.
    EXPECT_EQ (box.getNumItems(), 29);
    // Factory ids run from 1 in list order: index 28, the last of 29, has id 29.
    EXPECT_EQ (box.getItemText (0), "Clean Backspin");
    EXPECT_EQ (box.getItemId (28), 29);
}

TEST_F (EditorPresetBar, OpensOnTheRecordedPreset)
{
    // Each case records a kind and name in the processor before the editor opens. It then gives
    // the text, id and DELETE state the editor should show, and whether the record survives the
    // opening.
    struct Case
    {
        const char* kind;
        const char* name;
        juce::String expectedText;
        int expectedId;
        bool deleteEnabled;
        bool recordKept;
    };

    // User presets sort Take 2, take 3, Take 10 and take ids from 1001, so Take 10 is 1003. A
    // recorded user preset with no file, and a factory name in the wrong case, both open with an
    // empty box and clear the record.
    const Case cases[] {
        { "factory", "Vocal Flip", "Vocal Flip", 2, false, true },
        { "user", "Take 10", "Take 10", 1003, true, true },   // third in natural order
        { "user", "Removed", "", 0, false, false },
        { "factory", "vocal flip", "", 0, false, false },
    };

    for (const auto& c : cases)
    {
        // The same three files are written before every case, so each opening sees the same user
        // list.
        for (auto* name : { "Take 2", "take 3", "Take 10" })
            writeUserPreset (name);

        processor.setSelectedPreset (c.kind, c.name);
        openEditor();

        EXPECT_EQ (presetBox().getText(), c.expectedText) << c.name;
        EXPECT_EQ (presetBox().getSelectedId(), c.expectedId) << c.name;
        EXPECT_EQ (button ("DELETE").isEnabled(), c.deleteEnabled) << c.name;
        // A record the editor could not match is cleared to an empty name rather than left
        // pointing at nothing.
        EXPECT_EQ (processor.getSelectedPreset().name, c.recordKept ? juce::String (c.name) : juce::String()) << c.name;

        closeEditor();
    }
}

TEST_F (EditorPresetBar, ListsUserPresetsAfterTheFactoryOnesInNaturalOrder)
{
    for (auto* name : { "Pad 10", "pad 2", "Bass" })
        writeUserPreset (name);

    openEditor();
    // 29 factory entries plus 3 user entries gives 32. The user entries follow in natural order:
    // case is ignored and numbers compare by value, so 2 comes before 10.
    const auto entries = boxEntries();
    ASSERT_EQ (entries.size(), 32);
    // Joins the 3 entries that start at index 29, which are exactly the user section.
    EXPECT_EQ (entries.joinIntoString ("|", 29, 3), "Bass|pad 2|Pad 10");
    EXPECT_EQ (idOf ("Bass"), 1001);
    EXPECT_EQ (idOf ("Pad 10"), 1003);
}

TEST_F (EditorPresetBar, DeleteIsEnabledExactlyWhileAUserPresetIsSelected)
{
    writeUserPreset ("Mine");
    writeUserPreset ("Broken");
    // The file still exists under its name, so the preset is listed, but its contents cannot be
    // read as a preset.
    presetFolder().getChildFile ("Broken.murmorapreset").replaceWithText ("not xml at all");

    openEditor();
    auto& deleteButton = button ("DELETE");
    EXPECT_FALSE (deleteButton.isEnabled()) << "on open";

    // Factory id 3 is Guitar Bloom. Choosing it applies its time of 560 and records it.
    choose (3);
    EXPECT_FALSE (deleteButton.isEnabled()) << "factory chosen";
    EXPECT_FLOAT_EQ (value ("time"), 560.0f) << "Guitar Bloom applied";
    EXPECT_EQ (processor.getSelectedPreset().name, "Guitar Bloom");

    choose (idOf ("Mine"));
    EXPECT_TRUE (deleteButton.isEnabled()) << "user chosen";
    EXPECT_EQ (processor.getSelectedPreset().kind, "user");

    // Typing a name drops the selection to id 0, but the processor's record stays on the last
    // preset actually applied.
    typeName ("Something new");
    EXPECT_EQ (presetBox().getSelectedId(), 0);
    EXPECT_FALSE (deleteButton.isEnabled()) << "a typed name selects nothing";
    EXPECT_EQ (processor.getSelectedPreset().name, "Mine") << "typing leaves the record";

    // An unreadable user preset can still be selected and deleted. It changes neither the
    // parameters nor the record.
    choose (idOf ("Broken"));
    EXPECT_TRUE (deleteButton.isEnabled()) << "an unreadable user preset can still be deleted";
    EXPECT_EQ (processor.getSelectedPreset().name, "Mine") << "an unreadable file changes nothing";

    choose (idOf ("Mine"));
    EXPECT_TRUE (deleteButton.isEnabled());
    // dontSendNotification changes the text without telling the editor, so SAVE is the first to
    // see it. The text trims and case-folds to a factory name, so SAVE refuses it and clears the
    // selection.
    presetBox().setText ("  clean backspin ", juce::dontSendNotification);
    click (button ("SAVE"));
    EXPECT_FALSE (deleteButton.isEnabled()) << "SAVE refused a factory name";
}

TEST_F (EditorPresetBar, SaveShowsItsPromptsAndWritesNothingForBadNames)
{
    struct Case
    {
        juce::String typed;
        juce::String shown;
        bool selectionCleared;
    };

    // Each case starts from factory preset 5. That way the cleared selection shows for
    // factory-name cases and the unchanged record shows for all of them. The selection is only
    // checked where selectionCleared is set.
    const Case cases[] {
        { "", typeNamePrompt, false },
        { "   ", typeNamePrompt, false },
        { "???", typeNamePrompt, false },
        { " \"*:/ ", typeNamePrompt, false },
        { "Vocal Flip", differentNamePrompt, true },
        { "  vocal flip  ", differentNamePrompt, true },
        { "CRooked FAMily", differentNamePrompt, true },
    };

    openEditor();
    for (const auto& c : cases)
    {
        choose (5);
        presetBox().setText (c.typed, juce::dontSendNotification);
        click (button ("SAVE"));

        EXPECT_EQ (presetBox().getText(), c.shown) << "typed '" << c.typed << "'";
        if (c.selectionCleared)
        {
            EXPECT_EQ (presetBox().getSelectedId(), 0) << "typed '" << c.typed << "'";
        }
        EXPECT_EQ (processor.getSelectedPreset().name, "Drum Reversal") << "typed '" << c.typed << "'";
        // The pattern "*" with findFiles means the folder must hold no file of any kind, not just
        // no preset files.
        EXPECT_TRUE (presetFolder().findChildFiles (juce::File::findFiles, false, "*").isEmpty()) << "typed '" << c.typed << "'";
    }
}

TEST_F (EditorPresetBar, SaveWritesSelectsAndOverwritesAUserPreset)
{
    openEditor();
    processor.setParameterValue ("time", 1234.0f);
    // The surrounding spaces are trimmed both in the file name and in the box. The first user
    // preset gets id 1001.
    typeName ("  My Sound ");
    click (button ("SAVE"));

    const auto file = presetFolder().getChildFile ("My Sound.murmorapreset");
    ASSERT_TRUE (file.existsAsFile());
    // The saved file uses CRLF line endings.
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));
    EXPECT_EQ (presetBox().getText(), "My Sound");
    EXPECT_EQ (presetBox().getSelectedId(), 1001);
    EXPECT_TRUE (button ("DELETE").isEnabled());
    EXPECT_EQ (processor.getSelectedPreset().kind, "user");
    EXPECT_EQ (processor.getSelectedPreset().name, "My Sound");

    // Saving again over the selected user preset replaces its values and keeps it selected.
    processor.setParameterValue ("time", 777.0f);
    // The box still names the selected user preset, so SAVE rewrites the same file, and the id
    // stays 1001.
    click (button ("SAVE"));
    EXPECT_EQ (presetBox().getSelectedId(), 1001);
    EXPECT_TRUE (file.loadFileAsString().contains ("777"));

    // A prompt left in the box is a name like any other.
    presetBox().setText ("", juce::dontSendNotification);
    // The first SAVE only puts the prompt in the box. The second treats that prompt as an ordinary
    // name and saves under it.
    click (button ("SAVE"));
    ASSERT_EQ (presetBox().getText(), typeNamePrompt);
    click (button ("SAVE"));
    EXPECT_TRUE (presetFolder().getChildFile (typeNamePrompt + ".murmorapreset").existsAsFile());
    EXPECT_EQ (processor.getSelectedPreset().name, typeNamePrompt);
    EXPECT_TRUE (button ("DELETE").isEnabled());
}

TEST_F (EditorPresetBar, StepsThroughFactoryAndUserPresetsAsOneRing)
{
    struct Case
    {
        const char* what;
        bool withUserPresets;
        // Factory ids 1–29 and user ids from 1001 form one ring. From a typed name (id 0), > goes
        // to the first factory preset and < goes to the last entry of the ring.
        int startId;   // 0: a typed name
        const char* buttonText;
        int expectedId;
    };

    const Case cases[] {
        { "next from factory 29 without user presets", false, 29, ">", 1 },
        { "previous from factory 1 without user presets", false, 1, "<", 29 },
        { "next inside the factory list", false, 7, ">", 8 },
        { "next from factory 29 into the user presets", true, 29, ">", 1001 },
        { "next from the last user preset", true, 1002, ">", 1 },
        { "previous from factory 1 to the last user preset", true, 1, "<", 1002 },
        { "next from a typed name", true, 0, ">", 1 },
        { "previous from a typed name", true, 0, "<", 1002 },
        { "previous from a typed name without user presets", false, 0, "<", 29 },
    };

    for (const auto& c : cases)
    {
        // Clears the user presets left by the previous case, so a case without them really has
        // none.
        presetFolder().deleteRecursively();
        if (c.withUserPresets)
        {
            // The user presets are saved with a time of 3210, so seeing that value after a step
            // proves a user preset was applied.
            processor.setParameterValue ("time", 3210.0f);
            writeUserPreset ("A");
            writeUserPreset ("B");
        }

        // Clearing the record makes the editor open with nothing selected before the start id is
        // chosen or typed.
        processor.clearSelectedPreset();
        openEditor();
        if (c.startId == 0)
            typeName ("not a preset");
        else
            choose (c.startId);

        click (button (c.buttonText));
        EXPECT_EQ (presetBox().getSelectedId(), c.expectedId) << c.what;

        // The step applies the preset as choosing it would.
        const auto record = processor.getSelectedPreset();
        if (c.expectedId >= 1001)
        {
            EXPECT_EQ (record.kind, "user") << c.what;
            EXPECT_FLOAT_EQ (value ("time"), 3210.0f) << c.what;
            EXPECT_TRUE (button ("DELETE").isEnabled()) << c.what;
        }
        else
        {
            EXPECT_EQ (record.kind, "factory") << c.what;
            // A factory id maps to factoryPresets at index id - 1.
            EXPECT_EQ (record.name, murmora::factoryPresets[(size_t) c.expectedId - 1].name) << c.what;
            EXPECT_FLOAT_EQ (value ("time"), murmora::factoryPresets[(size_t) c.expectedId - 1].valueOf (murmora::ParameterIndex::time)) << c.what;
            EXPECT_FALSE (button ("DELETE").isEnabled()) << c.what;
        }
        closeEditor();
    }
}

TEST_F (EditorPresetBar, DeleteAsksFirstAndOnlyTheDeleteAnswerDeletes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the question is a desktop window and needs a display";

    struct Case
    {
        const char* what;
        const char* answerText;   // nullptr: dismissed some other way
        bool deleted;
    };

    const Case cases[] {
        { "confirmed", "Delete", true },
        { "cancelled", "Cancel", false },
        { "dismissed", nullptr, false },
    };

    for (const auto& c : cases)
    {
        // Each case writes and records Doomed again, so the editor opens with it selected as the
        // only user preset, id 1001.
        const auto file = writeUserPreset ("Doomed");
        processor.setSelectedPreset ("user", "Doomed");
        openEditor();
        ASSERT_EQ (presetBox().getSelectedId(), 1001) << c.what;

        click (button ("DELETE"));
        auto* question = openQuestion();
        ASSERT_NE (question, nullptr) << c.what;
        EXPECT_EQ (question->getName(), "Delete preset?");
        // The description must end with the name in curly quotes. The literal is converted from
        // UTF-8 to make that comparison.
        EXPECT_TRUE (question->getDescription().endsWith (fromUtf8 ("Delete preset \u2018Doomed\u2019?"))) << question->getDescription();
        EXPECT_EQ (question->getNumButtons(), 2);
        EXPECT_TRUE (file.existsAsFile()) << "nothing happens before the answer";

        if (c.answerText != nullptr)
            answer (*question, c.answerText);
        else
        {
            // Ends the question with result 0 without pressing either button, then waits and
            // settles just as answer() does.
            question->exitModalState (0);
            pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 1000);
            settle();
        }

        EXPECT_EQ (file.existsAsFile(), ! c.deleted) << c.what;
        if (c.deleted)
        {
            // After a delete, the box is empty, only the 29 factory entries remain, and the record
            // is cleared.
            EXPECT_EQ (presetBox().getText(), "") << c.what;
            EXPECT_EQ (presetBox().getSelectedId(), 0) << c.what;
            EXPECT_EQ (presetBox().getNumItems(), 29) << c.what;
            EXPECT_FALSE (button ("DELETE").isEnabled()) << c.what;
            EXPECT_EQ (processor.getSelectedPreset().kind, "") << c.what;
        }
        else
        {
            EXPECT_EQ (presetBox().getText(), "Doomed") << c.what;
            EXPECT_TRUE (button ("DELETE").isEnabled()) << c.what;
            EXPECT_EQ (processor.getSelectedPreset().name, "Doomed") << c.what;
        }
        closeEditor();
        // Removes any file left behind so the next case starts from a newly written one.
        file.deleteFile();
    }
}

TEST_F (EditorPresetBar, ClosingTheEditorWhileTheQuestionIsOpenIsSafeAndDeletesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the question is a desktop window and needs a display";

    const auto file = writeUserPreset ("Survivor");
    processor.setSelectedPreset ("user", "Survivor");
    openEditor();

    click (button ("DELETE"));
    ASSERT_NE (openQuestion(), nullptr);

    closeEditor();
    settle();

    // The question went with the editor it belonged to; its answer deleted nothing.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    // Checks that no AlertWindow remains anywhere on the desktop, not just that nothing is modal.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)), nullptr);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor.getSelectedPreset().name, "Survivor");

    // Reopening shows the preset still there.
    openEditor();
    EXPECT_EQ (presetBox().getText(), "Survivor");
}

TEST_F (EditorPresetBar, AnAnswerForAClosedEditorIsIgnored)
{
    const auto file = writeUserPreset ("Kept");
    openEditor();
    // A SafePointer becomes null once its PresetBar is destroyed by closeEditor.
    juce::Component::SafePointer<PresetBar> gone (&editor->getPresetBar());
    closeEditor();

    // An answer of 1 that arrives for a bar that no longer exists must leave the file in place.
    PresetBar::answerDeleteQuestion (gone, file, 1);
    EXPECT_TRUE (file.existsAsFile());
}
