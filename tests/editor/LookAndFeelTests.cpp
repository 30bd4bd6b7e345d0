// What the two look-and-feels put on screen, checked on rendered pixels.
#include "EditorFixture.h"

#include "editor/PaperKnobLookAndFeel.h"
#include "editor/PresetLookAndFeel.h"

using namespace editortest;

namespace
{
using PaperKnob = PaperKnobLookAndFeel;
using PresetLook = PresetLookAndFeel;

juce::Image render (juce::Component& component)
{
    // Renders the whole component at scale 1, including its children, so one image pixel is one
    // component pixel.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

int maxAlpha (const juce::Image& image)
{
    // The highest alpha over every pixel. A result of 0 means nothing was drawn.
    int result = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());
    return result;
}

// The colour of the most opaque pixel.
juce::Colour strongestPixel (const juce::Image& image)
{
    // The comparison is strictly greater, so the first pixel at the top alpha wins, scanning rows
    // top to bottom. A fully transparent image returns transparent black.
    juce::Colour best = juce::Colours::transparentBlack;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    // Only red, green and blue are compared, each within the tolerance; alpha is ignored.
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

class LookAndFeels : public EditorTest {};
} // namespace

TEST_F (LookAndFeels, DeleteTextIsDimmedWhileDisabled)
{
    openEditor();
    // The button is sized as at the artwork's own scale before rendering.
    editor->setSize (1536, 1024);
    auto& deleteButton = button ("DELETE");

    for (bool enabled : { false, true })
    {
        deleteButton.setEnabled (enabled);
        const auto image = render (deleteButton);
        const auto strongest = strongestPixel (image);
        // The most opaque pixel sits at alpha 255 when enabled and 173 (within 1) when disabled,
        // while its colour stays the same in both states.
        EXPECT_NEAR (strongest.getAlpha(), enabled ? 255 : 173, 1) << (enabled ? "enabled" : "disabled");
        EXPECT_TRUE (near (strongest, juce::Colour (0xffffe0ad))) << strongest.toString();
    }
}

TEST_F (LookAndFeels, PresetButtonsDrawTextButNeverTheArrowsOrAnyBackground)
{
    PresetLook look;
    struct Case { const char* text; bool drawsSomething; };

    // Only the exact texts "<" and ">" draw nothing. "<<" contains them yet still draws. Empty
    // text draws nothing, and neither state adds a background.
    for (const auto& c : { Case { "<", false }, Case { ">", false }, Case { "<<", true }, Case { "SAVE", true }, Case { "", false } })
    {
        juce::TextButton b (c.text);
        b.setLookAndFeel (&look);
        b.setBounds (0, 0, 160, 29);
        for (bool down : { false, true })
        {
            b.setState (down ? juce::Button::buttonDown : juce::Button::buttonNormal);
            EXPECT_EQ (maxAlpha (render (b)) > 0, c.drawsSomething) << "'" << c.text << "'" << (down ? " pressed" : "");
        }
        b.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeels, PresetBoxShowsOnlyItsTextInTheTypewriterFace)
{
    openEditor();
    auto& box = presetBox();
    auto* look = dynamic_cast<PresetLook*> (&box.getLookAndFeel());
    ASSERT_NE (look, nullptr);
    EXPECT_TRUE (look->hasTypewriterTypeface());

    struct Case { int height; float fontHeight; };
    // Heights 20 and 26 expect 0.65 of the box height (13 and 16.9). Height 36 would give 23.4 but
    // expects 17.
    for (auto c : { Case { 36, 17.0f }, Case { 20, 13.0f }, Case { 26, 16.9f } })
    {
        box.setSize (350, c.height);
        const auto font = look->getComboBoxFont (box);
        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1e-3) << "box height " << c.height;
        // The face name must contain "mono" in any letter case.
        EXPECT_TRUE (font.getTypefaceName().containsIgnoreCase ("mono")) << font.getTypefaceName();
    }

    EXPECT_FLOAT_EQ (look->getPopupMenuFont().getHeight(), 16.0f);
    EXPECT_TRUE (look->makeTypewriterFont (15.0f).getTypefaceName().containsIgnoreCase ("mono"));

    // No frame, fill or arrow: every visible pixel is the text colour.
    box.setSize (350, 36);
    box.setText ("Guitar Bloom", juce::dontSendNotification);
    const auto image = render (box);
    int textPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Pixels below alpha 160 are skipped as antialiased edges. Each remaining pixel must
            // be within 12 of the ink colour.
            if (pixel.getAlpha() < 160)
                continue;
            ++textPixels;
            EXPECT_TRUE (near (pixel, juce::Colour (0xff241a15), 12)) << pixel.toString() << " at " << x << "," << y;
            // Returns at the first mismatch, so one bad render reports one failure instead of one
            // per pixel.
            if (! near (pixel, juce::Colour (0xff241a15), 12))
                return;
        }
    // More than 20 strong pixels are needed, so a blank render fails.
    EXPECT_GT (textPixels, 20);
}

