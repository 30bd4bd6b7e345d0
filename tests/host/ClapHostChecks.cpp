// Loads the built Murmora.clap through its entry, as a CLAP host does, and
// checks what such a host sees: the descriptor, the audio ports, parameters
// and their texts, state, audio, lifecycle and threads, and the editor. Given
// the VST3 beside it, the CLAP must show the same parameters, save the same
// state block and play the same samples.
#include <juce_audio_processors/juce_audio_processors.h>

#include "ClapPlugin.h"
#include "FormatNeutralChecks.h"
#include "HostCheck.h"
#include "Vst3Plugin.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace
{
// The plug-in ID the factory is asked for. Every instance made here uses it, and the descriptor
// check compares the factory's descriptor against it.
constexpr const char* clapId = "com.valkam-plugins.murmora";

// Set by main before any check runs and reset after all of them have run. Every instance made by
// makeClap is built from this one loaded module.
std::shared_ptr<ClapModule> clapModule;
// Empty unless --vst3 was given. The checks that compare with the VST3 return early when it is
// empty, or record a failure.
juce::String vst3Path;

// Returns null when the plug-in reports itself invalid, so every caller tests for null before
// using the instance.
std::unique_ptr<ClapPlugin> makeClap()
{
    auto plugin = std::make_unique<ClapPlugin> (clapModule, clapId);
    return plugin->isValid() ? std::move (plugin) : nullptr;
}

// Each call of the loader makes a fresh instance. The rate and block size it is handed are
// ignored; render passes them later through prepare.
PluginLoader clapLoader()
{
    return [] (double, int) -> std::unique_ptr<HostedPlugin> { return makeClap(); };
}

// Turns every message the plug-in logged during its whole life into a failed record. Most checks
// call it last, so misbehaviour logged at any earlier step still counts.
void checkNoMisbehaviour (const ClapPlugin& plugin, const std::string& where)
{
    for (const auto& message : plugin.misbehaviour)
        hostcheck::record (false, "misbehaviour logged during " + where, message);
}

void checkDescriptor()
{
    HOST_CHECK (clapModule->isLoaded(), "the .clap loads and its entry initialises");
    if (! clapModule->isLoaded())
        return;

    const auto* factory = clapModule->factory;
    // Exactly one plug-in is expected in the file, so index 0 below is the only descriptor.
    hostcheck::equal (factory->get_plugin_count (factory), 1u, "plug-ins in the file");
    const auto* d = factory->get_plugin_descriptor (factory, 0);
    if (d == nullptr)
        return hostcheck::record (false, "a descriptor");

    hostcheck::equal (std::string (d->id), std::string (clapId), "CLAP ID");
    hostcheck::equal (std::string (d->name), std::string ("Murmora"), "name");
    hostcheck::equal (std::string (d->vendor), std::string ("Valkam Plugins"), "vendor");
    hostcheck::equal (std::string (d->version), std::string ("1.0.0"), "version");
    std::set<std::string> features;
    // The feature list is null-terminated. The loop also stops at once if the list itself is null.
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.insert (*f);
    // Compared as a set, so order does not matter. An extra feature or a missing one fails the
    // check.
    HOST_CHECK ((features == std::set<std::string> { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY, CLAP_PLUGIN_FEATURE_STEREO }),
                "features: audio-effect, delay, stereo");

    auto plugin = makeClap();
    HOST_CHECK (plugin != nullptr, "the plug-in is created and initialised");
    // A temporary built with an ID the factory does not know must come out invalid.
    HOST_CHECK (! ClapPlugin (clapModule, "com.valkam-plugins.other").isValid(), "another ID makes nothing");
    if (plugin == nullptr)
        return;

    // The extensions are fetched before prepare, but both are read only after it. The tail is
    // given in frames and so depends on the rate.
    const auto* latency = plugin->extension<clap_plugin_latency> (CLAP_EXT_LATENCY);
    const auto* tail = plugin->extension<clap_plugin_tail> (CLAP_EXT_TAIL);
    plugin->prepare (48000.0, 512);
    HOST_CHECK (latency != nullptr && latency->get (plugin->plugin) == 0, "latency 0");
    // 30 s at 48000 Hz is 1440000 frames.
    HOST_CHECK (tail != nullptr && tail->get (plugin->plugin) == 30u * 48000u, "tail 30 s at 48 kHz");
    // Short-circuits: no note-ports extension passes, and otherwise its input count must be 0.
    HOST_CHECK (plugin->extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS) == nullptr
                    || plugin->extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS)->count (plugin->plugin, true) == 0,
                "no note input");
    plugin->release();
    checkNoMisbehaviour (*plugin, "descriptor");
}

