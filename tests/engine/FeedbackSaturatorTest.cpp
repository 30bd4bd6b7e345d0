#include "engine/FeedbackSaturator.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace murmora;

TEST (FeedbackSaturator, KeepsSilenceAndBlocksDc)
{
    for (float age : { 0.0f, 0.5f, 1.0f })
    {
        FeedbackSaturator saturator;
        saturator.setAge (age);

        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (saturator.process (0.0f, 0.0f).left, 0.0f) << age;

        // A constant input decays to nothing at the output.
        StereoSample out {};
        for (int i = 0; i < 20000; ++i)
            out = saturator.process (0.4f, -0.4f);
        EXPECT_LT (std::fabs (out.left), 1.0e-6f) << age;
        EXPECT_LT (std::fabs (out.right), 1.0e-6f) << age;
    }
}

// The run form (shapeRun, then block() sample after sample) hands out what
// the per-sample form does, bit for bit, across runs of every length, and
// never more than 1.5.
TEST (FeedbackSaturator, RunsEqualSampleBySampleToTheBit)
{
    for (float age : { 0.0f, 0.5f, 1.0f })
    {
        FeedbackSaturator byRun, bySample;
        byRun.setAge (age);
        bySample.setAge (age);
        const auto left = test::noise (2000, 2.0f, 9u), right = test::noise (2000, 2.0f, 10u);
        int mismatches = 0;

        for (int start = 0, length = 1; start + length <= 2000; start += length, length = length % 32 + 1)
        {
            float shapedL[32], shapedR[32];
            byRun.shapeRun (left.data() + start, right.data() + start, shapedL, shapedR, length);

            for (int j = 0; j < length; ++j)
            {
                const StereoSample run = byRun.block (shapedL[j], shapedR[j]);
                const StereoSample sample = bySample.process (left[static_cast<size_t> (start + j)], right[static_cast<size_t> (start + j)]);
                mismatches += std::memcmp (&run, &sample, sizeof run) != 0;
                ASSERT_LE (std::fabs (sample.left), 1.5f);
            }
        }

        EXPECT_EQ (mismatches, 0) << age;
    }
}
