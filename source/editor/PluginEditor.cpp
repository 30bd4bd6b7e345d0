/*
 * Builds the plug-in window from small spec tables and keeps it in step with the processor's
 * parameter tree. The constructor loads the artwork through the given image source and cuts the
 * reel and dot images out of the background. It sets up each knob, fader and switch, attaches it
 * to its parameter, fixes the Tab order and sets the resize limits. resized maps every artwork box
 * to pixels. A 33 ms timer runs animate, which turns the reels and returns only the areas to
 * repaint. Mouse clicks and wheel moves on the window itself are mapped back to artwork units and
 * passed to the division selector.
 */
#include "editor/PluginEditor.h"

#include "editor/ArtworkLayout.h"
#include "plugin/PluginProcessor.h"

#include <BinaryData.h>

using namespace murmora::layout;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = 6.2831855f;
// 33 ms between ticks gives about 30 animation ticks a second.
constexpr int timerIntervalMs = 33;

using murmora::ParameterIndex;
using murmora::idOf;

// One row per control. The constructor and resized pair a row with a control by array index, so
// the order of the tables must match the control arrays and the layout boxes.
struct KnobSpec
{
    const char* parameterId;
    const char* title;     // as a screen reader names it
    juce::uint32 colour;
    juce::String tooltip;  // also its description for screen readers
};

// Literals holding UTF-8 byte sequences go through here so juce::String reads them as UTF-8.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A parameter's range as a tooltip shows it, from the parameter table: the
// whole-number ends with the given text between them and the unit after
// them ("50–4000 ms", "0–100%").
juce::String rangeText (ParameterIndex index, const char* between)
{
    // Both ends are rounded to whole numbers, so a range of 0.4 to 9.6 would read 0 and 10.
    const auto& spec = murmora::specOf (index);
    const juce::String unit (spec.unit);
    return juce::String (juce::roundToInt (spec.minimum)) + utf8 (between) + juce::String (juce::roundToInt (spec.maximum))
         + (unit == "%" ? unit : " " + unit);
}

constexpr const char* bullet = "\xe2\x80\xa2";
constexpr const char* enDash = "\xe2\x80\x93";

// The caption, then a spaced bullet, then the range with the en dash between its ends.
juce::String rangeTooltip (const char* caption, ParameterIndex index)
{
    return juce::String (caption) + " " + utf8 (bullet) + " " + rangeText (index, enDash);
}

// TIME, FEEDBACK, FADE, AGE, SPREAD, MIX
const std::array<KnobSpec, 6> knobSpecs { {
    { idOf (ParameterIndex::time), "Time", knobColours[0], rangeTooltip ("TIME", ParameterIndex::time) },
    { idOf (ParameterIndex::feedback), "Feedback", knobColours[1], rangeTooltip ("FEEDBACK", ParameterIndex::feedback) },
    { idOf (ParameterIndex::fade), "Fade", knobColours[2], "FADE - wet repeat attack, " + rangeText (ParameterIndex::fade, " to ") },
    { idOf (ParameterIndex::age), "Age", knobColours[3], rangeTooltip ("AGE", ParameterIndex::age) },
    { idOf (ParameterIndex::spread), "Spread", knobColours[4], rangeTooltip ("SPREAD", ParameterIndex::spread) },
    { idOf (ParameterIndex::mix), "Mix", knobColours[5], utf8 ("MIX \xe2\x80\xa2 Dry/Wet") },
} };

// Kept outside the knob table because this knob is set up apart from the loop, with its own drag
// sensitivity.
const KnobSpec oldKnobSpec { idOf (ParameterIndex::ageMotion), "Old", oldKnobColour,
                             utf8 ("OLD \xe2\x80\xa2 random \xc2\xb1" "31-cent wow/flutter and short tape dropouts up to \xe2\x88\x92" "6 dB") };
// The output knob gets its " dB" suffix in the constructor, not from showUnit.
const KnobSpec outputKnobSpec { idOf (ParameterIndex::output), "Output", outputKnobColour, "OUTPUT - total output gain; double-click for 0 dB" };

