// Loads the built Murmora.vst3 through the framework's own VST3 hosting and
// checks what a DAW sees: identity, parameters, layouts, tail, state and audio.
#include <juce_audio_processors/juce_audio_processors.h>

#include "AllocationCounter.h"
#include "HostCheck.h"
#include "HostileDocuments.h"
#include "SettablePlayHead.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>

void checkResourceImages(); // ResourceImageChecks.cpp

namespace
{
using Instance = std::unique_ptr<juce::AudioPluginInstance>;

struct LoadedPlugin
{
    juce::PluginDescription description;
    Instance instance;
};

LoadedPlugin loadPlugin (const juce::String& path, double rate = 48000.0, int block = 512)
{
    LoadedPlugin loaded;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);

    if (types.isEmpty())
        return loaded;

    loaded.description = *types[0];
    juce::String error;
    loaded.instance = format.createInstanceFromDescription (loaded.description, rate, block, error);
    if (loaded.instance == nullptr)
        std::cout << "load error: " << error << std::endl;
    return loaded;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

juce::String textOf (juce::AudioProcessorParameter* p)
{
    return p == nullptr ? juce::String ("<missing>") : p->getText (p->getValue(), 100);
}

// --- checks ------------------------------------------------------------------

void checkIdentity (const juce::String& path)
{
    auto loaded = loadPlugin (path);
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
    hostcheck::equal (loaded.instance->getTailLengthSeconds(), 30.0, "tail seconds");
    HOST_CHECK (! loaded.instance->acceptsMidi(), "no MIDI in");
    HOST_CHECK (! loaded.instance->producesMidi(), "no MIDI out");
    hostcheck::equal (loaded.instance->getLatencySamples(), 0, "latency");
}

void checkParameters (const juce::String& path)
{
    auto loaded = loadPlugin (path);
    if (loaded.instance == nullptr)
        return hostcheck::record (false, "the bundle loads");

    auto& instance = *loaded.instance;
    const juce::StringArray expectedNames { "Time", "Feedback", "Fade", "Age", "Spread", "Mix", "Freeze", "Sync",
                                            "Division", "Dotted", "Octave", "Octave Blend", "Octave Low",
                                            "Octave Normal", "Octave High", "Old", "Output", "Bypass" };
    juce::StringArray names;
    for (auto* p : instance.getParameters())
        names.add (p->getName (100));
    hostcheck::equal (names.joinIntoString (", "), expectedNames.joinIntoString (", "), "parameter names in order");

    const std::map<juce::String, juce::String> defaultTexts {
        { "Time", "500.0" }, { "Feedback", "35.00" }, { "Fade", "40.0" }, { "Mix", "50.00" },
        { "Division", "1/8" }, { "Octave", "Off" }, { "Freeze", "Off" }, { "Sync", "Off" }, { "Dotted", "Off" },
        { "Octave Normal", "100.00" }, { "Output", "0.00" }
    };
    for (const auto& [name, text] : defaultTexts)
        hostcheck::equal (textOf (findParameter (instance, name)), text, "default text of " + name.toStdString());

    const std::map<juce::String, juce::String> labels {
        { "Time", "ms" }, { "Feedback", "%" }, { "Fade", "ms" }, { "Old", "%" }, { "Output", "dB" }, { "Sync", "" }
    };
    for (const auto& [name, label] : labels)
        if (auto* p = findParameter (instance, name))
            hostcheck::equal (p->getLabel(), label, "unit label of " + name.toStdString());

    if (auto* output = findParameter (instance, "Output"))
        hostcheck::equal (output->getText (0.0f, 100), juce::String ("-60.00"), "Output text at its minimum");

    if (auto* division = findParameter (instance, "Division"))
        hostcheck::equal (division->getText (1.0f, 100), juce::String ("1 Bar"), "Division text at its maximum");
}

void checkLayouts (const juce::String& path)
{
    auto loaded = loadPlugin (path);
    if (loaded.instance == nullptr)
        return hostcheck::record (false, "the bundle loads");

    auto& instance = *loaded.instance;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    struct Case { juce::AudioChannelSet in, out; bool accepted; const char* what; };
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

juce::MemoryBlock pluginBlock (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// The framework's VST3 host wraps the component state in its own XML.
juce::MemoryBlock hostStateWithComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr)
        return {};

    if (auto* component = head->getChildByName ("IComponent"))
    {
        component->deleteAllTextElements();
        component->addTextElement (componentState.toBase64Encoding());
    }
    head->removeChildElement (head->getChildByName ("IEditController"), true);

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

void checkState (const juce::String& path)
{
    auto loaded = loadPlugin (path);
    if (loaded.instance == nullptr)
        return hostcheck::record (false, "the bundle loads");

    auto& instance = *loaded.instance;

    // Move a few parameters away from their defaults, then round-trip.
    for (auto [name, value] : { std::pair<const char*, float> { "Time", 0.3f }, { "Feedback", 0.77f }, { "Sync", 1.0f }, { "Division", 0.6f } })
        if (auto* p = findParameter (instance, name))
            p->setValueNotifyingHost (value);

    juce::MemoryBlock first, second;
    instance.getStateInformation (first);
    instance.setStateInformation (first.getData(), (int) first.getSize());
    instance.getStateInformation (second);
    HOST_CHECK (first.getSize() > 0, "state block is not empty");
    HOST_CHECK (first == second, "state block comes back byte for byte after set/get");

    // A fresh instance restored from the block shows the same values.
    auto fresh = loadPlugin (path);
    if (fresh.instance != nullptr)
    {
        fresh.instance->setStateInformation (first.getData(), (int) first.getSize());
        for (auto* name : { "Time", "Feedback", "Sync", "Division" })
            hostcheck::equal (textOf (findParameter (*fresh.instance, name)), textOf (findParameter (instance, name)),
                              std::string ("restored ") + name);
    }

    // An older block: legacy octave mode and blend, no octave levels, no output.
    const auto legacy = pluginBlock (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS>)"
                                     R"(<PARAM id="time" value="800.0"/><PARAM id="octaveMode" value="1.0"/>)"
                                     R"(<PARAM id="octaveBlend" value="50.0"/></PARAMETERS>)");
    if (auto* output = findParameter (instance, "Output"))
        output->setValueNotifyingHost (0.1f);

    const auto hostState = hostStateWithComponentState (instance, legacy);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());

