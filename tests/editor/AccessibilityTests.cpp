// The editor from the keyboard and through a screen reader: every control's
// name, description and value, the Tab order, and what the keys do, each key
// step reaching the host as one gesture.
#include "EditorFixture.h"

using namespace editortest;

namespace
{
// Adds helpers to EditorTest that find controls by title and send them key presses.
class EditorAccessibility : public EditorTest
{
protected:
    // Accessibility handlers exist only for components in a window.
    PavluneAudioProcessorEditor& openInWindow()
    {
        auto& ed = openEditor();
        // Flags 0 add the editor to the desktop as a plain window.
        ed.addToDesktop (0);
        ed.setVisible (true);
        return ed;
    }

    juce::Component* withTitle (const juce::String& title)
    {
        juce::Component* found = nullptr;
        // Keeps the first component visited with that title and ignores later ones. Returns null
        // when none matches.
        forEachDescendant (*editor, [&] (juce::Component& c) { if (found == nullptr && c.getTitle() == title) found = &c; });
        return found;
    }

    template <typename T>
    T& control (const juce::String& title)
    {
        // A missing title and a control of another type both throw, so a test fails with the name
        // instead of dereferencing null.
        auto* typed = dynamic_cast<T*> (withTitle (title));
        if (typed == nullptr)
            throw std::runtime_error ("no control named " + title.toStdString());
        return *typed;
    }

    // The name a screen reader gives a focusable component: its own, or its control's.
    static juce::String spokenTitle (juce::Component* c)
    {
        // Walks up from the focusable part until a title is found. A part inside a titled control
        // reads as that control.
        for (; c != nullptr; c = c->getParentComponent())
            if (c->getTitle().isNotEmpty())
                return c->getTitle();
        return {};
    }

    static bool press (juce::Component& c, int keyCode)
    {
        // Calls keyPressed directly, without focus or key dispatch. The result says whether the
        // component used the key.
        return c.keyPressed (juce::KeyPress (keyCode));
    }
};
} // namespace

TEST_F (EditorAccessibility, EveryControlHasATitleDescriptionAndValueText)
{
    // Skipped without a display, because the handlers exist only in a window.
    if (! hasDisplay())
        GTEST_SKIP() << "accessibility handlers need a window";
    openInWindow();

    struct Row
    {
        const char* title;
        const char* description;   // the tooltip, UTF-8
        const char* value;         // empty: a switch or a button, whose state is what is read
    };

    // Each row holds a title, its tooltip as the description, and the value text for the state the
    // fixture opens with.
    const Row rows[] {
        { "Time", "TIME • 50–4000 ms", "500.0 ms" },
        { "Feedback", "FEEDBACK • 0–100%", "35.00 %" },
        { "Fade", "FADE - wet repeat attack, 2 to 250 ms", "40.0 ms" },
        { "Age", "AGE • 0–100%", "25.00 %" },
        { "Spread", "SPREAD • 0–100%", "35.00 %" },
        { "Mix", "MIX • Dry/Wet", "50.00 %" },
        { "Old", "OLD • random ±31-cent wow/flutter and short tape dropouts up to −6 dB", "0.00 %" },
        { "Output", "OUTPUT - total output gain; double-click for 0 dB", "0.00 dB" },
        { "Low", "LOW • octave-down level (85 Hz high-pass)", "0.00 %" },
        { "Normal", "NORMAL • unshifted reverse-delay level", "100.00 %" },
        { "High", "HIGH • octave-up level (4.8 kHz low-pass)", "0.00 %" },
        { "Freeze", "FREEZE", "" },
        { "Sync", "SYNC on/off • click an active division again for dotted time", "" },
        { "Preset", "Choose a factory or user preset, or type a name and press SAVE", "" },   // its value is its text
        { "Previous preset", "Previous preset", "" },
        { "Next preset", "Next preset", "" },
        { "Save", "Save every current Murmora parameter", "" },
        { "Delete", "Delete the selected user preset", "" },
    };

    for (const auto& row : rows)
    {
        auto* c = withTitle (row.title);
        ASSERT_NE (c, nullptr) << row.title;
        auto* handler = c->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << row.title;

        EXPECT_EQ (handler->getTitle(), juce::String (row.title)) << row.title;
        EXPECT_EQ (handler->getDescription(), fromUtf8 (row.description)) << row.title;
        // An empty value skips the value interface, because switches and buttons are read by their
        // checked state.
        if (*row.value != 0)
        {
            ASSERT_NE (handler->getValueInterface(), nullptr) << row.title;
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), row.value) << row.title;
        }
    }

    // The switches read as checked or not, following their parameters.
    processor.setParameterValue ("freeze", 1.0f);
    // Sync was never set, so it must still read unchecked.
    EXPECT_TRUE (withTitle ("Freeze")->getAccessibilityHandler()->getCurrentState().isChecked());
    EXPECT_FALSE (withTitle ("Sync")->getAccessibilityHandler()->getCurrentState().isChecked());

    // A value moved by the host is what is read next.
    processor.setParameterValue ("time", 1234.5f);
    // A value set on the processor shows in the value text with one decimal.
    EXPECT_EQ (withTitle ("Time")->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "1234.5 ms");
}

