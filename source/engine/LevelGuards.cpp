/*
 * Derives the guards' 150 ms release and 120 s input-peak decay from the sample rate, then resets
 * every gain.
 */
#include "engine/LevelGuards.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

void LevelGuards::prepare (double rate) noexcept
{
    release = releaseCoefficient (0.15, rate);
    inputPeakDecay = releaseCoefficient (120.0, rate);
    reset();
}

void LevelGuards::reset() noexcept
{
    writeGain = echoGain = repeatGain = 1.0f;
    inputPeak = 0.0f;
}

} // namespace MURMORA_FORM
} // namespace murmora
