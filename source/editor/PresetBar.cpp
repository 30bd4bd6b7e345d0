// The preset bar's controls and operations: rebuilding the box, applying,
// saving, deleting and stepping. The file and list rules live in the preset library.
#include "editor/PresetBar.h"

#include "editor/ArtworkLayout.h"

namespace
{
const juce::String typeNamePrompt { "TYPE A PRESET NAME" };
const juce::String differentNamePrompt { "USE A DIFFERENT NAME" };

const juce::Colour presetBoxBackground { 0xffd3b67e };
const juce::Colour presetBoxText { 0xff241a15 };
const juce::Colour presetBoxOutline { 0xff3a291d };
const juce::Colour presetBoxArrow { 0xff6f1f25 };
const juce::Colour presetButtonColour { 0xff6f1f25 };
const juce::Colour presetButtonOnColour { 0xff8b2d35 };
const juce::Colour presetButtonText { 0xffffd792 };

} // namespace

PresetBar::PresetBar (murmora::PresetTarget& targetToUse, juce::LookAndFeel& presetLookAndFeel)
    : presetTarget (targetToUse)
{
    // Only the box and the buttons take clicks; the panel around them is the editor's.
    setInterceptsMouseClicks (false, true);
    setTitle ("Presets");

    presetBox.setLookAndFeel (&presetLookAndFeel);
    presetBox.setEditableText (true);
    presetBox.setTextWhenNothingSelected ("TYPE NAME OR CHOOSE PRESET");
    describe (presetBox, "Preset", "Choose a factory or user preset, or type a name and press SAVE");
    presetBox.setColour (juce::ComboBox::backgroundColourId, presetBoxBackground);
    presetBox.setColour (juce::ComboBox::textColourId, presetBoxText);
    presetBox.setColour (juce::ComboBox::outlineColourId, presetBoxOutline);
    presetBox.setColour (juce::ComboBox::arrowColourId, presetBoxArrow);
    presetBox.onChange = [this] { applySelectedPreset(); };
    addAndMakeVisible (presetBox);

    for (auto* button : { &previousPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton })
    {
        button->setLookAndFeel (&presetLookAndFeel);
        button->setColour (juce::TextButton::buttonColourId, presetButtonColour);
        button->setColour (juce::TextButton::buttonOnColourId, presetButtonOnColour);
        button->setColour (juce::TextButton::textColourOffId, presetButtonText);
        addAndMakeVisible (*button);
    }

    describe (savePresetButton, "Save", "Save every current Murmora parameter");
    describe (deletePresetButton, "Delete", "Delete the selected user preset");
    describe (previousPresetButton, "Previous preset", "Previous preset");
    describe (nextPresetButton, "Next preset", "Next preset");

    savePresetButton.onClick = [this] { savePreset(); };
    deletePresetButton.onClick = [this] { deleteSelectedPreset(); };
    previousPresetButton.onClick = [this] { selectPreviousPreset(); };
    nextPresetButton.onClick = [this] { selectNextPreset(); };
    deletePresetButton.setEnabled (false);

    // Tab goes along the panel: "<", the box, ">", then SAVE and DELETE.
    int focusOrder = 0;
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &previousPresetButton, &presetBox, &nextPresetButton, &savePresetButton, &deletePresetButton })
        control->setExplicitFocusOrder (++focusOrder);

    refreshPresetList ({});
}

PresetBar::~PresetBar()
{
    // An open delete question must not outlive the bar it points at: it is
    // dismissed (its answer then finds no bar and does nothing) and goes now.
    if (auto* question = deleteQuestion.getComponent())
    {
        question->exitModalState (0);
        delete question;
    }

    // Controls go back to the default look before the look-and-feel dies.
    presetBox.setLookAndFeel (nullptr);
    for (auto* button : { &previousPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton })
        button->setLookAndFeel (nullptr);
}

void PresetBar::layOut (int windowWidth, int windowHeight)
{
    using namespace murmora::layout;

    const std::pair<juce::Component*, Area> places[] {
        { &previousPresetButton, previousPresetBox }, { &presetBox, presetComboBox }, { &nextPresetButton, nextPresetBox },
        { &savePresetButton, savePresetBox }, { &deletePresetButton, deletePresetBox },
    };

    // The controls keep the pixels they would have as the window's children.
    juce::Rectangle<int> all;
    for (const auto& [control, area] : places)
        all = all.isEmpty() ? toPixelBounds (area, windowWidth, windowHeight)
                            : all.getUnion (toPixelBounds (area, windowWidth, windowHeight));

    setBounds (all);
    for (const auto& [control, area] : places)
        control->setBounds (toPixelBounds (area, windowWidth, windowHeight) - all.getPosition());
}

