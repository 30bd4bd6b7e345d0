#pragma once

#include "editor/DivisionSelector.h"
#include "editor/KeyboardFocusOutline.h"
#include "editor/PanelControls.h"
#include "editor/PaperKnobLookAndFeel.h"
#include "editor/PresetBar.h"
#include "editor/PresetLookAndFeel.h"
#include "editor/TurningReel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class PavluneAudioProcessor;

// The plug-in's window: real controls laid exactly over the painted tape
// machine, the preset bar, the clickable division column and the turning reels.
// Every position lives in artwork units (1536 x 1024) and scales with the window.
class PavluneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Timer
{
public:
    // The two looks, under the names callers have always used.
    using PaperKnobLookAndFeel = ::PaperKnobLookAndFeel;
    using PresetLookAndFeel = ::PresetLookAndFeel;

    // Finds a compiled-in image by resource name; a null image when it is
    // absent or cannot be decoded.
    using ImageSource = juce::Image (*) (const char* resourceName);
    static juce::Image compiledImage (const char* resourceName);

    // The image source is only ever replaced to open the window without some
    // of its artwork.
    explicit PavluneAudioProcessorEditor (PavluneAudioProcessor&, ImageSource imageSource = &compiledImage);
    ~PavluneAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void timerCallback() override;

    // One tick of the animation at the given high-resolution time: turns the
    // reels for the time since the last tick and gives back the areas of the
    // window that changed.
    juce::RectangleList<int> animate (double nowMs);

    // The reels' rotations in radians, left and right.
    std::array<float, 2> getReelAngles() const noexcept { return reelAngles; }

    // The preset bar, with the preset operations.
    PresetBar& getPresetBar() noexcept { return presetBar; }

    // Division column: writes division, dotted and sync as three separate gestures.
    void selectDivision (int index, bool fromClick);
    int currentDivisionIndex() const;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // Artwork units to pixels of the current window, unrounded and rounded.
    juce::Rectangle<float> toPixels (juce::Rectangle<float> artworkArea) const;
    juce::Rectangle<int> toPixelBounds (juce::Rectangle<float> artworkArea) const;
    float artworkScale() const;

    float rawParameterValue (const char* parameterId) const;

    // The window's still parts, drawn once per size and display scale into a
    // cached layer of physical pixels, and the parts that move or switch,
    // drawn over it.
    const juce::Image& stillLayer (float physicalScale);
    void paintStillParts (juce::Graphics&);
    void paintMovingParts (juce::Graphics&);
    bool isTurned (size_t reel) const;
    // The parts of a turned reel's frame that its repaint bands cover, in the
    // physical pixels of the given display scale.
    juce::RectangleList<int> turnedReelBands (size_t reel, float scale) const;

    // The lit division lamp's intensity now: steady, or pulsing for dotted time.
    float divisionLampIntensity() const;
    // The pixels a division row's glow can touch.
    juce::Rectangle<int> divisionGlowBounds (int row) const;

    void drawReel (juce::Graphics&, const juce::Image&, juce::Rectangle<float> area, float angle);
    void drawTurnedReel (juce::Graphics&, size_t reel);
    void drawSlideSwitch (juce::Graphics&, juce::Rectangle<float> artworkRect, bool on);
    void drawDivisionGlow (juce::Graphics&, juce::Point<float> artworkCentre, float intensity);
    void drawFailureNotice (juce::Graphics&);
    void drawCleanupPatch (juce::Graphics&, juce::Rectangle<float> window);
    void drawFreezeLamp (juce::Graphics&);
    void drawCaptions (juce::Graphics&);

    // Declaration order is construction order: look-and-feels before the
    // controls they draw, controls before their attachments.
    PavluneAudioProcessor& pluginProcessor;

    PaperKnobLookAndFeel knobLookAndFeel;
    PresetLookAndFeel presetLookAndFeel;

    juce::Image backgroundImage;
    juce::Image cleanupImage;
    juce::Image presetPanelImage;
    std::array<juce::Image, 2> reelImages;
    juce::Image divisionDotImage;

    std::array<ParameterSlider, 6> knobs;
    ParameterSlider oldKnob;
    ParameterSlider outputKnob;
    std::array<ParameterSlider, 3> octaveSliders;

    juce::OwnedArray<SliderAttachment> knobAttachments;
    std::unique_ptr<SliderAttachment> oldAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment;
    std::array<std::unique_ptr<SliderAttachment>, 3> octaveAttachments;

    PanelToggleButton freezeButton;
    PanelToggleButton syncButton;
    std::unique_ptr<ButtonAttachment> freezeAttachment;
    std::unique_ptr<ButtonAttachment> syncAttachment;

    PresetBar presetBar;
    DivisionSelector divisionSelector;

    juce::TooltipWindow tooltipWindow { this, 500 };

    std::array<float, 2> reelAngles { 0.0f, 0.0f };
    double lastTickMs = 0.0;

    juce::Image stillLayerImage;
    float stillLayerScale = 0.0f;
    std::array<TurningReel, 2> turningReels;

    // What the division column showed at the last tick.
    struct DivisionLamps
    {
        bool sync = false;
        int division = 0;
        bool dotted = false;

        bool operator== (const DivisionLamps& other) const
        {
            return sync == other.sync && division == other.division && dotted == other.dotted;
        }
        bool operator!= (const DivisionLamps& other) const { return ! operator== (other); }
    };
    DivisionLamps divisionLampsNow() const;
    DivisionLamps shownDivisionLamps;

    KeyboardFocusOutline focusOutline { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PavluneAudioProcessorEditor)
};
