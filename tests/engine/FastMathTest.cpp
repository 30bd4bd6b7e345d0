#include "engine/FastMath.h"
#include "engine/EnginePrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <algorithm>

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
TEST (FastMath, TanhMatchesTheCorrectlyRoundedValue)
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

TEST (FastMath, HannWindowMatchesTheLibraryCosine)
{
    // Near phase 0 both forms lose the same relative precision to 0.5 - 0.5 cos
    // (an absolute error around 1e-17), so the comparison there is absolute.
    double worst = 0.0;
    std::int64_t mismatches = 0, count = 0;
    for (int i = 0; i < 2000000; ++i)
    {
        const double a = i / 2000000.0;
        const double b = std::fmod (a + 0.5, 1.0);
        float wa, wb;
        hann2 (a, b, wa, wb);
        for (const auto& [phase, window] : { std::pair<double, float> { a, wa }, { b, wb } })
        {
            const float expected = static_cast<float> (0.5 - 0.5 * std::cos (kTwoPi * phase));
            const double allowed = std::max (std::ldexp (static_cast<double> (expected), -23), 1.0e-16);
            worst = std::max (worst, std::fabs (static_cast<double> (window) - expected) / allowed);
            mismatches += window != expected ? 1 : 0;
            ++count;
        }
    }
    EXPECT_LE (worst, 1.0);
    EXPECT_LT (static_cast<double> (mismatches) / static_cast<double> (count), 1.0e-3);

    float w0, w1;
    hann2 (0.0, 0.5, w0, w1);
    EXPECT_EQ (w0, 0.0f);
    EXPECT_EQ (w1, 1.0f);
}
