// The editor window as a user and a host see it: where every control sits at
// each size, what it is attached to, how it feels, its tooltip, and how the
// window can be resized.
#include "EditorFixture.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace editortest;

namespace
{
// The kind decides which checks apply. Knobs and faders get the slider style, feel and colour
// checks. Toggles get the two-way attachment check. Text buttons and the combo box have no
// parameter and are only checked for layout and tooltip.
enum class Kind { knob, fader, toggle, textButton, comboBox };

// Every test finds a row's control by its tooltip through childWithTooltip, so changing a tooltip
// text breaks every lookup of that row.
struct ControlRow
{
    const char* tooltip;   // UTF-8, exactly as the user reads it
    Kind kind;
    const char* parameterId;   // empty for the preset bar
    juce::uint32 colour;   // knob fill, fader thumb; 0 when the control has none
    // The expected getMouseDragSensitivity; it is only checked for knobs and faders.
    int dragSensitivity;
};

// Some tests index rows directly: 0 is TIME, 6 is OLD and 7 is OUTPUT. Inserting or reordering
// rows shifts those lookups.
const ControlRow controls[] {
    { "TIME • 50–4000 ms", Kind::knob, "time", 0xff147672, 220 },
    { "FEEDBACK • 0–100%", Kind::knob, "feedback", 0xffd78b13, 220 },
    { "FADE - wet repeat attack, 2 to 250 ms", Kind::knob, "fade", 0xffd8af35, 220 },
    { "AGE • 0–100%", Kind::knob, "age", 0xff67496e, 220 },
    { "SPREAD • 0–100%", Kind::knob, "spread", 0xff147f7c, 220 },
    { "MIX • Dry/Wet", Kind::knob, "mix", 0xffbd4352, 220 },
    { "OLD • random ±31-cent wow/flutter and short tape dropouts up to −6 dB", Kind::knob, "ageMotion", 0xff9b6334, 180 },
    { "OUTPUT - total output gain; double-click for 0 dB", Kind::knob, "output", 0xff9b6334, 200 },
    { "LOW • octave-down level (85 Hz high-pass)", Kind::fader, "octaveLow", 0xff715377, 150 },
    { "NORMAL • unshifted reverse-delay level", Kind::fader, "octaveNormal", 0xffc69650, 150 },
    { "HIGH • octave-up level (4.8 kHz low-pass)", Kind::fader, "octaveHigh", 0xff318c87, 150 },
    { "FREEZE", Kind::toggle, "freeze", 0, 0 },
    { "SYNC on/off • click an active division again for dotted time", Kind::toggle, "sync", 0, 0 },
    { "Previous preset", Kind::textButton, "", 0, 0 },
    { "Choose a factory or user preset, or type a name and press SAVE", Kind::comboBox, "", 0, 0 },
    { "Next preset", Kind::textButton, "", 0, 0 },
    { "Save every current Murmora parameter", Kind::textButton, "", 0, 0 },
    { "Delete the selected user preset", Kind::textButton, "", 0, 0 },
};

class EditorLayout : public EditorTest {};
} // namespace

