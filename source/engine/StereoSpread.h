#pragma once

#include "engine/EnginePrimitives.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

// SPREAD: the repeats widened and auto-panned by a slow sine (one turn every
// 2 + 0.0015 TIME seconds, 1.5 to 12), with an equal-power pan law, and the
// bass below 120 Hz folded back to mono.
class StereoSpread
{
public:
    void prepare (double sampleRate) noexcept;

    // The pan oscillator to its start and the bass split cleared.
    void reset() noexcept;
    void clearBass() noexcept { bassState = Float4::fill (0.0f); }

    // A run of repeats goes through in three steps: the sine arguments of the
    // next `count` samples (the phase in single precision, with the phase after
    // each; the phase stays), the panning of every sample for their sines, then
    // bass() sample after sample; setPhase() then moves the phase on to that
    // after the run's last.
    void phaseArguments (float timeMs, double* arguments, double* phasesAfter, int count) noexcept
    {
        updateIncrement (timeMs);
        double at = phase;

        for (int j = 0; j < count; ++j)
        {
            arguments[j] = static_cast<double> (static_cast<float> (at));
            at = nextPhase (at);
            phasesAfter[j] = at;
        }
    }
    void setPhase (double phaseNow) noexcept { phase = phaseNow; }
    MURMORA_ALWAYS_INLINE void panRun (const float* left, const float* right, float spread, const float* sinesOfPhase,
                 float* outL, float* outR, int count) noexcept;
    // The bass split on a stereo pair as lanes (Float4::pair).
    MURMORA_ALWAYS_INLINE Float4 bass (Float4 pair) noexcept
    {
        bassState = bassState + (pair - bassState) * Float4::fill (bassStep);
        const Float4 mono = (bassState + bassState.swapNeighbours()) / Float4::fill (2.0f);
        return pair - bassState + mono;
    }
    double getPhase() const noexcept { return phase; }

private:
    // The pan law on one sample (float) or four (Float4): mid and the widened
    // side, each side's share sqrt((1 -+ p) / 2) with p = sin(phase) spread,
    // back to unity at the centre (halving by multiplying with 0.5 gives
    // exactly the quotient by 2).
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE static void pan (Lanes left, Lanes right, Lanes sinOfPhase, float spread, Lanes& outL, Lanes& outR) noexcept
    {
        const Lanes half = lanesOf (0.5f, left), one = lanesOf (1.0f, left), root2 = lanesOf (1.4142135f, left);
        const Lanes mid = (left + right) * half;
        const Lanes p = sinOfPhase * lanesOf (spread, left);
        const Lanes side = (left - right) * half * lanesOf (1.0f + 0.65f * spread, left);
        outL = squareRoot ((one - p) * half) * (mid + side) * root2;
        outR = squareRoot ((one + p) * half) * (mid - side) * root2;
    }

    void updateIncrement (float timeMs) noexcept
    {
        if (timeMs != cachedTimeMs)
        {
            cachedTimeMs = timeMs;
            const float period = std::clamp (2.0f + 0.0015f * timeMs, 1.5f, 12.0f);
            increment = kTwoPi / (static_cast<double> (period) * sampleRate);
        }
    }

    double nextPhase (double from) const noexcept
    {
        from += increment;
        return from >= kTwoPi ? from - kTwoPi : from;
    }

    double sampleRate = 44100.0;
    float bassStep = 0.0f; // 1 - exp(-2 pi 120 / fs)
    Float4 bassState = Float4::fill (0.0f); // lanes: left, right
    double phase = 0.0;
    float cachedTimeMs = -1.0f;
    double increment = 0.0;
};

MURMORA_ALWAYS_INLINE void StereoSpread::panRun (const float* left, const float* right, float spread, const float* sines,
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

} // namespace MURMORA_FORM
} // namespace murmora
