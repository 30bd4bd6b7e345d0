#include "engine/SoftClip.h"

#include <gtest/gtest.h>

#include <cmath>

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
