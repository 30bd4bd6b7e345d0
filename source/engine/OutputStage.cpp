/*
 * Runs the end of the chain over a block. prepare turns fixed times into two ramp lengths and a
 * limiter release at the host's rate, then reset snaps both ramps to their values. processBlock
 * takes a fast path when neither ramp is moving: the first sample goes through outputSample so the
 * cached wet and dry gains match the current mix, and the rest reuse those gains and the gain
 * target. Otherwise every sample goes through outputSample.
 */
#include "engine/OutputStage.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

namespace
{
    // Whole samples in the given time, rounded down: 0.02 s at 48000 Hz gives 960. A product that
    // is not positive, is NaN or reaches 1e9 gives 0, so the cast to int cannot overflow.
    int rampSamples (double seconds, double rate) noexcept
    {
        const double n = std::floor (seconds * rate);
        return n > 0.0 && n < 1.0e9 ? static_cast<int> (n) : 0;
    }
}

void OutputStage::prepare (double hostRate, float mixShare, float gain) noexcept
{
    gainRamp.setRampLength (rampSamples (0.02, hostRate));
    mixRamp.setRampLength (rampSamples (0.03, hostRate));
    limiterRelease = releaseCoefficient (0.15, hostRate);
    reset (mixShare, gain);
}

void OutputStage::reset (float mixShare, float gain) noexcept
{
    limiterGain = 1.0f;
    gainRamp.setImmediate (gain);
    mixRamp.setImmediate (mixShare);
    // Forces the next outputSample to recompute the wet and dry gains, even if the mix equals the
    // value cached before.
    mixCached = false;
}

MURMORA_BLOCK_LOOP void OutputStage::processBlock (const float* wetL, const float* wetR, float* dryL, float* dryR,
                                                   int numSamples, bool highFeedback) noexcept
{
    if (numSamples > 0 && ! mixRamp.isRamping() && ! gainRamp.isRamping())
    {
        // Both ramps have arrived: every sample gets the same two mix gains
        // and the same output gain (the first one settles the mix gains).
        const StereoSample first = outputSample (wetL[0], wetR[0], dryL[0], dryR[0], highFeedback);
        dryL[0] = first.left;
        dryR[0] = first.right;

        // These locals hold for the whole block because neither ramp is moving.
        const float wet = wetGain, dry = dryGain, g = gainRamp.getTarget();

        if (! highFeedback)
        {
            for (int i = 1; i < numSamples; ++i)
            {
                dryL[i] = mixed (wet, dry, g, wetL[i], dryL[i]);
                dryR[i] = mixed (wet, dry, g, wetR[i], dryR[i]);
            }
            return;
        }

        // The limiter runs: sample by sample (its gain in a local, which the
        // stores cannot touch).
        float gain = limiterGain;
        for (int i = 1; i < numSamples; ++i)
        {
            float outL = mixed (wet, dry, g, wetL[i], dryL[i]);
            float outR = mixed (wet, dry, g, wetR[i], dryR[i]);
            limit (gain, limiterRelease, outL, outR);
            dryL[i] = outL;
            dryR[i] = outR;
        }
        // Written back once after the loop, so the next block continues the release from here.
        limiterGain = gain;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const StereoSample out = outputSample (wetL[i], wetR[i], dryL[i], dryR[i], highFeedback);
        dryL[i] = out.left;
        dryR[i] = out.right;
    }
}

float OutputStage::gainForDecibels (float decibels) noexcept
{
    // For example, -6 dB gives 10^(-0.3), about 0.501, and -100 dB or below gives exactly 0.
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

} // namespace MURMORA_FORM
} // namespace murmora
