#include "engine/OutputStage.h"
#include "engine/RepeatAttackShaper.h"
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
            EXPECT_NEAR (out.left, (row.wet * 0.25f + row.dry * 0.75f) * gain, 1.0e-7f) << row.mix;
            EXPECT_NEAR (out.right, (row.wet * -0.5f + row.dry * 0.125f) * gain, 1.0e-7f) << row.mix;
        }

    // The ends are exact: nothing of the other signal leaks through.
    OutputStage dryOnly, wetOnly;
    dryOnly.prepare (kRate, 0.0f, 1.0f);
    wetOnly.prepare (kRate, 1.0f, 1.0f);
    EXPECT_EQ (dryOnly.outputSample (1.0e9f, 1.0e9f, 0.3f, 0.4f, false).left, 0.3f);
    EXPECT_EQ (wetOnly.outputSample (0.3f, 0.4f, 1.0e9f, 1.0e9f, false).left, 0.3f);
}

TEST (OutputStage, OutputGainAndItsTwentyMsRamp)
{
    EXPECT_NEAR (OutputStage::gainForDecibels (6.0f), 1.9953f, 1.0e-4f);
    EXPECT_NEAR (OutputStage::gainForDecibels (-60.0f), 0.001f, 1.0e-7f);
    EXPECT_EQ (OutputStage::gainForDecibels (-100.0f), 0.0f);

    OutputStage stage;
    stage.prepare (kRate, 0.0f, 1.0f);
    ASSERT_EQ (stage.getGainRampLength(), 960);
    const float target = OutputStage::gainForDecibels (-6.0f);
    stage.setGainTarget (target);

    for (int i = 0; i < 960 + 100; ++i)
    {
        const float out = stage.outputSample (0.0f, 0.0f, 1.0f, 1.0f, false).left;
        const float expected = i < 959 ? 1.0f + (target - 1.0f) * static_cast<float> (i + 1) / 960.0f : target;
        ASSERT_NEAR (out, expected, 1.0e-4f) << i;
    }
}

TEST (OutputStage, LimiterOnlyAboveNinetyPercentFeedback)
{
    const float ceiling = test::guardCeilingWithRounding (OutputStage::kCeiling);
    OutputStage stage;
    stage.prepare (kRate, 0.5f, OutputStage::gainForDecibels (6.0f));
    const auto loud = test::noise (48000, 1.5f, 5u);

    float peakLimited = 0.0f;
    for (float x : loud)
    {
        const StereoSample out = stage.outputSample (x, -x, x, x, true);
        peakLimited = std::max ({ peakLimited, std::fabs (out.left), std::fabs (out.right) });
    }
    EXPECT_LE (peakLimited, ceiling);
    EXPECT_GT (peakLimited, 0.85f);
    EXPECT_LT (stage.getLimiterGain(), 1.0f);

    // Back below 90 %: unity at once.
    const StereoSample free = stage.outputSample (1.0f, 1.0f, 1.0f, 1.0f, false);
    EXPECT_EQ (stage.getLimiterGain(), 1.0f);
    EXPECT_GT (free.left, 1.0f);
}

// The block forms of the attack shaper and the output stage must hand out
// exactly what their per-sample forms do, settled or gliding, with and
// without the high-feedback limiter.
TEST (OutputStage, BlockProcessingEqualsSampleBySampleToTheBit)
{
    const double rate = 48000.0;
    OutputStage stageByBlock, stageBySample;
    RepeatAttackShaper shaperByBlock, shaperBySample;
    stageByBlock.prepare (rate, 0.5f, 1.0f);
    stageBySample.prepare (rate, 0.5f, 1.0f);
    shaperByBlock.prepare (rate);
    shaperBySample.prepare (rate);

    const int length = 48000;
    const std::vector<float> wetL = test::noise (length, 1.2f, 11u), wetR = test::noise (length, 1.2f, 12u);
    const std::vector<float> dryL = test::noise (length, 0.9f, 13u), dryR = test::noise (length, 0.9f, 14u);
    bool highFeedback = false;

    const test::BitComparison result = test::compareBlockWithSamples (
        length, { 300 },
        [&] (int b, int)
        {
            highFeedback = (b / 20) % 2 == 1;
            if (b % 30 == 7)
            {
                for (auto* s : { &stageByBlock, &stageBySample })
                {
                    s->setMixTarget (0.2f + 0.01f * static_cast<float> (b));
                    s->setGainTarget (b % 60 == 7 ? 1.9953f : 0.5f);
                }
                shaperByBlock.setFromFade (2.0f + static_cast<float> (b), false);
                shaperBySample.setFromFade (2.0f + static_cast<float> (b), false);
            }
        },
        [&] (int start, int n, float* outL, float* outR)
        {
            std::vector<float> wL (wetL.begin() + start, wetL.begin() + start + n), wR (wetR.begin() + start, wetR.begin() + start + n);
            std::copy_n (dryL.begin() + start, n, outL);
            std::copy_n (dryR.begin() + start, n, outR);
            shaperByBlock.processBlock (wL.data(), wR.data(), n);
            stageByBlock.processBlock (wL.data(), wR.data(), outL, outR, n, highFeedback);
        },
        [&] (int i)
        {
            const size_t k = static_cast<size_t> (i);
            const StereoSample shaped = shaperBySample.process (wetL[k], wetR[k]);
            return stageBySample.outputSample (shaped.left, shaped.right, dryL[k], dryR[k], highFeedback);
        });

    EXPECT_EQ (result.mismatches, 0) << "first at sample " << result.firstMismatch;
}
