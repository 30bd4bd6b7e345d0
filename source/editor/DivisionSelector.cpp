// The painted division column: click a row to pick a division (again for
// dotted time), wheel over the column to step through them, or reach the rows
// from the keyboard.
#include "editor/DivisionSelector.h"

#include "editor/ArtworkLayout.h"

namespace
{
constexpr int lastDivision = DivisionSelector::numDivisions - 1;

// A division's name as the column speaks it: the parameter's own name in lower case ("1 bar").
juce::String rowName (int row)
{
    return juce::String (murmora::divisions[(size_t) row].name).toLowerCase();
}

// One host gesture per parameter, like a knob drag.
void setAsGesture (juce::RangedAudioParameter* parameter, float normalisedValue)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}
} // namespace

//==============================================================================
// One row, as the keyboard and screen readers reach it. The mouse goes past
// it to the editor, which hands clicks to the selector in artwork units.
class DivisionSelector::Choice : public juce::Component
{
public:
    Choice (DivisionSelector& ownerToUse, int rowToUse) : owner (ownerToUse), row (rowToUse)
    {
        setInterceptsMouseClicks (false, false);
        setTitle (rowName (row) + " division");
        setDescription ("Tempo division " + rowName (row)
                        + "; choose the lit division again for dotted time");
        setExplicitFocusOrder (row + 1);
    }

    bool isSelected() const { return owner.currentDivisionIndex() == row; }

    void press() { owner.selectDivision (row, true); }

    bool keyPressed (const juce::KeyPress& key) override { return owner.keyPressedOnRow (row, key); }

private:
    class Value : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Value (Choice& c) : choice (c) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return choice.owner.selectionText (choice.row); }
        void setValueAsString (const juce::String&) override {}

    private:
        Choice& choice;
    };

    class Handler : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (Choice& c)
            : juce::AccessibilityHandler (c, juce::AccessibilityRole::radioButton,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&c] { c.press(); }),
                                          Interfaces { std::make_unique<Value> (c) }),
              choice (c)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return choice.isSelected() ? state.withChecked() : state;
        }

    private:
        Choice& choice;
    };

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<Handler> (*this);
    }

    DivisionSelector& owner;
    const int row;
};

//==============================================================================
DivisionSelector::DivisionSelector (juce::AudioProcessorValueTreeState& parametersToUse)
    : parameters (parametersToUse)
{
    // The editor takes the clicks and the wheel; they reach the rows through it.
    setInterceptsMouseClicks (false, true);
    setTitle ("Division");
    setDescription ("Tempo division, " + rowName (0) + " to " + rowName (lastDivision) + "; choose the lit division again for dotted time");

    for (int row = 0; row < numDivisions; ++row)
    {
        choices[(size_t) row] = std::make_unique<Choice> (*this, row);
        addAndMakeVisible (*choices[(size_t) row]);
    }
    selectionChanged();
}

DivisionSelector::~DivisionSelector() = default;

void DivisionSelector::resized()
{
    using namespace murmora::layout;

    // Each row reaches halfway to its neighbours, and a click band beyond the ends.
    const auto sx = (float) getWidth() / divisionColumnArea.getWidth();
    const auto sy = (float) getHeight() / divisionColumnArea.getHeight();
    for (int row = 0; row < numDivisions; ++row)
    {
        const auto centre = divisionPositions[(size_t) row].y;
        const auto top = row == 0 ? centre - divisionRowHalfHeight
                                  : 0.5f * (centre + divisionPositions[(size_t) row - 1].y);
        const auto bottom = row == lastDivision ? centre + divisionRowHalfHeight
                                                : 0.5f * (centre + divisionPositions[(size_t) row + 1].y);
        const Area band { divisionColumnLeft, top, divisionColumnRight - divisionColumnLeft, bottom - top };
        const auto local = band.translated (-divisionColumnArea.getX(), -divisionColumnArea.getY());
        choices[(size_t) row]->setBounds (juce::Rectangle<float> (local.getX() * sx, local.getY() * sy,
                                                                  local.getWidth() * sx, local.getHeight() * sy)
                                              .getSmallestIntegerContainer());
    }
}

