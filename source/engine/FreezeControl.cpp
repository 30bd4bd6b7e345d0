/*
 * Sets the freeze limiter's coefficients and the 30 ms release length from the rate, and turns
 * switch changes into an immediate freeze or a countdown that fades the frozen output.
 */
#include "engine/FreezeControl.h"
#include "engine/SoftClip.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

void FreezeControl::prepare (double rate) noexcept
{
    attack = releaseCoefficient (0.0005, rate);
    release = releaseCoefficient (0.12, rate);
    relaxStep = 1.0f - release;
    fadeLength = roundedSamples (0.03 * rate, 1);
    reset();
}

void FreezeControl::reset() noexcept
{
    frozen = switchOn = false;
    releaseCountdown = 0;
    limiterGain = 1.0f;
}

void FreezeControl::setSwitch (bool on) noexcept
{
    if (on == switchOn)
        return;

    switchOn = on;

    if (on)
    {
        frozen = true;
        releaseCountdown = 0;
    }
    else if (frozen)
    {
        // Opening the switch starts a release only while frozen; releaseEnds counts it down.
        releaseCountdown = fadeLength;
    }
}

Float4 FreezeControl::frozenOutput (Float4 out) const noexcept
{
    const float kFrozenOutputGain = 0.2818383f; // -11 dB
    // With fadeLength 1323, a countdown of 1323 gives a level of 1322/1323, and 1 gives 0; with no
    // release the level is 1.
    const float level = releaseCountdown >= 1 ? static_cast<float> (releaseCountdown - 1) / static_cast<float> (fadeLength) : 1.0f;
    return Float4::pair (softClip (out.lane0()), softClip (out.lane1())) * Float4::fill (kFrozenOutputGain) * Float4::fill (level);
}

} // namespace MURMORA_FORM
} // namespace murmora