void checkPorts()
{
    auto plugin = makeClap();
    if (plugin == nullptr)
        return hostcheck::record (false, "the plug-in loads");

    const auto* ports = plugin->extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    if (ports == nullptr)
        return hostcheck::record (false, "audio ports extension");

    // Checks the input side, then the output side. A failing get returns from the whole check,
    // which skips the output side if the input side fails.
    for (bool input : { true, false })
    {
        const std::string side = input ? "input" : "output";
        hostcheck::equal (ports->count (plugin->plugin, input), 1u, side + " ports");
        clap_audio_port_info info {};
        if (! ports->get (plugin->plugin, 0, input, &info))
            return hostcheck::record (false, side + " port info");
        hostcheck::equal (info.channel_count, 2u, side + " channels");
        hostcheck::equal (std::string (info.port_type != nullptr ? info.port_type : ""), std::string (CLAP_PORT_STEREO), side + " port type");
        HOST_CHECK ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0, side + " port is the main one");
        // The 64-bit flag must be clear: the host is expected to hand 32-bit buffers only.
        HOST_CHECK ((info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS) == 0, side + " port is 32-bit only");
    }

    // A host that asks for another layout is refused: no configuration to choose.
    if (const auto* configs = plugin->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG))
    {
        // Offering zero configurations, the plug-in must also refuse a select of index 0.
        hostcheck::equal (configs->count (plugin->plugin), 0u, "other port configurations offered");
        HOST_CHECK (! configs->select (plugin->plugin, 0), "selecting another configuration is refused");
    }
    // The extension is looked up untyped, only to confirm it is absent.
    HOST_CHECK (plugin->extension<void> (CLAP_EXT_CONFIGURABLE_AUDIO_PORTS) == nullptr, "ports cannot be reconfigured");
}

// The IDs a CLAP host stores in its projects for each parameter: the hash of
// the parameter's ID string, as the framework's VST3 wrapper derives its own.
// They must never change.
const std::vector<std::pair<const char*, clap_id>> pinnedIds {
    { "time", 3560141u }, { "feedback", 4103465861u }, { "fade", 3135100u }, { "age", 96511u },
    { "spread", 3399283059u }, { "mix", 108124u }, { "freeze", 3028564631u }, { "sync", 3545755u },
    { "division", 364720301u }, { "dotted", 2968996394u }, { "octaveMode", 782471027u },
    { "octaveBlend", 2771518593u }, { "octaveLow", 440882052u }, { "octaveNormal", 364437175u },
    { "octaveHigh", 782316402u }, { "ageMotion", 1645488533u }, { "output", 3289454849u },
};

