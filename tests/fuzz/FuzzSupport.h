#pragma once

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// What the fuzz targets share: one processor prepared for audio, a record of
// everything a restore may change, and the invariants every input must keep.
namespace fuzzsupport
{
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

struct Snapshot
{
    std::vector<float> values;
    juce::String kind, name;

    bool operator== (const Snapshot& other) const
    {
        return values == other.values && kind == other.kind && name == other.name;
    }
};

inline Snapshot snapshotOf (PavluneAudioProcessor& processor)
{
    Snapshot s;
    for (const auto& spec : murmora::parameterSpecs)
        s.values.push_back (processor.parameterTree.getRawParameterValue (spec.id)->load());
    const auto selected = processor.getSelectedPreset();
    s.kind = selected.kind;
    s.name = selected.name;
    return s;
}

inline void requireParametersInRange (PavluneAudioProcessor& processor)
{
    for (const auto& spec : murmora::parameterSpecs)
    {
        const float v = processor.parameterTree.getRawParameterValue (spec.id)->load();
        require (std::isfinite (v) && v >= spec.minimum && v <= spec.maximum, "a parameter left its range");

        auto* parameter = processor.parameterTree.getParameter (spec.id);
        const float normalised = parameter->getValue();
        require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "a normalised value left 0..1");
    }
}

// One block of noise through the processor: the output must be finite.
inline void requireFiniteAudio (PavluneAudioProcessor& processor)
{
    static juce::AudioBuffer<float> buffer (2, 64);
    static juce::MidiBuffer midi;
    static juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            require (std::isfinite (buffer.getSample (ch, i)), "non-finite output");
}

// The framework and one processor prepared for audio, made at the first input.
// A fuzzer leaves through exit(): the pair is taken down by an exit handler
// registered after the framework's own statics exist, so it runs before them
// and the framework shuts down as it would at the end of main().
struct Harness
{
    Harness()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
    }

    struct Framework
    {
        Framework()
        {
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        }

        juce::ScopedJuceInitialiser_GUI initialiser;
    };

    Framework framework;
    PavluneAudioProcessor processor;
};

inline Harness*& harness()
{
    static Harness* instance = nullptr;
    return instance;
}

inline PavluneAudioProcessor& preparedProcessor()
{
    if (harness() == nullptr)
    {
        harness() = new Harness();
        std::atexit ([] {
            delete harness();
            harness() = nullptr;
        });
    }
    return harness()->processor;
}

} // namespace fuzzsupport