TEST_F (EditorLayout, ControlsLieOnTheArtworkWithoutOverlappingAndScaleWithTheWindow)
{
    auto& ed = openEditor();

    // At the artwork's own size a control's pixels are its artwork units.
    ed.setSize (1536, 1024);
    // Holds each control's rectangle at 1536 x 1024, which serves as the reference that every
    // other size is scaled from.
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> artwork;
    for (const auto& row : controls)
    {
        auto* control = childWithTooltip (ed, fromUtf8 (row.tooltip));
        ASSERT_NE (control, nullptr) << row.tooltip;
        artwork.emplace_back (fromUtf8 (row.tooltip), boundsOnWindow (ed, *control));
    }

    // Every rectangle must be non-empty and inside the artwork. Each unordered pair is checked
    // once for overlap, because j starts after i.
    for (size_t i = 0; i < artwork.size(); ++i)
    {
        const auto& [name, area] = artwork[i];
        EXPECT_FALSE (area.isEmpty()) << name;
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1536, 1024).contains (area)) << name << " " << area.toString();
        for (size_t j = i + 1; j < artwork.size(); ++j)
            EXPECT_FALSE (area.intersects (artwork[j].second)) << name << " overlaps " << artwork[j].first;
    }

    // The division column sits in the artwork's right-hand column, clear of every control but the SYNC switch above it.
    auto* column = findChild<DivisionSelector> (ed);
    ASSERT_NE (column, nullptr);
    const auto columnArea = boundsOnWindow (ed, *column);
    EXPECT_EQ (columnArea.getX(), 1390);
    EXPECT_EQ (columnArea.getRight(), 1525);
    for (const auto& [name, area] : artwork)
        EXPECT_TRUE (name.startsWith ("SYNC") || ! area.intersects (columnArea)) << name;

    // Every other size scales each rectangle by the window and rounds it.
    for (auto [width, height] : { std::pair { 1200, 800 }, std::pair { 900, 600 }, std::pair { 1350, 900 } })
    {
        ed.setSize (width, height);
        for (const auto& [name, area] : artwork)
        {
            // Each coordinate is scaled on its own and rounded to nearest. At 1200 x 800, artwork
            // x 1390 becomes 1390 * 1200 / 1536 = 1085.9375, which rounds to 1086. The width is
            // scaled separately rather than derived from the right edge, and the double arithmetic
            // keeps the fraction that integer division would drop.
            const int w = width, h = height;
            const auto x = [w] (int v) { return (int) std::lround ((double) v * w / 1536.0); };
            const auto y = [h] (int v) { return (int) std::lround ((double) v * h / 1024.0); };
            const juce::Rectangle<int> expected { x (area.getX()), y (area.getY()), x (area.getWidth()), y (area.getHeight()) };
            auto* control = childWithTooltip (ed, name);
            ASSERT_NE (control, nullptr) << name;
            EXPECT_EQ (boundsOnWindow (ed, *control).toString(), expected.toString()) << name << " at " << width << "x" << height;
            // isShowing needs the editor itself to be on screen, so this only bites when it is.
            // isVisible must hold either way.
            EXPECT_TRUE (control->isShowing() || ! ed.isShowing()) << name;
            EXPECT_TRUE (control->isVisible()) << name;
        }
    }
}

TEST_F (EditorLayout, EachParameterHasOneControlAndTheColumnHasTheRest)
{
    auto& ed = openEditor();

    // Which parameters a control drives: move it and see.
    std::map<juce::String, int> controlsOf;
    // Each slider is pushed to an end, or to the minimum if it already sits at the maximum, so its
    // value always changes. Each toggle is flipped. Every other component returns early. The
    // synchronous notification lets the attachment write the parameter before the values are
    // compared. Controls are not restored, so later controls start from the changed state.
    forEachDescendant (ed, [&] (juce::Component& c)
    {
        const auto before = allValues();
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            slider->setValue (slider->getValue() == slider->getMaximum() ? slider->getMinimum() : slider->getMaximum(), juce::sendNotificationSync);
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
            toggle->setToggleState (! toggle->getToggleState(), juce::sendNotificationSync);
        else
            return;
        // Every parameter whose value differs from the snapshot is charged to this control.
        // before.at requires allValues to return the same ids each time.
        for (const auto& [id, v] : allValues())
            if (v != before.at (id))
                ++controlsOf[id];
    });

    // The legacy octave settings have none; division and dotted belong to the column.
    for (const auto& spec : murmora::parameterSpecs)
    {
        const juce::String id (spec.id);
        // The map default-inserts 0 for any parameter no control moved. Every other spec must be
        // driven by exactly one control.
        const auto expected = (id == "octaveMode" || id == "octaveBlend" || id == "division" || id == "dotted") ? 0 : 1;
        EXPECT_EQ (controlsOf[id], expected) << id;
    }

    // Division is reached through the column instead of a slider. Index 4 is in range, so it
    // arrives unchanged.
    editor->selectDivision (4, false);
    EXPECT_EQ (value ("division"), 4.0f);
}

TEST_F (EditorLayout, OpensAt1200x800WithOnlyItsControlsTooltipWindowAndCornerResizer)
{
    auto& ed = openEditor();
    EXPECT_EQ (ed.getWidth(), 1200);
    EXPECT_EQ (ed.getHeight(), 800);

    int matched = 0;
    for (const auto& row : controls)
        matched += childWithTooltip (ed, fromUtf8 (row.tooltip)) != nullptr ? 1 : 0;
    EXPECT_EQ (matched, (int) std::size (controls));

    EXPECT_NE (findChild<juce::TooltipWindow> (ed), nullptr);
    EXPECT_NE (findChild<juce::ResizableCornerComponent> (ed), nullptr);
    EXPECT_NE (findChild<PresetBar> (ed), nullptr);
    EXPECT_NE (findChild<DivisionSelector> (ed), nullptr);

    // The window holds the knobs, faders and switches, the preset bar (with the
    // box and its four buttons), the division column, the tooltip window and the
    // corner resizer, and nothing else.
    const int presetBarControls = 5;
    // The preset bar's five controls are its own children, not the editor's. That gives 18 - 5 =
    // 13 direct controls, plus the bar, the column, the tooltip window and the corner resizer: 17
    // children.
    EXPECT_EQ (ed.getNumChildComponents(), (int) std::size (controls) - presetBarControls + 1 + 1 + 2);

    // The editor ticks every 33 ms. The reel-angle check in the close and reopen test depends on
    // this timer.
    EXPECT_TRUE (ed.isTimerRunning());
    EXPECT_EQ (ed.getTimerInterval(), 33);
}