void checkParameters()
{
    auto plugin = makeClap();
    if (plugin == nullptr)
        return hostcheck::record (false, "the plug-in loads");

    // Exactly the seventeen, in order: the wrapper adds no bypass of its own.
    hostcheck::equal (plugin->parameterNames().joinIntoString (", "), formatneutral::parameterNames().joinIntoString (", "),
                      "parameter names in order");
    // With a different count, pairing parameters with pinnedIds by index would misalign or run
    // past the end. So after the names check nothing more is compared.
    if (plugin->parameters.size() != pinnedIds.size())
        return;

    // The expected range maximum, and whether the host is told the parameter moves in steps.
    struct Shape { double max; bool stepped; };
    // Keyed by display name. A name not listed is expected to be continuous over 0..1, e.g. Mix
    // gets Shape {1, false}. Division's maximum of 5 and Octave's of 2 are choice indices.
    const std::map<juce::String, Shape> steppedOnes { { "Freeze", { 1, true } }, { "Sync", { 1, true } }, { "Dotted", { 1, true } },
                                                      { "Division", { 5, true } }, { "Octave", { 2, true } } };
    for (size_t i = 0; i < pinnedIds.size(); ++i)
    {
        const auto& info = plugin->parameters[i];
        const std::string name = info.name;
        hostcheck::equal (info.id, pinnedIds[i].second, std::string ("ID of ") + pinnedIds[i].first);
        const auto shape = steppedOnes.count (name) ? steppedOnes.at (name) : Shape { 1, false };
        hostcheck::equal (info.min_value, 0.0, "minimum of " + name);
        hostcheck::equal (info.max_value, shape.max, "maximum of " + name);
        hostcheck::equal ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, shape.stepped, "stepped " + name);
        HOST_CHECK ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, "automatable " + name);
        HOST_CHECK ((info.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_BYPASS)) == 0, "plain parameter " + name);
        // An exact comparison: a freshly made instance must report precisely the default it
        // advertises.
        hostcheck::equal (plugin->currentValue (info.id), info.default_value, "starts at its default: " + name);
    }

    // Default texts carry their units; a choice shows its item.
    const std::map<juce::String, std::string> defaultTexts {
        { "Time", "500.0 ms" }, { "Feedback", "35.00 %" }, { "Fade", "40.0 ms" }, { "Age", "25.00 %" }, { "Mix", "50.00 %" },
        { "Division", "1/8" }, { "Octave", "Off" }, { "Freeze", "Off" }, { "Sync", "Off" }, { "Dotted", "Off" },
        { "Octave Normal", "100.00 %" }, { "Old", "0.00 %" }, { "Output", "0.00 dB" }
    };
    // A name the plug-in does not have is skipped here without a record; the names check above
    // already fails in that case.
    for (const auto& [name, text] : defaultTexts)
        if (const auto* info = plugin->parameterNamed (name))
            hostcheck::equal (plugin->valueText (info->id, info->default_value), text, "default text of " + name.toStdString());

    // Text a user types, read as the VST3 reads it; a choice takes only its items.
    struct Typed { const char* parameter; const char* typed; bool accepted; const char* shows; };
    // Each entry gives the parameter, what is typed, whether it is accepted, and the text then
    // shown. Out-of-range entries show the limit, e.g. Time 10 shows 50.0 ms and Output +20 shows
    // 6.00 dB.
    const Typed typed[] {
        { "Division", "1/4", true, "1/4" }, { "Division", "1 Bar", true, "1 Bar" }, { "Division", "3", false, "" },
        { "Division", "1/3", false, "" }, { "Octave", "Oct Down", true, "Oct Down" }, { "Time", "250 ms", true, "250.0 ms" },
        { "Time", "250", true, "250.0 ms" }, { "Time", "10", true, "50.0 ms" }, { "Output", "-6 dB", true, "-6.00 dB" },
        { "Output", "+20", true, "6.00 dB" }, { "Freeze", "On", true, "On" }, { "Feedback", "62.5 %", true, "62.50 %" },
    };
    for (const auto& t : typed)
    {
        const auto* info = plugin->parameterNamed (t.parameter);
        if (info == nullptr)
            continue;
        // Starts at -1 so that an unwritten value shows up as a wrong text.
        double value = -1.0;
        const auto accepted = plugin->textToValue (info->id, t.typed, value);
        const auto what = std::string ("typing '") + t.typed + "' into " + t.parameter;
        hostcheck::equal (accepted, t.accepted, what + ": accepted");
        // The shown text is compared only when both the plug-in and the table accept the input. A
        // mismatch in acceptance is already recorded above.
        if (accepted && t.accepted)
            hostcheck::equal (plugin->valueText (info->id, value), std::string (t.shows), what + ": shows");
    }

    // The texts a VST3 host shows, with the unit label it shows beside them.
    if (vst3Path.isEmpty())
        return;
    auto vst3 = loadVst3 (vst3Path);
    if (vst3.instance == nullptr)
        return hostcheck::record (false, "the VST3 loads beside the CLAP");
    // The same normalised position goes to both formats, so their texts must agree for every
    // parameter afterwards.
    for (auto [name, position] : { std::pair<const char*, float> { "Time", 0.3f }, { "Fade", 0.9f }, { "Division", 0.4f }, { "Output", 0.25f } })
    {
        plugin->setParameter (name, position);
        findParameter (*vst3.instance, name)->setValueNotifyingHost (position);
    }
    for (const auto& name : formatneutral::parameterNames())
    {
        auto* p = findParameter (*vst3.instance, name);
        // The VST3 text gets its unit label appended after a space. The CLAP text is expected to
        // carry that unit inside one string.
        auto expected = p->getText (p->getValue(), 100);
        if (p->getLabel().isNotEmpty())
            expected << " " << p->getLabel();
        hostcheck::equal (plugin->parameterText (name), expected, "text as the VST3 shows it: " + name.toStdString());
    }
    checkNoMisbehaviour (*plugin, "parameters");
}