TEST_F (EditorAccessibility, TheDivisionsAreAGroupOfSixChoices)
{
    if (! hasDisplay())
        GTEST_SKIP() << "accessibility handlers need a window";
    openInWindow();
    // Division 2 is the third row, "1/8 division".
    processor.setParameterValue ("division", 2.0f);
    processor.setParameterValue ("sync", 1.0f);
    // One animate call follows the parameter changes, before the rows are read.
    editor->animate (juce::Time::getMillisecondCounterHiRes());

    auto* group = withTitle ("Division");
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::group);

    const char* names[] { "1/32 division", "1/16 division", "1/8 division", "1/4 division", "1/2 division", "1 bar division" };
    for (int row = 0; row < 6; ++row)
    {
        auto* choice = withTitle (names[row]);
        ASSERT_NE (choice, nullptr) << names[row];
        EXPECT_EQ (choice->getParentComponent(), group);
        auto* handler = choice->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::radioButton) << names[row];
        EXPECT_TRUE (handler->getCurrentState().isCheckable());
        // Only the row matching division 2 is checked.
        EXPECT_EQ (handler->getCurrentState().isChecked(), row == 2) << names[row];
        EXPECT_FALSE (handler->getDescription().isEmpty());
        // Only the selected row is a Tab stop.
        EXPECT_EQ (choice->getWantsKeyboardFocus(), row == 2) << names[row];
    }

    // A row's value text says whether the time is straight or dotted, following the dotted
    // parameter.
    EXPECT_EQ (withTitle ("1/8 division")->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "straight");
    processor.setParameterValue ("dotted", 1.0f);
    EXPECT_EQ (withTitle ("1/8 division")->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "dotted");

    // Pressing a choice is a click on its row.
    withTitle ("1/2 division")->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    // The press on "1/2 division" gives division 4 and clears the dotted flag set just before.
    EXPECT_EQ (value ("division"), 4.0f);
    EXPECT_EQ (value ("dotted"), 0.0f);
    EXPECT_TRUE (withTitle ("1/2 division")->getAccessibilityHandler()->getCurrentState().isChecked());
}

