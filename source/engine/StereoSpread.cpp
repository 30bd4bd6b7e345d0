#include "engine/StereoSpread.h"
#include "engine/Transcendentals.h"

#include <algorithm>

namespace murmora
{

void StereoSpread::prepare (double rate) noexcept
{
    sampleRate = rate;
    bassStep = static_cast<float> (1.0 - std::exp (-753.98224 / sampleRate));
    cachedTimeMs = -1.0f;
    reset();
}

void StereoSpread::reset() noexcept
{
    clearBass();
    phase = 0.0;
}

StereoSample StereoSpread::process (float left, float right, float spread, float timeMs) noexcept
{
    double sine = 0.0, unused = 0.0;
    sin2 (static_cast<double> (phaseArgument()), 0.0, sine, unused);
    return process (left, right, spread, timeMs, static_cast<float> (sine));
}

StereoSample StereoSpread::process (float left, float right, float spread, float timeMs, float sinOfPhase) noexcept
{
    StereoSample panned;
    pan (left, right, sinOfPhase, spread, panned.left, panned.right);
    const Float4 out = bass (Float4::pair (panned.left, panned.right));
    advancePhase (timeMs);
    return { out.lane0(), out.lane1() };
}

} // namespace murmora
