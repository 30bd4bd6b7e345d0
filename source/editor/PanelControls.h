#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's controls as the keyboard reaches them. Each key step is one
// host gesture (begin, change, end), so automation records it like a drag.

// Names a control for screen readers and gives it its tooltip, which is also
// its description.
void describe (juce::Component& control, const juce::String& title, const juce::String& tooltip);

// A knob or fader: arrows step by a hundredth of its travel, Page Up and Page
// Down by a tenth, Home and End go to its ends.
class ParameterSlider : public juce::Slider
{
public:
    bool keyPressed (const juce::KeyPress&) override;
};

// One of the painted switches: Space or Return flips it.
class PanelToggleButton : public juce::ToggleButton
{
public:
    bool keyPressed (const juce::KeyPress&) override;
};

// A preset bar button: Space or Return presses it.
class PanelTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    bool keyPressed (const juce::KeyPress&) override;
};

// The preset box: named for screen readers by its title (the framework's box
// is named by its text), its text read as its value.
class PanelComboBox : public juce::ComboBox
{
private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
