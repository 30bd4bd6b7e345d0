#include "engine/EnginePrimitives.h"

#include <gtest/gtest.h>

#include <vector>

using namespace murmora;

TEST (LinearRamp, FourStepRampThenHolds)
{
    LinearRamp ramp;
    ramp.setRampLength (4);
    ramp.setImmediate (0.0f);
    ramp.setTarget (1.0f);

    for (float expected : { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f })
        EXPECT_FLOAT_EQ (ramp.next(), expected);
}

TEST (LinearRamp, SameTargetDoesNotRestartAndZeroLengthJumps)
{
    LinearRamp ramp;
    ramp.setRampLength (4);
    ramp.setImmediate (0.0f);
    ramp.setTarget (1.0f);
    ramp.next();
    ramp.next();
    ramp.setTarget (1.0f); // already the target: keeps going
    EXPECT_FLOAT_EQ (ramp.next(), 0.75f);
    EXPECT_FLOAT_EQ (ramp.next(), 1.0f);

    // A retarget mid-ramp starts from where the ramp is.
    ramp.setTarget (0.0f);
    ramp.next();
    ramp.setTarget (2.0f);
    EXPECT_FLOAT_EQ (ramp.next(), 0.75f + (2.0f - 0.75f) / 4.0f);

    LinearRamp instant;
    instant.setRampLength (0);
    for (float target : { 3.0f, -1.0f, 0.5f })
    {
        instant.setTarget (target);
        EXPECT_EQ (instant.next(), target);
    }
}

TEST (Biquad, TransposedDirectFormImpulse)
{
    Biquad b;
    b.setCoefficients (0.5, 0.25, 0.125, -0.5, 0.25);
    // y0 = 0.5; y1 = 0.25 + 0.5*0.5 = 0.5; y2 = 0.125 + 0.5*0.5 - 0.25*0.5 = 0.25
    EXPECT_FLOAT_EQ (b.process (1.0f), 0.5f);
    EXPECT_FLOAT_EQ (b.process (0.0f), 0.5f);
    EXPECT_FLOAT_EQ (b.process (0.0f), 0.25f);
    b.clear();
    EXPECT_FLOAT_EQ (b.process (0.0f), 0.0f);
}

TEST (CubicRead, IntegerPositionsExactAndWrapBetweenEnds)
{
    const std::vector<float> line { 0.3f, -1.0f, 2.5f, 0.7f, -0.2f, 1.25f };
    const int n = static_cast<int> (line.size());

    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ (cubicRead (line.data(), n, i), line[static_cast<size_t> (i)]);
        EXPECT_EQ (cubicRead (line.data(), n, i - n), line[static_cast<size_t> (i)]);
        EXPECT_EQ (cubicRead (line.data(), n, i + n), line[static_cast<size_t> (i)]);
    }

    // -0.5 sits halfway between the last and the first sample: Catmull-Rom over
    // the neighbours line[4], line[5], line[0], line[1].
    const float sm1 = line[4], s0 = line[5], s1 = line[0], s2 = line[1];
    const float expected = (-sm1 + 9.0f * s0 + 9.0f * s1 - s2) / 16.0f;
    EXPECT_NEAR (cubicRead (line.data(), n, -0.5), expected, 1.0e-6f);

    // A straight line is reproduced exactly in between.
    const std::vector<float> ramp { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    EXPECT_NEAR (cubicRead (ramp.data(), 8, 3.25), 3.25f, 1.0e-6f);
}

TEST (CubicRead, FarOutsideOrNotANumberStaysInside)
{
    const std::vector<float> line { 1.0f, 2.0f, 3.0f, 4.0f };
    for (double p : { 1.0e9, -1.0e9, 123.75, std::nan (""), HUGE_VAL, -HUGE_VAL })
        EXPECT_TRUE (std::isfinite (cubicRead (line.data(), 4, p))) << p;
}

TEST (LcgRandom, KnownSequence)
{
    LcgRandom random (0u);
    EXPECT_FLOAT_EQ (random.nextUniform(), 3960563.0f / 16777215.0f);
    EXPECT_NEAR (3960563.0f / 16777215.0f, 0.23607f, 1.0e-5f);

    // Each call is exactly one step of the generator.
    std::uint32_t state = 1013904223u;
    state = 1664525u * state + 1013904223u;
    EXPECT_FLOAT_EQ (random.nextUniform(), static_cast<float> (state >> 8) / 16777215.0f);

    random.seed (0u);
    EXPECT_FLOAT_EQ (random.nextUniform(), 3960563.0f / 16777215.0f);

    // Stays within 0..1 inclusive.
    LcgRandom spread (12345u);
    for (int i = 0; i < 100000; ++i)
    {
        const float u = spread.nextUniform();
        ASSERT_GE (u, 0.0f);
        ASSERT_LE (u, 1.0f);
    }
}

TEST (StereoCubicLine, ReadsLikeCubicReadAcrossTheWrap)
{
    const int length = 11;
    StereoCubicLine line;
    line.setLength (length);
    std::vector<float> left (static_cast<size_t> (length)), right (static_cast<size_t> (length));

    // Write three laps so every guard pair has been refreshed more than once.
    for (int lap = 0; lap < 3; ++lap)
        for (int i = 0; i < length; ++i)
        {
            const float l = static_cast<float> (lap * 100 + i) * 0.37f - 3.0f;
            const float r = -static_cast<float> (lap * 50 + i * i) * 0.11f;
            left[static_cast<size_t> (i)] = l;
            right[static_cast<size_t> (i)] = r;
            line.write (i, l, r);
        }

    for (double p = -1.5 * length; p < 2.5 * length; p += 0.125)
    {
        const Float4 a = StereoCubicLine::read (line.tap (p), line.tap (p + 3.3));
        ASSERT_EQ (a.lane0(), cubicRead (left.data(), length, p)) << p;
        ASSERT_EQ (a.lane1(), cubicRead (right.data(), length, p)) << p;
        ASSERT_EQ (a.lane2(), cubicRead (left.data(), length, p + 3.3)) << p;
        ASSERT_EQ (a.lane3(), cubicRead (right.data(), length, p + 3.3)) << p;
    }
}
