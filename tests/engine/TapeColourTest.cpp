/*
 * Exercises TapeColour's soft clipper and its stateful stages (the age tone, the feedback
 * saturator and the stereo spread), driving each one sample at a time after prepare at 48 kHz.
 * Because the filters carry state from sample to sample, each case builds a fresh object or calls
 * reset between measurements. Results are checked as exact values, as power ratios summed over the
 * second half of a long signal, or as a pan period read back through getSpreadPhase.
 */
#include "engine/TapeColour.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;
}

TEST (TapeColour, SoftClipValues)
{
    // The rows pin the clipper's shape: it is the identity up to ±0.89, then bends toward ±0.98,
    // and the 0.95 row traces the curve as 0.89 + 0.09·tanh(0.06/0.09).
    const struct { float in; float out; float tolerance; } table[] = {
        { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.89f, 0.89f, 0.0f }, { -0.89f, -0.89f, 0.0f },
        { -2.0f, -0.98f, 1.0e-5f }, { 2.0f, 0.98f, 1.0e-5f }, { 100.0f, 0.98f, 1.0e-6f },
        { 0.95f, 0.89f + 0.09f * std::tanh (0.06f / 0.09f), 1.0e-6f },
    };

    for (const auto& row : table)
        EXPECT_NEAR (TapeColour::softClip (row.in), row.out, row.tolerance) << row.in;

    // The sweep checks the 0.98 ceiling at every 0.01 step over ±10, not only at the table's
    // points.
    for (float x = -10.0f; x <= 10.0f; x += 0.01f)
        ASSERT_LE (std::fabs (TapeColour::softClip (x)), 0.98f);
}

TEST (TapeColour, AgeZeroPassesTheToneStageUnchanged)
{
    TapeColour colour;
    colour.prepare (kRate);
    const auto x = test::noise (4000, 0.8f, 5u);
    // Pairing each sample with the next as left and right gives the two channels different
    // signals.
    for (size_t i = 0; i + 1 < x.size(); ++i)
    {
        const StereoSample out = colour.ageTone (x[i], x[i + 1], 0.0f);
        ASSERT_EQ (out.left, x[i]);
        ASSERT_EQ (out.right, x[i + 1]);
    }
}

TEST (TapeColour, AgeOneDarkensAndStaysLevelMatched)
{
    TapeColour colour;
    colour.prepare (kRate);
    const int n = static_cast<int> (kRate);

    // A 6 kHz tone sits well above the 1.8 kHz tone filter at age 1.
    const auto high = test::sine (6000.0, kRate, n, 0.3f);
    const auto low = test::sine (200.0, kRate, n, 0.3f);
    double highOut = 0.0, lowOut = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float h = colour.ageTone (high[static_cast<size_t> (i)], high[static_cast<size_t> (i)], 1.0f).left;
        // Only the second half is summed, so the filter's start-up transient is kept out of the
        // measurement.
        if (i > n / 2)
            highOut += h * h;
    }
    // The reset clears the state left by the high tone, so the low tone starts from rest.
    colour.reset();
    for (int i = 0; i < n; ++i)
    {
        const float l = colour.ageTone (low[static_cast<size_t> (i)], low[static_cast<size_t> (i)], 1.0f).left;
        if (i > n / 2)
            lowOut += l * l;
    }

    // A sine of amplitude 0.3 has a mean power of 0.3²/2, and the sums cover samples n/2+1 to n−1,
    // which is n/2−1 samples (23999 at 48 kHz).
    const double inputPower = 0.3 * 0.3 / 2.0 * (n / 2 - 1);
    EXPECT_LT (highOut, 0.2 * inputPower);
    // The high tone must lose more than 80% of its power, while the low tone's RMS stays within
    // 25% of the input's.
    EXPECT_NEAR (std::sqrt (lowOut / inputPower), 1.0, 0.25);
    EXPECT_GE (colour.getMakeupGain(), 0.5f);
    EXPECT_LE (colour.getMakeupGain(), 4.0f);
}

