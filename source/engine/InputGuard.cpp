/*
 * Checks a host block against inputSampleLimit with a vector scan, and repairs the block only when
 * that check fails: non-finite samples become 0, and the others are clamped.
 */
#include "engine/InputGuard.h"
#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>

namespace murmora
{
inline namespace MURMORA_FORM
{

bool blockIsWithinInputLimit (const float* samples, int numSamples) noexcept
{
    int i = 0;

    // |x| > limit, or not a number: eight samples a step, one test at the end.
    const Float4 limit = Float4::fill (inputSampleLimit);
    Float4 anyOutside = Float4::fill (0.0f);
    for (; i + 8 <= numSamples; i += 8)
        anyOutside = anyOutside | Float4::outside (Float4::load (samples + i).abs(), limit)
                     | Float4::outside (Float4::load (samples + i + 4).abs(), limit);

    bool outside = anyOutside.anySet();

    // Handles the last fewer than eight samples; the negated <= also counts NaN as outside.
    for (; i < numSamples; ++i)
        outside |= ! (std::fabs (samples[i]) <= inputSampleLimit);

    return ! outside;
}

void repairInputBlock (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        // isfinite is tested first because std::clamp returns NaN unchanged, since all its
        // comparisons with NaN are false.
        samples[i] = std::isfinite (x) ? std::clamp (x, -inputSampleLimit, inputSampleLimit) : 0.0f;
    }
}

} // namespace MURMORA_FORM
} // namespace murmora
