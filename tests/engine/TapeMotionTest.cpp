#include "engine/TapeMotion.h"
#include "BlockComparison.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace murmora;

TEST (TapeMotion, ReadDistanceStaysWithinTenToEightyMs)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        TapeMotion motion;
        motion.prepare (rate, 512);
        motion.setMotionTarget (1.0f);

        const int n = static_cast<int> (6.0 * rate);
        double lowest = 1.0e9, highest = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float x = static_cast<float> (std::sin (i * 0.01));
            const StereoSample out = motion.process (x, -x);
            ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right));
            lowest = std::min (lowest, motion.getDelay());
            highest = std::max (highest, motion.getDelay());
        }

        EXPECT_GE (lowest, 0.01 * rate - 1.0e-9) << rate;
        EXPECT_LE (highest, 0.08 * rate + 1.0e-9) << rate;
        // And it really moves: wow of up to 31 cents over seconds.
        EXPECT_GT (highest - lowest, 0.002 * rate) << rate;
    }
}

TEST (TapeMotion, NoMotionIsTransparentAndStartsNoDropouts)
{
    TapeMotion motion;
    motion.prepare (48000.0, 64);
    motion.setMotionTarget (0.0f);
    const auto l = test::noise (96000, 0.8f, 1u);
    const auto r = test::noise (96000, 0.8f, 2u);
    for (size_t i = 0; i < l.size(); ++i)
    {
        const StereoSample out = motion.process (l[i], r[i]);
        ASSERT_EQ (out.left, l[i]);
        ASSERT_EQ (out.right, r[i]);
        ASSERT_EQ (motion.getDropoutGain(), 1.0f);
    }
    EXPECT_EQ (motion.getDelay(), motion.getCentreDelay());
}

TEST (TapeMotion, FullMotionDropsOutByUpToSixDb)
{
    TapeMotion motion;
    motion.prepare (48000.0, 64);
    motion.setMotionTarget (1.0f);

    // The first dropout starts as the amount rises through 0.001, so it is
    // faint and schedules the next one by that small amount (9..21 s later).
    int started = 0;
    float depth = motion.getDropoutDepthDb();
    for (int i = 0; i < 48000 * 25 && started < 2; ++i)
    {
        motion.process (0.1f, 0.1f);
        if (motion.getDropoutDepthDb() != depth)
        {
            depth = motion.getDropoutDepthDb();
            ++started;
        }
    }
    ASSERT_EQ (started, 2);

    // From then on at 100 %: one every 0.16..0.85 s, 4.8..6 dB deep.
    float deepest = 1.0f;
    int dropouts = 0;
    float lastDepth = motion.getDropoutDepthDb();
    for (int i = 0; i < 48000 * 10; ++i)
    {
        motion.process (0.1f, 0.1f);
        deepest = std::min (deepest, motion.getDropoutGain());
        if (motion.getDropoutDepthDb() != lastDepth)
        {
            lastDepth = motion.getDropoutDepthDb();
            ++dropouts;
            EXPECT_GE (lastDepth, 4.8f * 0.999f);
            EXPECT_LE (lastDepth, 6.0f);
        }
    }

    EXPECT_GE (dropouts, 10);
    EXPECT_LE (dropouts, 63);
    EXPECT_LT (deepest, std::pow (10.0f, -4.7f / 20.0f));
    EXPECT_GE (deepest, std::pow (10.0f, -6.0f / 20.0f) * 0.9999f);
}

