/*
 * Checks TapeMotion, a delay whose read distance drifts with wow and flutter, whose wet signal
 * dips during dropouts, and whose output blends dry and wet by a smoothed motion amount. The
 * bounds tests run processBlock one sample at a time and read getDelay, getDropoutGain and
 * getDropoutDepthDb after each call. PlainTapeMotion restates the whole process per sample, with
 * its own generator seeded from TapeMotion::seed and its own cubic read, and the block tests
 * require bit-exact agreement with it across block sizes, moving amounts and resets. The static
 * wowInterval and flutterInterval are checked directly at their extremes.
 */
#include "engine/TapeMotion.h"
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
// One sample through the block form.
StereoSample processOne (TapeMotion& motion, float left, float right)
{
    // processBlock overwrites the two one-sample buffers in place, and those values are returned.
    motion.processBlock (&left, &right, 1);
    return { left, right };
}
} // namespace

TEST (TapeMotion, ReadDistanceStaysWithinTenToEightyMs)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        TapeMotion motion;
        motion.prepare (rate, 512);
        motion.setMotionTarget (1.0f);

        // Six seconds per rate gives the wow, whose intervals run up to 1.8 s, room to wander.
        const int n = static_cast<int> (6.0 * rate);
        double lowest = 1.0e9, highest = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float x = static_cast<float> (std::sin (i * 0.01));
            const StereoSample out = processOne (motion, x, -x);
            ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right));
            lowest = std::min (lowest, motion.getDelay());
            highest = std::max (highest, motion.getDelay());
        }

        // The bounds scale with the rate: at 48 kHz, the centre of 2160 samples and depth of 1680
        // give a range of 480 to 3840 samples.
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
    // With a target of zero the amount stays at zero, so the output equals the input exactly and
    // the delay never leaves the centre.
    motion.setMotionTarget (0.0f);
    const auto l = test::noise (96000, 0.8f, 1u);
    const auto r = test::noise (96000, 0.8f, 2u);
    for (size_t i = 0; i < l.size(); ++i)
    {
        const StereoSample out = processOne (motion, l[i], r[i]);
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
    // Each change in depth marks a newly drawn dropout; the loop stops once two have been seen, or
    // after 25 s.
    for (int i = 0; i < 48000 * 25 && started < 2; ++i)
    {
        processOne (motion, 0.1f, 0.1f);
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
        processOne (motion, 0.1f, 0.1f);
        deepest = std::min (deepest, motion.getDropoutGain());
        if (motion.getDropoutDepthDb() != lastDepth)
        {
            lastDepth = motion.getDropoutDepthDb();
            ++dropouts;
            // At full motion the depth is (0.8 + 0.2·u)·6 dB, which is 4.8 to 6 dB; the 0.999
            // factor allows for float rounding.
            EXPECT_GE (lastDepth, 4.8f * 0.999f);
            EXPECT_LE (lastDepth, 6.0f);
        }
    }

    EXPECT_GE (dropouts, 10);
    // 63 is 10 s over the shortest interval, 10/0.16 ≈ 62.5, rounded up.
    EXPECT_LE (dropouts, 63);
    // 10^(−4.7/20) ≈ 0.582, so some dip must go deeper than 4.7 dB, slightly short of the 4.8 dB
    // minimum because the sin² peak need not land on a sample.
    EXPECT_LT (deepest, std::pow (10.0f, -4.7f / 20.0f));
    // 10^(−6/20) ≈ 0.501 is the deepest gain allowed, with a small allowance for rounding.
    EXPECT_GE (deepest, std::pow (10.0f, -6.0f / 20.0f) * 0.9999f);
}

// At full character the shortest intervals fall to 0.12 s (wow) and 0.012 s
// (flutter), with the falls taken as single-precision differences of the end
// points: these draws land one sample later than they would with the falls
// written as the literals 0.33 and 0.043.
TEST (TapeMotion, ShortestIntervalsFallBySinglePrecisionDifferences)
{
    // One step of the generator's 24-bit output, which is (random >> 8)/16777215.
    const float draw = 1.0f / 16777215.0f; // the generator's step
    // At full character with a draw of 0, the wow interval is 0.12 s·48000 = 5760 samples, and a
    // draw of 407 steps already moves it to 5761.
    EXPECT_EQ (TapeMotion::wowInterval (1.0f, 0.0f, 48000.0), 5760);
    EXPECT_EQ (TapeMotion::wowInterval (1.0f, 407.0f * draw, 48000.0), 5761);
    EXPECT_EQ (TapeMotion::flutterInterval (1.0f, 0.0f, 48000.0), 576);
    EXPECT_EQ (TapeMotion::flutterInterval (1.0f, 3297.0f * draw, 48000.0), 577);
    // The slowest draws at no character: 1.8 s and 0.22 s.
    EXPECT_EQ (TapeMotion::wowInterval (0.0f, 1.0f, 48000.0), 86400);
    // 0.22 s·48000 = 10560 samples, just as 1.8 s gives the 86400 above.
    EXPECT_EQ (TapeMotion::flutterInterval (0.0f, 1.0f, 48000.0), 10560);
}