TEST_F (EditorLayout, SlidersHaveTheirKindFeelColourAndNoTextBox)
{
    auto& ed = openEditor();
    const auto pi = juce::MathConstants<float>::pi;

    for (const auto& row : controls)
    {
        if (row.kind != Kind::knob && row.kind != Kind::fader)
            continue;

        auto* slider = dynamic_cast<juce::Slider*> (childWithTooltip (ed, fromUtf8 (row.tooltip)));
        ASSERT_NE (slider, nullptr) << row.tooltip;

        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox) << row.tooltip;
        EXPECT_EQ (slider->getMouseDragSensitivity(), row.dragSensitivity) << row.tooltip;

        if (row.kind == Kind::knob)
        {
            EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << row.tooltip;
            const auto rotary = slider->getRotaryParameters();
            // Knobs sweep 1.5 pi, from 1.25 pi to 2.75 pi. With stopAtEnd, a drag past either end
            // holds the value rather than wrapping round.
            EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * pi) << row.tooltip;
            EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * pi) << row.tooltip;
            EXPECT_TRUE (rotary.stopAtEnd) << row.tooltip;
            // The colours are compared as whole ARGB words, so alpha must match as well.
            EXPECT_EQ (slider->findColour (juce::Slider::rotarySliderFillColourId).getARGB(), row.colour) << row.tooltip;
        }
        else
        {
            EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearVertical) << row.tooltip;
            EXPECT_EQ (slider->findColour (juce::Slider::thumbColourId).getARGB(), row.colour) << row.tooltip;
        }
    }
}

