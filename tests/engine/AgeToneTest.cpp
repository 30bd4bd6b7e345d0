/*
 * Tests the age tone stage: tone filter, biased saturator, knee, level match and blend. playRun
 * calls AgeTone in the order the core uses: filter each sample, saturate the run, then finish it.
 * PlainAgeTone does the same work one stereo sample at a time. The tests check that age 0 hands
 * back the input to the bit, that age 1 cuts a 6 kHz tone while a 200 Hz tone keeps its level, and
 * that runs under every reference programme match the plain version bit for bit, down to the final
 * makeup gain.
 */
#include "engine/AgeTone.h"
#include "BlockComparison.h"
#include "SaturatorReference.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;

// A run as the core plays it: the tone filter sample after sample, the
// saturator over the run, then the knee, level match and blend.
void playRun (AgeTone& tone, const float* left, const float* right, float* outL, float* outR, int count)
{
    // The buffers hold BiasedSaturator::kLongestRun samples, so count must not exceed that.
    alignas (16) float filteredL[BiasedSaturator::kLongestRun], filteredR[BiasedSaturator::kLongestRun];
    alignas (16) float saturatedL[BiasedSaturator::kLongestRun], saturatedR[BiasedSaturator::kLongestRun];
    for (int j = 0; j < count; ++j)
    {
        // Left and right travel in lanes 0 and 1. Filtering is done sample by sample because each
        // output depends on the filter state the previous one left.
        const Float4 filtered = tone.filter (Float4::pair (left[j], right[j]));
        filteredL[j] = filtered.lane0();
        filteredR[j] = filtered.lane1();
    }
    tone.saturateRun (filteredL, filteredR, saturatedL, saturatedR, count);
    // finishRun receives the saturated, filtered and original samples, so it can blend them and
    // pass the original through at age 0.
    tone.finishRun (saturatedL, saturatedR, filteredL, filteredR, left, right, outL, outR, count);
}

// The age tone as its description reads, one stereo sample at a time.
struct PlainAgeTone
{
    double fs = kRate;
    // Per channel: the one-pole filter's state and the saturator's memory.
    float tone[2] {}, memory[2] {};
    float inputPower = 0.0f, outputPower = 0.0f, makeupGain = 1.0f;

    StereoSample process (float inL, float inR, float a)
    {
        // a^7 scales both the drive and the blend, so low ages do little. At a = 0.5, a7 ≈ 0.0078,
        // giving a drive of about 1.11.
        const float a7 = std::pow (a, 7.0f);
        // Gives 20000 Hz at age 0 and 20000 × 0.09 = 1800 Hz at age 1.
        const float fc = 20000.0f * std::pow (0.09f, std::pow (a, 2.5f));
        // One-pole coefficient, computed in double. At 1800 Hz and 48 kHz it is 1 − exp(−0.2356),
        // about 0.21.
        const float e = static_cast<float> (1.0 - std::exp (-2.0 * 3.14159265358979323846 * static_cast<double> (fc) / fs));
        const float in[2] = { inL, inR };
        float y[2], s[2];

        for (int c = 0; c < 2; ++c)
        {
            tone[c] += (in[c] - tone[c]) * e;
            y[c] = tone[c];
            s[c] = test::biasedTanhPair (y[c], memory[c], 1.0f + 14.0f * a7);
            // The knee: at age 1 and |s| = 1, s is divided by 1.2.
            s[c] = s[c] / (1.0f + 0.2f * a7 * std::fabs (s[c]));
        }

        // Time constants of 0.18 s for both power followers and 0.35 s for the makeup gain.
        const float r = static_cast<float> (1.0 - std::exp (-1.0 / (0.18 * fs)));
        inputPower += ((y[0] * y[0] + y[1] * y[1]) / 2.0f - inputPower) * r;
        outputPower += ((s[0] * s[0] + s[1] * s[1]) / 2.0f - outputPower) * r;
        float target = makeupGain;
        // The gain is only retargeted when both powers exceed 1e-9, so silence holds it where it
        // is. The target is clamped to the range 0.5 to 4.
        if (inputPower > 1.0e-9f && outputPower > 1.0e-9f)
            target = std::clamp (std::sqrt (inputPower / outputPower), 0.5f, 4.0f);
        makeupGain += (target - makeupGain) * static_cast<float> (1.0 - std::exp (-1.0 / (0.35 * fs)));

        // The passthrough comes after the power and gain updates, so the level match keeps moving
        // while the age passes through 0.
        if (a <= 0.00001f)
            return { inL, inR };
        // At age 1 the output is 90% makeup-scaled saturation and 10% filtered signal.
        const float w = 0.9f * a7;
        return { y[0] + w * (makeupGain * s[0] - y[0]), y[1] + w * (makeupGain * s[1] - y[1]) };
    }
};
} // namespace

