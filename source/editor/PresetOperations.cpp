// The preset bar's operations: rebuilding the box, applying, saving, deleting
// and stepping. The file and list rules live in the preset library.
#include "editor/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "presets/PresetLibrary.h"

namespace
{
// Written into the box itself as its text, so that the next save with it still in place saves
// under this text.
const juce::String typeNamePrompt { "TYPE A PRESET NAME" };
const juce::String differentNamePrompt { "USE A DIFFERENT NAME" };
} // namespace

juce::File PavluneAudioProcessorEditor::getUserPresetFolder() const
{
    return murmora::getUserPresetFolder();
}

void PavluneAudioProcessorEditor::refreshPresetList (const juce::String& preferredUserName)
{
    // The box's own change notifications must not apply anything while it is rebuilt.
    const juce::ScopedValueSetter<bool> refreshing (isRefreshingPresetList, true);

    // After a save the new file's name is preferred, as a user preset; otherwise the box follows
    // the selection the processor remembers.
    const auto target = preferredUserName.isNotEmpty() ? SelectedPreset { murmora::userPresetKind, preferredUserName }
                                                        : pluginProcessor.getSelectedPreset();

    // The model is rebuilt from a fresh listing of the folder, so files added or removed outside
    // the editor show up here.
    presetList.rebuild (murmora::listUserPresetFiles (getUserPresetFolder()), target.kind, target.name);

    presetBox.clear (juce::dontSendNotification);
    for (const auto& entry : presetList.entries())
    {
        using Kind = murmora::PresetListModel::Entry::Kind;
        if (entry.kind == Kind::heading)
            presetBox.addSectionHeading (entry.text);
        else if (entry.kind == Kind::separator)
            presetBox.addSeparator();
        else
            presetBox.addItem (entry.text, entry.itemId);
    }

    // An ID of 0 means no entry matched the target, and the box then shows no selection.
    const auto selectedId = presetList.selectedId();
    presetBox.setSelectedId (selectedId, juce::dontSendNotification);
    // The first entry of that exact text wins, so a user file named like a
    // factory preset shows the factory entry.
    presetBox.setText (presetList.matchedName(), juce::dontSendNotification);

    // User entries take IDs from firstUserPresetId up, so only they allow deleting.
    deletePresetButton.setEnabled (selectedId >= murmora::firstUserPresetId);

    // The processor keeps only a name the box could match; with no match it forgets its selection.
    if (selectedId == 0)
        pluginProcessor.clearSelectedPreset();
    else
        pluginProcessor.setSelectedPreset (target.kind, presetList.matchedName());
}

void PavluneAudioProcessorEditor::applySelectedPreset()
{
    if (isRefreshingPresetList)
        return;

    const auto id = presetBox.getSelectedId();

    // Factory IDs start at 1, so ID 1 applies factoryPresets[0].
    if (murmora::PresetListModel::isFactoryId (id))
    {
        deletePresetButton.setEnabled (false);
        murmora::applyFactoryPreset (pluginProcessor, murmora::factoryPresets[(size_t) (id - 1)]);
        repaint();
        return;
    }

    if (presetList.isUserId (id))
    {
        // Enabled even when the file turns out unreadable: it can still be deleted.
        deletePresetButton.setEnabled (true);
        // The file comes from the model as of its last rebuild, not from the box text.
        murmora::loadUserPresetFile (pluginProcessor, presetList.userFileFor (id));
        return;
    }

    // Any other ID, such as 0 for typed text, selects no file, so there is nothing to delete.
    deletePresetButton.setEnabled (false);
}

void PavluneAudioProcessorEditor::savePreset()
{
    // The box's current text, typed or selected, is the name the library checks and saves under.
    const auto result = murmora::saveUserPreset (pluginProcessor, presetBox.getText(), getUserPresetFolder());

    switch (result.outcome)
    {
        case murmora::SaveOutcome::emptyName:
            presetBox.setText (typeNamePrompt, juce::dontSendNotification);
            break;

        case murmora::SaveOutcome::reservedName:
            // Dropping the selection shows the prompt instead of the reserved entry and leaves no
            // user file to delete.
            presetBox.setSelectedId (0, juce::dontSendNotification);
            presetBox.setText (differentNamePrompt, juce::dontSendNotification);
            deletePresetButton.setEnabled (false);
            break;

        case murmora::SaveOutcome::saved:
            // Rebuilding with the name the library returns selects the newly saved file.
            refreshPresetList (result.presetName);
            break;

        // On failure the box keeps what was typed, so the user can try again.
        case murmora::SaveOutcome::failed:
            break;
    }
}

void PavluneAudioProcessorEditor::deleteSelectedPreset()
{
    const auto id = presetBox.getSelectedId();
    // Factory entries and typed text have no file, so nothing is asked.
    if (! presetList.isUserId (id))
        return;

    const auto file = presetList.userFileFor (id);
    const auto message = juce::String::fromUTF8 ("Delete preset \xe2\x80\x98") + murmora::userPresetName (file)
                       + juce::String::fromUTF8 ("\xe2\x80\x99?");

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Delete preset?")
                             .withMessage (message)
                             .withButton ("Delete")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);

    // The host may close the editor while the question is open.
    juce::Component::SafePointer<PavluneAudioProcessorEditor> editor (this);
    // The answer arrives later, so the file is captured by value and the editor through a safe
    // pointer.
    juce::AlertWindow::showAsync (options, [editor, file] (int result) { answerDeleteQuestion (editor, file, result); });

    // The question window now stands modal on top; keep hold of it so the
    // editor can close it if it goes first.
    if (auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        if (question->getName() == options.getTitle())
            deleteQuestion = question;
}

void PavluneAudioProcessorEditor::answerDeleteQuestion (juce::Component::SafePointer<PavluneAudioProcessorEditor> editor,
                                                        const juce::File& presetFile, int result)
{
    // Result 1 is the first button, "Delete"; Cancel, dismissal or an editor already closed change
    // nothing.
    if (editor == nullptr || result != 1)
        return;

    // If the file could not be deleted, the list and the selection stay as they were.
    if (! murmora::deleteUserPresetFile (presetFile))
        return;

    // With the processor's selection cleared, the refresh below, given no name, does not look for
    // the deleted file.
    editor->pluginProcessor.clearSelectedPreset();
    editor->refreshPresetList ({});
}

void PavluneAudioProcessorEditor::selectPreviousPreset()
{
    // An ID of 0 means there is no entry to step to, and the box is left unchanged.
    if (const auto id = presetList.previousId (presetBox.getSelectedId()); id != 0)
        presetBox.setSelectedId (id, juce::sendNotificationAsync);
}

void PavluneAudioProcessorEditor::selectNextPreset()
{
    // The change is announced asynchronously, after this call and outside any list rebuild.
    if (const auto id = presetList.nextId (presetBox.getSelectedId()); id != 0)
        presetBox.setSelectedId (id, juce::sendNotificationAsync);
}
