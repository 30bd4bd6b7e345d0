#include "engine/FreeHeads.h"
#include "BlockComparison.h"
#include "CoreReferences.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace murmora;
using namespace murmora::test;

namespace
{
constexpr double kRate = 48000.0;

// Head 0's window at `phase` as the engine works it out in a run.
float headWindow (double phase, double fadeFraction)
{
    float window0 = 0.0f, window1 = 0.0f;
    FreeHeads::windowsRun (&phase, 1, fadeFraction, &window0, &window1);
    return window0;
}

} // namespace

TEST (FreeHeads, WindowsTheEngineRuns)
{
    // Time 50 ms with fade 250 ms: the fade is capped at half the chunk, the
    // windows become sin(pi phase) and |cos(pi phase)|, their power sum is 1.
    const double chunk = 0.05 * kRate;
    const double q = FreeHeads::fadeFractionFor (chunk, 250.0f, kRate);
    EXPECT_DOUBLE_EQ (q, 0.5);

    for (int i = 0; i < 1000; ++i)
    {
        const double phase = i / 1000.0;
        const double other = std::fmod (phase + 0.5, 1.0);
        const float w0 = headWindow (phase, q);
        const float w1 = headWindow (other, q);
        EXPECT_NEAR (w0 * w0 + w1 * w1, 1.0f, 1.0e-6f) << phase;
        EXPECT_NEAR (w0, std::sin (M_PI * phase), 1.0e-6) << phase;
    }

    // Fade 2 ms on a 4 s chunk: 2 ms ramps at each end, full window between.
    const double longChunk = 4.0 * kRate;
    const double shortFade = FreeHeads::fadeFractionFor (longChunk, 2.0f, kRate);
    EXPECT_DOUBLE_EQ (shortFade * longChunk, 96.0);
    EXPECT_EQ (headWindow (0.25, shortFade), 1.0f);
    EXPECT_NEAR (headWindow (48.0 / longChunk, shortFade), std::sqrt (0.5f), 1.0e-5f);

    // A run's windows are those of each of its samples, whichever head fades.
    double phases[64];
    float run0[64], run1[64];
    for (int j = 0; j < 64; ++j)
        phases[j] = j < 32 ? 0.003 * j : 1.0 - 0.002 * (j - 31);
    FreeHeads::windowsRun (phases, 64, 0.05, run0, run1);
    for (int j = 0; j < 64; ++j)
    {
        EXPECT_EQ (run0[j], static_cast<float> (ReferenceHeads::window (phases[j], 0.05))) << "FreeHeads window, head 0, sample " << j;
        EXPECT_EQ (run1[j], static_cast<float> (ReferenceHeads::window (std::fmod (phases[j] + 0.5, 1.0), 0.05))) << "FreeHeads window, head 1, sample " << j;
    }
}

// FreeHeads::playRun against the heads as described, sample by sample, over
// chunk lengths, fades, rates and run lengths, with and without runs ending at
// each pass end: exact to the bit (the same reads, windows and sum; the
// engine's own sine in both), and every pass end where the reference has it.
TEST (FreeHeads, RunsPlayAsTheHeadsDescribedSampleBySample)
{
    const struct
    {
        const char* name;
        double rate;
        float timeMs, fadeMs;
        bool endAtWrap;
        std::vector<int> runs;
    } programmes[] = {
        { "shortest chunk at 8 kHz, long fade", 8000.0, 18.0f, 250.0f, false, { 64 } },
        { "short chunk, runs end at pass ends", 8000.0, 40.0f, 2.0f, true, { 64, 9 } },
        { "100 ms at 44.1 kHz", 44100.0, 100.0f, 40.0f, false, { 64, 1, 17 } },
        { "chunk of a fraction of a sample more", 48000.0, 20.01f, 3.0f, true, { 33 } },
    };

    for (const auto& programme : programmes)
    {
        const int total = static_cast<int> (0.35 * programme.rate);
        const int length = total + 500;
        const std::vector<float> inL = test::noise (total, 0.8f, 3u), inR = test::noise (total, 0.8f, 4u);

        RecordedLine line;
        line.prepare (length);
        test::ReferenceTape tape (length);
        test::fillTapes (line, tape, 5, 0);

        FreeHeads heads;
        heads.prepare (programme.rate);
        heads.setTimeAndFade (programme.timeMs, programme.fadeMs);
        AgeDrift drift; // at age 0 the heads do not drift
        drift.prepare (programme.rate);
        drift.setAge (0.0f);

        const double chunk = std::clamp (static_cast<double> (programme.timeMs) * programme.rate / 1000.0, 0.018 * programme.rate, 18.0 * programme.rate);
        ReferenceHeads reference { chunk, ReferenceHeads::fadeShare (chunk, programme.fadeMs, programme.rate) };

        std::vector<int> passEnds, referencePassEnds;
        const double wobbleSines[64] = {};

        const test::BitComparison result = test::compareBlockWithSamples (
            total, programme.runs, [] (int, int) {},
            [&] (int start, int count, float* outL, float* outR)
            {
                test::playInRuns (line, inL, inR, start, count, outL, outR, [&] (LinePosition, int next, int rest, float* l, float* r)
                {
                    FreeHeads::Wraps wraps;
                    const int run = heads.playRun (line, drift, wobbleSines, std::min (rest, 64), programme.endAtWrap, l, r, wraps);
                    for (int i = 0; i < 2; ++i)
                        if (wraps.wrapped[i])
                            passEnds.push_back (2 * (next + run - 1) + i);
                    return run;
                });
            },
            [&] (int i)
            {
                test::record (tape, inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]);
                bool wrapped[2];
                const StereoSample out = reference.play (tape, wrapped);
                for (int k = 0; k < 2; ++k)
                    if (wrapped[k])
                        referencePassEnds.push_back (2 * i + k);
                return out;
            });

        EXPECT_EQ (result.mismatches, 0) << "FreeHeads, " << programme.name << ": first at sample " << result.firstMismatch;
        EXPECT_EQ (heads.getPhase(), reference.phase) << "FreeHeads, " << programme.name;
        if (programme.endAtWrap)
            EXPECT_EQ (passEnds, referencePassEnds) << "FreeHeads, " << programme.name << ": runs end at the pass ends";
    }
}
