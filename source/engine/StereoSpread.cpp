#include "engine/StereoSpread.h"
#include "engine/Transcendentals.h"

#include <algorithm>

namespace murmora
{

namespace
{
    // The pan law on one sample (float) or four (Float4): mid and the widened
    // side, each side's share sqrt((1 -+ p) / 2) with p = sin(phase) spread,
    // back to unity at the centre (halving by multiplying with 0.5 gives
    // exactly the quotient by 2).
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE void pan (Lanes left, Lanes right, Lanes sinOfPhase, float spread, Lanes& outL, Lanes& outR) noexcept
    {
        const Lanes half = lanesOf (0.5f, left), one = lanesOf (1.0f, left), root2 = lanesOf (1.4142135f, left);
        const Lanes mid = (left + right) * half;
        const Lanes p = sinOfPhase * lanesOf (spread, left);
        const Lanes side = (left - right) * half * lanesOf (1.0f + 0.65f * spread, left);
        outL = squareRoot ((one - p) * half) * (mid + side) * root2;
        outR = squareRoot ((one + p) * half) * (mid - side) * root2;
    }
}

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
    const StereoSample out = bass (panned.left, panned.right);
    advancePhase (timeMs);
    return out;
}

MURMORA_BLOCK_LOOP void StereoSpread::panRun (const float* left, const float* right, float spread, const float* sines,
                           float* outL, float* outR, int count) noexcept
{
    int j = 0;

    for (; j + 4 <= count; j += 4)
    {
        Float4 l, r;
        pan (Float4::load (left + j), Float4::load (right + j), Float4::load (sines + j), spread, l, r);
        l.store (outL + j);
        r.store (outR + j);
    }

    for (; j < count; ++j)
        pan (left[j], right[j], sines[j], spread, outL[j], outR[j]);
}

} // namespace murmora
