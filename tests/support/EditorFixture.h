#pragma once

#include "PresetFixture.h"

#include "editor/ArtworkLayout.h"
#include "editor/PluginEditor.h"

#include <cstdlib>
#include <functional>
#include <stdexcept>

// The platform's message dispatcher. The framework declares it only inside its
// own sources, in namespace juce in older versions and juce::detail in newer ones;
// weak references let the tests use whichever this framework provides.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages) __attribute__ ((weak));
namespace detail { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages) __attribute__ ((weak)); }
} // namespace juce

namespace editortest
{
// Delivers one pending message; false when there was none.
inline bool dispatchOneMessage()
{
    if (juce::dispatchNextMessageOnSystemQueue != nullptr)
        return juce::dispatchNextMessageOnSystemQueue (true);
    if (juce::detail::dispatchNextMessageOnSystemQueue != nullptr)
        return juce::detail::dispatchNextMessageOnSystemQueue (true);
    ADD_FAILURE() << "the framework's message dispatcher was not found";
    return false;
}

// Delivers pending messages until the condition holds or the time is up.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! dispatchOneMessage())
            juce::Thread::sleep (1);
    }
    return true;
}

// Delivers every message pending now and those they post in turn, until none
// is left (a click, a change notification, a modal answer).
inline void settle()
{
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (dispatchOneMessage() && juce::Time::getMillisecondCounter() < end)
    {
    }
}

// Where pictures of the editor go, to be looked at.
inline juce::File snapshotFolder()
{
   #ifdef MURMORA_SNAPSHOT_DIR
    return juce::File (MURMORA_SNAPSHOT_DIR);
   #else
    return juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
   #endif
}

// Writes an image as a PNG into the snapshot folder; false when it could not.
inline bool writeSnapshot (const juce::Image& image, const juce::String& fileName)
{
    const auto folder = snapshotFolder();
    if (! folder.createDirectory())
        return false;
    const auto file = folder.getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

inline bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// Every component inside a parent, depth first.
inline void forEachDescendant (juce::Component& parent, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : parent.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}

// Finds a component of type T inside the editor that satisfies the predicate.
template <typename T>
T* findChild (juce::Component& parent, const std::function<bool (T&)>& predicate = [] (T&) { return true; })
{
    T* found = nullptr;
    forEachDescendant (parent, [&] (juce::Component& c)
    {
        if (auto* typed = dynamic_cast<T*> (&c); typed != nullptr && found == nullptr && predicate (*typed))
            found = typed;
    });
    return found;
}

inline juce::Component* childWithTooltip (juce::Component& parent, const juce::String& tooltip)
{
    juce::Component* found = nullptr;
    forEachDescendant (parent, [&] (juce::Component& c)
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c); client != nullptr && found == nullptr && client->getTooltip() == tooltip)
            found = &c;
    });
    return found;
}

// Where a control sits on the window, whatever component holds it.
inline juce::Rectangle<int> boundsOnWindow (juce::Component& window, juce::Component& control)
{
    return window.getLocalArea (&control, control.getLocalBounds());
}

inline juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Records the host-visible gestures in the order they begin and end.
struct GestureRecorder : juce::AudioProcessorListener
{
    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures += "+" + idOf (index) + " "; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures += "-" + idOf (index) + " "; }

    juce::String idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->paramID;
        return juce::String (index);
    }

    juce::AudioProcessor& processor;
    juce::String gestures;
};

// The fixture chain's last link: a processor, the private user preset folder
// (missing at the start of every test) and an editor opened on them.
class EditorTest : public PresetTest
{
protected:
    void TearDown() override
    {
        closeEditor();
        // Anything the test left open (a question, a pop-up) goes before the folder does.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            settle();
        }
        settle();
    }

    PavluneAudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<PavluneAudioProcessorEditor> (processor);
        return *editor;
    }

    void closeEditor() { editor.reset(); }

    juce::File presetFolder() const { return folder; }

    // A user preset file holding the processor's current values.
    juce::File writeUserPreset (const juce::String& name)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".murmorapreset");
        if (auto xml = processor.parameterTree.copyState().createXml())
            file.replaceWithText (xml->toString());
        return file;
    }

    juce::ComboBox& presetBox() { return *findChild<juce::ComboBox> (*editor); }

    juce::TextButton& button (const juce::String& text)
    {
        auto* found = findChild<juce::TextButton> (*editor, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
        if (found == nullptr)
            throw std::runtime_error ("no button " + text.toStdString());
        return *found;
    }

    // A click as the user makes it; the framework delivers it asynchronously.
    void click (juce::Button& b)
    {
        b.triggerClick();
        settle();
    }

    // Chooses an entry of the box as the drop-down list does.
    void choose (int itemId)
    {
        presetBox().setSelectedId (itemId, juce::sendNotificationAsync);
        settle();
    }

    // Types a name into the box and commits it.
    void typeName (const juce::String& text)
    {
        presetBox().setText (text, juce::sendNotificationAsync);
        settle();
    }

    std::unique_ptr<PavluneAudioProcessorEditor> editor;
};
} // namespace editortest
