#include "engine/FreezeControl.h"
#include "BlockComparison.h"
#include "CoreReferences.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace murmora;
using namespace murmora::test;

// The freeze as the core drives it over a block, against the freeze as
// described, sample by sample, with the switch closing, opening, closing
// again within a release and opening for good: exact to the bit in the
// output, in what the loop keeps and in when the freeze ends.
TEST (FreezeControl, FreezeAsDescribedSampleBySample)
{
    for (const double rate : { 8000.0, 44100.0, 96000.0 })
    {
        const int total = static_cast<int> (0.5 * rate);
        const std::vector<float> repL = test::noise (total, 1.6f, 41u), repR = test::noise (total, 0.9f, 42u);
        const std::vector<float> outL = test::noise (total, 1.3f, 43u), outR = test::noise (total, 0.7f, 44u);

        FreezeControl freeze;
        freeze.prepare (rate);
        ReferenceFreeze reference (rate);
        std::vector<StereoSample> looped (static_cast<size_t> (total));
        std::vector<bool> frozenAfter (static_cast<size_t> (total));
        int loopMismatches = 0, endMismatches = 0;

        // Closed, opened, closed within the release, opened for good.
        const auto switchAt = [] (int b) { return b == 2 || b == 3 || (b >= 6 && b < 9); };
        const int block = static_cast<int> (0.01 * rate);

        const test::BitComparison result = test::compareBlockWithSamples (
            total, { block },
            [&] (int b, int)
            {
                freeze.setSwitch (switchAt (b));
                reference.setSwitch (switchAt (b));
            },
            [&] (int start, int count, float* l, float* r)
            {
                // As the core drives it: the loop's repeats, then the output.
                for (int j = 0; j < count; ++j)
                {
                    const size_t n = static_cast<size_t> (start + j);
                    Float4 repeats = Float4::pair (repL[n], repR[n]), out = Float4::pair (outL[n], outR[n]);

                    if (freeze.isFrozen())
                    {
                        freeze.limit (repeats);
                        out = freeze.frozenOutput (out);
                        if (freeze.releaseEnds())
                            freeze.end();
                    }
                    else
                    {
                        freeze.relax();
                    }

                    looped[n] = { repeats.lane0(), repeats.lane1() };
                    frozenAfter[n] = freeze.isFrozen();
                    l[j] = out.lane0();
                    r[j] = out.lane1();
                }
            },
            [&] (int i)
            {
                const size_t n = static_cast<size_t> (i);
                const bool frozen = reference.frozen;
                const StereoSample loop = reference.loop (repL[n], repR[n]);
                StereoSample out { outL[n], outR[n] };
                if (frozen)
                    reference.output (out);
                loopMismatches += (loop.left != looped[n].left || loop.right != looped[n].right) ? 1 : 0;
                endMismatches += frozenAfter[n] != reference.frozen ? 1 : 0;
                return out;
            });

        EXPECT_EQ (result.mismatches, 0) << "FreezeControl, output at " << rate << ": first at sample " << result.firstMismatch;
        EXPECT_EQ (loopMismatches, 0) << "FreezeControl, loop at " << rate;
        EXPECT_EQ (endMismatches, 0) << "FreezeControl, end of the release at " << rate;
    }
}
