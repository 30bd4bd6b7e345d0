#include "engine/StereoSpread.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;
}

TEST (StereoSpread, KeepsBassMonoAndPansAtItsPeriod)
{
    // A tone hard left: above the 120 Hz split the sides stay apart, far below
    // it they come out nearly the same whatever the spread (first-order split).
    auto sideToMid = [] (double frequency, float spread)
    {
        StereoSpread stage;
        stage.prepare (kRate);
        const auto tone = test::sine (frequency, kRate, 192000, 0.5f);
        double side = 0.0, mid = 0.0;
        for (size_t i = 0; i < tone.size(); ++i)
        {
            const StereoSample out = stage.process (tone[i], 0.0f, spread, 500.0f);
            if (i > 96000)
            {
                side += (out.left - out.right) * (out.left - out.right);
                mid += (out.left + out.right) * (out.left + out.right);
            }
        }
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
        StereoSpread stage;
        stage.prepare (kRate);
        const int steps = 1000;
        for (int i = 0; i < steps; ++i)
            stage.process (0.0f, 0.0f, 1.0f, row.timeMs);
        const double period = steps * 2.0 * M_PI / stage.getPhase() / kRate;
        EXPECT_NEAR (period, row.periodSeconds, 1.0e-3) << row.timeMs;
    }
}

TEST (StereoSpread, NoSpreadIsTransparentForMono)
{
    StereoSpread stage;
    stage.prepare (kRate);
    const auto x = test::noise (20000, 0.5f, 1u);
    for (float v : x)
    {
        const StereoSample out = stage.process (v, v, 0.0f, 500.0f);
        ASSERT_NEAR (out.left, v, 1.0e-6f);
        ASSERT_NEAR (out.right, v, 1.0e-6f);
    }
}
