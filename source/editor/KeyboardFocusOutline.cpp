#include "editor/KeyboardFocusOutline.h"

namespace
{
const juce::Colour outlineColour { 0xffff8a18 };
constexpr int outlineGap = 3;   // pixels between a control and its outline

// The control a focused component belongs to: the nearest one with a place in
// the panel's Tab order (a preset box's text field belongs to the box).
juce::Component* outlinedControl (juce::Component& panel, juce::Component* focused)
{
    for (auto* c = focused; c != nullptr && c != &panel; c = c->getParentComponent())
        if (c->getExplicitFocusOrder() > 0)
            return c;
    return nullptr;
}
} // namespace

KeyboardFocusOutline::KeyboardFocusOutline (juce::Component& panelToUse) : panel (panelToUse)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    panel.addKeyListener (this);
    panel.addMouseListener (this, true);
}

KeyboardFocusOutline::~KeyboardFocusOutline()
{
    panel.removeMouseListener (this);
    panel.removeKeyListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeyboardFocusOutline::paint (juce::Graphics& g, float scale) const
{
    if (outlinedArea.isEmpty())
        return;

    const auto thickness = juce::jmax (1.5f, 2.0f * scale);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (outlinedArea.expanded (outlineGap).toFloat(), juce::jmax (3.0f, 6.0f * scale), thickness);
}

void KeyboardFocusOutline::update()
{
    juce::Rectangle<int> area;
    if (keyboardInUse)
        if (auto* control = outlinedControl (panel, juce::Component::getCurrentlyFocusedComponent()))
            area = panel.getLocalArea (control, control->getLocalBounds());

    if (area == outlinedArea)
        return;

    panel.repaint (areaToRepaint (outlinedArea));
    outlinedArea = area;
    panel.repaint (areaToRepaint (outlinedArea));
}

juce::Rectangle<int> KeyboardFocusOutline::areaToRepaint (juce::Rectangle<int> outlined) const
{
    return outlined.isEmpty() ? outlined : outlined.expanded (outlineGap + 4);
}

void KeyboardFocusOutline::globalFocusChanged (juce::Component*)
{
    update();
}

bool KeyboardFocusOutline::keyPressed (const juce::KeyPress&, juce::Component*)
{
    // A key no control used (Tab above all): the keyboard is finding its way.
    keyboardInUse = true;
    update();
    return false;
}

void KeyboardFocusOutline::mouseDown (const juce::MouseEvent&)
{
    keyboardInUse = false;
    update();
}