TEST (TapeColour, FeedbackSaturatorKeepsSilenceAndBlocksDc)
{
    // Each age gets its own TapeColour, so no state carries over from the previous age.
    for (float age : { 0.0f, 0.5f, 1.0f })
    {
        TapeColour colour;
        colour.prepare (kRate);

        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (colour.feedbackSaturate (0.0f, 0.0f, age).left, 0.0f) << age;

        // A constant input decays to nothing at the output.
        StereoSample out {};
        // 20000 samples is about 0.42 s at 48 kHz, and the constant input must fall below 1e-6 by
        // the end of it.
        for (int i = 0; i < 20000; ++i)
            out = colour.feedbackSaturate (0.4f, -0.4f, age);
        EXPECT_LT (std::fabs (out.left), 1.0e-6f) << age;
        EXPECT_LT (std::fabs (out.right), 1.0e-6f) << age;

        // The stereo form matches the per-channel form.
        TapeColour a, b;
        // Two objects fed the same samples let the stereo call be compared bit for bit with the
        // per-channel call for channels 0 and 1; noise of amplitude 2 drives the saturator hard,
        // yet the output must stay within 1.5.
        a.prepare (kRate);
        b.prepare (kRate);
        const auto x = test::noise (500, 2.0f, 9u);
        for (size_t i = 0; i + 1 < x.size(); ++i)
        {
            const StereoSample pair = a.feedbackSaturate (x[i], x[i + 1], age);
            ASSERT_EQ (pair.left, b.feedbackSaturate (0, x[i], age));
            ASSERT_EQ (pair.right, b.feedbackSaturate (1, x[i + 1], age));
            ASSERT_LE (std::fabs (pair.left), 1.5f);
        }
    }
}

TEST (TapeColour, SpreadKeepsBassMonoAndPansAtItsPeriod)
{
    // A tone hard left: above the 120 Hz split the sides stay apart, far below
    // it they come out nearly the same whatever the spread (first-order split).
    auto sideToMid = [] (double frequency, float spread)
    {
        TapeColour colour;
        colour.prepare (kRate);
        // The signal is 4 s long and only the last 2 s are measured; the right input is held at
        // zero.
        const auto tone = test::sine (frequency, kRate, 192000, 0.5f);
        double side = 0.0, mid = 0.0;
        for (size_t i = 0; i < tone.size(); ++i)
        {
            const StereoSample out = colour.stereoSpread (tone[i], 0.0f, spread, 500.0f);
            if (i > 96000)
            {
                side += (out.left - out.right) * (out.left - out.right);
                mid += (out.left + out.right) * (out.left + out.right);
            }
        }
        // This ratio is near 0 when the two outputs are equal (mono) and 1 when the whole signal
        // sits in one channel.
        return side / mid;
    };

    for (float spread : { 0.0f, 0.5f, 1.0f })
    {
        EXPECT_LT (sideToMid (15.0, spread), 0.05) << spread;
        EXPECT_GT (sideToMid (2000.0, spread), 0.5) << spread;
    }

    // Pan period: 2 + 0.0015 T seconds, clamped to 1.5..12.
    const struct { float timeMs; double periodSeconds; } table[] = {
        { 4000.0f, 8.0 }, { 50.0f, 2.075 }, { 18000.0f, 12.0 }, { 18.0f, 2.027 },
    };
    for (const auto& row : table)
    {
        TapeColour colour;
        colour.prepare (kRate);
        const int steps = 1000;
        for (int i = 0; i < steps; ++i)
            colour.stereoSpread (0.0f, 0.0f, 1.0f, row.timeMs);
        // The phase advanced over 1000 samples gives the samples per turn as steps·2π/phase, which
        // is then divided by the rate: for example, 4000 ms gives 2 + 6 = 8 s, while 18000 ms
        // gives 29 s, clamped to 12.
        const double period = steps * 2.0 * M_PI / colour.getSpreadPhase() / kRate;
        EXPECT_NEAR (period, row.periodSeconds, 1.0e-3) << row.timeMs;
    }
}

TEST (TapeColour, NoSpreadIsTransparentForMono)
{
    TapeColour colour;
    colour.prepare (kRate);
    const auto x = test::noise (20000, 0.5f, 1u);
    for (float v : x)
    {
        // Identical channels with zero spread must come out unchanged, within 1e-6, for every
        // noise sample.
        const StereoSample out = colour.stereoSpread (v, v, 0.0f, 500.0f);
        ASSERT_NEAR (out.left, v, 1.0e-6f);
        ASSERT_NEAR (out.right, v, 1.0e-6f);
    }
}