namespace
{
// The tape motion as its description reads, one stereo sample at a time, with
// its own random generator and four-point read.
struct PlainTapeMotion
{
    double fs;
    // At 200 Hz the centre of 9 samples and depth of 7 give centre−depth = 2, so lowest is raised
    // to 8.
    double centre, depth, lowest, highest, delay;
    // The ring holds the longest delay plus a block plus 8 samples: 3840 + 64 + 8 = 3912 at 48
    // kHz.
    int length, write = 0;
    std::vector<float> lineL, lineR;
    float target = 0.0f, motion = 0.0f, motionStep;
    float wowSlow, wowFast, flutterSlow, flutterFast;
    float wow = 0.0f, wowTarget = 0.0f, flutter = 0.0f, flutterTarget = 0.0f;
    // Starting both countdowns at 1 makes the first sample draw new wow and flutter targets.
    int wowCountdown = 1, flutterCountdown = 1;
    int dropoutCountdown, dropoutRemaining = 0, dropoutLength = 0;
    float dropoutDepthDb = 0.0f, dropoutGain = 1.0f;
    // Bit-exact agreement needs the same seed as TapeMotion, so that both draw the same sequence.
    std::uint32_t random = TapeMotion::seed;

    // This is a one-pole coefficient; for example, 40 ms at 48 kHz gives 1 − e^(−1/1920) ≈
    // 0.00052.
    static float step (double seconds, double rate) { return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * rate))); }
    static int samples (double value, int least) { return std::max (static_cast<int> (std::round (value)), least); }

    PlainTapeMotion (double rate, int blockSize)
        : fs (rate), centre (0.045 * rate), depth (0.035 * rate), lowest (std::max (centre - depth, 8.0)), highest (centre + depth),
          delay (centre), length (static_cast<int> (std::ceil (centre + depth)) + std::max (blockSize, 1) + 8),
          lineL (static_cast<size_t> (length)), lineR (static_cast<size_t> (length)), motionStep (step (0.04, rate)),
          wowSlow (step (0.18, rate)), wowFast (step (0.055, rate)), flutterSlow (step (0.028, rate)), flutterFast (step (0.01, rate)),
          dropoutCountdown (samples (rate, 1))
    {
    }

    float uniform()
    {
        // A linear congruential step, with the multiply and add wrapping modulo 2^32 in uint32;
        // the top 24 bits are scaled into the range 0 to 1.
        random = 1664525u * random + 1013904223u;
        return static_cast<float> (random >> 8) / 16777215.0f;
    }

    static float cubic (const std::vector<float>& line, double p)
    {
        const int n = static_cast<int> (line.size());
        // Adding n once is enough because the position is write − delay and the delay is shorter
        // than the ring.
        if (p < 0.0)
            p += n;
        const int i = static_cast<int> (p);
        const float f = static_cast<float> (p - i);
        const float sm1 = line[static_cast<size_t> ((n - 1 + i) % n)], s0 = line[static_cast<size_t> (i)];
        const float s1 = line[static_cast<size_t> ((i + 1) % n)], s2 = line[static_cast<size_t> ((i + 2) % n)];
        // A four-point cubic Hermite through sm1, s0, s1 and s2 at fraction f, with every index
        // wrapped around the ring.
        return s0 + 0.5f * f * ((s1 - sm1) + f * ((2.0f * sm1 - 5.0f * s0 + 4.0f * s1 - s2) + f * (3.0f * (s0 - s1) + s2 - sm1)));
    }

    StereoSample process (float xL, float xR)
    {
        motion += (target - motion) * motionStep;
        const float share = std::clamp ((motion - 0.65f) / 0.35f, 0.0f, 1.0f);
        // k is 0 up to an amount of 0.65 and 1 at full motion; for example, 0.825 gives a share of
        // 0.5 and a k of 0.25.
        const float k = share * share;

        if (--wowCountdown <= 0)
        {
            const float u1 = uniform(), u2 = uniform();
            wowTarget = (22.0f + 9.0f * k) * (2.0f * u1 - 1.0f);
            const float lo = 0.45f - (0.45f - 0.12f) * k, hi = 1.8f - 1.25f * k;
            // The wow interval runs from 0.45–1.8 s at k = 0 down to 0.12–0.55 s at k = 1.
            wowCountdown = samples ((lo + (hi - lo) * u2) * fs, 1);
        }
        if (--flutterCountdown <= 0)
        {
            const float u1 = uniform(), u2 = uniform();
            flutterTarget = (9.0f + 18.0f * k) * (2.0f * u1 - 1.0f);
            const float lo = 0.055f - (0.055f - 0.012f) * k, hi = 0.22f - 0.155f * k;
            // The flutter interval runs from 0.055–0.22 s at k = 0 down to 0.012–0.065 s at k = 1.
            flutterCountdown = samples ((lo + (hi - lo) * u2) * fs, 1);
        }
        wow += (wowTarget - wow) * (wowSlow + (wowFast - wowSlow) * k);
        flutter += (flutterTarget - flutter) * (flutterSlow + (flutterFast - flutterSlow) * k);

        // Wow plus flutter, scaled by √motion, plus a pull of 8 cents per depth of distance from
        // the centre, so a delay above the centre is drawn back toward it.
        const double cents = std::clamp (static_cast<double> ((wow + flutter) * std::sqrt (motion)) + (delay - centre) / std::max (depth, 1.0) * 8.0,
                                         -31.0, 31.0);
        // Positive cents shorten the delay: 31 cents gives 1 − 2^(31/1200) ≈ −0.018 samples per
        // sample.
        delay += 1.0 - std::exp2 (cents / 1200.0);
        if (delay <= lowest)
        {
            delay = lowest;
            // At a bound the delay is clamped and the wow target's sign is set so that the next
            // cents push it back inward.
            wowTarget = -std::fabs (wowTarget);
        }
        else if (delay >= highest)
        {
            delay = highest;
            wowTarget = std::fabs (wowTarget);
        }

        if (dropoutRemaining > 0)
        {
            const int n = std::max (dropoutLength - 1, 1);
            // The gain follows a sin² bell, at full depth near the middle and back to 1 at the
            // last step, where the angle reaches π.
            const float s = static_cast<float> (std::sin (3.14159265358979323846 * (dropoutLength - dropoutRemaining) / n));
            dropoutGain = std::pow (10.0f, -dropoutDepthDb * s * s / 20.0f);
            --dropoutRemaining;
        }
        else
        {
            dropoutGain = 1.0f;
            if (motion < 0.001f)
                dropoutCountdown = 1;
            else if (--dropoutCountdown <= 0)
            {
                const float o = k, p = std::pow (motion, 0.8f);
                const float lo = 0.035f + 0.065f * o, span = 0.08f + 0.62f * p - lo;
                const float u1 = uniform();
                // At full motion the length runs from 0.1 to 0.7 s, and never falls below 2
                // samples.
                dropoutLength = dropoutRemaining = samples ((lo + u1 * std::max (span, 0.0f)) * fs, 2);
                const float f = 0.35f + 0.45f * o;
                const float u2 = uniform();
                dropoutDepthDb = (f + (1.0f - f) * u2) * 6.0f * p;
                const float a = 0.7f + 8.0f * (1.0f - motion), b = 2.8f + 18.0f * (1.0f - motion);
                // At full motion the interval runs 0.16 to 0.85 s; at an amount of 0.001 it runs
                // about 8.7 to 20.8 s.
                const float lo2 = a + (0.16f - a) * o, hi2 = b + (0.85f - b) * o;
                const float u3 = uniform();
                dropoutCountdown = samples ((lo2 + (hi2 - lo2) * u3) * fs, 1);
            }
        }

        // The input is written before the read, and the write index advances only after it.
        lineL[static_cast<size_t> (write)] = xL;
        lineR[static_cast<size_t> (write)] = xR;
        const double position = write - delay;
        const float wL = cubic (lineL, position) * dropoutGain, wR = cubic (lineR, position) * dropoutGain;
        write = (write + 1) % length;
        // The output is a dry-to-wet blend by motion, so an amount of zero returns the input
        // unchanged.
        return { xL + (wL - xL) * motion, xR + (wR - xR) * motion };
    }
};
} // namespace

