// Plays the built Standalone through a JACK server as a musician would, and
// checks what they would notice: JACK is offered beside ALSA, the Standalone
// opens its JACK device, audio goes through it, and the tempo kept in its
// settings sets the beat grid SYNC plays on.
//
//   murmora_standalone_jack_probe STANDALONE
//
// Run it on a display, with a JACK server named by JACK_DEFAULT_SERVER and HOME
// pointing at a private folder (run-jack-check.sh does all that). It writes the
// Standalone's settings (JACK, input heard, 100 BPM, SYNC on at 1/4, only the
// repeats heard), starts the Standalone, sends clicks into it and records what
// comes back.
//
// Synced to a quarter note, the tape is cut into stretches of half a quarter
// (0.3 s at 100 BPM, 14400 samples at 48 kHz), and each stretch is played back
// reversed during the next. A click c samples into the run comes back at
// 2B - 1 - c, B being the boundary after it; so click + echo is twice a
// boundary (plus the fixed round trip through JACK), and those sums differ by
// whole multiples of two stretches. At the default 120 BPM they would step by
// 24000 samples instead of 28800.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include "plugin/PluginProcessor.h"
#include "standalone/StandaloneSettings.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <cmath>
#include <iostream>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr double tempo = 100.0;
constexpr double sampleRate = 48000.0;
constexpr int stretch = 14400;                 // half a quarter note at 100 BPM, 48 kHz
constexpr int clickSpacing = 17011;            // more than a stretch: one click per stretch at most
constexpr float clickLevels[] = { 0.6f, 0.5f, 0.4f, 0.3f, 0.55f, 0.45f, 0.35f, 0.25f };
constexpr int numClicks = (int) std::size (clickLevels);
constexpr int firstClick = 4000;
constexpr int recordLength = firstClick + numClicks * clickSpacing + 3 * stretch;

int failures = 0;

void check (bool ok, const std::string& what)
{
    std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
    if (! ok)
        ++failures;
}

// The JACK side: two outputs into the Standalone, one input back from it.
// First it primes: a click every so often until one comes back as an echo at
// its own level, which shows the Standalone plays with its settings loaded
// however long it took to start; then a second of quiet for the priming
// echoes to pass, then the measured run.
struct Probe
{
    static constexpr float primingLevel = 0.7f;
    static constexpr int primingSpacing = 9001;
    static constexpr int quietLength = 48000;

    jack_client_t* client = nullptr;
    jack_port_t* outs[2] {};
    jack_port_t* in = nullptr;
    std::vector<float> recorded = std::vector<float> ((size_t) recordLength, 0.0f);
    std::atomic<bool> running { false }, primed { false };
    std::atomic<int> position { 0 }; // of the measured run
    int primingClock = 0, quietLeft = quietLength;

    // What this probe sends at a sample of the measured run.
    static float clickAt (int n)
    {
        const int sinceFirst = n - firstClick;
        if (sinceFirst >= 0 && sinceFirst % clickSpacing == 0 && sinceFirst / clickSpacing < numClicks)
            return clickLevels[sinceFirst / clickSpacing];
        return 0.0f;
    }

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Probe*> (arg);
        auto* left = static_cast<float*> (jack_port_get_buffer (self.outs[0], frames));
        auto* right = static_cast<float*> (jack_port_get_buffer (self.outs[1], frames));
        const auto* back = static_cast<const float*> (jack_port_get_buffer (self.in, frames));
        std::fill (left, left + frames, 0.0f);
        std::fill (right, right + frames, 0.0f);
        if (! self.running.load())
            return 0;

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            if (! self.primed.load())
            {
                if (self.primingClock++ % primingSpacing == 0)
                    left[i] = right[i] = primingLevel;
                if (std::abs (std::abs (back[i]) - primingLevel) < 0.02f && self.primingClock > 1)
                    self.primed = true;
            }
            else if (self.quietLeft > 0)
            {
                --self.quietLeft;
            }
            else if (const int n = self.position.load(); n < recordLength)
            {
                left[i] = right[i] = clickAt (n);
                self.recorded[(size_t) n] = back[i];
                self.position.store (n + 1);
            }
        }
        return 0;
    }
};

// JACK offered beside ALSA, with the server's own device.
void checkDeviceTypes()
{
    juce::AudioDeviceManager manager;
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    check (names.contains ("ALSA") && names.contains ("JACK"), "device types offered: " + names.joinIntoString (", ").toStdString());

    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
        {
            type->scanForDevices();
            const auto devices = type->getDeviceNames (false);
            check (devices.contains ("system"), "JACK devices listed: " + devices.joinIntoString (", ").toStdString());
        }
}

