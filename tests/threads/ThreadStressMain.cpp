// One thread plays audio without pause while the message thread restores state
// blocks, applies factory and user presets, saves the state and moves
// parameters, and a third thread saves the state as a host may from any
// thread. Built with ThreadSanitizer, any data race in the processor shows.
//
//   murmora_thread_stress [--seconds S]

#include "plugin/PluginProcessor.h"
#include "presets/PresetLibrary.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace
{
// Wraps XML text in the framework's binary state format, the form a host hands to
// setStateInformation; the text must parse, since parseXML's result is dereferenced unchecked.
juce::MemoryBlock stateBlockOf (const std::string& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (juce::String (xml)), block);
    return block;
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 5.0;
    // Reads arguments in pairs, so only "--seconds S" is understood; atof gives 0 for a
    // non-number, and the stress loop then ends at once.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::atof (argv[i + 1]);

    juce::ScopedJuceInitialiser_GUI framework;
    PavluneAudioProcessor processor;
    // Rate and block size are set before the audio thread starts, so its first processBlock finds
    // a prepared processor.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<long> blocks { 0 }, saves { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        while (running.load())
        {
            // Block lengths vary from 1 to 256 samples; setSize with avoidReallocating keeps the
            // 256-sample storage, so the audio loop does not reallocate.
            const int n = 1 + (int) (random() % 256);
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, noise (random));
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        allFinite = false;
            ++blocks;
        }
    });

    // Saves state from a third thread every 200 microseconds, racing both the message thread's
    // restores and the audio thread.
    std::thread hostSaves ([&] {
        while (running.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            ++saves;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Three well-formed state blocks, one naming a factory preset and one with a lowercase root,
    // plus a hand-built raw block, so refused input is also restored under load.
    const juce::MemoryBlock states[] {
        stateBlockOf (R"(<PARAMETERS murmoraSelectedPresetKind="factory" murmoraSelectedPresetName="Sick Tape"><PARAM id="time" value="920"/><PARAM id="feedback" value="58"/></PARAMETERS>)"),
        stateBlockOf (R"(<PARAMETERS><PARAM id="octaveMode" value="1"/><PARAM id="octaveBlend" value="50"/><PARAM id="freeze" value="1"/></PARAMETERS>)"),
        stateBlockOf (R"(<parameters><PARAM id="sync" value="1"/><PARAM id="division" value="5"/><PARAM id="dotted" value="1"/></parameters>)"),
        juce::MemoryBlock ("VC2!\x05\0\0\0<0>\xff", 12),
    };
    // User preset text with CRLF line ends and a blank line after the declaration.
    const std::string userPreset = R"(<?xml version="1.0" encoding="UTF-8"?>)" "\r\n\r\n"
                                   R"(<PARAMETERS><PARAM id="mix" value="80"/><PARAM id="ageMotion" value="60"/></PARAMETERS>)" "\r\n";

    std::mt19937 random (2);
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    long actions = 0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        // The fixed seed repeats the message thread's action sequence each run, though its
        // interleaving with the other threads differs.
        switch (random() % 5)
        {
            case 0: { const auto& s = states[random() % std::size (states)]; processor.setStateInformation (s.getData(), (int) s.getSize()); break; }
            case 1: murmora::applyFactoryPreset (processor, murmora::factoryPresets[random() % murmora::factoryPresets.size()]); break;
            case 2: murmora::applyUserPresetText (processor, userPreset.data(), userPreset.size(), "Threads"); break;
            case 3: { juce::MemoryBlock block; processor.getStateInformation (block); break; }
            default:
            {
                const auto& spec = murmora::parameterSpecs[random() % murmora::parameterSpecs.size()];
                // Picks one of 1000 evenly spaced plain values from minimum to maximum inclusive;
                // for example, minimum 0, maximum 100 and draw 999 gives 100.
                processor.setParameterValue (spec.id, spec.minimum + (spec.maximum - spec.minimum) * (float) (random() % 1000) / 999.0f);
                break;
            }
        }
        ++actions;
    }

    // Both worker loops stop, and the joins make the counters final before they are printed.
    running = false;
    audio.join();
    hostSaves.join();

    std::printf ("threads: %ld audio blocks, %ld host saves, %ld message-thread actions in %.0f s; output %s\n",
                 blocks.load(), saves.load(), actions, seconds, allFinite ? "finite" : "NOT FINITE");
    // Succeeds only when every output sample was finite and both the audio thread and the message
    // loop did some work; host saves are not required.
    return allFinite && blocks > 0 && actions > 0 ? 0 : 1;
}