TEST (AgeTone, AgeZeroPassesTheToneStageUnchanged)
{
    AgeTone tone;
    tone.prepare (kRate);
    tone.setAge (0.0f);
    const auto x = test::noise (4000, 0.8f, 5u);
    std::vector<float> outL (64), outR (64);
    for (size_t i = 0; i + 64 < x.size(); i += 64)
    {
        // The right channel is the same noise one sample later, so swapped or mixed channels would
        // show.
        playRun (tone, x.data() + i, x.data() + i + 1, outL.data(), outR.data(), 64);
        ASSERT_TRUE (std::equal (outL.begin(), outL.end(), x.begin() + static_cast<long> (i)));
        ASSERT_TRUE (std::equal (outR.begin(), outR.end(), x.begin() + static_cast<long> (i) + 1));
    }
}

TEST (AgeTone, AgeOneDarkensAndStaysLevelMatched)
{
    AgeTone tone;
    tone.prepare (kRate);
    tone.setAge (1.0f);
    const int n = static_cast<int> (kRate);

    // A 6 kHz tone sits well above the 1.8 kHz tone filter at age 1.
    const auto powerOfSecondHalf = [&] (const std::vector<float>& x)
    {
        double power = 0.0;
        float outL[64], outR[64];
        for (int i = 0; i + 64 <= n; i += 64)
        {
            playRun (tone, x.data() + i, x.data() + i, outL, outR, 64);
            for (int j = 0; j < 64; ++j)
                if (i + j > n / 2)
                    power += outL[j] * outL[j];
        }
        return power;
    };

    const double highOut = powerOfSecondHalf (test::sine (6000.0, kRate, n, 0.3f));
    // Clearing between the two tones keeps the 6 kHz run's filter state and gain out of the 200 Hz
    // measurement.
    tone.clear();
    const double lowOut = powerOfSecondHalf (test::sine (200.0, kRate, n, 0.3f));

    // A sine of amplitude 0.3 has a mean power of 0.045. The counted samples satisfy i + j > n/2,
    // which gives n/2 − 1 = 23999 of them at 48 kHz.
    const double inputPower = 0.3 * 0.3 / 2.0 * (n / 2 - 1);
    EXPECT_LT (highOut, 0.2 * inputPower);
    EXPECT_NEAR (std::sqrt (lowOut / inputPower), 1.0, 0.25);
    EXPECT_GE (tone.getMakeupGain(), 0.5f);
    EXPECT_LE (tone.getMakeupGain(), 4.0f);
}

// Runs as the core plays them, the age settled or gliding (through 0, where
// the input passes while the level match moves on), hand out what the plain
// age tone does, to the bit.
TEST (AgeTone, RunsMatchThePlainAgeTone)
{
    for (const test::ReferenceProgramme& programme : test::referenceProgrammes())
    {
        AgeTone tone;
        tone.prepare (programme.rate);
        PlainAgeTone plain;
        plain.fs = programme.rate;
        float age = 0.0f;
        const int length = 30000;
        // Loud enough for the knee and the level match's clamp to matter, with quiet stretches.
        std::vector<float> inL = test::noise (length, 2.0f, 31u), inR = test::noise (length, 2.0f, 32u);
        // Every third stretch of 3000 samples (6000–8999, 15000–17999, and so on) is turned down
        // to 1e-4 on the left and silence on the right.
        for (int i = 0; i < length; ++i)
            if ((i / 3000) % 3 == 2)
                inL[static_cast<size_t> (i)] *= 1.0e-4f, inR[static_cast<size_t> (i)] = 0.0f;

        const test::ReferenceComparison result = test::compareWithReference (
            programme, length, 0.0,
            [&] (int block, int)
            {
                // The age for the block is set on AgeTone before its run, and the plain version
                // reads the same value for each of its samples.
                age = programme.control (block, 0.0f, 1.0f);
                tone.setAge (age);
                if (programme.resetsBefore (block))
                {
                    tone.clear();
                    plain = PlainAgeTone { programme.rate };
                }
            },
            [&] (int start, int count, float* outL, float* outR) { playRun (tone, inL.data() + start, inR.data() + start, outL, outR, count); },
            [&] (int i) { return plain.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)], age); });

        EXPECT_EQ (result.mismatches, 0) << test::describe ("AgeTone", programme, result);
        // The makeup gain must also end equal exactly, not just the samples produced along the
        // way.
        EXPECT_EQ (tone.getMakeupGain(), plain.makeupGain) << programme.name;
    }
}