// LOW, NORMAL, HIGH
const std::array<KnobSpec, 3> faderSpecs { {
    { idOf (ParameterIndex::octaveLow), "Low", faderColours[0], utf8 ("LOW \xe2\x80\xa2 octave-down level (85 Hz high-pass)") },
    { idOf (ParameterIndex::octaveNormal), "Normal", faderColours[1], utf8 ("NORMAL \xe2\x80\xa2 unshifted reverse-delay level") },
    { idOf (ParameterIndex::octaveHigh), "High", faderColours[2], utf8 ("HIGH \xe2\x80\xa2 octave-up level (4.8 kHz low-pass)") },
} };

// Focusable, so Tab and a screen reader can reach the control.
void describeKnob (juce::Slider& slider, const KnobSpec& spec)
{
    describe (slider, spec.title, spec.tooltip);
    slider.setWantsKeyboardFocus (true);
}

// The value a screen reader reads is the parameter's own text with its unit ("500.0 ms").
void showUnit (juce::Slider& slider, juce::AudioProcessorValueTreeState& parameters, const char* parameterId)
{
    // An unknown id or an empty label adds no suffix, and the value reads as a bare number.
    if (auto* parameter = parameters.getParameter (parameterId))
        if (parameter->getLabel().isNotEmpty())
            slider.setTextValueSuffix (" " + parameter->getLabel());
}

// Rotary, with no text box. The sweep runs from 1.25π to 2.75π, which is 270 degrees from lower
// left over the top to lower right (angle 0 is up). It stops at both ends instead of wrapping.
void makeKnob (juce::Slider& knob, juce::LookAndFeel& lookAndFeel, int dragSensitivity)
{
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // This is the drag distance in pixels that covers the whole range, so a larger number means
    // finer control.
    knob.setMouseDragSensitivity (dragSensitivity);
    knob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
}
} // namespace