// Settings as the Standalone keeps them: JACK, the input heard, 100 BPM, and
// a plug-in state with SYNC at 1/4 and nothing but the plain repeats.
void writeSettings()
{
    PavluneAudioProcessor processor;
    const std::pair<const char*, float> settings[] = {
        { "sync", 1.0f }, { "division", 3.0f }, { "dotted", 0.0f }, { "feedback", 0.0f }, { "mix", 100.0f },
        { "fade", 2.0f }, { "age", 0.0f }, { "spread", 0.0f }, { "ageMotion", 0.0f }, { "freeze", 0.0f },
        { "octaveNormal", 100.0f }, { "octaveHigh", 0.0f }, { "octaveLow", 0.0f }, { "output", 0.0f },
    };
    for (const auto& [id, value] : settings)
        processor.setParameterValue (id, value);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::PropertiesFile file (murmora::standaloneSettingsOptions());
    juce::XmlElement device ("DEVICESETUP");
    device.setAttribute ("deviceType", "JACK");
    device.setAttribute ("audioOutputDeviceName", "system");
    device.setAttribute ("audioInputDeviceName", "system");
    device.setAttribute ("sampleRate", sampleRate);
    device.setAttribute ("bufferSize", 512);
    file.setValue ("audioSetup", &device);
    file.setValue ("shouldMuteInput", false);
    file.setValue (murmora::standaloneKeys::tempo, tempo);
    file.setValue ("filterState", state.toBase64Encoding());
    check (file.save(), "settings written to " + file.getFile().getFullPathName().toStdString());
}

bool waitFor (const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 50)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return condition();
}

struct Echo { int click; int at; float level; };

// Each echo found by its click's level (every click has its own), wherever
// it comes back within the two stretches after its click.
std::vector<Echo> findEchoes (const std::vector<float>& recorded)
{
    std::vector<Echo> echoes;
    for (int c = 0; c < numClicks; ++c)
    {
        const int click = firstClick + c * clickSpacing;
        int best = -1;
        for (int i = click; i < std::min (recordLength, click + 2 * stretch + 4096); ++i)
            if (std::abs (std::abs (recorded[(size_t) i]) - clickLevels[c]) < 0.02f && (best < 0 || std::abs (recorded[(size_t) i]) > std::abs (recorded[(size_t) best])))
                best = i;
        if (best >= 0)
            echoes.push_back ({ click, best, recorded[(size_t) best] });
    }
    return echoes;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: murmora_standalone_jack_probe STANDALONE" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    checkDeviceTypes();
    writeSettings();

    Probe probe;
    jack_status_t status {};
    probe.client = jack_client_open ("murmora_probe", JackNoStartServer, &status);
    if (probe.client == nullptr)
    {
        check (false, "the JACK server answers");
        return 1;
    }
    check (jack_get_sample_rate (probe.client) == (jack_nframes_t) sampleRate, "the server runs at 48 kHz");
    probe.outs[0] = jack_port_register (probe.client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    probe.outs[1] = jack_port_register (probe.client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    probe.in = jack_port_register (probe.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (probe.client, Probe::process, &probe);
    jack_activate (probe.client);

    juce::ChildProcess standalone;
    check (standalone.start (juce::StringArray { argv[1] }, 0), "the Standalone starts");

    const bool opened = waitFor ([&] { return jack_port_by_name (probe.client, "Murmora:in_1") != nullptr
                                              && jack_port_by_name (probe.client, "Murmora:out_1") != nullptr; }, 20000);
    check (opened, "the Standalone opens its JACK device (ports Murmora:in_1, Murmora:out_1)");

    if (opened)
    {
        // Its ports exist before its client is active, and only an active
        // client's ports can be connected: try until they are.
        const auto connect = [&] (const char* from, const char* to)
        {
            const int result = jack_connect (probe.client, from, to);
            return result == 0 || result == EEXIST;
        };
        check (waitFor ([&] { return connect (jack_port_name (probe.outs[0]), "Murmora:in_1")
                                     && connect (jack_port_name (probe.outs[1]), "Murmora:in_2")
                                     && connect ("Murmora:out_1", jack_port_name (probe.in)); }, 20000),
               "connected to the Standalone's ports");
        probe.running = true;
        check (waitFor ([&] { return probe.primed.load(); }, 30000), "a priming click came back as an echo at its own level");
        check (waitFor ([&] { return probe.position.load() >= recordLength; }, 20000), "the run was recorded");
    }

    standalone.kill();
    jack_deactivate (probe.client);
    jack_client_close (probe.client);
    if (! opened)
        return 1;

    const auto echoes = findEchoes (probe.recorded);
    check (echoes.size() >= numClicks - 2, std::to_string (echoes.size()) + " of " + std::to_string (numClicks)
                                              + " clicks came back through the Standalone at their own level");

    // click + echo = twice a stretch boundary plus the round trip: the sums
    // must differ by whole multiples of two stretches, and fall on more than
    // one boundary.
    std::set<int> boundaries;
    bool onGrid = ! echoes.empty();
    for (const auto& e : echoes)
    {
        const int sum = e.click + e.at;
        const int steps = (int) std::lround ((double) (sum - (echoes[0].click + echoes[0].at)) / (2 * stretch));
        const int offGrid = sum - (echoes[0].click + echoes[0].at) - steps * 2 * stretch;
        onGrid = onGrid && std::abs (offGrid) <= 1;
        boundaries.insert (steps);
        std::cout << "     click at " << e.click << " (" << clickLevels[(e.click - firstClick) / clickSpacing] << "), echo at " << e.at
                  << " (" << e.level << "), " << e.at - e.click << " later; on the 100 BPM grid "
                  << (offGrid == 0 ? std::string ("exactly") : std::to_string (offGrid) + " samples off") << std::endl;
    }
    check (onGrid && boundaries.size() >= 3, "echoes fall on the grid of stretches of " + std::to_string (stretch)
                                                  + " samples (half a quarter at 100 BPM) across " + std::to_string (boundaries.size()) + " boundaries");

    std::cout << (failures == 0 ? "all passed" : std::to_string (failures) + " failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
