// Knobs, faders and toggles drawn to sit on the painted tape machine.
#include "editor/PaperKnobLookAndFeel.h"

namespace
{
// Curved joints and rounded ends, so the pointer, the groove and the tab outline end in round
// caps.
juce::PathStrokeType roundedStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

// Drawing nothing does not stop the button from taking clicks over its bounds.
void PaperKnobLookAndFeel::drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool)
{
    // The artwork and the editor's painting show the switch state.
}

void PaperKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPosProportional, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider& slider)
{
    // The knob is 84% of the shorter side and centred. In a 100 x 80 box it is 67.2 across, inset
    // 16.4 from the left and 6.4 from the top, with r = 33.6.
    const auto diameter = 0.84f * (float) juce::jmin (width, height);
    const auto left = (float) x + ((float) width - diameter) * 0.5f;
    const auto top = (float) y + ((float) height - diameter) * 0.5f;
    const auto r = diameter * 0.5f;
    const auto cx = left + r;
    const auto cy = top + r;

    // The layers go bottom to top: a shadow offset down and right, the dark body, then the
    // coloured cap inset by 0.1 r on each side.
    g.setColour (juce::Colour (0x66000000));
    g.fillEllipse (left + 2.5f, top + 4.0f, diameter, diameter);

    g.setColour (juce::Colour (0xff17130f));
    g.fillEllipse (left, top, diameter, diameter);

    const juce::Rectangle<float> cap (left + 0.1f * r, top + 0.1f * r, diameter - 0.2f * r, diameter - 0.2f * r);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.fillEllipse (cap);

    // A highlight fading from the upper left to the lower right, inset slightly more than the cap.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x2effffff), left + 0.55f * r, top + 0.45f * r,
                                             juce::Colour (0x00000000), left + diameter, top + diameter, false));
    g.fillEllipse (left + 0.13f * r, top + 0.13f * r, diameter - 0.26f * r, diameter - 0.26f * r);

    g.setColour (juce::Colour (0xff221b15));
    // The rim width grows with the knob but never drops below 1.5 pixels.
    g.drawEllipse (cap, juce::jmax (1.5f, 0.045f * r));

    // Angle 0 points up and angles grow clockwise.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto s = std::sin (angle);
    const auto c = std::cos (angle);
    juce::Path pointer;
    // The pointer runs from 0.18 r to 0.72 r out along the angle. x adds sin and y subtracts cos
    // because angle 0 points up and screen y grows downward.
    pointer.startNewSubPath (cx + 0.18f * r * s, cy - 0.18f * r * c);
    pointer.lineTo (cx + 0.72f * r * s, cy - 0.72f * r * c);
    g.setColour (juce::Colour (0xff16110e));
    g.strokePath (pointer, roundedStroke (juce::jmax (2.2f, 0.075f * r)));

    // The hub is 0.15 r across and is drawn last so it sits on top of the cap.
    const auto hub = 0.15f * r;
    g.setColour (juce::Colour (0xff3a2f24));
    g.fillEllipse (cx - hub * 0.5f, cy - hub * 0.5f, hub, hub);
}

void PaperKnobLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float, float,
                                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Any other linear style paints nothing here.
    if (style != juce::Slider::LinearVertical)
        return;

    const auto w = (float) width;
    const auto h = (float) height;
    // u is the scale unit: the width over 36, but at least 0.55. A 36-pixel-wide fader has u = 1,
    // and its groove ends 10 pixels in from the top and bottom.
    const auto u = juce::jmax (0.55f, w / 36.0f);
    const auto cx = (float) x + w * 0.5f;
    const auto top = (float) y + 10.0f * u;
    const auto bottom = (float) y + h - 10.0f * u;
    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);

    juce::Path grooveShadow;
    grooveShadow.startNewSubPath (cx + 2.2f * u, top + 1.5f * u);
    grooveShadow.cubicTo (cx + 0.7f * u, top + 0.3f * h, cx + 3.1f * u, top + 0.64f * h, cx + 1.4f * u, bottom + 2.0f * u);
    g.setColour (juce::Colour (0x44000000));
    g.strokePath (grooveShadow, roundedStroke (5.8f * u));

    juce::Path groove;
    groove.startNewSubPath (cx - 0.8f * u, top);
    groove.cubicTo (cx + 1.5f * u, top + 0.28f * h, cx - 1.8f * u, top + 0.62f * h, cx + 0.4f * u, bottom);
    g.setColour (juce::Colour (0xff2a1c16));
    g.strokePath (groove, roundedStroke (3.6f * u));

    // Its length shows the value: from the groove's foot up to the tab.
    juce::Path valueStroke;
    // sliderPos is the thumb's pixel y. The stroke bows left through a control point halfway
    // between the foot and that y.
    valueStroke.startNewSubPath (cx + 0.4f * u, bottom);
    valueStroke.quadraticTo (cx - 1.2f * u, (bottom + sliderPos) * 0.5f, cx, sliderPos);
    g.setColour (thumbColour.darker (0.15f));
    g.strokePath (valueStroke, roundedStroke (2.0f * u));

    const auto left = cx - 13.0f * u;
    const auto right = cx + 13.0f * u;
    // The tab is 26 u wide and starts 7.5 u above sliderPos, so the slanted shape sits roughly
    // centred on the value.
    const auto tabTop = sliderPos - 7.5f * u;
    juce::Path tab;
    tab.startNewSubPath (left + u, tabTop + 2.0f * u);
    tab.lineTo (right - 2.2f * u, tabTop);
    tab.lineTo (right, tabTop + 12.2f * u);
    tab.lineTo (left + 3.0f * u, tabTop + 15.0f * u);
    tab.closeSubPath();

    // First a shadow copy offset down and right, then the tab in the thumb colour and its outline.
    g.setColour (juce::Colour (0x66000000));
    g.fillPath (tab, juce::AffineTransform::translation (1.8f * u, 2.5f * u));

    g.setColour (thumbColour);
    g.fillPath (tab);

    g.setColour (juce::Colour (0xff3d2a21));
    g.strokePath (tab, roundedStroke (juce::jmax (1.0f, 1.3f * u)));

    // A light line near the tab's top edge and a dark line just below sliderPos, each at least 0.8
    // pixels thick.
    g.setColour (juce::Colour (0x38ffffff));
    g.drawLine (left + 5.0f * u, tabTop + 4.0f * u, right - 4.0f * u, tabTop + 3.0f * u, juce::jmax (0.8f, u));

    g.setColour (juce::Colour (0x55201812));
    g.drawLine (left + 4.0f * u, sliderPos + 2.0f * u, right - 5.0f * u, sliderPos + u, juce::jmax (0.8f, u));
}
