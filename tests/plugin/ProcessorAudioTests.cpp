#include "ProcessorFixture.h"

#include "../host/AllocationCounter.h"

#include <cmath>
#include <random>

namespace
{
void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, noise (random));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

using ProcessorAudioTests = ProcessorTest;

// Full-scale noise through the worst-case settings, at odd rates and block
// sizes, including blocks larger than the host announced: finite output and
// not a single allocation inside processBlock.
TEST_F (ProcessorAudioTests, ProcessBlockIsFiniteAndAllocationFreeForAnyRateAndBlock)
{
    for (auto [id, value] : { std::pair<const char*, float> { "feedback", 95.0f }, { "age", 100.0f }, { "spread", 100.0f },
                              { "ageMotion", 100.0f }, { "octaveLow", 100.0f }, { "octaveHigh", 100.0f }, { "mix", 100.0f } })
        processor.setParameterValue (id, value);

    struct Case { double rate; int announced; std::vector<int> blocks; };
    const Case cases[] {
        { 8000.0, 64, { 64, 1, 0, 63 } },
        { 44100.0, 512, { 512, 17, 4096, 0, 512 } },   // 4096: more than announced
        { 192000.0, 4096, { 4096, 1, 333 } },
        { 4000.0, 128, { 128, 128 } },                 // below the engine's lowest rate
    };

    std::mt19937 random (99);
    for (const auto& c : cases)
    {
        processor.setRateAndBufferSizeDetails (c.rate, c.announced);
        processor.prepareToPlay (c.rate, c.announced);
        juce::MidiBuffer midi;
        long allocations = 0;

        for (int repeat = 0; repeat < 20; ++repeat)
            for (int n : c.blocks)
            {
                juce::AudioBuffer<float> buffer (2, n);
                fillNoise (buffer, random);
                allocationcounter::start();
                processor.processBlock (buffer, midi);
                allocations += allocationcounter::stop();
                ASSERT_TRUE (allFinite (buffer)) << c.rate << " Hz, block " << n;
            }

        if (allocationcounter::isAvailable())
        {
            EXPECT_EQ (allocations, 0) << c.rate << " Hz";
        }
    }
}

// With MIX at 0 % and OUTPUT at 0 dB the input comes back untouched, so the
// processor hands the engine its buffer and values faithfully.
TEST_F (ProcessorAudioTests, DryOnlyMixReturnsTheInputExactly)
{
    processor.setParameterValue ("mix", 0.0f);
    processor.prepareToPlay (48000.0, 256);

    std::mt19937 random (5);
    juce::MidiBuffer midi;
    for (int block = 0; block < 50; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        fillNoise (buffer, random);
        juce::AudioBuffer<float> input (buffer);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << block;
    }
}
