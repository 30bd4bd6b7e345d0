// Loads the built Murmora.vst3 through the framework's own VST3 hosting and
// checks what a DAW sees: identity, parameters, layouts, tail, state and audio.
#include <juce_audio_processors/juce_audio_processors.h>

#include "FormatNeutralChecks.h"
#include "HostCheck.h"
#include "Vst3Plugin.h"

#include <functional>
#include <map>

// Takes no path: it checks the artwork compiled into this host program, not the loaded bundle.
void checkResourceImages(); // ResourceImageChecks.cpp

namespace
{
// Reads the current value's text, limited to 100 characters. A null parameter reads as
// "<missing>", so the equality check fails with a readable detail.
juce::String textOf (juce::AudioProcessorParameter* p)
{
    return p == nullptr ? juce::String ("<missing>") : p->getText (p->getValue(), 100);
}

// --- checks ------------------------------------------------------------------

void checkIdentity (const juce::String& path)
{
    // Every check loads its own instance, so the checks run in any order and alone.
    auto loaded = loadVst3 (path);
    HOST_CHECK (loaded.instance != nullptr, "the bundle loads");
    if (loaded.instance == nullptr)
        return;

    const auto& d = loaded.description;
    hostcheck::equal (d.name, juce::String ("Murmora"), "plug-in name");
    hostcheck::equal (d.manufacturerName, juce::String ("Valkam Plugins"), "vendor");
    hostcheck::equal (d.version, juce::String ("1.0.0"), "version");
    hostcheck::equal (d.category, juce::String ("Fx"), "category");
    HOST_CHECK (! d.isInstrument, "not an instrument");
    hostcheck::equal (loaded.instance->getName(), juce::String ("Murmora"), "instance name");
    // The tail length is compared as an exact double.
    hostcheck::equal (loaded.instance->getTailLengthSeconds(), 30.0, "tail seconds");
    HOST_CHECK (! loaded.instance->acceptsMidi(), "no MIDI in");
    HOST_CHECK (! loaded.instance->producesMidi(), "no MIDI out");
    hostcheck::equal (loaded.instance->getLatencySamples(), 0, "latency");
}

void checkParameters (const juce::String& path)
{
    auto loaded = loadVst3 (path);
    if (loaded.instance == nullptr)
        return hostcheck::record (false, "the bundle loads");

    auto& instance = *loaded.instance;
    auto expectedNames = formatneutral::parameterNames();
    // VST3 lists a Bypass parameter after the shared seventeen. Comparing the joined names checks
    // both order and count.
    expectedNames.add ("Bypass");
    juce::StringArray names;
    for (auto* p : instance.getParameters())
        names.add (p->getName (100));
    hostcheck::equal (names.joinIntoString (", "), expectedNames.joinIntoString (", "), "parameter names in order");

    // On a freshly loaded instance the current values are the defaults, so the texts read here are
    // default texts.
    const std::map<juce::String, juce::String> defaultTexts {
        { "Time", "500.0" }, { "Feedback", "35.00" }, { "Fade", "40.0" }, { "Mix", "50.00" },
        { "Division", "1/8" }, { "Octave", "Off" }, { "Freeze", "Off" }, { "Sync", "Off" }, { "Dotted", "Off" },
        { "Octave Normal", "100.00" }, { "Output", "0.00" }
    };
    for (const auto& [name, text] : defaultTexts)
        hostcheck::equal (textOf (findParameter (instance, name)), text, "default text of " + name.toStdString());

    // An empty label for Sync expects no unit at all. A name findParameter cannot find is skipped
    // here without a failure.
    const std::map<juce::String, juce::String> labels {
        { "Time", "ms" }, { "Feedback", "%" }, { "Fade", "ms" }, { "Old", "%" }, { "Output", "dB" }, { "Sync", "" }
    };
    for (const auto& [name, label] : labels)
        if (auto* p = findParameter (instance, name))
            hostcheck::equal (p->getLabel(), label, "unit label of " + name.toStdString());

    // getText at normalised 0 or 1 reads the ends of the range without changing the parameter.
    if (auto* output = findParameter (instance, "Output"))
        hostcheck::equal (output->getText (0.0f, 100), juce::String ("-60.00"), "Output text at its minimum");

    if (auto* division = findParameter (instance, "Division"))
        hostcheck::equal (division->getText (1.0f, 100), juce::String ("1 Bar"), "Division text at its maximum");
}

void checkLayouts (const juce::String& path)
{
    auto loaded = loadVst3 (path);
    if (loaded.instance == nullptr)
        return hostcheck::record (false, "the bundle loads");

    auto& instance = *loaded.instance;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    struct Case { juce::AudioChannelSet in, out; bool accepted; const char* what; };
    // Each layout has one input and one output bus; only stereo to stereo may be accepted.
    const Case cases[] {
        { stereo, stereo, true, "stereo in, stereo out" },
        { mono, mono, false, "mono in, mono out" },
        { mono, stereo, false, "mono in, stereo out" },
        { stereo, mono, false, "stereo in, mono out" },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        hostcheck::equal (instance.checkBusesLayoutSupported (layout), c.accepted, c.what);
    }
}

// Lets the host's own window and the plug-in's view handle what is pending.
void pumpMessages (int milliseconds)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    // Dispatching runs queued callbacks. Without modal loops the function can only sleep, and
    // nothing queued runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
   #else
    juce::Thread::sleep (milliseconds);
   #endif
}