// The same settings give the same state block as the VST3's, and each
// format restores the other's.
void checkStateAgainstVst3()
{
    // Returns a loader. Both VST3 instances below come from it at 48000 Hz and 512 frames.
    auto vst3Loaded = vst3Loader (vst3Path);
    auto clap = makeClap();
    auto vst3 = vst3Loaded (48000.0, 512);
    if (clap == nullptr || vst3 == nullptr)
        return hostcheck::record (false, "both formats load");

    // Compared as base64, so a mismatch is reported as readable text.
    hostcheck::equal (clap->saveState().toBase64Encoding(), vst3->saveState().toBase64Encoding(), "default state as the VST3's");
    for (auto [name, position] : { std::pair<const char*, float> { "Time", 0.3f }, { "Feedback", 0.77f }, { "Sync", 1.0f },
                                   { "Division", 0.6f }, { "Octave High", 0.5f }, { "Output", 0.2f } })
    {
        clap->setParameter (name, position);
        vst3->setParameter (name, position);
    }
    const auto fromClap = clap->saveState();
    const auto fromVst3 = vst3->saveState();
    // The size bound keeps two empty or trivially short blocks from passing as equal.
    HOST_CHECK (fromClap.getSize() > 9 && fromClap == fromVst3, "state as the VST3's, byte for byte");

    // Fresh instances of each format, so a restore is checked against defaults rather than against
    // the settings moved above.
    auto clapAgain = makeClap();
    auto vst3Again = vst3Loaded (48000.0, 512);
    clapAgain->loadState (fromVst3);
    vst3Again->loadState (fromClap);
    HOST_CHECK (clapAgain->saveState() == fromVst3, "the CLAP restores the VST3's state");
    HOST_CHECK (vst3Again->saveState() == fromClap, "the VST3 restores the CLAP's state");
    checkNoMisbehaviour (*clap, "state");
}

// A programme of blocks: input, transport, and parameter moves before some blocks.
struct Programme
{
    // Rate and largest block that render passes to prepare. Block lengths should stay within
    // maximumBlock, since the buffer is made that size up front.
    double rate = 48000.0;
    int maximumBlock = 512;
    // Length of block index. render shortens the last block to the frames remaining.
    std::function<int (int index)> blockLength;
    // Called before every block and must be set. It writes into a transport that render keeps from
    // block to block.
    std::function<void (int index, HostTransport&)> transportAt;
    // Optional: render calls it only when set, and before the transport and input of that block.
    std::function<void (int index, HostedPlugin&)> movesBefore;
    // The sample for an absolute frame and channel (0 left, 1 right); must be set.
    std::function<float (long frame, int channel)> input;
    // Total frames rendered. render stops once this many have been processed.
    long frames = 0;
};

// Runs one full activate, process, deactivate cycle. It returns the output interleaved left then
// right per frame, so its size is 2 × frames.
std::vector<float> render (HostedPlugin& plugin, const Programme& programme)
{
    std::vector<float> out;
    plugin.prepare (programme.rate, programme.maximumBlock);
    juce::AudioBuffer<float> buffer (2, programme.maximumBlock);
    HostTransport transport;
    long frame = 0;
    // Driven by frames, not by block count, so the number of blocks follows from blockLength.
    for (int index = 0; frame < programme.frames; ++index)
    {
        // E.g. 144000 frames with a 2000-frame block left over gives a final block of 2000 even if
        // blockLength asks for more.
        const int n = (int) std::min<long> (programme.blockLength (index), programme.frames - frame);
        if (programme.movesBefore)
            programme.movesBefore (index, plugin);
        programme.transportAt (index, transport);
        // Shrinks or grows the buffer to n without reallocating, because it was allocated at
        // maximumBlock. The old contents are overwritten below.
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, programme.input (frame + i, ch));
        plugin.process (buffer, transport);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                out.push_back (buffer.getSample (ch, i));
        frame += n;
    }
    // Each render ends deactivated, so the same instance can be rendered again at another rate.
    plugin.release();
    return out;
}

// Clicks of 0.8 lasting 48 frames every 12000 frames (four per second at 48 kHz). Added to them is
// a 0.25 tone, 330 Hz left and 440 Hz right, sounding in the first second of every two. Peaks
// reach 1.05.
float toneWithClicks (long frame, int channel)
{
    const auto tone = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (channel == 0 ? 330.0 : 440.0) * (double) frame / 48000.0);
    return (frame % 12000 < 48 ? 0.8f : 0.0f) + (frame % 96000 < 48000 ? tone : 0.0f);
}