    hostcheck::equal (textOf (findParameter (instance, "Time")), juce::String ("800.0"), "legacy time");
    hostcheck::equal (textOf (findParameter (instance, "Octave Low")), juce::String ("0.00"), "legacy octave low");
    hostcheck::equal (textOf (findParameter (instance, "Octave Normal")), juce::String ("70.71"), "legacy octave normal");
    hostcheck::equal (textOf (findParameter (instance, "Octave High")), juce::String ("70.71"), "legacy octave high");
    hostcheck::equal (textOf (findParameter (instance, "Output")), juce::String ("0.00"), "legacy output");

    // Hostile blocks inside a real host state: refused whole, quickly, with
    // every parameter as it was.
    auto allTexts = [&instance] {
        juce::StringArray texts;
        for (auto* p : instance.getParameters())
            texts.add (textOf (p));
        return texts;
    };
    const auto before = allTexts();
    for (const auto& document : hostileDocuments())
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) document.text.size());
        out.write (document.text.data(), document.text.size());
        out.flush();

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto hostile = hostStateWithComponentState (instance, block);
        instance.setStateInformation (hostile.getData(), (int) hostile.getSize());
        HOST_CHECK (allTexts() == before, std::string ("a hostile block changes nothing: ") + document.what);
        HOST_CHECK (juce::Time::getMillisecondCounterHiRes() - started < 2000.0, std::string ("a hostile block is refused quickly: ") + document.what);
    }
}

void fillTestSignal (juce::AudioBuffer<float>& buffer, std::mt19937& random, long& position, double rate)
{
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const auto t = (double) position / rate;
        const bool burst = std::fmod (t, 0.5) < 0.05;
        const auto tone = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
        buffer.setSample (0, i, tone + (burst ? noise (random) : 0.0f));
        buffer.setSample (1, i, tone - (burst ? noise (random) : 0.0f));
    }
}

