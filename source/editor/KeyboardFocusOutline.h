#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The outline around the control the keyboard has reached, in the lamps'
// orange: shown while the keyboard is in use (after Tab or a key that moves
// focus), gone at the next mouse click. The panel paints it over its
// controls; nothing else on the window changes.
class KeyboardFocusOutline : private juce::FocusChangeListener,
                             private juce::KeyListener,
                             private juce::MouseListener
{
public:
    explicit KeyboardFocusOutline (juce::Component& panel);
    ~KeyboardFocusOutline() override;

    // Draws the outline, if one is shown; the panel calls it from paintOverChildren.
    void paint (juce::Graphics&, float scale) const;

    // The control outlined, in the panel's coordinates; empty when none is.
    juce::Rectangle<int> getOutlinedArea() const noexcept { return outlinedArea; }

    // Looks at the focus again; the framework reports focus changes asynchronously.
    void update();

private:
    void globalFocusChanged (juce::Component*) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::Rectangle<int> areaToRepaint (juce::Rectangle<int> outlined) const;

    juce::Component& panel;
    bool keyboardInUse = false;
    juce::Rectangle<int> outlinedArea;
};
