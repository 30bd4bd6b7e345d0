// The painted division column: clicks and wheel movements as the host sees
// them, as parameter values and as change gestures.
#include "EditorFixture.h"

#include <vector>

using namespace editortest;

namespace
{
// The exact recorder text expected after an action on the column: a + and a - entry for each of
// division, dotted and sync, in that order, with a trailing space. It is compared as one string,
// so both the order and the count of entries matter.
const juce::String allThreeGestures { "+division -division +dotted -dotted +sync -sync " };

// Chooses the editor entry point a case drives: mouseDown for click, mouseWheelMove for wheel.
enum class Action { click, wheel };

// One table row holds the three parameter values written before the action, the action and where
// it lands in artwork units, and the values and gesture text expected afterwards.
struct Case
{
    const char* what;
    // These three fields are the start state, written through setParameterValue at the top of each
    // case. Going by the case texts, division index 0 is 1/32 and 5 is 1 bar.
    bool syncBefore;
    int divisionBefore;
    bool dottedBefore;
    Action action;
    float ax, ay;         // artwork units
    // A positive deltaY steps towards 1/32 (a lower index), and a negative one towards 1 bar.
    float deltaX, deltaY; // wheel only
    int division;         // expected afterwards
    bool dotted;
    bool sync;
    // When false the recorder must stay empty, and all three parameters must keep their start
    // values exactly.
    bool gestures;        // all three, in order; otherwise none
};

// The rows pin the hit areas. A click hits for ay 490 to 716 and ax 1390 to 1534. The wheel's band
// is two units lower: 492 and 718 hit, 491 and 719 miss. A click on a new row sets sync on and
// dotted off. A click on the held row flips dotted when sync is on. When sync is off, it turns
// sync on and clears dotted. The wheel moves one index per event, clamped at 0 and 5, clears
// dotted and sets sync. A sideways-only delta counts as up.
const Case cases[] {
    { "sync off, click the 1/8 row", false, 0, false, Action::click, 1477, 584, 0, 0, 2, false, true, true },
    { "sync on, click the lit row: dotted on", true, 2, false, Action::click, 1477, 584, 0, 0, 2, true, true, true },
    { "sync on, click the lit row again: dotted off", true, 2, true, Action::click, 1477, 584, 0, 0, 2, false, true, true },
    { "sync off, click the held row: sync on, no toggle", false, 2, false, Action::click, 1477, 584, 0, 0, 2, false, true, true },
    { "sync off and dotted on, click the held row", false, 2, true, Action::click, 1477, 584, 0, 0, 2, false, true, true },
    { "dotted on, click another row", true, 2, true, Action::click, 1477, 658, 0, 0, 4, false, true, true },
    { "click the 1 bar row", false, 0, false, Action::click, 1477, 695, 0, 0, 5, false, true, true },
    { "ay 530 lies in two bands: the upper row wins", false, 3, false, Action::click, 1477, 530, 0, 0, 0, false, true, true },
    { "top edge of the 1/32 band", false, 3, false, Action::click, 1477, 490, 0, 0, 0, false, true, true },
    { "bottom edge of the 1 bar band", false, 0, false, Action::click, 1477, 716, 0, 0, 5, false, true, true },
    { "left edge of the column", false, 0, false, Action::click, 1390, 625, 0, 0, 3, false, true, true },
    { "right edge of the column", false, 0, false, Action::click, 1534, 625, 0, 0, 3, false, true, true },
    { "ay 717 is in no band", false, 3, true, Action::click, 1477, 717, 0, 0, 3, true, false, false },
    { "ay 489 is in no band", false, 3, true, Action::click, 1477, 489, 0, 0, 3, true, false, false },
    { "ax 1389 is left of the column", false, 3, false, Action::click, 1389, 584, 0, 0, 3, false, false, false },
    { "ax 1535 is right of the column", false, 3, false, Action::click, 1535, 584, 0, 0, 3, false, false, false },
    { "wheel down steps towards 1 bar, dotted off, sync on", false, 3, true, Action::wheel, 1477, 600, 0, -0.2f, 4, false, true, true },
    { "wheel up steps towards 1/32", true, 3, false, Action::wheel, 1477, 600, 0, 0.2f, 2, false, true, true },
    { "wheel up at 1/32 stays there", true, 0, false, Action::wheel, 1477, 600, 0, 0.2f, 0, false, true, true },
    { "wheel down at 1 bar stays there", true, 5, false, Action::wheel, 1477, 600, 0, -0.2f, 5, false, true, true },
    { "a sideways wheel counts as up", false, 3, false, Action::wheel, 1477, 600, 0.3f, 0, 2, false, true, true },
    { "wheel never toggles dotted on the lit row", true, 3, true, Action::wheel, 1477, 625, 0, 0.2f, 2, false, true, true },
    { "wheel at the top of its band", false, 3, false, Action::wheel, 1400, 492, 0, 0.2f, 2, false, true, true },
    { "wheel at the bottom of its band", false, 3, false, Action::wheel, 1534, 718, 0, -0.2f, 4, false, true, true },
    { "wheel above its band", false, 3, false, Action::wheel, 1477, 491, 0, 0.2f, 3, false, false, false },
    { "wheel below its band", false, 3, false, Action::wheel, 1477, 719, 0, -0.2f, 3, false, false, false },
    { "wheel left of the column", false, 3, false, Action::wheel, 1389, 600, 0, 0.2f, 3, false, false, false },
};

// Adds eventAt to EditorTest so the cases can be written in artwork units and still hit the same
// spot at any window size.
class DivisionColumn : public EditorTest
{
protected:
    // Scales by the editor's current size, not a fixed 1200 x 800. At 1200 x 800, (1477, 584)
    // becomes (1153.90625, 456.25). The event has no modifiers, default pen values and a click
    // count of 1, and the editor is both its event and original component.
    juce::MouseEvent eventAt (float ax, float ay)
    {
        // Pixels of the 1200 x 800 window, mapped exactly from artwork units.
        const juce::Point<float> position { ax * (float) editor->getWidth() / 1536.0f, ay * (float) editor->getHeight() / 1024.0f };
        // One timestamp and one position serve as both the event and the mouse-down values, so the
        // event reads as a fresh press with no drag distance.
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(), now, position, now, 1, false };
    }
};
} // namespace

