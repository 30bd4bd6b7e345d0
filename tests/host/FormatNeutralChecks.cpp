/*
 * Shared host-side checks that each format's host program runs through a PluginLoader. Each check
 * makes its own instances from the loader and drives them only through HostedPlugin: parameters by
 * display name at normalised positions, prepare/process/release, and state blocks. Results go to
 * hostcheck, and a failed load ends the check with a single failed record. The audio checks feed
 * seeded signals, so every run gives the same input and outputs can be compared exactly. The
 * editor tables and the 3:2 predicate are data only; each host applies them to its own window.
 */
#include "FormatNeutralChecks.h"

#include "AllocationCounter.h"
#include "HostCheck.h"
#include "HostileDocuments.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace formatneutral
{
// The fixed order is compared as one joined string by the format hosts, so any reordering fails;
// the VST3 host appends Bypass after these seventeen.
const juce::StringArray& parameterNames()
{
    static const juce::StringArray names { "Time", "Feedback", "Fade", "Age", "Spread", "Mix", "Freeze", "Sync",
                                           "Division", "Dotted", "Octave", "Octave Blend", "Octave Low",
                                           "Octave Normal", "Octave High", "Old", "Output" };
    return names;
}

// position keeps advancing across calls, so consecutive blocks continue one waveform and one burst
// schedule; the noise draws from the caller's generator, so a fixed seed repeats the signal
// exactly.
void fillTestSignal (juce::AudioBuffer<float>& buffer, std::mt19937& random, long& position, double rate)
{
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const auto t = (double) position / rate;
        // A burst covers the first 50 ms of every half second: at 48 kHz, samples 0 to 2399 of
        // each 24000.
        const bool burst = std::fmod (t, 0.5) < 0.05;
        const auto tone = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
        // Left adds one noise draw and right subtracts a second, separate draw, so the channels
        // differ only during bursts.
        buffer.setSample (0, i, tone + (burst ? noise (random) : 0.0f));
        buffer.setSample (1, i, tone - (burst ? noise (random) : 0.0f));
    }
}