void checkAudioAgainstVst3()
{
    auto vst3Loaded = vst3Loader (vst3Path);
    // Renders one programme through a fresh instance of each format and demands identical samples.
    // It returns the CLAP output, or an empty vector if either format failed to load.
    auto bothRender = [&] (const Programme& programme, const std::string& what) {
        auto clap = makeClap();
        auto vst3 = vst3Loaded (programme.rate, programme.maximumBlock);
        if (clap == nullptr || vst3 == nullptr)
        {
            hostcheck::record (false, "both formats load");
            return std::vector<float> {};
        }
        const auto fromClap = render (*clap, programme);
        const auto fromVst3 = render (*vst3, programme);
        // The size test keeps two empty outputs from passing as equal.
        HOST_CHECK (fromClap.size() == (size_t) programme.frames * 2 && fromClap == fromVst3, "bit-identical to the VST3: " + what);
        checkNoMisbehaviour (*clap, what);
        return fromClap;
    };

    // Synced repeats with the transport playing: 375 frames at 120 BPM and
    // 48 kHz is 1/64 of a beat, which CLAP's fixed-point position carries
    // exactly. Controls move between blocks, FREEZE closes and opens.
    Programme synced;
    synced.maximumBlock = 375;
    // Four seconds of 375-frame blocks: exactly 512 blocks.
    synced.frames = 48000 * 4;
    synced.blockLength = [] (int) { return 375; };
    // At 120 BPM and 48 kHz a beat is 24000 frames. Block 1 thus starts at 375 / 24000 = 0.015625
    // beats.
    synced.transportAt = [] (int index, HostTransport& t) { t.playing = true; t.beats = index * 375 / 24000.0; };
    synced.input = toneWithClicks;
    // Later moves fall at block 150 (2.34 s of frames... see below) and onward. In time: block 150
    // starts at 1.17 s, 300 at 2.34 s, 420 at 3.28 s and 450 at 3.52 s.
    synced.movesBefore = [] (int index, HostedPlugin& p) {
        if (index == 0)
            for (auto [name, position] : { std::pair<const char*, float> { "Sync", 1.0f }, { "Division", 0.6f }, { "Feedback", 0.6f },
                                           { "Mix", 0.7f }, { "Old", 0.5f }, { "Octave High", 0.4f }, { "Age", 0.5f }, { "Spread", 0.8f } })
                p.setParameter (name, position);
        if (index == 150)
            p.setParameter ("Feedback", 0.92f);
        if (index == 300)
            p.setParameter ("Freeze", 1.0f);
        if (index == 420)
            p.setParameter ("Freeze", 0.0f);
        if (index == 450)
            p.setParameter ("Dotted", 1.0f);
    };
    bothRender (synced, "synced, playing, controls moving");

    // Free time, transport stopped, every block length from 1 to 4096.
    Programme free;
    free.maximumBlock = 4096;
    free.frames = 48000 * 3;
    // A multiplicative hash wrapping in unsigned arithmetic scatters lengths over 1..4096. Index 1
    // gives 2654435761 mod 4096 = 2481, plus 1 = 2482.
    free.blockLength = [] (int index) { return 1 + (int) ((index * 2654435761u) % 4096u); };
    free.transportAt = [] (int, HostTransport& t) { t.playing = false; };
    free.input = toneWithClicks;
    free.movesBefore = [] (int index, HostedPlugin& p) {
        if (index == 0)
            for (auto [name, position] : { std::pair<const char*, float> { "Time", 0.2f }, { "Mix", 0.9f }, { "Octave Low", 0.6f } })
                p.setParameter (name, position);
    };
    bothRender (free, "free time, blocks of 1 to 4096 frames");

    // Playback starting clears the tape: clicks with the transport stopped,
    // then silence; once the host plays, nothing of the clicks comes back.
    Programme start;
    start.frames = 96000;
    start.blockLength = [] (int) { return 500; };
    // Clicks only in the first second; silence after it.
    start.input = [] (long frame, int) { return frame < 48000 && frame % 12000 < 48 ? 0.8f : 0.0f; };
    start.movesBefore = [] (int index, HostedPlugin& p) {
        if (index == 0)
            for (auto [name, position] : { std::pair<const char*, float> { "Mix", 1.0f }, { "Feedback", 0.8f }, { "Freeze", 0.0f } })
                p.setParameter (name, position);
    };
    // Builds a transport function. The transport plays from startBlock on, and -1 never plays.
    // Beats count from the start block, 500 frames being 500 / 24000 of a beat.
    auto startsAt = [] (int startBlock) {
        return [startBlock] (int index, HostTransport& t) {
            t.playing = startBlock >= 0 && index >= startBlock;
            t.beats = t.playing ? (index - startBlock) * 500 / 24000.0 : 0.0;
        };
    };
    // Block 96 begins at 96 × 500 = 48000 frames, one second in.
    start.transportAt = startsAt (96);
    const auto started = bothRender (start, "playback starts after a second");
    start.transportAt = startsAt (-1);
    const auto stopped = bothRender (start, "transport stopped throughout");
    auto energyAfterStart = [] (const std::vector<float>& out) {
        double energy = 0.0;
        // The output is interleaved, so index 2 × 48000 is frame 48000: the second half, where
        // playback has started or would have.
        for (size_t i = 2 * 48000; i < out.size(); ++i)
            energy += (double) out[i] * out[i];
        return energy;
    };
    if (! started.empty() && ! stopped.empty())
    {
        HOST_CHECK (energyAfterStart (stopped) > 0.01, "the repeats go on while the transport stays stopped: " + std::to_string (energyAfterStart (stopped)));
        // Requires exactly zero energy, not merely a small amount.
        hostcheck::equal (energyAfterStart (started), 0.0, "nothing of the tape plays once playback starts");
    }
}

