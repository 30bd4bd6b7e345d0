#include "engine/FreeHeads.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murmora;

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
}

TEST (FreeHeads, HeadWindows)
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
}