TEST_F (EditorLayout, ControlsMoveTheirParameterBothWaysAndDoubleClickGivesTheDefault)
{
    auto& ed = openEditor();

    for (const auto& row : controls)
    {
        // An empty id has its terminator as its first char, which skips the preset bar rows.
        if (*row.parameterId == 0)
            continue;

        auto* parameter = processor.parameterTree.getParameter (row.parameterId);
        ASSERT_NE (parameter, nullptr) << row.parameterId;
        auto* control = childWithTooltip (ed, fromUtf8 (row.tooltip));
        ASSERT_NE (control, nullptr) << row.tooltip;
        const auto& range = parameter->getNormalisableRange();

        if (auto* slider = dynamic_cast<juce::Slider*> (control))
        {
            // The host moves the parameter: the control follows.
            const auto tolerance = 1e-4 * (range.end - range.start);
            // The host writes the value in the parameter's own units, and the slider must show the
            // same number.
            processor.setParameterValue (row.parameterId, range.end);
            EXPECT_NEAR (slider->getValue(), range.end, tolerance) << row.parameterId;

            // The user moves the control: the parameter follows.
            slider->setValue (range.start, juce::sendNotificationSync);
            EXPECT_NEAR (value (row.parameterId), range.start, tolerance) << row.parameterId;

            // getDefaultValue is normalised to 0..1, so it is converted into the parameter's units
            // before being compared with the slider's double-click value.
            const auto defaultValue = range.convertFrom0to1 (parameter->getDefaultValue());
            EXPECT_TRUE (slider->isDoubleClickReturnEnabled()) << row.parameterId;
            EXPECT_NEAR (slider->getDoubleClickReturnValue(), defaultValue, 1e-4) << row.parameterId;
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (control))
        {
            // Host to toggle: writing 1 lights the switch. Toggle to host: switching it off must
            // write exactly 0.
            processor.setParameterValue (row.parameterId, 1.0f);
            EXPECT_TRUE (toggle->getToggleState()) << row.parameterId;

            toggle->setToggleState (false, juce::sendNotificationSync);
            EXPECT_EQ (value (row.parameterId), 0.0f) << row.parameterId;
        }
        else
        {
            // Any other control with a parameter id fails here, so every parameter-driven control
            // must be a slider or a toggle.
            ADD_FAILURE() << row.tooltip << " is neither a slider nor a toggle";
        }
    }

    // Row 7 is OUTPUT. It returns to 0 on double click and prints values with two decimals and a
    // dB suffix.
    auto* output = dynamic_cast<juce::Slider*> (childWithTooltip (ed, fromUtf8 (controls[7].tooltip)));
    ASSERT_NE (output, nullptr);
    EXPECT_DOUBLE_EQ (output->getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (output->getTextFromValue (-6.0), "-6.00 dB");
}

TEST_F (EditorLayout, TooltipsAreExactlyTheControlTexts)
{
    auto& ed = openEditor();

    juce::StringArray expected;
    for (const auto& row : controls)
        expected.add (fromUtf8 (row.tooltip));

    juce::StringArray actual;
    // Any other tooltip client, even one with an empty tooltip, adds an entry and makes the two
    // lists differ.
    forEachDescendant (ed, [&] (juce::Component& c)
    {
        // The box's own text field repeats the box's tooltip.
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
            if (dynamic_cast<juce::ComboBox*> (c.getParentComponent()) == nullptr)
                actual.add (client->getTooltip());
    });

    // Both lists are sorted case-sensitively, so child order doesn't matter but every text must
    // match exactly.
    expected.sort (false);
    actual.sort (false);
    EXPECT_EQ (actual.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // The special characters are real Unicode, not look-alikes.
    const auto old = fromUtf8 (controls[6].tooltip);
    // fromUtf8 must decode each literal's multibyte sequences into these code points. Reading the
    // bytes in another encoding would fail these checks.
    EXPECT_TRUE (old.containsChar ((juce::juce_wchar) 0x2022));
    EXPECT_TRUE (old.containsChar ((juce::juce_wchar) 0x00b1));
    EXPECT_TRUE (old.containsChar ((juce::juce_wchar) 0x2212));
    EXPECT_TRUE (fromUtf8 (controls[0].tooltip).containsChar ((juce::juce_wchar) 0x2013));
}

TEST_F (EditorLayout, ResizingKeepsWithinTheLimitsAndAtThreeToTwo)
{
    auto& ed = openEditor();
    auto* constrainer = ed.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (ed.isResizable());

    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 600);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1536);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1024);
    // A ratio of 1.5 ties the height to two thirds of the width.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5);

    struct Case { int width, height; };
    // The requests go past each limit and off the ratio in both directions.
    for (auto request : { Case { 1536, 1024 }, Case { 2400, 1600 }, Case { 400, 300 }, Case { 1400, 800 },
                          Case { 1000, 1000 }, Case { 1536, 600 }, Case { 900, 1024 } })
    {
        ed.setBoundsConstrained ({ 0, 0, request.width, request.height });
        const auto w = ed.getWidth();
        const auto h = ed.getHeight();
        const auto what = std::to_string (request.width) + "x" + std::to_string (request.height) + " gave "
                        + std::to_string (w) + "x" + std::to_string (h);

        EXPECT_GE (w, 900) << what;
        EXPECT_LE (w, 1536) << what;
        EXPECT_GE (h, 600) << what;
        EXPECT_LE (h, 1024) << what;
        // |2w - 3h| <= 3 keeps the height within one pixel of 2w/3. For example, 900 x 600 gives
        // 0.
        EXPECT_LE (std::abs (2 * w - 3 * h), 3) << what;
    }

    // An oversize request must land exactly on the maximum, and an undersize one exactly on the
    // minimum, not merely inside the limits.
    ed.setBoundsConstrained ({ 0, 0, 2400, 1600 });
    EXPECT_EQ (ed.getBounds().getWidth(), 1536);
    EXPECT_EQ (ed.getBounds().getHeight(), 1024);
    ed.setBoundsConstrained ({ 0, 0, 400, 300 });
    EXPECT_EQ (ed.getWidth(), 900);
    EXPECT_EQ (ed.getHeight(), 600);
}

TEST_F (EditorLayout, ClosingAndReopeningLeavesTheProcessorWorking)
{
    // Each cycle needs a new editor whose reel angles change while it is open. pumpUntil waits on
    // the message loop, so a timer that fails to start again would fail here.
    for (int i = 0; i < 3; ++i)
    {
        const auto& ed = openEditor();
        const auto startAngles = ed.getReelAngles();
        EXPECT_TRUE (pumpUntil ([&] { return ed.getReelAngles() != startAngles; })) << "the reel timer ticks while the window is open";
        closeEditor();
    }
    EXPECT_EQ (processor.getActiveEditor(), nullptr);

    // After the last close the processor must still prepare, process one silent 2 x 256 block at
    // 48 kHz and release.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.prepareToPlay (48000.0, 256);
    processor.processBlock (buffer, midi);
    processor.releaseResources();
}