// Activate, process, reset and deactivate in cycles at several rates: each
// activation starts as a fresh instance would.
void checkLifecycle()
{
    // One instance is rendered repeatedly and compared each time with a new one. The repeated
    // 48000 checks reactivation at an unchanged rate.
    auto clap = makeClap();
    if (clap == nullptr)
        return hostcheck::record (false, "the plug-in loads");

    Programme programme;
    // Half a second at 48 kHz, in 256-frame blocks.
    programme.frames = 24000;
    programme.blockLength = [] (int) { return 256; };
    programme.transportAt = [] (int, HostTransport&) {};
    programme.input = toneWithClicks;
    // Set before the loop and kept across every render. Each fresh instance gets the same setting,
    // so both start from equal parameters.
    clap->setParameter ("Mix", 0.8f);

    for (double rate : { 44100.0, 96000.0, 48000.0, 48000.0 })
    {
        programme.rate = rate;
        const auto out = render (*clap, programme); // activate, start, process, stop, deactivate
        auto fresh = makeClap();
        fresh->setParameter ("Mix", 0.8f);
        const auto expected = render (*fresh, programme);
        HOST_CHECK (! out.empty() && out == expected, "activation at " + std::to_string ((int) rate) + " Hz plays as a fresh instance");
    }

    // reset() while active, between blocks: processing goes on with finite output.
    clap->prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    std::mt19937 random (7);
    long position = 0;
    bool finite = true;
    for (int block = 0; block < 40; ++block)
    {
        formatneutral::fillTestSignal (buffer, random, position, 48000.0);
        // An empty transport.
        clap->process (buffer, {});
        // Resets after blocks 9, 19, 29 and 39, each between two processed blocks.
        if (block % 10 == 9)
            clap->reset();
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                finite = finite && std::isfinite (buffer.getSample (channel, i));
    }
    clap->release();
    HOST_CHECK (finite, "finite output around resets");

    // Activated then destroyed without a block, and deactivated twice.
    clap->prepare (48000.0, 512);
    clap->release();
    clap->release();
    checkNoMisbehaviour (*clap, "lifecycle");
}

// Audio from one thread while the main thread saves and restores the state,
// reads parameter texts and moves controls.
void checkThreads()
{
    auto clap = makeClap();
    if (clap == nullptr)
        return hostcheck::record (false, "the plug-in loads");

    clap->setParameter ("Mix", 0.8f);
    clap->prepare (48000.0, 256);
    // Shared with the audio thread. stop ends its loop; finite and blocks report back after the
    // join.
    std::atomic<bool> stop { false }, finite { true };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        std::mt19937 random (11);
        long position = 0;
        HostTransport transport;
        transport.playing = true;
        while (! stop)
        {
            // 24000 frames per beat is 120 BPM at 48 kHz, measured from the position
            // fillTestSignal works with.
            transport.beats = (double) position / 24000.0;
            formatneutral::fillTestSignal (buffer, random, position, 48000.0);
            clap->process (buffer, transport);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            ++blocks;
        }
    });

    const auto saved = clap->saveState();
    // The main thread keeps working for 1.5 s of wall-clock time while the audio thread runs
    // freely.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    int round = 0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Feedback cycles through 0.0 to 0.9 and Freeze toggles every round, so values keep
        // changing under the audio thread.
        clap->setParameter ("Feedback", (float) (round % 10) / 10.0f);
        clap->setParameter ("Freeze", (float) (round % 2));
        clap->loadState (saved);
        (void) clap->saveState();
        (void) clap->parameterText ("Time");
        // Lets main-thread callbacks the plug-in has queued run, as a host's message loop would.
        clap->pumpMessages (5);
        ++round;
    }
    // Set before the join; otherwise the audio loop never ends and the join would hang.
    stop = true;
    audio.join();

    // Only shows that the audio thread ran alongside the main thread; no real-time pace is
    // enforced.
    HOST_CHECK (blocks > 100, "the audio thread processed blocks meanwhile");
    HOST_CHECK (finite, "finite output while the main thread works");
    clap->release();
    checkNoMisbehaviour (*clap, "threads");
}

