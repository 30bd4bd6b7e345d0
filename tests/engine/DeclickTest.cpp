/*
 * Tests the declick crossfade. The first test checks one fade at 48 kHz from a held pair to a
 * silent live signal, sample by sample. The second plays noise through the unit in blocks and
 * starts, cancels or resets fades between blocks. It compares every output sample, to the bit,
 * with a plain countdown crossfade kept alongside. Both the unit and the reference change in the
 * same block callback, so they always see the same events.
 */
#include "engine/Declick.h"
#include "BlockComparison.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace murmora;

// A stretch of tape silenced under a head leaves no click: the output starts
// from the held sample and reaches the live one in 4 ms, evenly.
TEST (Declick, CrossfadesFromTheHeldSampleOverFourMs)
{
    Declick declick;
    declick.prepare (48000.0);
    // 4 ms at 48 kHz is 0.004 × 48000 = 192 samples.
    ASSERT_EQ (declick.getLength(), 192);
    declick.start ({ 1.0f, -1.0f });

    for (int i = 0; i < 200; ++i)
    {
        Float4 out = Float4::pair (0.0f, 0.0f);
        declick.apply (out);
        // At i = 96 the output is 1 − 96/192 = 0.5 of the held sample, since the live input is
        // zero; from sample 192 on, only the live zero remains.
        const float expected = i < 192 ? 1.0f - static_cast<float> (i) / 192.0f : 0.0f;
        ASSERT_NEAR (out.lane0(), expected, 1.0e-6f) << i;
        ASSERT_NEAR (out.lane1(), -expected, 1.0e-6f) << i;
    }
}

// Sample after sample as the core applies it, with crossfades started at
// block starts (over one still running), cancelled, and reset, the output is
// what the plain crossfade gives, to the bit.
TEST (Declick, MatchesThePlainCrossfade)
{
    for (const test::ReferenceProgramme& programme : test::referenceProgrammes())
    {
        Declick declick;
        declick.prepare (programme.rate);
        // The reference's own fade length, rounded and at least one sample; at 44100 Hz, 176.4
        // rounds to 176.
        const int length = std::max (static_cast<int> (std::round (0.004 * programme.rate)), 1);
        int countdown = 0;
        float heldL = 0.0f, heldR = 0.0f;
        const int total = 40000;
        const std::vector<float> inL = test::noise (total, 0.7f, 71u), inR = test::noise (total, 0.7f, 72u);

        const test::ReferenceComparison result = test::compareWithReference (
            programme, total, 0.0,
            [&] (int block, int start)
            {
                if (programme.resetsBefore (block))
                {
                    declick.reset();
                    countdown = 0;
                }
                else if (block % 29 == 3 && start > 0)
                {
                    // The held sample is the previous block's last input, which is why a fade
                    // needs start > 0.
                    declick.start ({ inL[static_cast<size_t> (start - 1)], inR[static_cast<size_t> (start - 1)] });
                    heldL = inL[static_cast<size_t> (start - 1)];
                    heldR = inR[static_cast<size_t> (start - 1)];
                    countdown = length;
                }
                else if (block % 41 == 40)
                {
                    declick.cancel();
                    countdown = 0;
                }
            },
            [&] (int start, int count, float* outL, float* outR)
            {
                for (int j = 0; j < count; ++j)
                {
                    Float4 out = Float4::pair (inL[static_cast<size_t> (start + j)], inR[static_cast<size_t> (start + j)]);
                    declick.apply (out);
                    outL[j] = out.lane0();
                    outR[j] = out.lane1();
                }
            },
            [&] (int i)
            {
                StereoSample out { inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)] };
                if (countdown > 0)
                {
                    // t runs from 0 on a fade's first sample, when countdown equals length, to
                    // (length − 1)/length on its last.
                    const float t = 1.0f - static_cast<float> (countdown) / static_cast<float> (length);
                    out = { heldL + (out.left - heldL) * t, heldR + (out.right - heldR) * t };
                    --countdown;
                }
                return out;
            });

        EXPECT_EQ (result.mismatches, 0) << test::describe ("Declick", programme, result);
    }
}
