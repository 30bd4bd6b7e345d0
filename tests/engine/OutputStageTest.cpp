/*
 * Tests the output stage: the equal-power dry/wet mix, decibel-to-gain conversion with its 20 ms
 * gain ramp, and a limiter that is active only while the high-feedback flag is passed.
 * PlainOutputStage restates the stage one sample at a time from two LinearRamps, the sine/cosine
 * gains and the limiter formula. The last test drives both through the reference programmes' block
 * sizes, control changes and resets, and requires bit-identical output. Each stage is prepared
 * before use, and a reset puts both ramps at their values at once.
 */
#include "engine/OutputStage.h"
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
}

TEST (OutputStage, EqualPowerMixLaw)
{
    // Mix 0.5 gives cos and sin of pi/4, about 0.7071 each, so the dry and wet powers always sum
    // to one.
    const struct { float mix; float dry; float wet; } table[] = {
        { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.70710677f, 0.70710677f }, { 1.0f, 0.0f, 1.0f },
    };

    for (const auto& row : table)
        for (float gainDb : { 0.0f, -6.0f })
        {
            const float gain = OutputStage::gainForDecibels (gainDb);
            OutputStage stage;
            stage.prepare (kRate, row.mix, gain);
            const StereoSample out = stage.outputSample (0.25f, -0.5f, 0.75f, 0.125f, false);
            // At mix 0.5 and -6 dB (gain about 0.5012), left is (0.7071*0.25 + 0.7071*0.75) *
            // 0.5012, about 0.3544.
            EXPECT_NEAR (out.left, (row.wet * 0.25f + row.dry * 0.75f) * gain, 1.0e-7f) << row.mix;
            EXPECT_NEAR (out.right, (row.wet * -0.5f + row.dry * 0.125f) * gain, 1.0e-7f) << row.mix;
        }

    // The ends are exact: nothing of the other signal leaks through.
    OutputStage dryOnly, wetOnly;
    dryOnly.prepare (kRate, 0.0f, 1.0f);
    wetOnly.prepare (kRate, 1.0f, 1.0f);
    // At the ends, the other signal is 1e9, so any nonzero leftover gain on it would swamp the
    // 0.3. The exact match shows that gain is a hard zero.
    EXPECT_EQ (dryOnly.outputSample (1.0e9f, 1.0e9f, 0.3f, 0.4f, false).left, 0.3f);
    EXPECT_EQ (wetOnly.outputSample (0.3f, 0.4f, 1.0e9f, 1.0e9f, false).left, 0.3f);
}

TEST (OutputStage, OutputGainAndItsTwentyMsRamp)
{
    EXPECT_NEAR (OutputStage::gainForDecibels (6.0f), 1.9953f, 1.0e-4f);
    EXPECT_NEAR (OutputStage::gainForDecibels (-60.0f), 0.001f, 1.0e-7f);
    // -100 dB is expected to give exactly zero rather than the 1e-5 the formula would give.
    EXPECT_EQ (OutputStage::gainForDecibels (-100.0f), 0.0f);

    OutputStage stage;
    stage.prepare (kRate, 0.0f, 1.0f);
    // 20 ms at 48 kHz is 960 samples, the same as floor(0.02 * rate) in the plain stage.
    ASSERT_EQ (stage.getGainRampLength(), 960);
    const float target = OutputStage::gainForDecibels (-6.0f);
    stage.setGainTarget (target);

    for (int i = 0; i < 960 + 100; ++i)
    {
        const float out = stage.outputSample (0.0f, 0.0f, 1.0f, 1.0f, false).left;
        // Output i already carries ramp step i+1, so the target is reached at i = 959. For
        // example, i = 479 expects 1 + (0.5012 - 1) * 0.5, about 0.75.
        const float expected = i < 959 ? 1.0f + (target - 1.0f) * static_cast<float> (i + 1) / 960.0f : target;
        ASSERT_NEAR (out, expected, 1.0e-4f) << i;
    }
}

TEST (OutputStage, LimiterOnlyAboveNinetyPercentFeedback)
{
    // The limit is the stage's ceiling, with the allowance the helper adds for float rounding.
    const float ceiling = test::guardCeilingWithRounding (OutputStage::kCeiling);
    OutputStage stage;
    // A +6 dB gain with noise of amplitude 1.5 pushes the mixed output well past the ceiling, so
    // the limiter has to act.
    stage.prepare (kRate, 0.5f, OutputStage::gainForDecibels (6.0f));
    const auto loud = test::noise (48000, 1.5f, 5u);

    float peakLimited = 0.0f;
    for (float x : loud)
    {
        const StereoSample out = stage.outputSample (x, -x, x, x, true);
        peakLimited = std::max ({ peakLimited, std::fabs (out.left), std::fabs (out.right) });
    }
    EXPECT_LE (peakLimited, ceiling);
    // A peak above 0.85 shows the limiter holds the level near the ceiling instead of crushing it.
    EXPECT_GT (peakLimited, 0.85f);
    EXPECT_LT (stage.getLimiterGain(), 1.0f);

    // Back below 90 %: unity at once.
    const StereoSample free = stage.outputSample (1.0f, 1.0f, 1.0f, 1.0f, false);
    // Dropping the flag restores unity gain on that same sample, with no release tail.
    EXPECT_EQ (stage.getLimiterGain(), 1.0f);
    EXPECT_GT (free.left, 1.0f);
}

