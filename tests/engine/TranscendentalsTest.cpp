#include "engine/GrainWindows.h"
#include "engine/EnginePrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <algorithm>
#include <vector>

using namespace murmora;

namespace
{
// Distance in units of the last place between two floats of the same sign.
std::int64_t ulpDistance (float a, float b)
{
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, 4);
    std::memcpy (&ib, &b, 4);
    if (ia < 0) ia = static_cast<std::int32_t> (0x80000000u) - ia;
    if (ib < 0) ib = static_cast<std::int32_t> (0x80000000u) - ib;
    return std::llabs (static_cast<std::int64_t> (ia) - static_cast<std::int64_t> (ib));
}
} // namespace

// The batched evaluations must give the library's single-precision results:
// never more than one unit in the last place from the correctly rounded value,
// and that value itself in all but a handful of cases.
TEST (Transcendentals, TanhMatchesTheCorrectlyRoundedValue)
{
    std::int64_t worst = 0, mismatches = 0, count = 0;
    for (float x = -12.0f; x <= 12.0f; x += 3.0e-5f)
    {
        const float v[4] = { x, -x, x * 1.0e-3f, x * 0.37f };
        float t[4] = { v[0], v[1], v[2], v[3] };
        tanh4 (t);
        for (int i = 0; i < 4; ++i)
        {
            const float expected = static_cast<float> (std::tanh (static_cast<double> (v[i])));
            const std::int64_t d = ulpDistance (t[i], expected);
            worst = std::max (worst, d);
            mismatches += d != 0 ? 1 : 0;
            ++count;
        }
    }
    EXPECT_LE (worst, 1);
    EXPECT_LT (static_cast<double> (mismatches) / static_cast<double> (count), 1.0e-4);

    for (float x : { 0.0f, -0.0f, 1.0e-30f, 9.01f, 50.0f, -1.0e30f, HUGE_VALF })
        EXPECT_EQ (tanhSingle (x), static_cast<float> (std::tanh (static_cast<double> (x)))) << x;
    EXPECT_TRUE (std::isnan (tanhSingle (std::nanf (""))));
}

// The grains' windows as the octave voices work them out (two samples' up and
// down grains, and the grains half a turn on) against 0.5 - 0.5 cos(2 pi phase)
// from the library, each grain at its own phase. Near a window's zero both
// forms carry the same absolute rounding (about 1e-17) of 0.5 - 0.5 cos, so
// the comparison there is absolute.
TEST (Transcendentals, GrainWindowsMatchTheLibraryCosine)
{
    double worst = 0.0;
    std::int64_t mismatches = 0, count = 0;
    auto check = [&] (double phase, float window)
    {
        const float expected = static_cast<float> (0.5 - 0.5 * std::cos (kTwoPi * phase));
        const double allowed = std::max (std::ldexp (static_cast<double> (expected), -23), 1.0e-15);
        worst = std::max (worst, std::fabs (static_cast<double> (window) - expected) / allowed);
        mismatches += window != expected ? 1 : 0;
        ++count;
    };
    const auto halfTurnOn = [] (double p) { return p + 0.5 >= 1.0 ? p + 0.5 - 1.0 : p + 0.5; };

    for (int i = 0; i < 500000; ++i)
    {
        const double phases[4] = { i / 500000.0, static_cast<double> ((i * 7919LL) % 1000000) / 1000000.0 + 0.3e-6,
                                   0.999999 - i * 1.0e-6 * 0.5, (i % 3) * 0.25 };
        Float8 first, second;
        octave::grainWindows (phases, first, second);
        float w[16];
        storeEight (w, first);
        storeEight (w + 8, second);
        // Lanes: up A, up A, down A, down A, up B, up B, down B, down B (a stereo pair each).
        for (int sample = 0; sample < 2; ++sample)
            for (int voice = 0; voice < 2; ++voice)
            {
                const double phase = phases[2 * sample + voice];
                const float* lanes = w + 8 * sample + 2 * voice;
                ASSERT_EQ (lanes[0], lanes[1]);
                ASSERT_EQ (lanes[4], lanes[5]);
                check (phase, lanes[0]);
                check (halfTurnOn (phase), lanes[4]);
            }
    }
    EXPECT_LE (worst, 1.0);
    EXPECT_LT (static_cast<double> (mismatches) / static_cast<double> (count), 1.0e-3);

    const double ends[4] = { 0.0, 0.25, 0.5, 0.75 };
    Float8 first, second;
    octave::grainWindows (ends, first, second);
    float w[16];
    storeEight (w, first);
    storeEight (w + 8, second);
    EXPECT_EQ (std::vector<float> (w, w + 16), (std::vector<float> { 0, 0, 0.5f, 0.5f, 1, 1, 0.5f, 0.5f, 1, 1, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f }));
}

TEST (Transcendentals, SineMatchesTheLibrary)
{
    double worst = 0.0;
    for (int i = -200000; i <= 2000000; ++i)
    {
        const double x = i * (kTwoPi * 1.3 / 2000000.0);
        double a = 0.0, b = 0.0;
        sin2 (x, -x, a, b);
        worst = std::max ({ worst, std::fabs (a - std::sin (x)), std::fabs (b + std::sin (x)) });
    }
    EXPECT_LT (worst, 4.0e-16);
}

// The four-wide sine must give the two-wide one's values to the bit, so that a
// block worked four lanes at a time sounds exactly like one worked two at a time.
TEST (Transcendentals, FourWideSinesEqualTheTwoWideOnes)
{
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const double x[4] = { i * 3.1e-5, -i * 7.7e-5, (i % 1000) * 6.283185307179586 / 1000.0, 6.283185307179586 - i * 1.0e-6 };
        double four[4];
        sin4 (x, four);
        double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
        sin2 (x[0], x[1], a, b);
        sin2 (x[2], x[3], c, d);
        mismatches += (four[0] != a) + (four[1] != b) + (four[2] != c) + (four[3] != d);
    }
    EXPECT_EQ (mismatches, 0);
}
