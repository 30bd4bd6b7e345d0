/*
 * Sets the bass split's step for the rate, then returns the pan oscillator and bass state to their
 * start.
 */
#include "engine/StereoSpread.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

void StereoSpread::prepare (double rate) noexcept
{
    sampleRate = rate;
    bassStep = static_cast<float> (1.0 - std::exp (-753.98224 / sampleRate));
    // Forces the next run to recompute the phase increment.
    cachedTimeMs = -1.0f;
    reset();
}

void StereoSpread::reset() noexcept
{
    clearBass();
    phase = 0.0;
}

} // namespace MURMORA_FORM
} // namespace murmora