TEST_F (DivisionColumn, ClicksAndWheelPickTheDivisionDottedAndSync)
{
    openEditor();
    // ASSERT ends the test here if the editor opens at any other width, so no case runs at an
    // unexpected size.
    ASSERT_EQ (editor->getWidth(), 1200);

    for (const auto& c : cases)
    {
        // All three parameters are rewritten for every case, so nothing carries over from the
        // previous case's outcome.
        processor.setParameterValue ("sync", c.syncBefore ? 1.0f : 0.0f);
        processor.setParameterValue ("division", (float) c.divisionBefore);
        processor.setParameterValue ("dotted", c.dottedBefore ? 1.0f : 0.0f);

        // A new recorder is built after the setup writes, so it only sees the gestures the click
        // or wheel causes.
        GestureRecorder recorder (processor);
        const auto event = eventAt (c.ax, c.ay);
        if (c.action == Action::click)
            editor->mouseDown (event);
        else
        {
            // The details start zero-initialised, so only the two deltas are set; every other
            // field stays at its zero or false value.
            juce::MouseWheelDetails wheel {};
            wheel.deltaX = c.deltaX;
            wheel.deltaY = c.deltaY;
            editor->mouseWheelMove (event, wheel);
        }

        // Division is read back as a float and truncated to compare with the index.
        EXPECT_EQ ((int) value ("division"), c.division) << c.what;
        // Dotted and sync are compared as booleans, split at 0.5.
        EXPECT_EQ (value ("dotted") >= 0.5f, c.dotted) << c.what;
        EXPECT_EQ (value ("sync") >= 0.5f, c.sync) << c.what;
        EXPECT_EQ (recorder.gestures, c.gestures ? allThreeGestures : juce::String()) << c.what;
        // The editor's own index must agree with the parameter, on misses as well as hits.
        EXPECT_EQ (editor->currentDivisionIndex(), c.division) << c.what;
    }
}

TEST_F (DivisionColumn, TheSyncSwitchFollowsAColumnClick)
{
    openEditor();
    auto* syncButton = dynamic_cast<juce::ToggleButton*> (
        childWithTooltip (*editor, fromUtf8 ("SYNC on/off • click an active division again for dotted time")));
    ASSERT_NE (syncButton, nullptr);
    // The fixture opens the editor with sync off, so the switch starts unlit.
    EXPECT_FALSE (syncButton->getToggleState());

    // ay 625 lies in the band that selects index 3, as the column-edge rows of the table show. The
    // switch must show sync on as soon as mouseDown returns, with no message pumping.
    editor->mouseDown (eventAt (1477, 625));
    EXPECT_TRUE (syncButton->getToggleState());
}

TEST_F (DivisionColumn, SelectDivisionClampsAnyIndex)
{
    openEditor();
    // Below-range and above-range indices clamp to 0 and 5. In-range 4 passes through unchanged.
    for (auto [index, expected] : { std::pair { -3, 0 }, std::pair { 9, 5 }, std::pair { 4, 4 } })
    {
        editor->selectDivision (index, false);
        EXPECT_EQ ((int) value ("division"), expected) << index;
    }
}