void checkAudio (const PluginLoader& load, bool quick)
{
    auto plugin = load (48000.0, 512);
    if (plugin == nullptr)
        return hostcheck::record (false, "the plug-in loads");

    // Pattern 0 means block sizes drawn at random from 0 to 4096 frames; a quick run covers one
    // rate and one block size.
    const std::vector<double> rates = quick ? std::vector<double> { 48000.0 }
                                            : std::vector<double> { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const std::vector<int> patterns = quick ? std::vector<int> { 512 } : std::vector<int> { 1, 64, 512, 4096, 0 };

    // Time at its minimum, full Mix and raised Feedback, so the output carries the processed
    // signal that the energy check measures.
    for (auto [name, value] : { std::pair<const char*, float> { "Time", 0.0f }, { "Mix", 1.0f }, { "Feedback", 0.6f },
                                { "Old", 0.8f }, { "Octave High", 0.5f }, { "Octave Low", 0.5f } })
        plugin->setParameter (name, value);

    // Measured once. Each counted block subtracts it and clamps at zero, so a block below the
    // wrapper's baseline cannot cancel allocations in another block.
    const long wrapperAllocations = allocationcounter::isAvailable() ? plugin->wrapperAllocationsPerBlock() : 0;
    long allocationsWhileProcessing = 0;

    for (auto rate : rates)
    {
        for (auto pattern : patterns)
        {
            const int maxBlock = pattern == 0 ? 4096 : pattern;
            // Releasing before every prepare gives each rate and pattern combination a fresh
            // preparation.
            plugin->release();
            plugin->prepare (rate, maxBlock);

            juce::AudioBuffer<float> buffer (2, maxBlock);
            // Reseeded for each combination, so every run draws the same signal and the same block
            // sizes.
            std::mt19937 random (1234);
            std::uniform_int_distribution<int> sizes (0, maxBlock);
            long position = 0;
            // 1.2 s of audio per combination, but only 0.25 s for single-frame blocks: at 48 kHz
            // that is 57600 frames, or 12000 blocks of one frame.
            const long total = (long) (rate * (pattern == 1 ? 0.25 : 1.2));
            bool finite = true;
            double energy = 0.0;
            int blockIndex = 0;
            HostTransport transport;
            transport.playing = true;

            while (position < total)
            {
                const int n = pattern == 0 ? sizes (random) : pattern;
                // With avoidReallocating set, the buffer keeps its maxBlock capacity; in the
                // varying pattern n can be 0, which sends an empty block.
                buffer.setSize (2, n, false, false, true);
                // Beats follow the sample position at the transport's tempo: at 120 bpm, one
                // second in is beat 2.
                transport.beats = (double) position / rate * transport.bpm / 60.0;
                fillTestSignal (buffer, random, position, rate);

                // Blocks 0 to 4 are not counted, so allocations made on first use do not count as
                // allocations inside processing.
                const bool count = blockIndex++ > 4;
                if (count)
                    allocationcounter::start();
                plugin->process (buffer, transport);
                if (count)
                    allocationsWhileProcessing += std::max (0L, allocationcounter::stop() - wrapperAllocations);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const auto v = buffer.getSample (ch, i);
                        finite = finite && std::isfinite (v);
                        // Sums squared samples over both channels and every block, then compares
                        // the total with the threshold of 1.0.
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

    plugin->release();
}

// One bad input sample (NaN, +Inf, -Inf, FLT_MAX) in a 220 Hz sine: the output
// stays finite everywhere and is exactly what the sample's stand-in (silence,
// or the input limit of 1000 for a finite one) gives; the sine's repeats come
// back after the input stops.
void checkBadInput (const PluginLoader& load)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    struct Setting { const char* what; float feedback; bool freeze; };
    const Setting settings[] { { "defaults", 0.35f, false }, { "feedback 95", 0.95f, false }, { "FREEZE on", 0.35f, true } };

    // Each render loads a fresh instance, so no state carries over between runs. It returns 3 s of
    // the left channel; an empty result means the load failed.
    auto render = [&] (const Setting& setting, float bad) {
        std::vector<float> out;
        auto plugin = load (rate, block);
        if (plugin == nullptr)
            return out;

        plugin->setParameter ("Feedback", setting.feedback);
        plugin->prepare (rate, block);

        juce::AudioBuffer<float> buffer (2, block);
        const HostTransport stopped;
        // The bad value replaces exactly one sample, at 1 s. At 48 kHz that is sample 48000, index
        // 384 of block 93.
        const long total = (long) (3.0 * rate), badAt = (long) rate;
        for (long start = 0; start < total; start += block)
        {
            // 0.8 s is 38400 samples, exactly block 75; Freeze is sent again with every block
            // after that.
            if (setting.freeze && start >= (long) (0.8 * rate))
                plugin->setParameter ("Freeze", 1.0f);

            for (int i = 0; i < block; ++i)
            {
                const long at = start + i;
                // The sine plays for 2 s, then the input is silent for the last second.
                float x = at < (long) (2.0 * rate) ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) at / rate) : 0.0f;
                if (at == badAt)
                    x = bad;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            plugin->process (buffer, stopped);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        plugin->release();
        return out;
    };

    for (const auto& setting : settings)
    {
        // Two references per setting. A finite bad value (FLT_MAX) must match the render with 1000
        // in its place, and a non-finite one must match the render with 0.
        const auto asSilence = render (setting, 0.0f);
        const auto asLimit = render (setting, 1000.0f);
        if (asSilence.empty())
            return hostcheck::record (false, "the plug-in loads");

        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), FLT_MAX })
        {
            const auto out = render (setting, bad);
            const auto what = std::string (setting.what) + ", bad sample " + std::to_string (bad);
            HOST_CHECK (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }), "finite output: " + what);
            // Vector equality compares every sample exactly, so even a rounding difference
            // anywhere in the 3 s fails.
            HOST_CHECK (out == (std::isfinite (bad) ? asLimit : asSilence), "plays as its stand-in would: " + what);
        }

        // The repeats of the sine after the input has stopped (2.0 to 2.5 s):
        // 220 Hz stands far above 330 Hz.
        auto power = [&] (double frequency) {
            // Computes the power of a single DFT bin over samples 96000 to 119999 of the silent
            // reference, the half second after the input stops.
            const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
            double re = 0.0, im = 0.0;
            for (long i = (long) (2.0 * rate); i < (long) (2.5 * rate); ++i)
            {
                re += asSilence[(size_t) i] * std::cos (w * (double) i);
                im += asSilence[(size_t) i] * std::sin (w * (double) i);
            }
            return re * re + im * im;
        };
        // A factor of 100 in power is 20 dB.
        HOST_CHECK (power (220.0) > 100.0 * power (330.0), std::string ("the sine's repeats come back: ") + setting.what);
    }
}

