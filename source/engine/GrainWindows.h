#pragma once

// The octave voices' grain windows.

#include "engine/Transcendentals.h"

namespace murmora
{

// Hann windows of two grain pairs. Each pair's second grain runs half a turn
// after its first, so its window 0.5 - 0.5 cos(2 pi (phase + 1/2)) is
// 0.5 + 0.5 cos(2 pi phase): one cosine serves both grains of a pair.
struct GrainWindows
{
    float firstA, secondA; // pair A: the grain at phaseA and the one half a turn on
    float firstB, secondB;
};

inline GrainWindows hannWindowPairs (double phaseA, double phaseB) noexcept
{
#if defined(MURMORA_FASTMATH_SSE2)
    const DoubleLanes<2> c = cosTurnsLanes (DoubleLanes<2>::set (phaseA, phaseB));
    const DoubleLanes<2> half = DoubleLanes<2>::fill (0.5);
    const __m128 first = _mm_cvtpd_ps ((half - c * 0.5).v);
    const __m128 second = _mm_cvtpd_ps ((c * 0.5 + 0.5).v);
    return { _mm_cvtss_f32 (first), _mm_cvtss_f32 (second), _mm_cvtss_f32 (_mm_shuffle_ps (first, first, 1)),
             _mm_cvtss_f32 (_mm_shuffle_ps (second, second, 1)) };
#else
    const double ca = cosTurnsLanes (DoubleLanes<1> { phaseA }).v;
    const double cb = cosTurnsLanes (DoubleLanes<1> { phaseB }).v;
    return { static_cast<float> (0.5 - 0.5 * ca), static_cast<float> (0.5 + 0.5 * ca),
             static_cast<float> (0.5 - 0.5 * cb), static_cast<float> (0.5 + 0.5 * cb) };
#endif
}

#if defined(MURMORA_VECTOR_EXTENSIONS)
// The rising (0.5 - 0.5 cos) and falling (0.5 + 0.5 cos) windows of four phases.
MURMORA_ALWAYS_INLINE void hannWindowLanes (VectorDouble4 phases, VectorSingle4& rising, VectorSingle4& falling) noexcept
{
    const VectorDouble4 c = cosTurnsLanes (DoubleLanes<4> { phases }).v;
    rising = __builtin_convertvector (0.5 - 0.5 * c, VectorSingle4);
    falling = __builtin_convertvector (0.5 + 0.5 * c, VectorSingle4);
}
#endif

// Hann windows of the grain pairs of two samples at once.
inline void hannWindowPairs (double phaseA0, double phaseB0, double phaseA1, double phaseB1,
                             GrainWindows& first, GrainWindows& second) noexcept
{
#if defined(MURMORA_VECTOR_EXTENSIONS)
    VectorSingle4 rising, falling;
    hannWindowLanes (VectorDouble4 { phaseA0, phaseB0, phaseA1, phaseB1 }, rising, falling);
    first = { rising[0], falling[0], rising[1], falling[1] };
    second = { rising[2], falling[2], rising[3], falling[3] };
#else
    first = hannWindowPairs (phaseA0, phaseB0);
    second = hannWindowPairs (phaseA1, phaseB1);
#endif
}

} // namespace murmora