// Blocks, OLD settled or moving between blocks (resting at zero for
// stretches, up to full character), hand out what the plain tape motion does,
// to the bit, with the read distance and the dropouts; a reset starts both
// over.
TEST (TapeMotion, BlocksMatchThePlainTapeMotion)
{
    for (const test::ReferenceProgramme& programme : test::referenceProgrammes())
    {
        TapeMotion motion;
        motion.prepare (programme.rate, 64);
        PlainTapeMotion plain (programme.rate, 64);
        const int length = static_cast<int> (3.0 * programme.rate);
        const std::vector<float> inL = test::noise (length, 0.8f, 61u), inR = test::noise (length, 0.8f, 62u);
        int dropouts = 0;

        const test::ReferenceComparison result = test::compareWithReference (
            programme, length, 0.0,
            [&] (int block, int start)
            {
                // Rest in the first and the third fifth of the run, full motion in the fourth.
                const int fifth = 5 * start / length;
                const float amount = fifth == 0 || fifth == 2 ? 0.0f : (fifth == 3 ? 1.0f : programme.control (block, 0.0f, 1.0f));
                if (programme.resetsBefore (block))
                {
                    motion.reset();
                    // A reset is matched by a freshly constructed plain motion.
                    plain = PlainTapeMotion (programme.rate, 64);
                }
                motion.setMotionTarget (amount);
                plain.target = amount;
            },
            [&] (int start, int count, float* outL, float* outR)
            {
                std::copy_n (inL.begin() + start, count, outL);
                std::copy_n (inR.begin() + start, count, outR);
                motion.processBlock (outL, outR, count);
            },
            [&] (int i)
            {
                // dropoutRemaining only rises when a new dropout is drawn, so each rise counts
                // one.
                const int before = plain.dropoutRemaining;
                const StereoSample out = plain.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]);
                dropouts += plain.dropoutRemaining > before ? 1 : 0;
                return out;
            });

        EXPECT_EQ (result.mismatches, 0) << test::describe ("TapeMotion", programme, result);
        EXPECT_EQ (motion.getDelay(), plain.delay) << programme.name;
        EXPECT_GT (dropouts, 0) << programme.name;
    }
}

