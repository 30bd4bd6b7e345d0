#pragma once

#include "editor/PanelControls.h"
#include "presets/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The preset bar: the editable preset box and the "<", ">", "SAVE" and
// "DELETE" buttons over the painted preset panel. Each control calls one
// operation of the preset library and shows its outcome. Message thread only.
class PresetBar : public juce::Component
{
public:
    PresetBar (murmora::PresetTarget&, juce::LookAndFeel& presetLookAndFeel);
    ~PresetBar() override;

    // Places the box and the buttons on their artwork rectangles for a window
    // of the given size; the bar itself covers just them.
    void layOut (int windowWidth, int windowHeight);

    // Called after a factory preset has been applied (the editor repaints).
    std::function<void()> onFactoryPresetApplied;

    juce::File getUserPresetFolder() const;
    void refreshPresetList (const juce::String& preferredUserName);
    void applySelectedPreset();
    void savePreset();
    void deleteSelectedPreset();
    void selectPreviousPreset();
    void selectNextPreset();

    // The answer to the delete question; it may arrive after the bar has gone.
    static void answerDeleteQuestion (juce::Component::SafePointer<PresetBar> bar, const juce::File& presetFile, int result);

private:
    murmora::PresetTarget& presetTarget;

    PanelComboBox presetBox;
    PanelTextButton previousPresetButton { "<" };
    PanelTextButton nextPresetButton { ">" };
    PanelTextButton savePresetButton { "SAVE" };
    PanelTextButton deletePresetButton { "DELETE" };

    // The box's entries as of the last rebuild: item IDs, user files, the ring.
    murmora::PresetListModel presetList;
    bool isRefreshingPresetList = false;

    // The open delete question, which holds a plain pointer to this bar.
    juce::Component::SafePointer<juce::AlertWindow> deleteQuestion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