// The editor through the GUI extension, embedded in a host window (X11 on
// Linux, a child window on Windows), resized and closed, several times.
void checkEditor()
{
   #if JUCE_WINDOWS
    const char* api = CLAP_WINDOW_API_WIN32;
   #else
    const char* api = CLAP_WINDOW_API_X11;
   #endif

    auto clap = makeClap();
    if (clap == nullptr)
        return hostcheck::record (false, "the plug-in loads");
    const auto* gui = clap->extension<clap_plugin_gui> (CLAP_EXT_GUI);
    if (gui == nullptr)
        return hostcheck::record (false, "GUI extension");

    const auto* p = clap->plugin;
    // The embedded form of the platform's window API must be supported, and the floating form
    // refused.
    HOST_CHECK (gui->is_api_supported (p, api, false), std::string ("embedded ") + api + " supported");
    HOST_CHECK (! gui->is_api_supported (p, api, true), "no floating window");

    for (int round = 0; round < 3; ++round)
    {
        juce::Component hostWindow;
        hostWindow.setOpaque (true);
        hostWindow.setSize (1600, 1100);
        hostWindow.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        hostWindow.setVisible (true);
        // Gives the host window time to appear before the editor is created in it.
        clap->pumpMessages (100);

        if (! gui->create (p, api, false))
            return hostcheck::record (false, "the editor is created");
        gui->set_scale (p, 1.0);
        uint32_t width = 0, height = 0;
        // 1200 × 800 is itself 3:2, matching the hints checked below.
        HOST_CHECK (gui->get_size (p, &width, &height) && width == 1200 && height == 800,
                    "opening size 1200x800, got " + std::to_string (width) + "x" + std::to_string (height));
        HOST_CHECK (gui->can_resize (p), "resizable");

        // What a host reads to keep the window's shape while the user drags it.
        clap_gui_resize_hints hints {};
        HOST_CHECK (gui->get_resize_hints (p, &hints), "resize hints given");
        HOST_CHECK (hints.can_resize_horizontally && hints.can_resize_vertically, "resizable both ways");
        HOST_CHECK (hints.preserve_aspect_ratio && hints.aspect_ratio_width == 3 && hints.aspect_ratio_height == 2,
                    "keeps the aspect ratio 3:2, hints say " + std::string (hints.preserve_aspect_ratio ? "keep " : "free ")
                        + std::to_string (hints.aspect_ratio_width) + ":" + std::to_string (hints.aspect_ratio_height));

        clap_window window {};
        window.api = api;
       #if JUCE_WINDOWS
        window.win32 = hostWindow.getWindowHandle();
       #else
        // The X11 window ID goes through a pointer-sized integer, since the framework hands back
        // the handle as a pointer.
        window.x11 = (clap_xwnd) (juce::pointer_sized_uint) hostWindow.getWindowHandle();
       #endif
        HOST_CHECK (gui->set_parent (p, &window), "embedded in the host's window");
        HOST_CHECK (gui->show (p), "shown");
        clap->pumpMessages (300);

        // MURMORA_HOST_EDITOR_HOLD_SECONDS keeps the first view on screen a
        // while, long enough to take a screenshot of it.
        if (round == 0)
            if (const auto hold = juce::SystemStats::getEnvironmentVariable ("MURMORA_HOST_EDITOR_HOLD_SECONDS", {}).getIntValue(); hold > 0)
                clap->pumpMessages (1000 * hold);

        // Asks as a host does: adjust the requested size first, then set the adjusted one. After
        // processing messages it returns the size the editor reports.
        auto resize = [&] (int w, int h) {
            auto adjustedWidth = (uint32_t) w, adjustedHeight = (uint32_t) h;
            gui->adjust_size (p, &adjustedWidth, &adjustedHeight);
            gui->set_size (p, adjustedWidth, adjustedHeight);
            clap->pumpMessages (100);
            uint32_t nowWidth = 0, nowHeight = 0;
            gui->get_size (p, &nowWidth, &nowHeight);
            return std::pair<int, int> { (int) nowWidth, (int) nowHeight };
        };
        // Each request has an exact expected result.
        for (const auto& r : formatneutral::editorResizeRequests())
        {
            const auto [w, h] = resize (r.width, r.height);
            const auto what = "host resize to " + std::to_string (r.width) + "x" + std::to_string (r.height);
            hostcheck::equal (w, r.expectedWidth, what + ": width");
            hostcheck::equal (h, r.expectedHeight, what + ": height");
        }
        // Sizes far from 3:2 are only required to come back 3:2 and within the editor's limits.
        for (auto [width, height] : formatneutral::editorOddProportions())
        {
            const auto [w, h] = resize (width, height);
            HOST_CHECK (formatneutral::isThreeToTwoWithinLimits (w, h),
                        "host resize to " + std::to_string (width) + "x" + std::to_string (height) + " gave "
                            + std::to_string (w) + "x" + std::to_string (h) + ", 3:2 within the limits");
        }

        // The wrapper leaves hiding to the host, which hides its own window.
        gui->hide (p);
        // Hide, hide the host window, let messages run, destroy, then let messages run again. The
        // editor is thus gone before the host window leaves scope at the end of the round.
        hostWindow.setVisible (false);
        clap->pumpMessages (200);
        gui->destroy (p);
        clap->pumpMessages (100);
    }

    // The processor goes on working after its view has gone.
    clap->prepare (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    // Silent input, so only the call itself is exercised.
    buffer.clear();
    clap->process (buffer, {});
    clap->release();
    checkNoMisbehaviour (*clap, "editor");
}
} // namespace

