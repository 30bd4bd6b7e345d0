#include "engine/EnginePrimitives.h"
#include "DescribedPrimitives.h"
#include "TestSignals.h"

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

namespace
{
// Sections worth telling apart: an octave voice's low-pass and high-pass, a
// ringing peak, a pure gain and a pure delay.
const double kSections[][5] = {
    { 0.0755, 0.151, 0.0755, -1.1429, 0.4128 },
    { 0.99216, -1.98432, 0.99216, -1.98426, 0.98438 },
    { 0.01, 0.0, -0.01, -1.97, 0.999 },
    { 0.5, 0.0, 0.0, 0.0, 0.0 },
    { 0.0, 1.0, 0.0, 0.0, 0.0 },
};
} // namespace

TEST (Biquad, TransposedDirectFormImpulse)
{
    Biquad<float> b { 0.5f, 0.25f, 0.125f, -0.5f, 0.25f };
    // y0 = 0.5; y1 = 0.25 + 0.5*0.5 = 0.5; y2 = 0.125 + 0.5*0.5 - 0.25*0.5 = 0.25
    EXPECT_FLOAT_EQ (b.process (1.0f), 0.5f);
    EXPECT_FLOAT_EQ (b.process (0.0f), 0.5f);
    EXPECT_FLOAT_EQ (b.process (0.0f), 0.25f);
    b.clear();
    EXPECT_FLOAT_EQ (b.process (0.0f), 0.0f);

    Biquad<float> untouched; // passes its input as it is until it is set
    EXPECT_EQ (untouched.process (0.3f), 0.3f);
}

// The one section kernel over one float, four lanes and eight lanes (each lane
// its own section) against the described section, sample by sample, to the
// bit, through noise, a loud step and silence after a clear.
TEST (Biquad, EveryLaneWidthPlaysTheDescribedSection)
{
    constexpr int kCount = sizeof kSections / sizeof kSections[0];
    const auto input = test::noise (4000, 0.9f, 21u);

    test::DescribedSection reference[8];
    Biquad<float> single[8];
    Biquad<Float4> four[2];
    Biquad<Float8> eight;
    float b0[8], b1[8], b2[8], a1[8], a2[8];
    for (int lane = 0; lane < 8; ++lane)
    {
        const double* c = kSections[lane % kCount];
        reference[lane] = { static_cast<float> (c[0]), static_cast<float> (c[1]), static_cast<float> (c[2]), static_cast<float> (c[3]), static_cast<float> (c[4]) };
        single[lane] = { reference[lane].b0, reference[lane].b1, reference[lane].b2, reference[lane].a1, reference[lane].a2 };
        b0[lane] = reference[lane].b0;
        b1[lane] = reference[lane].b1;
        b2[lane] = reference[lane].b2;
        a1[lane] = reference[lane].a1;
        a2[lane] = reference[lane].a2;
    }
    for (int half = 0; half < 2; ++half)
        four[half] = { Float4::load (b0 + 4 * half), Float4::load (b1 + 4 * half), Float4::load (b2 + 4 * half),
                       Float4::load (a1 + 4 * half), Float4::load (a2 + 4 * half) };
    eight = { loadEight (b0), loadEight (b1), loadEight (b2), loadEight (a1), loadEight (a2) };

    for (size_t i = 0; i < input.size() + 200; ++i)
    {
        if (i == input.size())
        {
            for (auto& r : reference) r.z1 = r.z2 = 0.0f;
            for (auto& b : single) b.clear();
            for (auto& b : four) b.clear();
            eight.clear();
        }
        float x[8];
        for (int lane = 0; lane < 8; ++lane)
            x[lane] = i >= input.size() ? 0.0f : (i == 2000 ? 1000.0f : input[i]) * static_cast<float> (lane + 1) * 0.25f;
        float byFour[8], byEight[8];
        four[0].process (Float4::load (x)).store (byFour);
        four[1].process (Float4::load (x + 4)).store (byFour + 4);
        storeEight (byEight, eight.process (loadEight (x)));
        for (int lane = 0; lane < 8; ++lane)
        {
            const float expected = reference[lane] (x[lane]);
            ASSERT_EQ (single[lane].process (x[lane]), expected) << "Biquad<float>, section " << lane % kCount << ", sample " << i;
            ASSERT_EQ (byFour[lane], expected) << "Biquad<Float4>, lane " << lane << ", sample " << i;
            ASSERT_EQ (byEight[lane], expected) << "Biquad<Float8>, lane " << lane << ", sample " << i;
        }
    }
}