// The empty box's prompt is ink on the paper panel, in the box's own text
// colour at half strength, not the light text of the dark default scheme.
TEST_F (LookAndFeels, EmptyBoxPromptIsDrawnInTheBoxTextColour)
{
    openEditor();
    auto& box = presetBox();
    box.setSize (350, 36);
    // Clearing both the selection and the text makes the box show its empty-state prompt.
    box.setSelectedId (0, juce::dontSendNotification);
    box.setText ({}, juce::dontSendNotification);
    ASSERT_TRUE (box.getText().isEmpty());

    const auto image = render (box);
    int promptPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Pixels below alpha 40 are ignored. Any pixel at alpha 40 or above must have
            // brightness below 0.3.
            if (pixel.getAlpha() < 40)
                continue;
            ++promptPixels;
            ASSERT_LT (pixel.getBrightness(), 0.3f) << "a light prompt pixel " << pixel.toString() << " at " << x << "," << y;
        }
    // More than 20 prompt pixels are needed, so a prompt that doesn't draw at all fails.
    EXPECT_GT (promptPixels, 20);
}

TEST_F (LookAndFeels, TogglesAndHorizontalSlidersDrawNothing)
{
    PaperKnob look;

    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&look);
    toggle.setBounds (0, 0, 130, 125);
    // Toggles must render fully transparent in both states, and so must horizontal sliders.
    for (bool on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        EXPECT_EQ (maxAlpha (render (toggle)), 0) << (on ? "on" : "off");
    }
    toggle.setLookAndFeel (nullptr);

    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    horizontal.setLookAndFeel (&look);
    horizontal.setBounds (0, 0, 137, 34);
    EXPECT_EQ (maxAlpha (render (horizontal)), 0);
    horizontal.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeels, KnobPointerSweepsFromLowerLeftThroughTheTopToLowerRight)
{
    PaperKnob look;
    const auto pointerColour = juce::Colour (0xff16110e);
    const auto pi = juce::MathConstants<float>::pi;

    struct Case { double value; float angle; };
    // The angle is linear in the value: 0 gives 1.25 pi, 0.5 gives 2 pi (straight up), and 1 gives
    // 2.75 pi.
    for (auto c : { Case { 0.0, 1.25f * pi }, Case { 0.5, 2.0f * pi }, Case { 1.0, 2.75f * pi } })
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&look);
        knob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
        knob.setRange (0.0, 1.0);
        knob.setValue (c.value, juce::dontSendNotification);
        knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffd78b13));
        knob.setBounds (0, 0, 200, 200);

        const auto image = render (knob);
        // r is 84 pixels for a 200-pixel knob.
        const auto r = 0.84f * 200.0f * 0.5f;
        // Angles are measured clockwise from the top around the centre (100, 100). At 2 pi and
        // distance 0.45, the sample is (100, 100 - 37.8), which rounds to (100, 62).
        const auto at = [&] (float angle, float distance) {
            return image.getPixelAt (juce::roundToInt (100.0f + distance * r * std::sin (angle)),
                                     juce::roundToInt (100.0f - distance * r * std::cos (angle)));
        };

        EXPECT_TRUE (near (at (c.angle, 0.45f), pointerColour)) << "value " << c.value << ": " << at (c.angle, 0.45f).toString();
        // The opposite side must not show the pointer colour, so a symmetric mark through the hub
        // can't pass.
        EXPECT_FALSE (near (at (c.angle + pi, 0.45f), pointerColour)) << "value " << c.value;
        // The centre pixel must be the hub colour.
        EXPECT_TRUE (near (image.getPixelAt (100, 100), juce::Colour (0xff3a2f24))) << "hub";
        knob.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeels, FaderTabSitsOnTheValueInTheThumbColour)
{
    PaperKnob look;
    const auto thumb = juce::Colour (0xff318c87);

    for (double v : { 0.0, 0.5, 1.0 })
    {
        juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader.setLookAndFeel (&look);
        fader.setRange (0.0, 1.0);
        fader.setValue (v, juce::dontSendNotification);
        fader.setColour (juce::Slider::thumbColourId, thumb);
        fader.setBounds (0, 0, 34, 148);

        const auto image = render (fader);
        // Just above the thumb position, clear of the tab's shade line.
        const auto y = juce::roundToInt (fader.getPositionOfValue (v)) - 1;
        // x 21 lies within the 34-pixel-wide fader, where the tab must show the thumb colour
        // within 6 per channel.
        EXPECT_TRUE (near (image.getPixelAt (21, y), thumb)) << "value " << v << ": " << image.getPixelAt (21, y).toString();
        fader.setLookAndFeel (nullptr);
    }
}