namespace
{
// The output stage as its description reads, one stereo sample at a time (the
// ramps are the engine's LinearRamp, held to its own description in the
// primitives' tests).
struct PlainOutputStage
{
    LinearRamp mix, gain;
    float limiterGain = 1.0f, release = 0.0f;

    PlainOutputStage (double hostRate, float mixShare, float outputGain)
    {
        // Mix glides over 30 ms and gain over 20 ms, which is 1440 and 960 samples at 48 kHz.
        mix.setRampLength (static_cast<int> (std::floor (0.03 * hostRate)));
        gain.setRampLength (static_cast<int> (std::floor (0.02 * hostRate)));
        mix.setImmediate (mixShare);
        gain.setImmediate (outputGain);
        // Per-sample recovery coefficient for a 150 ms exponential release.
        release = static_cast<float> (std::exp (-1.0 / (0.15 * hostRate)));
    }

    StereoSample process (float wetL, float wetR, float dryL, float dryR, bool highFeedback)
    {
        const float halfPi = 1.57079632679489661923f;
        const float m = mix.next();
        // Near either end, the faded-out side is forced to an exact zero, because the float cosine
        // of pi/2 is not exactly zero.
        const float dryGain = m >= 0.999999f ? 0.0f : std::cos (m * halfPi);
        const float wetGain = m <= 0.000001f ? 0.0f : std::sin (m * halfPi);
        const float g = gain.next();
        float outL = (wetGain * wetL + dryGain * dryL) * g;
        float outR = (wetGain * wetR + dryGain * dryR) * g;

        if (! highFeedback)
        {
            limiterGain = 1.0f;
            return { outL, outR };
        }

        const float p = std::max (std::fabs (outL), std::fabs (outR));
        // 0.8912509 is -1 dBFS. The gain t brings the louder channel down to it, for example a
        // peak of 1.7823 gives t = 0.5.
        const float t = p > 0.8912509f ? 0.8912509f / p : 1.0f;
        // If t is lower than the current gain, the gain drops to it on the same sample; otherwise
        // it recovers toward t exponentially at the release rate.
        limiterGain = limiterGain > t ? t : (limiterGain - t) * release + t;
        return { outL * limiterGain, outR * limiterGain };
    }
};
} // namespace

// Blocks, MIX and OUTPUT settled or moving between blocks (through the dry
// and the wet end, where the other signal must not leak), the limiter on for
// stretches of blocks, hand out what the plain stage does, to the bit; a reset
// puts both ramps at their values at once.
TEST (OutputStage, BlocksMatchThePlainStage)
{
    for (const test::ReferenceProgramme& programme : test::referenceProgrammes())
    {
        OutputStage stage;
        stage.prepare (programme.rate, 0.5f, 1.0f);
        PlainOutputStage plain (programme.rate, 0.5f, 1.0f);
        const int length = 40000;
        const std::vector<float> wetL = test::noise (length, 1.2f, 11u), wetR = test::noise (length, 1.2f, 12u);
        const std::vector<float> dryL = test::noise (length, 0.9f, 13u), dryR = test::noise (length, 0.9f, 14u);
        bool highFeedback = false;

        const test::ReferenceComparison result = test::compareWithReference (
            programme, length, 0.0,
            [&] (int block, int start)
            {
                // The limiter flag alternates every 3000 samples: off for block starts 0 to 2999,
                // on for 3000 to 5999, and so on.
                highFeedback = (start / 3000) % 2 == 1;
                // Gliding controls held for 8000 samples at a time, so that the
                // ramps arrive and the settled path runs (with the limiter too).
                const int held = programme.gliding ? 5 * (start / 8000) : 0;
                // The control range overshoots 0 to 1 before clamping, so the mix sits exactly at
                // the dry or wet end for whole stretches.
                const float mix = std::clamp (programme.control (held, -0.2f, 1.2f), 0.0f, 1.0f);
                const float gain = OutputStage::gainForDecibels (programme.control (held, -30.0f, 12.0f));
                if (programme.resetsBefore (block))
                {
                    stage.reset (mix, gain);
                    // Rebuilding the plain stage with the new values matches reset, which sets
                    // both ramps immediately with no glide.
                    plain = PlainOutputStage (programme.rate, mix, gain);
                }
                stage.setMixTarget (mix);
                stage.setGainTarget (gain);
                plain.mix.setTarget (mix);
                plain.gain.setTarget (gain);
            },
            [&] (int start, int count, float* outL, float* outR)
            {
                // The output buffers are preloaded with the dry signal, and processBlock mixes the
                // wet signal into them in place.
                std::copy_n (dryL.begin() + start, count, outL);
                std::copy_n (dryR.begin() + start, count, outR);
                stage.processBlock (wetL.data() + start, wetR.data() + start, outL, outR, count, highFeedback);
            },
            [&] (int i)
            {
                const size_t k = static_cast<size_t> (i);
                return plain.process (wetL[k], wetR[k], dryL[k], dryR[k], highFeedback);
            });

        EXPECT_EQ (result.mismatches, 0) << test::describe ("OutputStage", programme, result);
    }
}
