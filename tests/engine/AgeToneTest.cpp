#include "engine/AgeTone.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;
}

TEST (AgeTone, AgeZeroPassesTheToneStageUnchanged)
{
    AgeTone tone;
    tone.prepare (kRate);
    tone.setAge (0.0f);
    const auto x = test::noise (4000, 0.8f, 5u);
    for (size_t i = 0; i + 1 < x.size(); ++i)
    {
        const StereoSample out = tone.process (x[i], x[i + 1]);
        ASSERT_EQ (out.left, x[i]);
        ASSERT_EQ (out.right, x[i + 1]);
    }
}

TEST (AgeTone, AgeOneDarkensAndStaysLevelMatched)
{
    AgeTone tone;
    tone.prepare (kRate);
    tone.setAge (1.0f);
    const int n = static_cast<int> (kRate);

    // A 6 kHz tone sits well above the 1.8 kHz tone filter at age 1.
    const auto high = test::sine (6000.0, kRate, n, 0.3f);
    const auto low = test::sine (200.0, kRate, n, 0.3f);
    double highOut = 0.0, lowOut = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float h = tone.process (high[static_cast<size_t> (i)], high[static_cast<size_t> (i)]).left;
        if (i > n / 2)
            highOut += h * h;
    }
    tone.clear();
    for (int i = 0; i < n; ++i)
    {
        const float l = tone.process (low[static_cast<size_t> (i)], low[static_cast<size_t> (i)]).left;
        if (i > n / 2)
            lowOut += l * l;
    }

    const double inputPower = 0.3 * 0.3 / 2.0 * (n / 2 - 1);
    EXPECT_LT (highOut, 0.2 * inputPower);
    EXPECT_NEAR (std::sqrt (lowOut / inputPower), 1.0, 0.25);
    EXPECT_GE (tone.getMakeupGain(), 0.5f);
    EXPECT_LE (tone.getMakeupGain(), 4.0f);
}
