#include "engine/RepeatAttackShaper.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;
}

TEST (RepeatAttackShaper, ShortFadeBypassesLongFadeSwellsIn)
{
    RepeatAttackShaper shaper;
    shaper.prepare (kRate);

    // 2 ms: no shaping at all.
    shaper.setFromFade (2.0f, true);
    const auto burst = test::noise (2000, 0.9f, 2u);
    for (float x : burst)
        ASSERT_EQ (shaper.process (x, x).left, x);

    // 250 ms: after silence a full-scale tone starts near silence and reaches
    // about 95 % of its level after about 250 ms.
    shaper.reset();
    shaper.setFromFade (250.0f, true);
    for (int i = 0; i < 4800; ++i)
        shaper.process (0.0f, 0.0f);

    auto gainAfter = [&] (int samples)
    {
        float g = 0.0f;
        for (int i = 0; i < samples; ++i)
            g = shaper.process (1.0f, 1.0f).left;
        return g;
    };

    EXPECT_LT (gainAfter (1), 0.01f);
    EXPECT_LT (gainAfter (static_cast<int> (0.1 * kRate)), 0.8f);
    const float at250 = gainAfter (static_cast<int> (0.15 * kRate));
    EXPECT_NEAR (at250, 0.95f, 0.02f);
    EXPECT_GT (gainAfter (static_cast<int> (0.5 * kRate)), 0.999f);

    // Falling levels pass untouched once the envelope has caught up.
    float last = 0.0f;
    for (int i = 0; i < 48000; ++i)
        last = shaper.process (0.5f, 0.5f).left;
    EXPECT_NEAR (last, 0.5f, 1.0e-3f);
}