TEST_F (EditorAccessibility, TabGoesThroughTheControlsInPanelOrder)
{
    // Not skipped without a display: only the traverser's order over the component tree is read.
    auto& ed = openEditor();
    ed.setVisible (true);
    // Division 3 makes "1/4 division" the one division row in the Tab order.
    processor.setParameterValue ("division", 3.0f);
    ed.animate (juce::Time::getMillisecondCounterHiRes());

    auto traverser = ed.createKeyboardFocusTraverser();
    ASSERT_NE (traverser, nullptr);

    juce::StringArray order;
    // spokenTitle turns each focusable part into the name a screen reader gives it.
    for (auto* c : traverser->getAllComponents (&ed))
        order.add (spokenTitle (c));

    // DELETE is left out while it is disabled.
    const juce::StringArray expected { "Normal", "Previous preset", "Preset", "Next preset", "Save", "Output", "Freeze", "Old",
                                       "Sync", "1/4 division", "Time", "Feedback", "Fade", "Age", "Spread", "Mix", "Low", "High" };
    // Joined into one string, so a failure shows the whole order at once.
    EXPECT_EQ (order.joinIntoString (", "), expected.joinIntoString (", "));
}

TEST_F (EditorAccessibility, KeysStepKnobsAndFadersAsOneGestureEach)
{
    openEditor();
    auto& time = control<juce::Slider> ("Time");
    auto& high = control<juce::Slider> ("High");

    struct Case
    {
        const char* what;
        juce::Slider* slider;
        const char* parameterId;
        float before;
        int key;
        float after;   // plain value
    };

    // High runs 0 to 100 %, so an arrow moves it 1 and a page key moves it 10, and 95 plus 10
    // stops at 100. Home and End go to Time's 50 and 4000 ms.
    const Case cases[] {
        { "up: a hundredth of the travel", &high, "octaveHigh", 50.0f, juce::KeyPress::upKey, 51.0f },
        { "right: the same", &high, "octaveHigh", 50.0f, juce::KeyPress::rightKey, 51.0f },
        { "down", &high, "octaveHigh", 50.0f, juce::KeyPress::downKey, 49.0f },
        { "left", &high, "octaveHigh", 50.0f, juce::KeyPress::leftKey, 49.0f },
        { "page up: a tenth", &high, "octaveHigh", 50.0f, juce::KeyPress::pageUpKey, 60.0f },
        { "page down", &high, "octaveHigh", 50.0f, juce::KeyPress::pageDownKey, 40.0f },
        { "page up near the top stops there", &high, "octaveHigh", 95.0f, juce::KeyPress::pageUpKey, 100.0f },
        { "home", &time, "time", 500.0f, juce::KeyPress::homeKey, 50.0f },
        { "end", &time, "time", 500.0f, juce::KeyPress::endKey, 4000.0f },
    };

    for (const auto& c : cases)
    {
        processor.setParameterValue (c.parameterId, c.before);
        // Made after the starting value is set, so only the key's gesture is recorded: one begin
        // and one end for that parameter.
        GestureRecorder recorder (processor);
        EXPECT_TRUE (press (*c.slider, c.key)) << c.what;
        EXPECT_NEAR (value (c.parameterId), c.after, 0.01f) << c.what;
        EXPECT_EQ (recorder.gestures, "+" + juce::String (c.parameterId) + " -" + juce::String (c.parameterId) + " ") << c.what;
    }

    // On a skewed range a step is a hundredth of the knob's travel, not of the milliseconds.
    processor.setParameterValue ("time", 500.0f);
    // Time is compared as a proportion of travel because its range is skewed.
    const auto travel = time.valueToProportionOfLength (time.getValue());
    press (time, juce::KeyPress::upKey);
    EXPECT_NEAR (time.valueToProportionOfLength (time.getValue()), travel + 0.01, 0.001);

    // At an end a key changes nothing and tells the host nothing.
    processor.setParameterValue ("octaveHigh", 0.0f);
    GestureRecorder recorder (processor);
    EXPECT_TRUE (press (high, juce::KeyPress::downKey));
    // Nothing changes at the end of the range, so no gesture is recorded; the key still counts as
    // used.
    EXPECT_EQ (recorder.gestures, "");

    // Tab and other keys are left to the editor.
    EXPECT_FALSE (press (high, juce::KeyPress::tabKey));
    // A false result leaves the key to the editor, which moves focus on Tab.
    EXPECT_FALSE (press (high, 'a'));
}

