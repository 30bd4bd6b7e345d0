#include "engine/CoreControls.h"
#include "BlockComparison.h"
#include "CoreReferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

using namespace murmora;
using namespace murmora::test;

// The controls as the core reads them (sample by sample while any glides,
// the targets for the whole block once all have arrived) against the glides
// as described: exact to the bit in every control and in the loop gain of
// the feedback, frozen and not, over moves every few blocks, repeated
// targets, values out of range and rates.
TEST (CoreControls, ControlsGlideAsDescribedSampleBySample)
{
    for (const double rate : { 8000.0, 44100.0, 192000.0 })
    {
        const auto lengthOf = [&] (double seconds) { return static_cast<int> (std::floor (seconds * rate)); };
        const float defaults[5] = { 500.0f, 0.35f, 40.0f, 0.25f, 0.35f };
        const int lengths[5] = { lengthOf (0.08), lengthOf (0.04), lengthOf (0.04), lengthOf (0.06), lengthOf (0.06) };
        const float lowest[5] = { 18.0f, 0.0f, 2.0f, 0.0f, 0.0f }, highest[5] = { 18000.0f, 1.0f, 250.0f, 1.0f, 1.0f };

        CoreControls controls;
        controls.prepare (rate);
        ReferenceGlide glides[5];
        for (int k = 0; k < 5; ++k)
            glides[k] = { lengths[k], defaults[k], defaults[k] };

        // Each block asks for new targets now and then, some out of range, some the same again.
        const auto targetsFor = [] (int block) -> std::vector<float>
        {
            const float t = static_cast<float> (block % 7);
            return { 100.0f + 900.0f * t, 0.13f * t, 30.0f * t, t / 5.0f - 0.1f, 0.2f * t };
        };

        std::vector<CoreControls::Values> read (static_cast<size_t> (rate));
        int controlMismatches = 0;

        const test::BitComparison result = test::compareBlockWithSamples (
            static_cast<int> (rate), { 333, 64, 1000 },
            [&] (int block, int)
            {
                if (block % 3 != 0)
                    return;
                const std::vector<float> t = targetsFor (block / 3);
                controls.setTargets ({ t[0], t[1], t[2], t[3], t[4] });
                for (int k = 0; k < 5; ++k)
                    glides[k].setTarget (std::clamp (t[static_cast<size_t> (k)], lowest[k], highest[k]));
            },
            [&] (int start, int count, float* outL, float* outR)
            {
                const bool gliding = controls.isGliding();
                const CoreControls::Values settled = controls.targets();
                for (int j = 0; j < count; ++j)
                {
                    const CoreControls::Values v = gliding ? controls.next() : settled;
                    read[static_cast<size_t> (start + j)] = v;
                    outL[j] = controls.loopGainFor (v.feedback, false);
                    outR[j] = controls.loopGainFor (v.feedback, true);
                }
            },
            [&] (int i)
            {
                const CoreControls::Values& v = read[static_cast<size_t> (i)];
                const float unit[5] = { v.timeMs, v.feedback, v.fadeMs, v.age, v.spread };
                float glided[5];
                for (int k = 0; k < 5; ++k)
                {
                    glided[k] = glides[k].next();
                    controlMismatches += unit[k] != glided[k] ? 1 : 0;
                }
                const float feedback = glided[1];
                return StereoSample { referenceLoopGain (feedback, false), referenceLoopGain (feedback, true) };
            });

        EXPECT_EQ (controlMismatches, 0) << "CoreControls, glides at " << rate;
        EXPECT_EQ (result.mismatches, 0) << "CoreControls, loop gain at " << rate << ": first at sample " << result.firstMismatch;
    }
}
