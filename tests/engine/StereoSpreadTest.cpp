#include "engine/StereoSpread.h"
#include "engine/Transcendentals.h"
#include "BlockComparison.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;

// A run as the core plays it: the pan sines' arguments, their sines (four at
// a time), the panning over the run, the bass split sample after sample, and
// the phase moved on past the run.
void playRun (StereoSpread& stage, const float* left, const float* right, float spread, float timeMs, float* outL, float* outR,
              int count)
{
    alignas (32) double arguments[64] {}, phasesAfter[64] {}, sines[64] {};
    float sinesOfPhase[64];
    stage.phaseArguments (timeMs, arguments, phasesAfter, count);
    for (int j = 0; j < count; j += 4)
        sin4 (arguments + j, sines + j);
    for (int j = 0; j < count; ++j)
        sinesOfPhase[j] = static_cast<float> (sines[j]);

    float pannedL[64], pannedR[64];
    stage.panRun (left, right, spread, sinesOfPhase, pannedL, pannedR, count);
    for (int j = 0; j < count; ++j)
    {
        const Float4 out = stage.bass (Float4::pair (pannedL[j], pannedR[j]));
        outL[j] = out.lane0();
        outR[j] = out.lane1();
    }
    stage.setPhase (phasesAfter[count - 1]);
}

// The stereo stage as its description reads, one stereo sample at a time.
struct PlainStereoSpread
{
    static constexpr double pi = 3.14159265358979323846;
    double fs = kRate;
    float bassL = 0.0f, bassR = 0.0f;
    double phase = 0.0;
    int turns = 0;

    StereoSample process (float inL, float inR, float spread, float timeMs)
    {
        const float mid = (inL + inR) / 2.0f;
        const float p = static_cast<float> (std::sin (static_cast<double> (static_cast<float> (phase)))) * spread;
        const float side = (inL - inR) / 2.0f * (1.0f + 0.65f * spread);
        const float left = std::sqrt ((1.0f - p) / 2.0f) * (mid + side) * 1.4142135f;
        const float right = std::sqrt ((1.0f + p) / 2.0f) * (mid - side) * 1.4142135f;

        const float c = static_cast<float> (1.0 - std::exp (-753.98224 / fs));
        bassL += (left - bassL) * c;
        bassR += (right - bassR) * c;
        const float bass = (bassL + bassR) / 2.0f;

        const float period = std::clamp (2.0f + 0.0015f * timeMs, 1.5f, 12.0f);
        phase += 2.0 * pi / (static_cast<double> (period) * fs);
        if (phase >= 2.0 * pi)
        {
            phase -= 2.0 * pi;
            ++turns;
        }

        return { left - bassL + bass, right - bassR + bass };
    }
};

// Hard-left noise through the stage for two seconds in runs of 64: the
// side-to-mid power ratio of the second second.
double sideToMid (const std::vector<float>& left, float spread)
{
    StereoSpread stage;
    stage.prepare (kRate);
    const std::vector<float> silence (64, 0.0f);
    double side = 0.0, mid = 0.0;
    float outL[64], outR[64];
    for (size_t i = 0; i + 64 <= left.size(); i += 64)
    {
        playRun (stage, left.data() + i, silence.data(), spread, 500.0f, outL, outR, 64);
        if (i > left.size() / 2)
            for (int j = 0; j < 64; ++j)
            {
                side += (outL[j] - outR[j]) * (outL[j] - outR[j]);
                mid += (outL[j] + outR[j]) * (outL[j] + outR[j]);
            }
    }
    return side / mid;
}
} // namespace

TEST (StereoSpread, KeepsBassMonoAndPansAtItsPeriod)
{
    // A tone hard left: above the 120 Hz split the sides stay apart, far below
    // it they come out nearly the same whatever the spread (first-order split).
    for (float spread : { 0.0f, 0.5f, 1.0f })
    {
        EXPECT_LT (sideToMid (test::sine (15.0, kRate, 96000, 0.5f), spread), 0.05) << spread;
        EXPECT_GT (sideToMid (test::sine (2000.0, kRate, 96000, 0.5f), spread), 0.5) << spread;
    }

    // Pan period: 2 + 0.0015 T seconds, clamped to 1.5..12.
    const struct { float timeMs; double periodSeconds; } table[] = {
        { 4000.0f, 8.0 }, { 50.0f, 2.075 }, { 18000.0f, 12.0 }, { 18.0f, 2.027 },
    };
    for (const auto& row : table)
    {
        StereoSpread stage;
        stage.prepare (kRate);
        const std::vector<float> silence (40, 0.0f);
        float outL[40], outR[40];
        for (int i = 0; i < 25; ++i)
            playRun (stage, silence.data(), silence.data(), 1.0f, row.timeMs, outL, outR, 40);
        const double period = 1000 * 2.0 * PlainStereoSpread::pi / stage.getPhase() / kRate;
        EXPECT_NEAR (period, row.periodSeconds, 1.0e-3) << row.timeMs;
    }
}

TEST (StereoSpread, NoSpreadIsTransparentForMono)
{
    StereoSpread stage;
    stage.prepare (kRate);
    const auto x = test::noise (20000, 0.5f, 1u);
    float outL[50], outR[50];
    for (size_t i = 0; i + 50 <= x.size(); i += 50)
    {
        playRun (stage, x.data() + i, x.data() + i, 0.0f, 500.0f, outL, outR, 50);
        for (int j = 0; j < 50; ++j)
        {
            ASSERT_NEAR (outL[j], x[i + static_cast<size_t> (j)], 1.0e-6f);
            ASSERT_NEAR (outR[j], x[i + static_cast<size_t> (j)], 1.0e-6f);
        }
    }
}

// Runs as the core plays them, spread and time settled or gliding, over
// enough samples for the pan phase to wrap, hand out what the plain stage
// does, to the bit: the engine's sine of the single-precision phase rounds as
// the C library's does.
TEST (StereoSpread, RunsMatchThePlainStage)
{
    for (const test::ReferenceProgramme& programme : test::referenceProgrammes())
    {
        StereoSpread stage;
        stage.prepare (programme.rate);
        PlainStereoSpread plain;
        plain.fs = programme.rate;
        float spread = 0.0f, timeMs = 0.0f;
        // A turn of the pan or more between resets (TIME up to 600 ms: periods up
        // to 2.9 s); a programme with resets has one half-way.
        const int length = static_cast<int> (6.0 * programme.rate);
        const std::vector<float> inL = test::noise (length, 0.9f, 41u), inR = test::noise (length, 0.9f, 42u);
        bool reset = false;

        const test::ReferenceComparison result = test::compareWithReference (
            programme, length, 0.0,
            [&] (int block, int start)
            {
                spread = programme.control (block, 0.0f, 1.0f);
                timeMs = programme.control (block, 18.0f, 600.0f);
                if (programme.resetEvery > 0 && ! reset && start >= length / 2)
                {
                    reset = true;
                    stage.reset();
                    const int turns = plain.turns;
                    plain = PlainStereoSpread { programme.rate };
                    plain.turns = turns;
                }
            },
            [&] (int start, int count, float* outL, float* outR)
            { playRun (stage, inL.data() + start, inR.data() + start, spread, timeMs, outL, outR, count); },
            [&] (int i) { return plain.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)], spread, timeMs); });

        EXPECT_EQ (result.mismatches, 0) << test::describe ("StereoSpread", programme, result);
        EXPECT_EQ (stage.getPhase(), plain.phase) << programme.name;
        EXPECT_GE (plain.turns, reset ? 2 : 1) << programme.name;
    }
}
