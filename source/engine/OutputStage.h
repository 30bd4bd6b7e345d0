#pragma once

#include "engine/EnginePrimitives.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

// The end of the chain: equal-power dry/wet mix, output gain, and while the
// feedback is above 90 % a -1 dBFS peak limiter on the output.
class OutputStage
{
public:
    // Ramp lengths and the limiter's release run at the host's rate.
    void prepare (double hostRate, float mixShare, float gain) noexcept;

    // Limiter back to unity, both ramps straight to these values.
    void reset (float mixShare, float gain) noexcept;

    void setMixTarget (float mixShare) noexcept { mixRamp.setTarget (mixShare); }
    void setGainTarget (float gain) noexcept { gainRamp.setTarget (gain); }

    StereoSample outputSample (float wetL, float wetR, float dryL, float dryR, bool highFeedback) noexcept
    {
        const float m = mixRamp.next();

        if (! mixCached || m != cachedMix)
        {
            mixCached = true;
            cachedMix = m;
            dryGain = m >= 0.999999f ? 0.0f : std::cos (m * kHalfPi);
            wetGain = m <= 0.000001f ? 0.0f : std::sin (m * kHalfPi);
        }

        const float g = gainRamp.next();
        float outL = mixed (wetGain, dryGain, g, wetL, dryL);
        float outR = mixed (wetGain, dryGain, g, wetR, dryR);

        if (highFeedback)
            limit (limiterGain, limiterRelease, outL, outR);
        else
            limiterGain = 1.0f;

        return { outL, outR };
    }

    // outputSample over a block: the wet signal and the dry input in, the
    // output written over the dry input.
    void processBlock (const float* wetL, const float* wetR, float* dryL, float* dryR, int numSamples, bool highFeedback) noexcept;

    // Linear gain of the OUTPUT value in dB (silence at -100 dB and below).
    static float gainForDecibels (float decibels) noexcept;

    float getLimiterGain() const noexcept { return limiterGain; }
    int getGainRampLength() const noexcept { return gainRamp.getRampLength(); }

    static constexpr float kCeiling = 0.8912509f;

private:
    static constexpr float kHalfPi = 1.57079632679489661923f;

    // One channel's wet and dry signals mixed by their gains, at the output gain.
    MURMORA_ALWAYS_INLINE static float mixed (float wetGain, float dryGain, float gain, float wet, float dry) noexcept
    {
        return (wetGain * wet + dryGain * dry) * gain;
    }

    // The output limiter above 90 % feedback on one stereo sample, with its
    // gain and release.
    MURMORA_ALWAYS_INLINE static void limit (float& gain, float release, float& outL, float& outR) noexcept
    {
        const float p = std::max (std::fabs (outL), std::fabs (outR));
        const float wanted = p > kCeiling ? kCeiling / p : 1.0f;
        gain = gain > wanted ? wanted : (gain - wanted) * release + wanted;
        outL *= gain;
        outR *= gain;
    }

    LinearRamp mixRamp, gainRamp;
    float limiterGain = 1.0f, limiterRelease = 0.0f;
    bool mixCached = false;
    float cachedMix = 0.0f, dryGain = 0.0f, wetGain = 0.0f;
};

} // namespace MURMORA_FORM
} // namespace murmora
