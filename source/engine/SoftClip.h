#pragma once

#include "engine/Transcendentals.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

// The freeze loop's soft clipper: untouched up to 0.89, then bending along a
// tanh towards 0.98, never beyond.
inline float softClip (float x) noexcept
{
    const float magnitude = std::fabs (x);

    if (magnitude <= 0.89f)
        return x;

    const float h = 0.98f - 0.89f;
    const float shaped = 0.89f + h * tanhSingle ((magnitude - 0.89f) / h);
    return x < 0.0f ? -shaped : shaped;
}

} // namespace MURMORA_FORM
} // namespace murmora
