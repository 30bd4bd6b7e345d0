#include "engine/OctaveVoices.h"
#include "BlockComparison.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;

// One second of a sine through the voices at fixed levels; the last half second out.
std::vector<float> shifted (double frequency, float normal, float high, float low)
{
    OctaveVoices voices;
    voices.prepare (kRate, 512);
    voices.setLevelTargets (normal, high, low);
    const auto in = test::sine (frequency, kRate, static_cast<int> (kRate), 0.5f);
    std::vector<float> out;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const StereoSample s = voices.process (in[i], in[i]);
        if (i >= in.size() / 2)
            out.push_back (s.left);
    }
    return out;
}
} // namespace

TEST (OctaveVoices, HighDoublesAndLowHalvesTheFrequency)
{
    const struct { float high, low; double expected; } table[] = {
        { 1.0f, 0.0f, 2000.0 },
        { 0.0f, 1.0f, 500.0 },
        { 0.0f, 0.0f, 1000.0 },
    };

    for (const auto& row : table)
    {
        const float normal = (row.high == 0.0f && row.low == 0.0f) ? 1.0f : 0.0f;
        const auto out = shifted (1000.0, normal, row.high, row.low);
        EXPECT_NEAR (test::peakFrequency (out, kRate, 100.0, 5000.0, 5.0), row.expected, 15.0) << row.expected;
        EXPECT_GT (test::peakAbs (out.data(), static_cast<int> (out.size())), 0.2f) << row.expected;
    }
}

TEST (OctaveVoices, DefaultLevelsPassTheRepeatsUnchanged)
{
    OctaveVoices voices;
    voices.prepare (kRate, 64);
    voices.setLevelTargets (1.0f, 0.0f, 0.0f);
    const auto l = test::noise (20000, 0.9f, 3u);
    const auto r = test::noise (20000, 0.9f, 4u);
    for (size_t i = 0; i < l.size(); ++i)
    {
        const StereoSample out = voices.process (l[i], r[i]);
        ASSERT_EQ (out.left, l[i]);
        ASSERT_EQ (out.right, r[i]);
    }
}

TEST (OctaveVoices, LevelsGlideFromNormalAndKeepUnitPower)
{
    OctaveVoices voices;
    voices.prepare (kRate, 64);
    const float third = 1.0f / std::sqrt (3.0f);
    voices.setLevelTargets (third, third, third);

    // 25 ms time constant: two thirds of the way after 25 ms, settled by 250 ms.
    for (int i = 0; i < 1200; ++i)
        voices.process (0.0f, 0.0f);
    EXPECT_NEAR (voices.getLevelHigh(), third * (1.0f - std::exp (-1.0f)), 0.01f);

    for (int i = 0; i < 12000; ++i)
        voices.process (0.0f, 0.0f);
    for (float level : { voices.getLevelNormal(), voices.getLevelHigh(), voices.getLevelLow() })
        EXPECT_NEAR (level, third, 1.0e-4f);
}

TEST (OctaveVoices, GrainLengthFollowsTheRateWithinItsLimits)
{
    const struct { double rate; int grain; } table[] = {
        { 8000.0, 640 }, { 44100.0, 3528 }, { 48000.0, 3840 }, { 96000.0, 7680 }, { 192000.0, 8192 },
    };
    for (const auto& row : table)
    {
        OctaveVoices voices;
        voices.prepare (row.rate, 1);
        EXPECT_EQ (voices.getGrainLength(), row.grain) << row.rate;
    }
}

TEST (OctaveVoices, LowVoiceRollsOffBelowEightyFiveHertz)
{
    // Octave-down of 80 Hz lands at 40 Hz, deep in the 48 dB/octave high-pass;
    // of 800 Hz at 400 Hz, well above it.
    const auto deep = shifted (80.0, 0.0f, 0.0f, 1.0f);
    const auto clear = shifted (800.0, 0.0f, 0.0f, 1.0f);
    const float deepPeak = test::peakAbs (deep.data(), static_cast<int> (deep.size()));
    const float clearPeak = test::peakAbs (clear.data(), static_cast<int> (clear.size()));
    EXPECT_LT (deepPeak, 0.05f * clearPeak);
}

// processBlock works in short runs of passes; it must give exactly what
// process() gives, bit for bit, whatever the prepared block size (which sets
// how long a run may be, even for blocks longer than announced) and while the
// levels glide.
TEST (OctaveVoices, BlockProcessingEqualsSampleBySampleToTheBit)
{
    const struct { double rate; int preparedBlock; std::vector<int> blocks; } cases[] = {
        { 48000.0, 512, { 512, 100, 7 } },
        { 44100.0, 1, { 1, 64 } },
        { 8000.0, 3, { 3, 50 } },
        { 192000.0, 64, { 64, 13 } },
    };

    for (const auto& c : cases)
    {
        OctaveVoices byBlock, bySample;
        byBlock.prepare (c.rate, c.preparedBlock);
        bySample.prepare (c.rate, c.preparedBlock);

        const int length = static_cast<int> (c.rate);
        const std::vector<float> inL = test::noise (length, 0.5f, 3u), inR = test::sine (440.0, c.rate, length);

        const test::BitComparison result = test::compareBlockWithSamples (
            length, c.blocks,
            [&] (int block, int)
            {
                // The levels move now and then, so that they glide inside blocks.
                if (block % 40 == 3)
                {
                    const float high = static_cast<float> ((block / 40) % 3) * 0.4f;
                    byBlock.setLevelTargets (0.7f, high, 0.5f);
                    bySample.setLevelTargets (0.7f, high, 0.5f);
                }
            },
            [&] (int start, int n, float* outL, float* outR)
            {
                std::copy_n (inL.begin() + start, n, outL);
                std::copy_n (inR.begin() + start, n, outR);
                byBlock.processBlock (outL, outR, n);
            },
            [&] (int i) { return bySample.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]); });

        EXPECT_EQ (result.mismatches, 0) << c.rate << " Hz, prepared for " << c.preparedBlock;
    }
}

// reset() must leave no trace of what went before (the lines, the anti-alias
// stages and where the lines are written, the filters, the levels): after it
// the voices play exactly what freshly prepared ones play.
TEST (OctaveVoices, ResetPlaysExactlyLikeFreshlyPrepared)
{
    OctaveVoices used, fresh;
    used.prepare (kRate, 512);
    fresh.prepare (kRate, 512);

    std::vector<float> l = test::noise (5000, 0.8f, 5u), r = test::noise (5000, 0.8f, 6u);
    used.setLevelTargets (0.5f, 0.6f, 0.6f);
    used.processBlock (l.data(), r.data(), 4999); // an odd count, so that the lines stop mid-run
    used.reset();

    const float third = 1.0f / std::sqrt (3.0f);
    used.setLevelTargets (third, third, third);
    fresh.setLevelTargets (third, third, third);
    std::vector<float> usedL = test::noise (20000, 0.5f, 7u), usedR = test::sine (330.0, kRate, 20000);
    std::vector<float> freshL = usedL, freshR = usedR;
    for (int start = 0; start < 20000; start += 500)
    {
        used.processBlock (usedL.data() + start, usedR.data() + start, 500);
        fresh.processBlock (freshL.data() + start, freshR.data() + start, 500);
    }
    EXPECT_EQ (std::memcmp (usedL.data(), freshL.data(), usedL.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (usedR.data(), freshR.data(), usedR.size() * sizeof (float)), 0);
}