// Opens the plug-in's view in a host window the way a DAW does, resizes it
// from the host's side and closes it again.
void checkEditor (const juce::String& path)
{
    auto loaded = loadVst3 (path);
    if (loaded.instance == nullptr)
        return hostcheck::record (false, "the bundle loads");

    auto& instance = *loaded.instance;
    HOST_CHECK (instance.hasEditor(), "has an editor");

    // Two rounds, so reopening the editor after it has closed is checked too.
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (instance.createEditorIfNeeded());
        HOST_CHECK (window != nullptr, "the editor opens");
        if (window == nullptr)
            return;

        // Style flags of 0 make it a top-level window with no decoration.
        window->addToDesktop (0);
        window->setVisible (true);
        pumpMessages (200);

        // MURMORA_HOST_EDITOR_HOLD_SECONDS keeps the first view on screen a
        // while, long enough to take a screenshot of it.
        if (round == 0)
            if (const auto hold = juce::SystemStats::getEnvironmentVariable ("MURMORA_HOST_EDITOR_HOLD_SECONDS", {}).getIntValue(); hold > 0)
                pumpMessages (1000 * hold);

        hostcheck::equal (window->getWidth(), 1200, "opening width");
        hostcheck::equal (window->getHeight(), 800, "opening height");

        // Requests apply in table order, each starting from the size the previous one left.
        for (const auto& r : formatneutral::editorResizeRequests())
        {
            window->setSize (r.width, r.height);
            pumpMessages (100);
            const auto what = "host resize to " + std::to_string (r.width) + "x" + std::to_string (r.height);
            hostcheck::equal (window->getWidth(), r.expectedWidth, what + ": width");
            hostcheck::equal (window->getHeight(), r.expectedHeight, what + ": height");
        }

        // Any other proportion comes back as 3:2 within the limits.
        for (auto [width, height] : formatneutral::editorOddProportions())
        {
            window->setSize (width, height);
            pumpMessages (100);
            const auto what = "host resize to " + std::to_string (width) + "x" + std::to_string (height)
                            + " gave " + std::to_string (window->getWidth()) + "x" + std::to_string (window->getHeight());
            // Only the 3:2 predicate is checked, because the size the editor settles at for an odd
            // proportion is not fixed.
            HOST_CHECK (formatneutral::isThreeToTwoWithinLimits (window->getWidth(), window->getHeight()), what + " keeps 3:2 within the limits");
        }

        // The framework's X embedding (host side) answers the view's last
        // configure events with calls queued to itself; let those run while
        // it still exists, or one lands after the window is gone.
        pumpMessages (500);
        // Destroying the editor here, then pumping, lets the processor clear its active-editor
        // pointer before the check below.
        window.reset();
        pumpMessages (100);
        HOST_CHECK (instance.getActiveEditor() == nullptr, "the editor closes");
    }

    // The processor goes on working after its view has gone.
    instance.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cout << "usage: murmora-vst3-host <path to Murmora.vst3> [identity|parameters|layouts|state|audio|quick-audio|bad-input|editor|images|all]..." << std::endl;
        return 2;
    }

    // Counts as an application, so the framework installs its X error handler
    // and a harmless error from a bare X server does not end the process.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // Keeps the message manager alive for all of main; the editor check and the message pumping
    // depend on it.
    juce::ScopedJuceInitialiser_GUI framework;
    const juce::String path = juce::String::fromUTF8 (argv[1]);

    // Every entry captures path by reference and builds its own loader when run, so nothing is
    // loaded until a check is chosen.
    const std::map<std::string, std::function<void()>> checks {
        { "identity", [&] { checkIdentity (path); } },
        { "parameters", [&] { checkParameters (path); } },
        { "layouts", [&] { checkLayouts (path); } },
        { "state", [&] { formatneutral::checkState (vst3Loader (path)); } },
        { "audio", [&] { formatneutral::checkAudio (vst3Loader (path), false); } },
        { "quick-audio", [&] { formatneutral::checkAudio (vst3Loader (path), true); } },
        { "editor", [&] { checkEditor (path); } },
        { "images", [&] { checkResourceImages(); } },
        { "bad-input", [&] { formatneutral::checkBadInput (vst3Loader (path)); } },
    };

    std::vector<std::string> selected;
    // Arguments after the bundle path are check names, run in the order given.
    for (int i = 2; i < argc; ++i)
        selected.push_back (argv[i]);
    // "all" maps to this list as well, so quick-audio, editor and images run only when named.
    return hostcheck::runChecks (checks, selected, { "identity", "parameters", "layouts", "state", "audio", "bad-input" });
}