// Every rate and block pattern gives finite output; no allocation while processing.
void checkAudio (const juce::String& path, bool quick)
{
    auto loaded = loadPlugin (path);
    if (loaded.instance == nullptr)
        return hostcheck::record (false, "the bundle loads");

    auto& instance = *loaded.instance;
    SettablePlayHead playHead;
    instance.setPlayHead (&playHead);

    const std::vector<double> rates = quick ? std::vector<double> { 48000.0 }
                                            : std::vector<double> { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const std::vector<int> patterns = quick ? std::vector<int> { 512 } : std::vector<int> { 1, 64, 512, 4096, 0 };

    for (auto [name, value] : { std::pair<const char*, float> { "Time", 0.0f }, { "Mix", 1.0f }, { "Feedback", 0.6f },
                                { "Old", 0.8f }, { "Octave High", 0.5f }, { "Octave Low", 0.5f } })
        if (auto* p = findParameter (instance, name))
            p->setValueNotifyingHost (value);

    // This framework version's VST3 wrapper allocates a fixed amount around every
    // process call on its own; measure that with the host bypass on (the
    // processor does not run), so only what processBlock adds is counted.
    const long wrapperAllocationsPerBlock = [&] {
        auto* bypass = findParameter (instance, "Bypass");
        if (bypass == nullptr || ! allocationcounter::isAvailable())
            return 0L;
        bypass->setValueNotifyingHost (1.0f);
        instance.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        long perBlock = 0;
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            allocationcounter::start();
            instance.processBlock (buffer, midi);
            const auto count = allocationcounter::stop();
            if (i >= 5)
                perBlock = std::max (perBlock, count);
        }
        bypass->setValueNotifyingHost (0.0f);
        instance.releaseResources();
        return perBlock;
    }();

    long allocationsWhileProcessing = 0;

    for (auto rate : rates)
    {
        for (auto pattern : patterns)
        {
            const int maxBlock = pattern == 0 ? 4096 : pattern;
            instance.releaseResources();
            instance.setRateAndBufferSizeDetails (rate, maxBlock);
            instance.prepareToPlay (rate, maxBlock);

            juce::AudioBuffer<float> buffer (2, maxBlock);
            juce::MidiBuffer midi;
            std::mt19937 random (1234);
            std::uniform_int_distribution<int> sizes (0, maxBlock);
            long position = 0;
            const long total = (long) (rate * (pattern == 1 ? 0.25 : 1.2));
            bool finite = true;
            double energy = 0.0;
            int blockIndex = 0;

            playHead.playing = true;
            playHead.beats = 0.0;

            while (position < total)
            {
                const int n = pattern == 0 ? sizes (random) : pattern;
                buffer.setSize (2, n, false, false, true);
                fillTestSignal (buffer, random, position, rate);
                playHead.beats = (double) position / rate * playHead.bpm / 60.0;

                const bool count = blockIndex++ > 4;
                if (count)
                    allocationcounter::start();
                instance.processBlock (buffer, midi);
                if (count)
                    allocationsWhileProcessing += std::max (0L, allocationcounter::stop() - wrapperAllocationsPerBlock);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const auto v = buffer.getSample (ch, i);
                        finite = finite && std::isfinite (v);
                        energy += (double) v * v;
                    }
            }

            const auto what = "rate " + std::to_string ((int) rate) + ", blocks " + (pattern == 0 ? std::string ("varying") : std::to_string (pattern));
            HOST_CHECK (finite, "finite output at " + what);
            HOST_CHECK (energy > 1.0, "audible wet output at " + what);
        }
    }

    if (allocationcounter::isAvailable())
        hostcheck::equal (allocationsWhileProcessing, 0L, "allocations inside processBlock");

    instance.releaseResources();
}

// One bad input sample (NaN, +Inf, -Inf, FLT_MAX) in a 220 Hz sine: the output
// stays finite everywhere and is exactly what the sample's stand-in (silence,
// or the input limit of 1000 for a finite one) gives; the sine's repeats come
// back after the input stops.
void checkBadInput (const juce::String& path)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    struct Setting { const char* what; float feedback; bool freeze; };
    const Setting settings[] { { "defaults", 0.35f, false }, { "feedback 95", 0.95f, false }, { "FREEZE on", 0.35f, true } };

    auto render = [&] (const Setting& setting, float bad) {
        std::vector<float> out;
        auto loaded = loadPlugin (path, rate, block);
        if (loaded.instance == nullptr)
            return out;

        auto& instance = *loaded.instance;
        if (auto* feedback = findParameter (instance, "Feedback"))
            feedback->setValueNotifyingHost (setting.feedback);
        instance.prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const long total = (long) (3.0 * rate), badAt = (long) rate;
        for (long start = 0; start < total; start += block)
        {
            if (setting.freeze && start >= (long) (0.8 * rate))
                if (auto* freeze = findParameter (instance, "Freeze"))
                    freeze->setValueNotifyingHost (1.0f);

            for (int i = 0; i < block; ++i)
            {
                const long at = start + i;
                float x = at < (long) (2.0 * rate) ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) at / rate) : 0.0f;
                if (at == badAt)
                    x = bad;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            instance.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        instance.releaseResources();
        return out;
    };

    for (const auto& setting : settings)
    {
        const auto asSilence = render (setting, 0.0f);
        const auto asLimit = render (setting, 1000.0f);
        if (asSilence.empty())
            return hostcheck::record (false, "the bundle loads");

        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), FLT_MAX })
        {
            const auto out = render (setting, bad);
            const auto what = std::string (setting.what) + ", bad sample " + std::to_string (bad);
            HOST_CHECK (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }), "finite output: " + what);
            HOST_CHECK (out == (std::isfinite (bad) ? asLimit : asSilence), "plays as its stand-in would: " + what);
        }

        // The repeats of the sine after the input has stopped (2.0 to 2.5 s):
        // 220 Hz stands far above 330 Hz.
        auto power = [&] (double frequency) {
            const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
            double re = 0.0, im = 0.0;
            for (long i = (long) (2.0 * rate); i < (long) (2.5 * rate); ++i)
            {
                re += asSilence[(size_t) i] * std::cos (w * (double) i);
                im += asSilence[(size_t) i] * std::sin (w * (double) i);
            }
            return re * re + im * im;
        };
        HOST_CHECK (power (220.0) > 100.0 * power (330.0), std::string ("the sine's repeats come back: ") + setting.what);
    }
}