// At rest a block only moves the wow and flutter generators and the line; it
// must leave every sample and the whole state exactly as process() would,
// also when OLD comes up from zero later and goes back down.
// At full character the shortest intervals fall to 0.12 s (wow) and 0.012 s
// (flutter), with the falls taken as single-precision differences of the end
// points: these draws land one sample later than they would with the falls
// written as the literals 0.33 and 0.043.
TEST (TapeMotion, ShortestIntervalsFallBySinglePrecisionDifferences)
{
    const float draw = 1.0f / 16777215.0f; // the generator's step
    EXPECT_EQ (TapeMotion::wowInterval (1.0f, 0.0f, 48000.0), 5760);
    EXPECT_EQ (TapeMotion::wowInterval (1.0f, 407.0f * draw, 48000.0), 5761);
    EXPECT_EQ (TapeMotion::flutterInterval (1.0f, 0.0f, 48000.0), 576);
    EXPECT_EQ (TapeMotion::flutterInterval (1.0f, 3297.0f * draw, 48000.0), 577);
    // The slowest draws at no character: 1.8 s and 0.22 s.
    EXPECT_EQ (TapeMotion::wowInterval (0.0f, 1.0f, 48000.0), 86400);
    EXPECT_EQ (TapeMotion::flutterInterval (0.0f, 1.0f, 48000.0), 10560);
}

TEST (TapeMotion, BlockProcessingEqualsSampleBySampleToTheBit)
{
    TapeMotion byBlock, bySample;
    byBlock.prepare (48000.0, 256);
    bySample.prepare (48000.0, 256);

    const int length = 48000 * 6;
    const std::vector<float> inL = test::noise (length, 0.5f, 5u), inR = test::noise (length, 0.5f, 6u);

    const test::BitComparison result = test::compareBlockWithSamples (
        length, { 256 },
        [&] (int block, int)
        {
            // Rest for two seconds, OLD at 80 % for two, then back to 0.
            const float amount = (block >= 375 && block < 750) ? 0.8f : 0.0f;
            byBlock.setMotionTarget (amount);
            bySample.setMotionTarget (amount);

            if (block == 371)
            {
                // Deep in the rest: the generators have drawn many targets by now.
                EXPECT_EQ (byBlock.getWowTarget(), bySample.getWowTarget());
                EXPECT_EQ (byBlock.getFlutterTarget(), bySample.getFlutterTarget());
            }
        },
        [&] (int start, int n, float* outL, float* outR)
        {
            std::copy_n (inL.begin() + start, n, outL);
            std::copy_n (inR.begin() + start, n, outR);
            byBlock.processBlock (outL, outR, n);
        },
        [&] (int i) { return bySample.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]); });

    EXPECT_EQ (result.mismatches, 0) << "first at sample " << result.firstMismatch;
    EXPECT_EQ (byBlock.getDelay(), bySample.getDelay());
    EXPECT_EQ (byBlock.getWowTarget(), bySample.getWowTarget());
}

// The wow turns back where the read distance meets its bounds; blocks must do
// that exactly as single samples do. At a very low rate the shortest distance
// (8 samples) lies just below the centre, so the distance meets it often.
TEST (TapeMotion, BlocksTurnTheWowBackAtTheBoundsAsSamplesDo)
{
    const double rate = 200.0;
    TapeMotion byBlock, bySample;
    byBlock.prepare (rate, 512);
    bySample.prepare (rate, 512);
    byBlock.setMotionTarget (1.0f);
    bySample.setMotionTarget (1.0f);

    const double lowest = std::max (0.045 * rate - 0.035 * rate, 8.0), highest = 0.045 * rate + 0.035 * rate;
    const int length = static_cast<int> (rate * 600.0);
    const std::vector<float> inL = test::noise (length, 0.5f, 7u), inR = test::noise (length, 0.5f, 8u);
    int atLowest = 0, atHighest = 0;

    const test::BitComparison result = test::compareBlockWithSamples (
        length, { 512, 100, 1, 37 }, [] (int, int) {},
        [&] (int start, int n, float* outL, float* outR)
        {
            std::copy_n (inL.begin() + start, n, outL);
            std::copy_n (inR.begin() + start, n, outR);
            byBlock.processBlock (outL, outR, n);
        },
        [&] (int i)
        {
            const StereoSample out = bySample.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]);
            atLowest += bySample.getDelay() == lowest ? 1 : 0;
            atHighest += bySample.getDelay() == highest ? 1 : 0;
            return out;
        });

    EXPECT_GT (atLowest, 0);
    EXPECT_GT (atHighest, 0);
    EXPECT_EQ (result.mismatches, 0) << "first at sample " << result.firstMismatch;
    EXPECT_EQ (byBlock.getDelay(), bySample.getDelay());
}
