#pragma once

// The biased half-sample saturator as plain per-sample code, the reference of
// the age tone's, the feedback loop's and the saturator's own tests. Its tanh
// is the C library's in double precision rounded to single, so it shares no
// code with the engine's.

#include <algorithm>
#include <cmath>

namespace murmora::test
{

inline float plainTanh (float x) { return static_cast<float> (std::tanh (static_cast<double> (x))); }

// One channel: tanh of the driven sample plus a 0.035 bias, taken at the
// half-sample point (the mean with the previous input) and at the sample,
// each less tanh(0.035) and over the slope at zero, then averaged.
inline float biasedTanhPair (float x, float& memory, float drive)
{
    const float c0 = plainTanh (0.035f);
    const float slope = std::max ((1.0f - c0 * c0) * drive, 0.001f);
    const float mid = plainTanh ((x + memory) / 2.0f * drive + 0.035f);
    memory = x;
    const float now = plainTanh (x * drive + 0.035f);
    return ((mid - c0) / slope + (now - c0) / slope) / 2.0f;
}

} // namespace murmora::test
