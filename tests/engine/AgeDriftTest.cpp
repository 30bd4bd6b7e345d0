#include "engine/AgeDrift.h"
#include "BlockComparison.h"
#include "CoreReferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace murmora;
using namespace murmora::test;

namespace
{
// A drift in samples as the two halves of its bits, for a bit-for-bit comparison.
StereoSample bitsOf (double offset)
{
    float halves[2];
    std::memcpy (halves, &offset, sizeof offset);
    return { halves[0], halves[1] };
}
} // namespace

// The drift as the core runs it (the wobble's phases of a run first, their
// sines four at a time, then the walk and the offset sample by sample)
// against the drift as described: exact to the bit over ages gliding and
// still, rates, run lengths and a reset.
TEST (AgeDrift, RunsDriftAsDescribedSampleBySample)
{
    for (const double rate : { 8000.0, 48000.0 })
    {
        const int total = static_cast<int> (4.0 * rate);
        AgeDrift drift;
        drift.prepare (rate);
        ReferenceDrift reference { rate };
        const auto ageAt = [&] (int i) { return i < total / 2 ? std::min (1.0f, static_cast<float> (i) / static_cast<float> (total / 4)) : 0.6f; };

        const test::BitComparison result = test::compareBlockWithSamples (
            total, { 64, 1, 29 },
            [&] (int block, int)
            {
                if (block == 500)
                {
                    drift.reset();
                    reference = ReferenceDrift { rate };
                }
            },
            [&] (int start, int count, float* outL, float* outR)
            {
                // A run shares its age: one run per sample while it glides.
                for (int j = 0; j < count;)
                {
                    const float age = ageAt (start + j);
                    int run = 1;
                    while (j + run < count && run < 64 && ageAt (start + j + run) == age)
                        ++run;

                    drift.setAge (age);
                    alignas (32) double phases[68] = {}, sines[68];
                    double phase = drift.getWobblePhase();
                    for (int k = 0; k < run; ++k)
                        phases[k] = phase = drift.nextWobblePhase (phase);
                    for (int k = 0; k < run; k += 4)
                        sin4 (phases + k, sines + k);
                    drift.setWobblePhase (phases[run - 1]);

                    for (int k = 0; k < run; ++k)
                    {
                        drift.advanceWalk();
                        const StereoSample bits = bitsOf (drift.offset (sines[k]));
                        outL[j + k] = bits.left;
                        outR[j + k] = bits.right;
                    }
                    j += run;
                }
            },
            [&] (int i) { return bitsOf (reference.next (ageAt (i))); });

        EXPECT_EQ (result.mismatches, 0) << "AgeDrift at " << rate << ": first at sample " << result.firstMismatch;
    }

    // At age 0 the reads do not move at all.
    AgeDrift still;
    still.prepare (48000.0);
    still.setAge (0.0f);
    for (int i = 0; i < 48000; ++i)
    {
        still.advanceWalk();
        ASSERT_EQ (still.offset (0.9), 0.0) << "AgeDrift at age 0, sample " << i;
    }
}