// The wow turns back where the read distance meets its bounds; blocks must do
// that as the plain tape motion does. At a very low rate the shortest distance
// (8 samples) lies just below the centre, so the distance meets it often.
TEST (TapeMotion, BlocksTurnTheWowBackAtTheBoundsAsThePlainTapeMotion)
{
    // At 200 Hz the bounds are 8 and 16 samples around a centre of 9.
    const test::ReferenceProgramme programme { "200 Hz, blocks of 64, 1 and 37, full motion", 200.0, { 64, 1, 37 }, false, 0 };
    TapeMotion motion;
    motion.prepare (programme.rate, 64);
    motion.setMotionTarget (1.0f);
    PlainTapeMotion plain (programme.rate, 64);
    plain.target = 1.0f;

    const int length = static_cast<int> (programme.rate * 600.0);
    const std::vector<float> inL = test::noise (length, 0.5f, 7u), inR = test::noise (length, 0.5f, 8u);
    int atLowest = 0, atHighest = 0;

    const test::ReferenceComparison result = test::compareWithReference (
        programme, length, 0.0, [] (int, int) {},
        [&] (int start, int n, float* outL, float* outR)
        {
            std::copy_n (inL.begin() + start, n, outL);
            std::copy_n (inR.begin() + start, n, outR);
            motion.processBlock (outL, outR, n);
        },
        [&] (int i)
        {
            const StereoSample out = plain.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]);
            // Exact equality holds because the clamp assigns the bound itself.
            atLowest += plain.delay == plain.lowest ? 1 : 0;
            atHighest += plain.delay == plain.highest ? 1 : 0;
            return out;
        });

    EXPECT_GT (atLowest, 0);
    EXPECT_GT (atHighest, 0);
    EXPECT_EQ (result.mismatches, 0) << test::describe ("TapeMotion", programme, result);
    EXPECT_EQ (motion.getDelay(), plain.delay);
}
