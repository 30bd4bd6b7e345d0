#include "engine/SoftClip.h"
#include "SaturatorReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace murmora;

TEST (SoftClip, Values)
{
    const struct { float in; float out; float tolerance; } table[] = {
        { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.89f, 0.89f, 0.0f }, { -0.89f, -0.89f, 0.0f },
        { -2.0f, -0.98f, 1.0e-5f }, { 2.0f, 0.98f, 1.0e-5f }, { 100.0f, 0.98f, 1.0e-6f },
        { 0.95f, 0.89f + 0.09f * std::tanh (0.06f / 0.09f), 1.0e-6f },
    };

    for (const auto& row : table)
        EXPECT_NEAR (softClip (row.in), row.out, row.tolerance) << row.in;

    for (float x = -10.0f; x <= 10.0f; x += 0.01f)
        ASSERT_LE (std::fabs (softClip (x)), 0.98f);
}

// Every float from -4 to 4 on a fine grid, and the floats on both sides of the
// knee, clip as the plain description reads, to the bit: untouched up to
// 0.89, then 0.89 + h tanh((|x| - 0.89) / h) with the sign, h = 0.98 - 0.89.
TEST (SoftClip, MatchesThePlainClipper)
{
    const auto plain = [] (float x)
    {
        const float h = 0.98f - 0.89f;
        if (std::fabs (x) <= 0.89f)
            return x;
        const float shaped = 0.89f + h * test::plainTanh ((std::fabs (x) - 0.89f) / h);
        return x < 0.0f ? -shaped : shaped;
    };

    int mismatches = 0;
    float first = 0.0f;
    const auto check = [&] (float x)
    {
        const float got = softClip (x), expected = plain (x);
        if (std::memcmp (&got, &expected, sizeof got) != 0 && mismatches++ == 0)
            first = x;
    };

    for (int i = -400000; i <= 400000; ++i)
        check (static_cast<float> (i) * 1.0e-5f);
    for (float knee : { 0.89f, -0.89f })
    {
        float beyond = knee, within = knee;
        for (int step = 0; step < 1000; ++step)
        {
            check (beyond = std::nextafter (beyond, 2.0f * knee));
            check (within = std::nextafter (within, 0.0f));
        }
    }

    EXPECT_EQ (mismatches, 0) << "SoftClip parts from its reference first at " << first;
}
