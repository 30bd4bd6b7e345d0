#include "engine/InputGuard.h"

#include <algorithm>
#include <cmath>

#if (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)) && ! defined(MURMORA_NO_SIMD)
 #include <emmintrin.h>
 #define MURMORA_INPUT_GUARD_SSE2 1
#endif

namespace murmora
{

bool blockIsWithinInputLimit (const float* samples, int numSamples) noexcept
{
    int i = 0;
    bool outside = false;

#if MURMORA_INPUT_GUARD_SSE2
    // |x| > limit, or unordered (NaN): "not less than or equal" catches both.
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 limit = _mm_set1_ps (inputSampleLimit);
    __m128 anyOutside = _mm_setzero_ps();

    for (; i + 8 <= numSamples; i += 8)
    {
        const __m128 a = _mm_and_ps (_mm_loadu_ps (samples + i), magnitudeMask);
        const __m128 b = _mm_and_ps (_mm_loadu_ps (samples + i + 4), magnitudeMask);
        anyOutside = _mm_or_ps (anyOutside, _mm_or_ps (_mm_cmpnle_ps (a, limit), _mm_cmpnle_ps (b, limit)));
    }

    outside = _mm_movemask_ps (anyOutside) != 0;
#endif

    for (; i < numSamples; ++i)
        outside |= ! (std::fabs (samples[i]) <= inputSampleLimit);

    return ! outside;
}

void repairInputBlock (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        samples[i] = std::isfinite (x) ? std::clamp (x, -inputSampleLimit, inputSampleLimit) : 0.0f;
    }
}

} // namespace murmora