// Returns a null image when the resource is absent or empty. Repeated names are served from the
// image cache.
juce::Image PavluneAudioProcessorEditor::compiledImage (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

PavluneAudioProcessorEditor::PavluneAudioProcessorEditor (PavluneAudioProcessor& p, ImageSource imageSource)
    : juce::AudioProcessorEditor (p), pluginProcessor (p), presetBar (p, presetLookAndFeel), divisionSelector (p.parameterTree)
{
    auto& parameters = pluginProcessor.parameterTree;

    // A missing resource leaves a null image. If the background is null, the slicing below is
    // skipped and the reel and dot images stay null.
    backgroundImage = imageSource ("murmora_background_png");
    cleanupImage = imageSource ("doodle_cleanup_png");
    presetPanelImage = imageSource ("preset_panel_png");

    if (backgroundImage.isValid())
    {
        // Views into the background's pixels, not copies.
        for (size_t i = 0; i < reelImages.size(); ++i)
            reelImages[i] = backgroundImage.getClippedImage (reelSquares[i]);
        divisionDotImage = backgroundImage.getClippedImage (divisionDotSquare);
    }

    // Each attachment is made after its slider is styled and given its suffix.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto& spec = knobSpecs[i];
        makeKnob (knob, knobLookAndFeel, 220);
        describeKnob (knob, spec);
        showUnit (knob, parameters, spec.parameterId);
        // drawRotarySlider fills the knob's cap with this colour.
        knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (spec.colour));
        addAndMakeVisible (knob);
        knobAttachments.add (std::make_unique<SliderAttachment> (parameters, spec.parameterId, knob));
    }

    makeKnob (oldKnob, knobLookAndFeel, 180);
    describeKnob (oldKnob, oldKnobSpec);
    showUnit (oldKnob, parameters, oldKnobSpec.parameterId);
    oldKnob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (oldKnobSpec.colour));
    addAndMakeVisible (oldKnob);
    oldAttachment = std::make_unique<SliderAttachment> (parameters, oldKnobSpec.parameterId, oldKnob);

    makeKnob (outputKnob, knobLookAndFeel, 200);
    // The attachment replaces this with the parameter's default (0 dB).
    outputKnob.setDoubleClickReturnValue (true, 0.0);
    outputKnob.setTextValueSuffix (" dB");
    // The value pops up in the editor while dragging and on hover, and goes 2000 ms after hovering
    // ends.
    outputKnob.setPopupDisplayEnabled (true, true, this, 2000);
    describeKnob (outputKnob, outputKnobSpec);
    outputKnob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (outputKnobSpec.colour));
    addAndMakeVisible (outputKnob);
    outputAttachment = std::make_unique<SliderAttachment> (parameters, outputKnobSpec.parameterId, outputKnob);

    for (size_t i = 0; i < octaveSliders.size(); ++i)
    {
        auto& fader = octaveSliders[i];
        const auto& spec = faderSpecs[i];
        fader.setLookAndFeel (&knobLookAndFeel);
        fader.setSliderStyle (juce::Slider::LinearVertical);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setMouseDragSensitivity (150);
        describeKnob (fader, spec);
        showUnit (fader, parameters, spec.parameterId);
        // drawLinearSlider uses this colour for the tab and a darker shade of it for the value
        // stroke.
        fader.setColour (juce::Slider::thumbColourId, juce::Colour (spec.colour));
        addAndMakeVisible (fader);
        octaveAttachments[i] = std::make_unique<SliderAttachment> (parameters, spec.parameterId, fader);
    }

    freezeButton.setLookAndFeel (&knobLookAndFeel);
    syncButton.setLookAndFeel (&knobLookAndFeel);
    addAndMakeVisible (freezeButton);
    addAndMakeVisible (syncButton);
    describe (freezeButton, "Freeze", "FREEZE");
    describe (syncButton, "Sync", utf8 ("SYNC on/off \xe2\x80\xa2 click an active division again for dotted time"));
    // The switches and lamps are painted by the editor, so a click only repaints them.
    freezeButton.onClick = [this] { repaint (toPixelBounds (freezeRepaintArea)); };
    syncButton.onClick = [this] { repaint (toPixelBounds (syncRepaintArea)); };
    // The switches bind to the parameter ids "freeze" and "sync" directly.
    freezeAttachment = std::make_unique<ButtonAttachment> (parameters, "freeze", freezeButton);
    syncAttachment = std::make_unique<ButtonAttachment> (parameters, "sync", syncButton);

    // A factory preset can change many parameters at once, including the painted switches and
    // lamps, so the whole window repaints.
    presetBar.onFactoryPresetApplied = [this] { repaint(); };
    addAndMakeVisible (presetBar);

    addAndMakeVisible (divisionSelector);

    // Tab goes through the controls in the panel's reading order, and stays in the window.
    setTitle ("Murmora");
    // Tab and Shift-Tab cycle through these children instead of leaving the window.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    int focusOrder = 0;
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &octaveSliders[1], &presetBar, &outputKnob, &freezeButton, &oldKnob, &syncButton, &divisionSelector,
             &knobs[0], &knobs[1], &knobs[2], &knobs[3], &knobs[4], &knobs[5], &octaveSliders[0], &octaveSliders[2] })
        control->setExplicitFocusOrder (++focusOrder);

    // Every paint covers the whole window, so nothing behind it is drawn first.
    setOpaque (true);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    // The constrainer exists once the window is resizable, and the fixed ratio keeps artwork units
    // square when dragging the size.
    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (aspectRatio);
    // Set last so the first resized call finds every control already made.
    setSize (initialWidth, initialHeight);

    // Seeding the shown lamps and the tick clock here means the first tick measures time from
    // construction and repaints the column only if the lamps really changed.
    shownDivisionLamps = divisionLampsNow();
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (timerIntervalMs);
}

PavluneAudioProcessorEditor::~PavluneAudioProcessorEditor()
{
    // Stopped first so no tick runs while members are being torn down.
    stopTimer();

    // Controls go back to the default look before the look-and-feels die.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
    oldKnob.setLookAndFeel (nullptr);
    outputKnob.setLookAndFeel (nullptr);
    for (auto& fader : octaveSliders)
        fader.setLookAndFeel (nullptr);
    freezeButton.setLookAndFeel (nullptr);
    syncButton.setLookAndFeel (nullptr);
}

juce::Rectangle<float> PavluneAudioProcessorEditor::toPixels (juce::Rectangle<float> artworkArea) const
{
    // Both conversions use the window's current size, so results change after each resize.
    return murmora::layout::toPixels (artworkArea, getWidth(), getHeight());
}

juce::Rectangle<int> PavluneAudioProcessorEditor::toPixelBounds (juce::Rectangle<float> artworkArea) const
{
    return murmora::layout::toPixelBounds (artworkArea, getWidth(), getHeight());
}

float PavluneAudioProcessorEditor::artworkScale() const
{
    // The aspect ratio is fixed, so the width alone gives the scale. If artworkWidth is 1536, a
    // 768-pixel-wide window gives 0.5.
    return (float) getWidth() / artworkWidth;
}

