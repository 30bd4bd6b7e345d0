/*
 * Holds FeedbackSaturator to a plain one-channel description of the feedback path's saturation.
 * Silence must stay exactly zero at three ages, and a constant input must be removed by the DC
 * blocker. Over the shared reference programmes, block runs must match the description bit for
 * bit. playRun follows the core's order: shapeRun over the whole run into stack buffers, then
 * block on each stereo pair packed into a Float4.
 */
#include "engine/FeedbackSaturator.h"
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
// A run as the core takes it: shapeRun, then the DC blocker sample after sample.
void playRun (FeedbackSaturator& saturator, const float* left, const float* right, float* outL, float* outR, int count)
{
    // A run may be at most BiasedSaturator::kLongestRun samples; the tests here use 64.
    float shapedL[BiasedSaturator::kLongestRun], shapedR[BiasedSaturator::kLongestRun];
    saturator.shapeRun (left, right, shapedL, shapedR, count);
    for (int j = 0; j < count; ++j)
    {
        const Float4 out = saturator.block (Float4::pair (shapedL[j], shapedR[j]));
        outL[j] = out.lane0();
        outR[j] = out.lane1();
    }
}

// The feedback path's saturator as its description reads, one sample of one channel.
struct PlainFeedbackSaturator
{
    // dcInput and dcState hold the DC blocker's previous input and output: out = y - y[n-1] +
    // 0.995 out[n-1].
    float memory = 0.0f, dcInput = 0.0f, dcState = 0.0f;

    float process (float x, float age)
    {
        // Age enters as age^7. At age 0.5 this is 0.0078: drive 1.0195, blend 0.023. At age 1 the
        // drive is 3.52, the blend 0.4 and the softening factor 0.32.
        const float a7 = std::pow (age, 7.0f);
        const float s = test::biasedTanhPair (x, memory, 1.02f + 2.5f * a7);
        float y = x + (s - x) * (0.02f + 0.38f * a7);
        y = y / (1.0f + std::fabs (y) * (0.08f + 0.24f * a7));
        const float out = y - dcInput + 0.995f * dcState;
        dcInput = y;
        dcState = out;
        // Only the returned value is held to +-1.5; dcState keeps the unclamped output.
        return std::clamp (out, -1.5f, 1.5f);
    }
};
} // namespace

TEST (FeedbackSaturator, KeepsSilenceAndBlocksDc)
{
    for (float age : { 0.0f, 0.5f, 1.0f })
    {
        FeedbackSaturator saturator;
        saturator.setAge (age);
        float outL[64], outR[64];

        const std::vector<float> silence (64, 0.0f);
        for (int i = 0; i < 20; ++i)
        {
            playRun (saturator, silence.data(), silence.data(), outL, outR, 64);
            ASSERT_EQ (*std::max_element (outL, outL + 64), 0.0f) << age;
            ASSERT_EQ (*std::min_element (outL, outL + 64), 0.0f) << age;
        }

        // A constant input decays to nothing at the output.
        const std::vector<float> plus (64, 0.4f), minus (64, -0.4f);
        // 312 runs of 64 samples of +-0.4, long enough for the 0.995 pole to bring the output
        // under 1e-6.
        for (int i = 0; i < 20000 / 64; ++i)
            playRun (saturator, plus.data(), minus.data(), outL, outR, 64);
        EXPECT_LT (std::fabs (outL[63]), 1.0e-6f) << age;
        EXPECT_LT (std::fabs (outR[63]), 1.0e-6f) << age;
    }
}

// Runs as the core plays them, the age settled or gliding, loud enough to
// reach the +-1.5 hold, hand out what the plain saturator does, to the bit.
TEST (FeedbackSaturator, RunsMatchThePlainSaturator)
{
    for (const test::ReferenceProgramme& programme : test::referenceProgrammes())
    {
        FeedbackSaturator saturator;
        PlainFeedbackSaturator plainL, plainR;
        float age = 0.0f;
        const int length = 20000;
        const std::vector<float> inL = test::noise (length, 3.0f, 9u), inR = test::noise (length, 3.0f, 10u);

        const test::ReferenceComparison result = test::compareWithReference (
            programme, length, 0.0,
            [&] (int block, int)
            {
                // Both sides read the same age for the block, and both are cleared together when
                // the programme resets.
                age = programme.control (block, 0.0f, 1.0f);
                saturator.setAge (age);
                if (programme.resetsBefore (block))
                {
                    saturator.clear();
                    plainL = plainR = {};
                }
            },
            [&] (int start, int count, float* outL, float* outR) { playRun (saturator, inL.data() + start, inR.data() + start, outL, outR, count); },
            [&] (int i)
            {
                const size_t k = static_cast<size_t> (i);
                return StereoSample { plainL.process (inL[k], age), plainR.process (inR[k], age) };
            });

        EXPECT_EQ (result.mismatches, 0) << test::describe ("FeedbackSaturator", programme, result);
    }
}
