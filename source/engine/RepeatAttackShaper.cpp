/*
 * Sets up the attack shaper and runs it over blocks. prepare derives the peak release, the
 * envelope's falling step and a one-pole control smoother from the rate, then resets. setFromFade
 * sets the attack and shaping targets. processBlock uses a loop with the followers in locals once
 * both smoothed controls equal their targets, and per-sample process otherwise.
 */
#include "engine/RepeatAttackShaper.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

void RepeatAttackShaper::prepare (double rate) noexcept
{
    sampleRate = rate;
    peakRelease = releaseCoefficient (0.01, sampleRate);
    envelopeStep = 1.0f - releaseCoefficient (0.01, sampleRate);
    controlCoefficient = onePoleCoefficient (0.02, sampleRate);
    reset();
}

void RepeatAttackShaper::reset() noexcept
{
    peak = envelope = 0.0f;
    // The attack for a 40 ms fade: at 44100 Hz, 1 - exp(-3/1764) is about 0.0017, so a rise is
    // about 95 % followed after 40 ms.
    attackCoefficient = attackTarget = static_cast<float> (1.0 - std::exp (-3.0 / (40.0 * 0.001 * sampleRate)));
    shaping = shapingTarget = 1.0f;
}

void RepeatAttackShaper::setFromFade (float fadeMs, bool immediate) noexcept
{
    const float c = std::clamp (fadeMs, 2.0f, 250.0f);
    attackTarget = static_cast<float> (1.0 - std::exp (-3.0 / (static_cast<double> (c) * sampleRate * 0.001)));
    // Shaping grows from 0 at 2 ms to 1 at 10 ms (6 ms gives 0.5) and stays full above that.
    shapingTarget = std::clamp ((c - 2.0f) * 0.125f, 0.0f, 1.0f);

    // Skips the glide, so the new fade takes effect from the next sample.
    if (immediate)
    {
        attackCoefficient = attackTarget;
        shaping = shapingTarget;
    }
}

MURMORA_BLOCK_LOOP void RepeatAttackShaper::processBlock (float* left, float* right, int numSamples) noexcept
{
    if (attackCoefficient == attackTarget && shaping == shapingTarget)
    {
        // Both controls have arrived (their targets only move between blocks).
        const float attack = attackCoefficient, amount = shaping, release = peakRelease, fall = envelopeStep;
        // The followers stay in locals during the loop and are stored back after it.
        float held = peak, followed = envelope;

        for (int i = 0; i < numSamples; ++i)
        {
            const float g = gainFor (left[i], right[i], held, followed, attack, amount, release, fall);
            left[i] *= g;
            right[i] *= g;
        }

        peak = held;
        envelope = followed;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const StereoSample out = process (left[i], right[i]);
        left[i] = out.left;
        right[i] = out.right;
    }
}

} // namespace MURMORA_FORM
} // namespace murmora
