#pragma once

#include <cmath>

namespace murmora
{

// Four single-precision tanh evaluated together.
inline void tanh4 (float* v) noexcept
{
    for (int i = 0; i < 4; ++i)
        v[i] = std::tanh (v[i]);
}

} // namespace murmora