TEST_F (EditorAccessibility, SpaceAndReturnFlipTheSwitches)
{
    openEditor();
    for (auto [title, parameterId] : { std::pair { "Freeze", "freeze" }, std::pair { "Sync", "sync" } })
    {
        auto& button = control<juce::Button> (title);
        // The pairs run in order from the switch's starting value of 0: Space turns it on, then
        // Return turns it back off.
        for (auto [key, expected] : { std::pair { (int) juce::KeyPress::spaceKey, 1.0f }, std::pair { (int) juce::KeyPress::returnKey, 0.0f } })
        {
            GestureRecorder recorder (processor);
            EXPECT_TRUE (press (button, key)) << title;
            EXPECT_EQ (value (parameterId), expected) << title;
            EXPECT_EQ (recorder.gestures, "+" + juce::String (parameterId) + " -" + juce::String (parameterId) + " ") << title;
        }
    }
}

TEST_F (EditorAccessibility, ArrowsMoveTheDivisionAndSpaceFollowsTheClickRule)
{
    openEditor();
    processor.setParameterValue ("sync", 0.0f);
    processor.setParameterValue ("division", 2.0f);
    processor.setParameterValue ("dotted", 1.0f);
    editor->animate (juce::Time::getMillisecondCounterHiRes());

    // The row that wants keyboard focus is the single Tab stop among the six, or -1 if none does.
    const auto focusedRow = [this]
    {
        for (int row = 0; row < 6; ++row)
            if (auto* choice = withTitle (juce::StringArray { "1/32", "1/16", "1/8", "1/4", "1/2", "1 bar" }[row] + " division"))
                if (choice->getWantsKeyboardFocus())
                    return row;
        return -1;
    };
    const auto rowKey = [&] (int key)
    {
        auto* choice = withTitle (juce::StringArray { "1/32", "1/16", "1/8", "1/4", "1/2", "1 bar" }[focusedRow()] + " division");
        GestureRecorder recorder (processor);
        EXPECT_TRUE (press (*choice, key));
        return recorder.gestures;
    };
    // Each key step is expected to report all three parameters as gestures, in this order, even
    // when one does not change.
    const juce::String allThree { "+division -division +dotted -dotted +sync -sync " };

    // Space on the selected row with sync off: sync on, no dotted toggle.
    EXPECT_EQ (rowKey (juce::KeyPress::spaceKey), allThree);
    // Space on the selected row only turns sync on while sync is off, and it clears dotted.
    EXPECT_EQ (value ("sync"), 1.0f);
    EXPECT_EQ (value ("dotted"), 0.0f);

    // Again, now that it is lit: dotted on; a third time: off.
    rowKey (juce::KeyPress::spaceKey);
    EXPECT_EQ (value ("dotted"), 1.0f);
    rowKey (juce::KeyPress::returnKey);
    EXPECT_EQ (value ("dotted"), 0.0f);

    struct Step { int key; int division; };
    // The steps chain from the previous division: Down and Right add 1, Up and Left take 1, End
    // goes to 5 and Home to 0. Down at 5 and Up at 0 stay put but still report all three gestures.
    for (auto step : { Step { juce::KeyPress::downKey, 3 }, Step { juce::KeyPress::rightKey, 4 }, Step { juce::KeyPress::upKey, 3 },
                       Step { juce::KeyPress::leftKey, 2 }, Step { juce::KeyPress::endKey, 5 }, Step { juce::KeyPress::downKey, 5 },
                       Step { juce::KeyPress::homeKey, 0 }, Step { juce::KeyPress::upKey, 0 } })
    {
        // Dotted is turned on before each step to show that every move returns to straight time.
        processor.setParameterValue ("dotted", 1.0f);
        EXPECT_EQ (rowKey (step.key), allThree);
        EXPECT_EQ (value ("division"), (float) step.division);
        EXPECT_EQ (value ("dotted"), 0.0f);   // moving means straight time, as the wheel does
        EXPECT_EQ (focusedRow(), step.division);   // the Tab stop follows the selection
    }
}