int main (int argc, char** argv)
{
    // Without a plug-in path the program prints usage and exits with status 2.
    if (argc < 2)
    {
        std::cout << "usage: murmora-clap-host <path to Murmora.clap> [--vst3 <path to the VST3 to compare with>] "
                     "[descriptor|ports|parameters|state|audio|quick-audio|bad-input|compare|lifecycle|threads|editor|all]..." << std::endl;
        return 2;
    }

    // Counts as an application, so the framework installs its X error handler.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // Lives until main returns. clapModule is reset before that, so the module is unloaded while
    // the framework is still up.
    juce::ScopedJuceInitialiser_GUI framework;
    clapModule = std::make_shared<ClapModule> (juce::String::fromUTF8 (argv[1]));

    std::vector<std::string> selected;
    // --vst3 consumes the next argument. A trailing --vst3 with nothing after it becomes a check
    // name instead.
    for (int i = 2; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--vst3" && i + 1 < argc)
            vst3Path = juce::String::fromUTF8 (argv[++i]);
        else
            selected.push_back (argv[i]);
    }

    // Wraps a check so that it records a failure instead of running when no VST3 path was given.
    auto needsVst3 = [] (std::function<void()> check) {
        return [check] {
            if (vst3Path.isEmpty())
                return hostcheck::record (false, "this check compares with the VST3: give --vst3 <path>");
            check();
        };
    };
    // The state check always runs the format-neutral part. It adds the cross-format comparison
    // only when a VST3 path is set.
    const std::map<std::string, std::function<void()>> checks {
        { "descriptor", checkDescriptor },
        { "ports", checkPorts },
        { "parameters", checkParameters },
        { "state", [] { formatneutral::checkState (clapLoader()); if (vst3Path.isNotEmpty()) checkStateAgainstVst3(); } },
        { "audio", [] { formatneutral::checkAudio (clapLoader(), false); } },
        { "quick-audio", [] { formatneutral::checkAudio (clapLoader(), true); } },
        { "bad-input", [] { formatneutral::checkBadInput (clapLoader()); } },
        { "compare", needsVst3 (checkAudioAgainstVst3) },
        { "lifecycle", checkLifecycle },
        { "threads", checkThreads },
        { "editor", checkEditor },
    };

    // A module that fails to load ends the run with status 1 before any check.
    if (! clapModule->isLoaded())
    {
        std::cout << "FAILED the .clap does not load: " << argv[1] << std::endl;
        return 1;
    }

    // The last list names every check except quick-audio and editor.
    const auto status = hostcheck::runChecks (checks, selected, { "descriptor", "ports", "parameters", "state", "audio",
                                                                   "bad-input", "compare", "lifecycle", "threads" });
    clapModule.reset();
    return status;
}