void DivisionSelector::clickAt (juce::Point<float> artworkPosition)
{
    using namespace murmora::layout;

    if (artworkPosition.x < divisionColumnLeft || artworkPosition.x > divisionColumnRight)
        return;

    // Neighbouring bands overlap; the upper row wins.
    for (int row = 0; row <= lastDivision; ++row)
    {
        if (std::abs (artworkPosition.y - divisionPositions[(size_t) row].y) <= divisionRowHalfHeight)
        {
            selectDivision (row, true);
            return;
        }
    }
}

bool DivisionSelector::wheelAt (juce::Point<float> artworkPosition, const juce::MouseWheelDetails& wheel)
{
    using namespace murmora::layout;

    if (artworkPosition.x < divisionColumnLeft || artworkPosition.x > divisionColumnRight
        || artworkPosition.y < divisionWheelTop || artworkPosition.y > divisionWheelBottom)
        return false;

    // Up (or sideways) goes towards 1/32, down towards one bar.
    selectDivision (currentDivisionIndex() + (wheel.deltaY >= 0.0f ? -1 : 1), false);
    return true;
}

void DivisionSelector::selectDivision (int index, bool fromClick)
{
    const auto division = juce::jlimit (0, lastDivision, index);
    const auto previousDivision = currentDivisionIndex();
    const auto syncWasOn = rawValue ("sync") >= 0.5f;
    const auto dottedWasOn = rawValue ("dotted") >= 0.5f;

    setAsGesture (parameters.getParameter ("division"), (float) division / (float) lastDivision);

    // Clicking the lit row again toggles dotted time; anything else means straight time.
    const auto toggleDotted = fromClick && syncWasOn && division == previousDivision;
    setAsGesture (parameters.getParameter ("dotted"), toggleDotted && ! dottedWasOn ? 1.0f : 0.0f);

    setAsGesture (parameters.getParameter ("sync"), 1.0f);

    // The editor paints the lamps under this component's area.
    repaint();
    selectionChanged();
}

int DivisionSelector::currentDivisionIndex() const
{
    return juce::jlimit (0, lastDivision, (int) rawValue ("division"));
}

void DivisionSelector::selectionChanged()
{
    const auto selected = currentDivisionIndex();
    const auto hadFocus = tabStopRow >= 0 && choices[(size_t) tabStopRow]->hasKeyboardFocus (false);

    // Only the selected row is a Tab stop; the arrows reach the others.
    for (int row = 0; row < numDivisions; ++row)
        choices[(size_t) row]->setWantsKeyboardFocus (row == selected);

    if (selected != tabStopRow && hadFocus)
        choices[(size_t) selected]->grabKeyboardFocus();
    tabStopRow = selected;

    if (auto* handler = choices[(size_t) selected]->getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

bool DivisionSelector::keyPressedOnRow (int row, const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto code = key.getKeyCode();
    const auto current = currentDivisionIndex();

    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
        selectDivision (row, true);   // the mouse rule: the lit row again toggles dotted time
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
        selectDivision (current - 1, false);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
        selectDivision (current + 1, false);
    else if (code == juce::KeyPress::homeKey)
        selectDivision (0, false);
    else if (code == juce::KeyPress::endKey)
        selectDivision (lastDivision, false);
    else
        return false;

    return true;
}

float DivisionSelector::rawValue (const char* parameterId) const
{
    if (auto* value = parameters.getRawParameterValue (parameterId))
        return value->load();
    return 0.0f;
}

juce::String DivisionSelector::selectionText (int row) const
{
    if (row != currentDivisionIndex())
        return "not selected";

    juce::String text (rawValue ("dotted") >= 0.5f ? "dotted" : "straight");
    if (rawValue ("sync") < 0.5f)
        text << ", sync off";
    return text;
}

std::unique_ptr<juce::AccessibilityHandler> DivisionSelector::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