namespace
{
// A stereo line holding `left` and `right` (written over three laps, so that
// every guard pair has been refreshed more than once), and its reads.
StereoCubicLine lineOf (const std::vector<float>& left, const std::vector<float>& right)
{
    StereoCubicLine line;
    line.setLength (static_cast<int> (left.size()));
    for (int lap = 0; lap < 3; ++lap)
        for (size_t i = 0; i < left.size(); ++i)
            line.write (static_cast<int> (i), lap == 2 ? left[i] : 9.0f, lap == 2 ? right[i] : -9.0f);
    return line;
}

float readLeft (const StereoCubicLine& line, double p) { return StereoCubicLine::read (line.tap (p)).lane0(); }
} // namespace

TEST (StereoCubicLine, IntegerPositionsExactAndWrapBetweenEnds)
{
    const std::vector<float> samples { 0.3f, -1.0f, 2.5f, 0.7f, -0.2f, 1.25f };
    const StereoCubicLine line = lineOf (samples, samples);
    const int n = static_cast<int> (samples.size());

    for (int i = 0; i < n; ++i)
        for (int lap : { 0, -1, 1 })
            EXPECT_EQ (readLeft (line, i + lap * n), samples[static_cast<size_t> (i)]) << i << " lap " << lap;

    // -0.5 sits halfway between the last and the first sample: Catmull-Rom over
    // samples 4, 5, 0, 1.
    const float expected = (-samples[4] + 9.0f * samples[5] + 9.0f * samples[0] - samples[1]) / 16.0f;
    EXPECT_NEAR (readLeft (line, -0.5), expected, 1.0e-6f);

    // A straight line is reproduced exactly in between.
    const std::vector<float> ramp { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    EXPECT_NEAR (readLeft (lineOf (ramp, ramp), 3.25), 3.25f, 1.0e-6f);
}

TEST (StereoCubicLine, FarOutsideOrNotANumberStaysInside)
{
    const StereoCubicLine line = lineOf ({ 1.0f, 2.0f, 3.0f, 4.0f }, { 1.0f, 2.0f, 3.0f, 4.0f });
    for (double p : { 1.0e9, -1.0e9, 123.75, std::nan (""), HUGE_VAL, -HUGE_VAL })
        EXPECT_TRUE (std::isfinite (readLeft (line, p))) << p;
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

// Both channels of a read, at any position within a few lengths, as the
// described read of each channel's line, to the bit.
TEST (StereoCubicLine, ReadsLikeTheDescribedReadAcrossTheWrap)
{
    const int length = 11;
    std::vector<float> left (static_cast<size_t> (length)), right (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        left[static_cast<size_t> (i)] = static_cast<float> (200 + i) * 0.37f - 3.0f;
        right[static_cast<size_t> (i)] = -static_cast<float> (100 + i * i) * 0.11f;
    }
    const StereoCubicLine line = lineOf (left, right);

    for (double p = -1.5 * length; p < 2.5 * length; p += 0.125)
    {
        const Float4 a = StereoCubicLine::read (line.tap (p), line.tap (p + 3.3));
        ASSERT_EQ (a.lane0(), test::describedCubicRead (left, p)) << "StereoCubicLine at " << p;
        ASSERT_EQ (a.lane1(), test::describedCubicRead (right, p)) << "StereoCubicLine at " << p;
        ASSERT_EQ (a.lane2(), test::describedCubicRead (left, p + 3.3)) << "StereoCubicLine at " << p + 3.3;
        ASSERT_EQ (a.lane3(), test::describedCubicRead (right, p + 3.3)) << "StereoCubicLine at " << p + 3.3;
    }
}
