/*
 * Derives the heads' chunk length, phase step, whole-sample ceiling and fade share from TIME and
 * FADE, and caches them so setTimeAndFade rebuilds only on change.
 */
#include "engine/FreeHeads.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

void FreeHeads::prepare (double rate) noexcept
{
    sampleRate = rate;
    cachedTime = cachedFade = -1.0f;
    reset();
}

void FreeHeads::reset() noexcept
{
    phase = 0.0;
    start[0] = start[1] = length[0] = length[1] = 0;
    started = false;
}

void FreeHeads::rebuildTerms (float timeMs, float fadeMs) noexcept
{
    cachedTime = timeMs;
    cachedFade = fadeMs;
    // Held between 18 ms and 18 s: at 44.1 kHz, TIME 10 ms gives 441 samples, raised to 793.8.
    chunkLength = std::clamp (static_cast<double> (timeMs) * sampleRate / 1000.0, 0.018 * sampleRate, 18.0 * sampleRate);
    chunkStep = 1.0 / chunkLength;
    chunkCeiling = static_cast<int> (std::ceil (chunkLength));
    fadeFraction = fadeFractionFor (chunkLength, fadeMs, sampleRate);
}

double FreeHeads::fadeFractionFor (double chunk, float fadeMs, double rate) noexcept
{
    double v = static_cast<double> (fadeMs) * rate / 1000.0;
    // The fade is at least two samples and at most half a chunk, so the share lies in 0.0001..0.5.
    v = v < 2.0 ? 2.0 : std::min (v, chunk / 2.0);
    const double q = v / chunk;
    return q < 0.0001 ? 0.0001 : std::min (q, 0.5);
}

} // namespace MURMORA_FORM
} // namespace murmora
