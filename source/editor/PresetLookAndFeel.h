#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Text only, in the typewriter face: the preset panel image already shows
// the field, its arrow and the buttons.
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    // The typewriter face at a pixel height, or the default face when the
    // resource could not be turned into a typeface.
    juce::Font makeTypewriterFont (float height) const;

    bool hasTypewriterTypeface() const noexcept { return typewriterTypeface != nullptr; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

   #if JUCE_MAJOR_VERSION < 8
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
   #endif

private:
   #if JUCE_WINDOWS && JUCE_MAJOR_VERSION < 8
    // The face made straight from the font data: it keeps the data
    // registered with GDI for as long as the face drawn below needs it.
    juce::Typeface::Ptr registeredTypewriterTypeface;
   #endif
    juce::Typeface::Ptr typewriterTypeface;
};