juce::File PresetBar::getUserPresetFolder() const
{
    return murmora::getUserPresetFolder();
}

void PresetBar::refreshPresetList (const juce::String& preferredUserName)
{
    // The box's own change notifications must not apply anything while it is rebuilt.
    const juce::ScopedValueSetter<bool> refreshing (isRefreshingPresetList, true);

    const auto target = preferredUserName.isNotEmpty() ? SelectedPreset { murmora::userPresetKind, preferredUserName }
                                                        : presetTarget.getSelectedPreset();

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

    const auto selectedId = presetList.selectedId();
    presetBox.setSelectedId (selectedId, juce::dontSendNotification);
    // The first entry of that exact text wins, so a user file named like a
    // factory preset shows the factory entry.
    presetBox.setText (presetList.matchedName(), juce::dontSendNotification);

    deletePresetButton.setEnabled (presetList.isUserId (selectedId));

    if (selectedId == 0)
        presetTarget.clearSelectedPreset();
    else
        presetTarget.setSelectedPreset (target.kind, presetList.matchedName());
}

void PresetBar::applySelectedPreset()
{
    if (isRefreshingPresetList)
        return;

    const auto id = presetBox.getSelectedId();

    if (const auto* factoryPreset = murmora::PresetListModel::factoryPresetFor (id))
    {
        deletePresetButton.setEnabled (false);
        murmora::applyFactoryPreset (presetTarget, *factoryPreset);
        if (onFactoryPresetApplied != nullptr)
            onFactoryPresetApplied();
        return;
    }

    if (presetList.isUserId (id))
    {
        // Enabled even when the file turns out unreadable: it can still be deleted.
        deletePresetButton.setEnabled (true);
        murmora::loadUserPresetFile (presetTarget, presetList.userFileFor (id));
        return;
    }

    deletePresetButton.setEnabled (false);
}

void PresetBar::savePreset()
{
    const auto result = murmora::saveUserPreset (presetTarget, presetBox.getText(), getUserPresetFolder());

    switch (result.outcome)
    {
        case murmora::SaveOutcome::emptyName:
            presetBox.setText (typeNamePrompt, juce::dontSendNotification);
            break;

        case murmora::SaveOutcome::reservedName:
            presetBox.setSelectedId (0, juce::dontSendNotification);
            presetBox.setText (differentNamePrompt, juce::dontSendNotification);
            deletePresetButton.setEnabled (false);
            break;

        case murmora::SaveOutcome::saved:
            refreshPresetList (result.presetName);
            break;

        case murmora::SaveOutcome::failed:
            break;
    }
}

void PresetBar::deleteSelectedPreset()
{
    const auto id = presetBox.getSelectedId();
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
                             .withAssociatedComponent (getParentComponent() != nullptr ? getParentComponent() : this);

    // The host may close the editor, and the bar with it, while the question is open.
    juce::Component::SafePointer<PresetBar> bar (this);
    juce::AlertWindow::showAsync (options, [bar, file] (int result) { answerDeleteQuestion (bar, file, result); });

    // The question window now stands modal on top; keep hold of it so the
    // bar can close it if it goes first.
    if (auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        if (question->getName() == options.getTitle())
            deleteQuestion = question;
}

void PresetBar::answerDeleteQuestion (juce::Component::SafePointer<PresetBar> bar, const juce::File& presetFile, int result)
{
    if (bar == nullptr || result != 1)
        return;

    if (! murmora::deleteUserPresetFile (presetFile))
        return;

    bar->presetTarget.clearSelectedPreset();
    bar->refreshPresetList ({});
}

void PresetBar::selectPreviousPreset()
{
    if (const auto id = presetList.previousId (presetBox.getSelectedId()); id != 0)
        presetBox.setSelectedId (id, juce::sendNotificationAsync);
}

void PresetBar::selectNextPreset()
{
    if (const auto id = presetList.nextId (presetBox.getSelectedId()); id != 0)
        presetBox.setSelectedId (id, juce::sendNotificationAsync);
}
