/*
 * Sets the rate, restarts the walk and wobble from the fixed seed, and rebuilds the age terms;
 * prepare marks the age unknown, so the next setAge rebuilds them.
 */
#include "engine/AgeDrift.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

void AgeDrift::prepare (double rate) noexcept
{
    sampleRate = rate;
    cachedAge = -1.0f;
    reset();
}

void AgeDrift::reset() noexcept
{
    value = target = 0.0f;
    countdown = 1;
    wobblePhase = 0.0;
    random.seed (kSeed);
}

void AgeDrift::rebuildTerms (float age) noexcept
{
    cachedAge = age;
    ageCube = age * age * age;
    // Age 1 gives a walk step of 1e-4 and a 0.26 Hz wobble.
    walkStep = 3.5e-5f + 6.5e-5f * ageCube;
    wobbleIncrement = kTwoPi * (0.1 + 0.16 * static_cast<double> (ageCube)) / sampleRate;
}

} // namespace MURMORA_FORM
} // namespace murmora
