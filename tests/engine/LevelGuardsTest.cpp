#include "engine/LevelGuards.h"
#include "BlockComparison.h"
#include "CoreReferences.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace murmora;
using namespace murmora::test;

// The repeat guard's runs (and the input peak's, while the guard is off)
// against the guards as described, sample by sample: exact to the bit over
// rates, feedback shares, run lengths and stretches with the guard off.
TEST (LevelGuards, RepeatRunsGuardAsDescribedSampleBySample)
{
    const struct
    {
        const char* name;
        double rate;
        float share;
        std::vector<int> runs;
        int guardedEvery; // runs with the guard on: one in this many (1: all)
    } programmes[] = {
        { "90 %, full runs", 48000.0, 0.0f, { 64 }, 1 },
        { "95 %, ragged runs, guard off now and then", 44100.0, 0.5f, { 64, 3, 17, 1 }, 3 },
        { "100 % at 8 kHz", 8000.0, 1.0f, { 5, 64 }, 2 },
    };

    for (const auto& programme : programmes)
    {
        const int total = 20000;
        const std::vector<float> inL = test::noise (total, 0.5f, 21u), inR = test::noise (total, 0.3f, 22u);
        std::vector<float> repL = test::noise (total, 1.2f, 23u), repR = test::noise (total, 1.2f, 24u);
        for (int i = 0; i < total; ++i)
            if ((i / 3000) % 2 == 1) // quiet input stretches, loud repeats: the guard bites
                repL[static_cast<size_t> (i)] *= 2.5f;

        LevelGuards guards;
        guards.prepare (programme.rate);
        ReferenceGuards reference (programme.rate);
        bool guarding = true;

        const test::BitComparison result = test::compareBlockWithSamples (
            total, programme.runs, [&] (int block, int) { guarding = block % programme.guardedEvery == 0; },
            [&] (int start, int count, float* outL, float* outR)
            {
                std::copy (repL.begin() + start, repL.begin() + start + count, outL);
                std::copy (repR.begin() + start, repR.begin() + start + count, outR);

                if (guarding)
                    guards.guardRepeatsRun (inL.data() + start, inR.data() + start, outL, outR, count, programme.share);
                else
                {
                    guards.trackInputRun (inL.data() + start, inR.data() + start, count);
                    guards.releaseRepeats();
                }
            },
            [&] (int i)
            {
                const size_t n = static_cast<size_t> (i);
                return reference.repeats (inL[n], inR[n], repL[n], repR[n], guarding, programme.share);
            });

        EXPECT_EQ (result.mismatches, 0) << "LevelGuards, " << programme.name << ": first at sample " << result.firstMismatch;
    }
}

// What is recorded and echoed above 90 % feedback stays below -1 dBFS, with
// the guard's gain as described; below it the guard lets everything through.
TEST (LevelGuards, RecordingAndEchoHeldBelowMinusOneDb)
{
    LevelGuards guards;
    guards.prepare (48000.0);
    ReferenceGuards reference (48000.0);
    float echoGain = 1.0f;
    const std::vector<float> loud = test::noise (4000, 3.0f, 31u);

    for (int i = 0; i < 4000; ++i)
    {
        const bool on = (i / 1000) % 2 == 0;
        const float left = loud[static_cast<size_t> (i)], right = -0.5f * loud[static_cast<size_t> (i)];
        const float peak = std::max (std::fabs (left), std::fabs (right));

        Float4 pair = Float4::pair (left, right);
        guards.guardRecording (pair, on);
        reference.writeGain = on ? reference.guard (reference.writeGain, peak, LevelGuards::kCeiling) : 1.0f;
        ASSERT_EQ (pair.lane0(), left * reference.writeGain) << "LevelGuards, recording, sample " << i;
        ASSERT_EQ (pair.lane1(), right * reference.writeGain) << "LevelGuards, recording, sample " << i;
        if (on)
            ASSERT_LE (std::max (std::fabs (pair.lane0()), std::fabs (pair.lane1())), 0.8912509f * 1.000001f) << i;

        echoGain = on ? reference.guard (echoGain, peak, LevelGuards::kCeiling) : 1.0f;
        ASSERT_EQ (guards.echoGainFor (Float4::pair (left, right), on), echoGain) << "LevelGuards, echo, sample " << i;
    }
}
