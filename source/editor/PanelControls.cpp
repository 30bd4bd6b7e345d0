/*
 * Gives the panel's controls their keyboard and screen-reader behaviour. travelAfter maps a key to
 * a new position along a control's 0-to-1 travel, and ParameterSlider turns that position into a
 * value on the slider's interval, set inside one drag notification. The toggle and text buttons
 * treat an unmodified Space or Return as a click. The preset box gets an accessibility handler
 * that reads its text as its value and its tooltip as help. describe gives any control its title
 * and description, and its tooltip where it can take one.
 */
#include "editor/PanelControls.h"

#include <cmath>
#include <optional>

namespace
{
// Both steps are fractions of the travel, not parameter units, so a skewed slider steps evenly
// along what is drawn.
constexpr double arrowStep = 0.01;
constexpr double pageStep = 0.1;

bool isPress (const juce::KeyPress& key)
{
    return ! key.getModifiers().isAnyModifierKeyDown()
        && (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey));
}

// Where a key moves a control along its travel (0 to 1), if it moves it at all.
std::optional<double> travelAfter (const juce::KeyPress& key, double travel)
{
    // With any modifier held no key moves a control, so shortcuts pass through to the editor.
    if (key.getModifiers().isAnyModifierKeyDown())
        return {};

    const auto code = key.getKeyCode();
    // The result can fall outside 0 to 1, for example 0.995 + 0.01 = 1.005; the caller clamps it.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)    return travel + arrowStep;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)   return travel - arrowStep;
    if (code == juce::KeyPress::pageUpKey)                                    return travel + pageStep;
    if (code == juce::KeyPress::pageDownKey)                                  return travel - pageStep;
    if (code == juce::KeyPress::homeKey)                                      return 0.0;
    if (code == juce::KeyPress::endKey)                                       return 1.0;
    return {};
}
} // namespace

// Controls that are not SettableTooltipClients get only a title and a description.
void describe (juce::Component& control, const juce::String& title, const juce::String& tooltip)
{
    control.setTitle (title);
    control.setDescription (tooltip);
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&control))
        client->setTooltip (tooltip);
}

bool ParameterSlider::keyPressed (const juce::KeyPress& key)
{
    const auto travel = travelAfter (key, valueToProportionOfLength (getValue()));
    if (! travel.has_value())
        return false;   // Tab and the rest go on to the editor

    const auto current = getValue();
    const auto interval = getInterval();
    // Clamps to the range, then rounds to the nearest interval counted from the minimum: with
    // minimum 0 and interval 0.5, a value of 1.3 becomes 1.5.
    const auto snapped = [&] (double v)
    {
        v = juce::jlimit (getMinimum(), getMaximum(), v);
        return interval > 0.0 ? juce::jlimit (getMinimum(), getMaximum(), getMinimum() + interval * std::round ((v - getMinimum()) / interval)) : v;
    };

    auto target = snapped (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, *travel)));
    // Where the travel is steep in the parameter's units a step still moves by at least one interval.
    if (juce::approximatelyEqual (target, current) && interval > 0.0)
        target = snapped (current + (*travel > valueToProportionOfLength (current) ? interval : -interval));

    // When the value does not change, for example Home at the minimum, nothing is set, but the key
    // is still reported as used.
    if (! juce::approximatelyEqual (target, current))
    {
        // Wraps setValue in the slider's drag start and end, so listeners see the key step as a
        // single drag.
        const ScopedDragNotification gesture (*this);
        setValue (target, juce::sendNotificationSync);
    }
    return true;
}

bool PanelToggleButton::keyPressed (const juce::KeyPress& key)
{
    // A disabled button leaves the key unused, so it goes on to the parent.
    if (! isPress (key) || ! isEnabled())
        return false;

    // What a click does: the attachment turns it into one gesture.
    setToggleState (! getToggleState(), juce::sendNotification);
    return true;
}

bool PanelTextButton::keyPressed (const juce::KeyPress& key)
{
    if (! isPress (key) || ! isEnabled())
        return false;

    triggerClick();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> PanelComboBox::createAccessibilityHandler()
{
    class Text : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Text (juce::ComboBox& b) : box (b) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return box.getText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::ComboBox& box;
    };

    class Handler : public juce::AccessibilityHandler
    {
    public:
        // Both press and showMenu open the popup list.
        explicit Handler (juce::ComboBox& b)
            : juce::AccessibilityHandler (b, juce::AccessibilityRole::comboBox,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&b] { b.showPopup(); })
                                              .addAction (juce::AccessibilityActionType::showMenu, [&b] { b.showPopup(); }),
                                          Interfaces { std::make_unique<Text> (b) }),
              box (b)
        {
        }

        // Screen readers get the tooltip as help, the same text that describe sets as the
        // description.
        juce::String getHelp() const override { return box.getTooltip(); }

    private:
        juce::ComboBox& box;
    };

    return std::make_unique<Handler> (*this);
}
