#pragma once

#include "engine/Lanes.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

// What the engine takes from the host before anything records, filters or
// mixes it. A sample that is not a finite number (NaN, +Inf, -Inf, from a
// broken upstream plug-in or driver) is silence; a finite one beyond
// inputSampleLimit is held at the limit.
//
// The limit, 1000 (+60 dBFS), is far above any signal a host hands on: the
// loudest material seen in a mix bus stays within +24 dBFS. Below it, the
// chain's arithmetic (squares in the level followers, sums in the feedback
// loop and the filters) stays many orders of magnitude inside the float range,
// so a legal sample can never grow into an overflow.
constexpr float inputSampleLimit = 1000.0f;

// True when every sample of the block lies within the limit, which is the
// usual case; a block with NaN fails this check too.
bool blockIsWithinInputLimit (const float* samples, int numSamples) noexcept;

// Replaces non-finite samples by 0 and holds the others at the limit.
void repairInputBlock (float* samples, int numSamples) noexcept;

// Both of the above: one scan of a clean block, a repair only where needed.
inline void guardInputBlock (float* samples, int numSamples) noexcept
{
    if (! blockIsWithinInputLimit (samples, numSamples))
        repairInputBlock (samples, numSamples);
}

} // namespace MURMORA_FORM
} // namespace murmora
