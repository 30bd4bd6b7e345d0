#include "engine/FreeHeads.h"

#include <algorithm>

namespace murmora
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
    chunkLength = std::clamp (static_cast<double> (timeMs) * sampleRate / 1000.0, 0.018 * sampleRate, 18.0 * sampleRate);
    chunkStep = 1.0 / chunkLength;
    chunkCeiling = static_cast<int> (std::ceil (chunkLength));
    fadeFraction = fadeFractionFor (chunkLength, fadeMs, sampleRate);
}

MURMORA_BLOCK_LOOP int FreeHeads::playRun (const RecordedLine& line, AgeDrift& drift, const double* wobbleSines, int count,
                                           bool endAtWrap, float* outL, float* outR, Wraps& lastWraps) noexcept
{
    alignas (32) double positions[2][kLongestRun];
    alignas (16) float windows[2][kLongestRun];
    const LinePosition at = line.position;

    auto planSample = [&] (int j, FreeHeads& heads, AgeDrift& walk) MURMORA_LAMBDA_INLINE
    {
        const int writing = at.write + j >= line.length() ? at.write + j - line.length() : at.write + j;
        return heads.plan (walk, wobbleSines[j], line.before (writing), windows[0][j], windows[1][j], positions[0][j], positions[1][j]);
    };

    FreeHeads heads = *this;
    AgeDrift walk = drift;
    int candidates = count;

    for (int j = 0; j < count; ++j)
    {
        const Wraps wraps = planSample (j, heads, walk);

        if (endAtWrap && wraps.any())
        {
            lastWraps = wraps;
            candidates = j + 1;
            break;
        }
    }

    const int run = line.readHeads (positions[0], positions[1], windows[0], windows[1], candidates, at.write, at.filled, outL, outR);

    if (run < candidates)
    {
        // The run ends earlier: its state is that after its last sample.
        lastWraps = {};
        heads = *this;
        walk = drift;
        for (int j = 0; j < run; ++j)
            planSample (j, heads, walk);
    }

    *this = heads;
    drift = walk;
    return run;
}

double FreeHeads::fadeFractionFor (double chunk, float fadeMs, double rate) noexcept
{
    double v = static_cast<double> (fadeMs) * rate / 1000.0;
    v = v < 2.0 ? 2.0 : std::min (v, chunk / 2.0);
    const double q = v / chunk;
    return q < 0.0001 ? 0.0001 : std::min (q, 0.5);
}

} // namespace murmora
