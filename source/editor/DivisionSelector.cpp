// The painted division column as a control: click a row to pick a division
// (again for dotted time), or wheel over the column to step through them.
#include "editor/PluginEditor.h"

#include "plugin/PluginProcessor.h"

#include "editor/ArtworkLayout.h"

using namespace murmora::layout;

namespace
{
constexpr int lastDivision = 5;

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

void PavluneAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto [ax, ay] = toArtwork (event.position, getWidth(), getHeight());

    if (ax < divisionColumnLeft || ax > divisionColumnRight)
        return;

    // Neighbouring bands overlap; the upper row wins.
    for (int row = 0; row <= lastDivision; ++row)
    {
        if (std::abs (ay - divisionPositions[(size_t) row].y) <= divisionRowHalfHeight)
        {
            selectDivision (row, true);
            return;
        }
    }
}

void PavluneAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (getWidth() > 0 && getHeight() > 0)
    {
        const auto [ax, ay] = toArtwork (event.position, getWidth(), getHeight());

        if (ax >= divisionColumnLeft && ax <= divisionColumnRight && ay >= divisionWheelTop && ay <= divisionWheelBottom)
        {
            // Up (or sideways) goes towards 1/32, down towards one bar.
            selectDivision (currentDivisionIndex() + (wheel.deltaY >= 0.0f ? -1 : 1), false);
            return;
        }
    }

    juce::Component::mouseWheelMove (event, wheel);
}

void PavluneAudioProcessorEditor::selectDivision (int index, bool fromClick)
{
    const auto division = juce::jlimit (0, lastDivision, index);
    const auto previousDivision = currentDivisionIndex();
    const auto syncWasOn = rawParameterValue ("sync") >= 0.5f;
    const auto dottedWasOn = rawParameterValue ("dotted") >= 0.5f;

    auto& parameters = pluginProcessor.parameterTree;

    setAsGesture (parameters.getParameter ("division"), (float) division / (float) lastDivision);

    // Clicking the lit row again toggles dotted time; anything else means straight time.
    const auto toggleDotted = fromClick && syncWasOn && division == previousDivision;
    setAsGesture (parameters.getParameter ("dotted"), toggleDotted && ! dottedWasOn ? 1.0f : 0.0f);

    setAsGesture (parameters.getParameter ("sync"), 1.0f);

    repaint (toPixelBounds (divisionColumnArea));
}

int PavluneAudioProcessorEditor::currentDivisionIndex() const
{
    return juce::jlimit (0, lastDivision, (int) rawParameterValue ("division"));
}
