// The preset bar draws only typewriter text: the panel image carries the rest.
#include "editor/PluginEditor.h"

#include <BinaryData.h>

namespace
{
juce::Typeface::Ptr loadTypewriterTypeface()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("typewriter_otf", size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

PavluneAudioProcessorEditor::PresetLookAndFeel::PresetLookAndFeel()
    : typewriterTypeface (loadTypewriterTypeface())
{
    if (typewriterTypeface != nullptr)
        setDefaultSansSerifTypeface (typewriterTypeface);
}

PavluneAudioProcessorEditor::PresetLookAndFeel::~PresetLookAndFeel()
{
    typewriterTypeface = nullptr;
}

juce::Font PavluneAudioProcessorEditor::PresetLookAndFeel::makeTypewriterFont (float height) const
{
   #if JUCE_MAJOR_VERSION >= 8
    if (typewriterTypeface != nullptr)
        return juce::Font (juce::FontOptions (typewriterTypeface).withHeight (height));
    return juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain));
   #else
    if (typewriterTypeface != nullptr)
        return juce::Font (typewriterTypeface).withHeight (height);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
   #endif
}

void PavluneAudioProcessorEditor::PresetLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void PavluneAudioProcessorEditor::PresetLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    // The panel image already shows the arrows.
    if (text == "<" || text == ">")
        return;

    g.setColour (juce::Colour (0xffffe0ad).withAlpha ((juce::uint8) (button.isEnabled() ? 255 : 173)));
    g.setFont (makeTypewriterFont (juce::jmin (17.0f, 0.62f * (float) button.getHeight())));

    const juce::Rectangle<int> area (3, 3, juce::jmax (0, button.getWidth() - 6), juce::jmax (0, button.getHeight() - 6));
    g.drawFittedText (text, area, juce::Justification::centred, 1, 0.0f);
}

juce::Font PavluneAudioProcessorEditor::PresetLookAndFeel::getPopupMenuFont()
{
    return makeTypewriterFont (16.0f);
}

void PavluneAudioProcessorEditor::PresetLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
}

juce::Font PavluneAudioProcessorEditor::PresetLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return makeTypewriterFont (juce::jmin (17.0f, 0.65f * (float) box.getHeight()));
}