namespace
{
// Writes a four-byte tag, then the XML length through writeInt (little-endian, as OutputStream
// writes it), then the XML bytes with no terminator.
juce::MemoryBlock pluginBlock (const std::string& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) xmlText.size());
    out.write (xmlText.data(), xmlText.size());
    out.flush();
    return block;
}

// Texts come in parameterNames order, so comparing two arrays compares every parameter's text.
juce::StringArray allTexts (HostedPlugin& plugin)
{
    juce::StringArray texts;
    for (const auto& name : plugin.parameterNames())
        texts.add (plugin.parameterText (name));
    return texts;
}
} // namespace

void checkState (const PluginLoader& load)
{
    auto plugin = load (48000.0, 512);
    if (plugin == nullptr)
        return hostcheck::record (false, "the plug-in loads");

    // Move a few parameters away from their defaults, then round-trip.
    for (auto [name, value] : { std::pair<const char*, float> { "Time", 0.3f }, { "Feedback", 0.77f }, { "Sync", 1.0f }, { "Division", 0.6f } })
        plugin->setParameter (name, value);

    const auto first = plugin->saveState();
    plugin->loadState (first);
    const auto second = plugin->saveState();
    HOST_CHECK (first.getSize() > 0, "state block is not empty");
    // Byte equality makes the check fail on any reordering or reformatting of the saved state.
    HOST_CHECK (first == second, "state block comes back byte for byte after set/get");

    // A fresh instance restored from the block shows the same values.
    if (auto fresh = load (48000.0, 512))
    {
        fresh->loadState (first);
        for (auto* name : { "Time", "Feedback", "Sync", "Division" })
            hostcheck::equal (fresh->parameterText (name), plugin->parameterText (name), std::string ("restored ") + name);
    }

    // An older block: legacy octave mode and blend, no octave levels, no output.
    plugin->setParameter ("Output", 0.1f);
    plugin->loadState (pluginBlock (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS>)"
                                    R"(<PARAM id="time" value="800.0"/><PARAM id="octaveMode" value="1.0"/>)"
                                    R"(<PARAM id="octaveBlend" value="50.0"/></PARAMETERS>)"));
    // Compares only the text before the first space, so a unit after the number does not matter.
    auto startsWith = [] (const juce::String& text, const char* number) { return text.upToFirstOccurrenceOf (" ", false, false) == number; };
    for (auto [name, number] : { std::pair<const char*, const char*> { "Time", "800.0" }, { "Octave Low", "0.00" },
                                 { "Octave Normal", "70.71" }, { "Octave High", "70.71" }, { "Output", "0.00" } })
        HOST_CHECK (startsWith (plugin->parameterText (name), number),
                    std::string ("legacy ") + name + ": " + plugin->parameterText (name).toStdString());

    // Hostile blocks: refused whole, quickly, with every parameter as it was.
    const auto before = allTexts (*plugin);
    // before is taken once, so these checks also catch changes that build up over several hostile
    // blocks.
    for (const auto& document : hostileDocuments())
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        plugin->loadState (pluginBlock (document.text));
        HOST_CHECK (allTexts (*plugin) == before, std::string ("a hostile block changes nothing: ") + document.what);
        // The time covers only loadState and reading the texts, and must stay under two seconds
        // per document.
        HOST_CHECK (juce::Time::getMillisecondCounterHiRes() - started < 2000.0, std::string ("a hostile block is refused quickly: ") + document.what);
    }
}

const std::vector<ResizeRequest>& editorResizeRequests()
{
    // Each entry is a requested width and height, then the expected size. 2400x1600 is clamped to
    // 1536x1024 and 600x400 to 900x600, the bounds that isThreeToTwoWithinLimits uses.
    static const std::vector<ResizeRequest> requests {
        { 1536, 1024, 1536, 1024 },
        { 2400, 1600, 1536, 1024 },
        { 600, 400, 900, 600 },
        { 1500, 1000, 1500, 1000 },
        { 1200, 800, 1200, 800 },
    };
    return requests;
}

const std::vector<std::pair<int, int>>& editorOddProportions()
{
    static const std::vector<std::pair<int, int>> sizes { { 1400, 800 }, { 1000, 1000 } };
    return sizes;
}

bool isThreeToTwoWithinLimits (int width, int height)
{
    // Allows up to 3 off an exact 3:2 for rounding. 1200x800 gives |2400 − 2400| = 0 and passes;
    // 1400x800 gives 400 and fails.
    return std::abs (2 * width - 3 * height) <= 3 && width >= 900 && width <= 1536 && height >= 600 && height <= 1024;
}
} // namespace formatneutral