// Writes snapshots of the editor to look at; also checks the artwork or its
// failure notice is what fills the window.
TEST_F (EditorLayout, SnapshotsAtThreeSizes)
{
    // The preset is chosen before the editor opens; sync, division and freeze are then set on the
    // open editor.
    processor.setSelectedPreset ("factory", "Guitar Bloom");
    auto& ed = openEditor();
    processor.setParameterValue ("sync", 1.0f);
    processor.setParameterValue ("division", 3.0f);
    processor.setParameterValue ("freeze", 1.0f);

    int size = 0;
    // Whether the background resource is compiled in decides which pixel checks apply.
    const bool haveArtwork = BinaryData::getNamedResource ("murmora_background_png", size) != nullptr;

    for (auto [width, height] : { std::pair { 1536, 1024 }, std::pair { 1200, 800 }, std::pair { 900, 600 } })
    {
        ed.setSize (width, height);
        // The snapshot is taken at scale 1 with children, so the image size equals the window
        // size.
        const auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), width);
        ASSERT_EQ (image.getHeight(), height);

        ASSERT_TRUE (writeSnapshot (image, "editor-" + juce::String (width) + "x" + juce::String (height) + ".png"));

        // The notice's red field starts 20 pixels in; the artwork covers everything.
        const juce::uint32 notice = 0xff5b1010;
        // x 30 lies inside the notice's red field, which starts 20 pixels in. (5, 5) lies in the
        // border, which must be opaque black when there is no artwork.
        const auto inner = image.getPixelAt (30, height / 2).getARGB();
        const auto corner = image.getPixelAt (5, 5).getARGB();
        if (haveArtwork)
            EXPECT_NE (inner, notice);
        else
        {
            EXPECT_EQ (inner, notice);
            EXPECT_EQ (corner, 0xff000000u);
        }
    }
}

// The user guide's picture of the editor (docs/editor.png): a factory preset
// chosen as a user chooses it, so every control shows what the name in the box
// says. Each knob and fader stands at the preset's value.
TEST_F (EditorLayout, GuidePictureShowsTheStateOfThePresetItNames)
{
    auto& ed = openEditor();
    ed.setSize (1200, 800);
    // settle lets pending updates run before the preset is chosen.
    settle();

    const auto* preset = murmora::findFactoryPreset ("Split Personality");
    ASSERT_NE (preset, nullptr);
    // The combo box IDs are the preset's index in factoryPresets plus one, because 0 means no
    // selection. The synchronous notification makes the box's listener load the preset now, as a
    // user's choice would.
    presetBox().setSelectedId ((int) (preset - murmora::factoryPresets.data()) + 1, juce::sendNotificationSync);
    settle();

    EXPECT_EQ (presetBox().getText(), juce::String (preset->name));
    for (const auto& row : controls)
    {
        // Rows with no parameter and the toggle rows are skipped; sync and freeze are checked on
        // their raw values below.
        if (juce::String (row.parameterId).isEmpty() || row.kind == Kind::toggle)
            continue;
        auto* slider = dynamic_cast<juce::Slider*> (childWithTooltip (ed, fromUtf8 (row.tooltip)));
        ASSERT_NE (slider, nullptr) << row.parameterId;
        // This relies on preset->values being ordered like parameterSpecs, so the spec's position
        // indexes the stored value.
        const auto index = std::find_if (murmora::parameterSpecs.begin(), murmora::parameterSpecs.end(),
                                         [&] (const auto& spec) { return juce::String (spec.id) == row.parameterId; })
                         - murmora::parameterSpecs.begin();
        // OUTPUT is expected at 0 whatever value the preset stores at that index.
        const auto expected = juce::String (row.parameterId) == "output" ? 0.0f : preset->values[(size_t) index];
        EXPECT_NEAR (slider->getValue(), expected, 0.01) << row.parameterId;
    }
    EXPECT_EQ (processor.parameterTree.getRawParameterValue ("sync")->load(), preset->valueOf (murmora::ParameterIndex::sync));
    // Freeze must be off after the preset loads.
    EXPECT_EQ (processor.parameterTree.getRawParameterValue ("freeze")->load(), 0.0f);

    const auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (writeSnapshot (image, "editor-guide-1200x800.png"));
}