// Lets the host's own window and the plug-in's view handle what is pending.
void pumpMessages (int milliseconds)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
   #else
    juce::Thread::sleep (milliseconds);
   #endif
}

// Opens the plug-in's view in a host window the way a DAW does, resizes it
// from the host's side and closes it again.
void checkEditor (const juce::String& path)
{
    auto loaded = loadPlugin (path);
    if (loaded.instance == nullptr)
        return hostcheck::record (false, "the bundle loads");

    auto& instance = *loaded.instance;
    HOST_CHECK (instance.hasEditor(), "has an editor");

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (instance.createEditorIfNeeded());
        HOST_CHECK (window != nullptr, "the editor opens");
        if (window == nullptr)
            return;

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

        struct Request { int width, height; int expectedWidth, expectedHeight; };
        const Request requests[] {
            { 1536, 1024, 1536, 1024 },
            { 2400, 1600, 1536, 1024 },
            { 600, 400, 900, 600 },
            { 1500, 1000, 1500, 1000 },
            { 1200, 800, 1200, 800 },
        };

        for (const auto& r : requests)
        {
            window->setSize (r.width, r.height);
            pumpMessages (100);
            const auto what = "host resize to " + std::to_string (r.width) + "x" + std::to_string (r.height);
            hostcheck::equal (window->getWidth(), r.expectedWidth, what + ": width");
            hostcheck::equal (window->getHeight(), r.expectedHeight, what + ": height");
        }

        // Any other proportion comes back as 3:2 within the limits.
        for (auto [width, height] : { std::pair { 1400, 800 }, std::pair { 1000, 1000 } })
        {
            window->setSize (width, height);
            pumpMessages (100);
            const auto w = window->getWidth();
            const auto h = window->getHeight();
            const auto what = "host resize to " + std::to_string (width) + "x" + std::to_string (height)
                            + " gave " + std::to_string (w) + "x" + std::to_string (h);
            HOST_CHECK (std::abs (2 * w - 3 * h) <= 3, what + " keeps 3:2");
            HOST_CHECK (w >= 900 && w <= 1536 && h >= 600 && h <= 1024, what + " stays within the limits");
        }

        // The framework's X embedding (host side) answers the view's last
        // configure events with calls queued to itself; let those run while
        // it still exists, or one lands after the window is gone.
        pumpMessages (500);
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
    juce::ScopedJuceInitialiser_GUI framework;
    const juce::String path = juce::String::fromUTF8 (argv[1]);

    const std::map<std::string, std::function<void()>> checks {
        { "identity", [&] { checkIdentity (path); } },
        { "parameters", [&] { checkParameters (path); } },
        { "layouts", [&] { checkLayouts (path); } },
        { "state", [&] { checkState (path); } },
        { "audio", [&] { checkAudio (path, false); } },
        { "quick-audio", [&] { checkAudio (path, true); } },
        { "editor", [&] { checkEditor (path); } },
        { "images", [&] { checkResourceImages(); } },
        { "bad-input", [&] { checkBadInput (path); } },
    };

    std::vector<std::string> selected;
    for (int i = 2; i < argc; ++i)
        selected.push_back (argv[i]);
    if (selected.empty() || (selected.size() == 1 && selected[0] == "all"))
        selected = { "identity", "parameters", "layouts", "state", "audio", "bad-input" };

    for (const auto& name : selected)
    {
        const auto found = checks.find (name);
        if (found == checks.end())
        {
            std::cout << "unknown check: " << name << std::endl;
            return 2;
        }
        const auto before = hostcheck::failures();
        found->second();
        std::cout << (hostcheck::failures() == before ? "ok   " : "FAILED ") << name << std::endl;
    }

    return hostcheck::failures() == 0 ? 0 : 1;
}