float PavluneAudioProcessorEditor::rawParameterValue (const char* parameterId) const
{
    // An unknown id reads as 0, which the lamp checks treat as off.
    if (auto* value = pluginProcessor.parameterTree.getRawParameterValue (parameterId))
        return value->load();
    return 0.0f;
}

// Every control's bounds come from its artwork box, so all of them scale together. The focus
// outline is refreshed last, after the bounds it follows have moved.
void PavluneAudioProcessorEditor::resized()
{
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds (toPixelBounds (knobBoxes[i]));
    oldKnob.setBounds (toPixelBounds (oldKnobBox));
    outputKnob.setBounds (toPixelBounds (outputKnobBox));
    for (size_t i = 0; i < octaveSliders.size(); ++i)
        octaveSliders[i].setBounds (toPixelBounds (faderBoxes[i]));

    freezeButton.setBounds (toPixelBounds (freezeButtonBox));
    syncButton.setBounds (toPixelBounds (syncButtonBox));

    presetBar.layOut (getWidth(), getHeight());

    divisionSelector.setBounds (toPixelBounds (divisionColumnArea));
    focusOutline.update();
}

void PavluneAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // The outline is drawn over the child controls, with its width scaled to the artwork.
    focusOutline.paint (g, artworkScale());
}

void PavluneAudioProcessorEditor::timerCallback()
{
    // Only the areas animate reports are repainted, not the whole window.
    for (const auto& area : animate (juce::Time::getMillisecondCounterHiRes()))
        repaint (area);
}

juce::RectangleList<int> PavluneAudioProcessorEditor::animate (double nowMs)
{
    // A stalled or hidden window must not make the reels jump; a clock step back stands still.
    const auto dt = (float) juce::jlimit (0.0, 0.1, (nowMs - lastTickMs) * 0.001);
    lastTickMs = nowMs;

    // The left reel turns at 1.2 rad/s and the right one the other way at 0.92 rad/s. With dt at
    // most 0.1 s a step is at most 0.12 rad, so a single wrap by twoPi keeps each angle within one
    // turn.
    reelAngles[0] += 1.2f * dt;
    if (reelAngles[0] > twoPi)
        reelAngles[0] -= twoPi;

    reelAngles[1] -= 0.92f * dt;
    if (reelAngles[1] < -twoPi)
        reelAngles[1] += twoPi;

    juce::RectangleList<int> changed;
    // Both reels' bands are added on every tick.
    for (const auto& reel : reelSquares)
        changed.add (reelRepaintBands (reel, getWidth(), getHeight()));

    // The division column only when what it shows has changed, and the lit
    // lamp alone while it pulses for dotted time.
    const auto lamps = divisionLampsNow();
    // selectionChanged tells the selector that the state it shows has moved on, for example after
    // a host automation change.
    if (lamps != shownDivisionLamps)
    {
        changed.add (toPixelBounds (divisionColumnArea));
        divisionSelector.selectionChanged();
    }
    else if (lamps.sync && lamps.dotted)
        changed.add (divisionGlowBounds (lamps.division));
    shownDivisionLamps = lamps;

    return changed;
}

PavluneAudioProcessorEditor::DivisionLamps PavluneAudioProcessorEditor::divisionLampsNow() const
{
    // Parameters read at 0.5 or above count as on.
    return { rawParameterValue ("sync") >= 0.5f, currentDivisionIndex(), rawParameterValue ("dotted") >= 0.5f };
}

void PavluneAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // Clicks that land on the window itself, not on a child, are mapped back to artwork units. A
    // zero-size window gives no scale to map with, so those clicks are dropped.
    if (getWidth() > 0 && getHeight() > 0)
        divisionSelector.clickAt (toArtwork (event.position, getWidth(), getHeight()));
}

void PavluneAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // If the selector uses the wheel, the event stops here. Otherwise the default handling passes
    // it on.
    if (getWidth() > 0 && getHeight() > 0
        && divisionSelector.wheelAt (toArtwork (event.position, getWidth(), getHeight()), wheel))
        return;

    juce::Component::mouseWheelMove (event, wheel);
}

// The selector makes the parameter changes, and the header describes them as separate gestures.
void PavluneAudioProcessorEditor::selectDivision (int index, bool fromClick)
{
    divisionSelector.selectDivision (index, fromClick);
}

int PavluneAudioProcessorEditor::currentDivisionIndex() const
{
    return divisionSelector.currentDivisionIndex();
}
