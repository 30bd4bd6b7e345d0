#pragma once

#include "engine/EnginePrimitives.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

// FADE's action on the wet signal: a sudden rise of the repeats' level lifts a
// fast peak follower at once while a slower envelope follows at the FADE rate,
// so each repeat swells in over about the FADE time.
class RepeatAttackShaper
{
public:
    void prepare (double rate) noexcept;
    void reset() noexcept;
    void setFromFade (float fadeMs, bool immediate) noexcept;

    StereoSample process (float xL, float xR) noexcept
    {
        // Once a control has arrived its smoothing step adds nothing.
        if (attackCoefficient != attackTarget)
            attackCoefficient += (attackTarget - attackCoefficient) * controlCoefficient;
        if (shaping != shapingTarget)
            shaping += (shapingTarget - shaping) * controlCoefficient;

        const float g = gainFor (xL, xR, peak, envelope, attackCoefficient, shaping, peakRelease, envelopeStep);
        return { xL * g, xR * g };
    }

    // process() over a block, in place.
    void processBlock (float* left, float* right, int numSamples) noexcept;

    // One sample's gain: the peak and envelope followers move on, the gain
    // dips while the envelope lags a rising peak.
    static float gainFor (float xL, float xR, float& peak, float& envelope, float attack, float shaping,
                          float peakRelease, float envelopeStep) noexcept
    {
        peak = std::max (peak * peakRelease, std::max (std::fabs (xL), std::fabs (xR)));

        // Rising: the FADE attack; falling: the 10 ms release (a select, not a
        // branch: which one applies changes from sample to sample).
        const float step = peak > envelope ? attack : envelopeStep;
        envelope += (peak - envelope) * step;

        float ratio = 1.0f;
        if (peak > 1.0e-12f)
        {
            ratio = envelope / peak;
            ratio = ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
        }

        return 1.0f + (ratio - 1.0f) * shaping;
    }


private:
    double sampleRate = 44100.0;
    float peakRelease = 0.0f;
    float envelopeStep = 1.0f; // 1 - envelope release
    float controlCoefficient = 1.0f;
    float peak = 0.0f, envelope = 0.0f;
    float attackCoefficient = 1.0f, attackTarget = 1.0f;
    float shaping = 1.0f, shapingTarget = 1.0f;
};

} // namespace MURMORA_FORM
} // namespace murmora
