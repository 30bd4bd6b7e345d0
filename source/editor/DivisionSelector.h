#pragma once

#include "engine/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The painted tempo-division column as a control. The editor paints its dots
// and lamps and hands it the mouse (in artwork units); the selector writes
// division, dotted and sync, and offers the six rows to the keyboard and to
// screen readers as one group of choices: Tab reaches the selected row, the
// arrows, Home and End move the selection, Space or Return acts as a click.
class DivisionSelector : public juce::Component
{
public:
    static constexpr int numDivisions = murmora::numDivisions;

    explicit DivisionSelector (juce::AudioProcessorValueTreeState& parameters);
    ~DivisionSelector() override;

    // A click at a point of the artwork: selects the row hit, if any.
    void clickAt (juce::Point<float> artworkPosition);

    // A wheel movement at a point of the artwork; false when it is not over
    // the column, so the caller can hand the event on.
    bool wheelAt (juce::Point<float> artworkPosition, const juce::MouseWheelDetails&);

    // Writes division, dotted and sync as three separate gestures: a click on
    // the lit row toggles dotted time, anything else means straight time.
    void selectDivision (int index, bool fromClick);

    // The raw value of division as a row, 0 to 5.
    int currentDivisionIndex() const;

    // Follows a selection made elsewhere (host, preset): the Tab stop moves
    // to the selected row and screen readers hear of it.
    void selectionChanged();

    void resized() override;

private:
    class Choice;

    float rawValue (const char* parameterId) const;
    juce::String selectionText (int row) const;
    bool keyPressedOnRow (int row, const juce::KeyPress&);

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::AudioProcessorValueTreeState& parameters;
    std::array<std::unique_ptr<Choice>, numDivisions> choices;
    int tabStopRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DivisionSelector)
};
