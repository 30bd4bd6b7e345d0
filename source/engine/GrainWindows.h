#pragma once

// The octave voices' grains: their Hann windows, and the lanes, phases, taps
// and reads that OctaveVoices works them out with.

#include "engine/EnginePrimitives.h"
#include "engine/Transcendentals.h"

#include <cstring>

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

// Everything from here on is inlined into the block loops, so how a baseline
// build would pass eight-lane vectors between functions never matters.
#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#if defined(MURMORA_VECTOR_EXTENSIONS)
// The rising (0.5 - 0.5 cos) and falling (0.5 + 0.5 cos) windows of four phases.
MURMORA_ALWAYS_INLINE void hannWindowLanes (const double* phases, VectorSingle4& rising, VectorSingle4& falling) noexcept
{
    VectorDouble4 p;
    std::memcpy (&p, phases, sizeof p);
    const VectorDouble4 c = cosTurnsLanes (DoubleLanes<4> { p }).v;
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
    const double phases[4] = { phaseA0, phaseB0, phaseA1, phaseB1 };
    hannWindowLanes (phases, rising, falling);
    first = { rising[0], falling[0], rising[1], falling[1] };
    second = { rising[2], falling[2], rising[3], falling[3] };
#else
    first = hannWindowPairs (phaseA0, phaseB0);
    second = hannWindowPairs (phaseA1, phaseB1);
#endif
}

// What OctaveVoices works its grains out with, in a namespace of its own.
namespace octave
{

#if defined(MURMORA_VECTOR_EXTENSIONS)
// Eight floats in the compiler's generic vectors: one AVX register where the
// block loop is built for AVX2, two SSE halves otherwise.
typedef VectorSingle8 Float8;

MURMORA_ALWAYS_INLINE Float8 joined (Float4 low, Float4 high) noexcept { return __builtin_shufflevector (low.v, high.v, 0, 1, 2, 3, 4, 5, 6, 7); }
MURMORA_ALWAYS_INLINE Float4 lowHalf (Float8 x) noexcept { return { __builtin_shufflevector (x, x, 0, 1, 2, 3) }; }
MURMORA_ALWAYS_INLINE Float4 highHalf (Float8 x) noexcept { return { __builtin_shufflevector (x, x, 4, 5, 6, 7) }; }
MURMORA_ALWAYS_INLINE Float8 eachTwice (float a, float b, float c, float d) noexcept { return Float8 { a, a, b, b, c, c, d, d }; }

MURMORA_ALWAYS_INLINE Float8 loadEight (const float* p) noexcept
{
    Float8 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

MURMORA_ALWAYS_INLINE void storeEight (float* p, Float8 v) noexcept { std::memcpy (p, &v, sizeof v); }

// The inputs of four chained stages, a stereo pair each, lying in the order
// 0, 1, 3, 2 (the last one's output at lanes 4 and 5): (left, right), then
// each other stage's input the output of the stage before it.
MURMORA_ALWAYS_INLINE Float8 chainedInputs (Float8 stages, float left, float right) noexcept
{
    return __builtin_shufflevector (stages, Float8 { left, right }, 8, 9, 0, 1, 6, 7, 2, 3);
}

MURMORA_ALWAYS_INLINE Float4 lastOfChain (Float8 stages) noexcept { return highHalf (stages); }
#else
// Eight floats as two Float4 halves.
struct Float8
{
    Float4 low, high;

    friend Float8 operator+ (Float8 a, Float8 b) noexcept { return { a.low + b.low, a.high + b.high }; }
    friend Float8 operator- (Float8 a, Float8 b) noexcept { return { a.low - b.low, a.high - b.high }; }
    friend Float8 operator* (Float8 a, Float8 b) noexcept { return { a.low * b.low, a.high * b.high }; }
};

MURMORA_ALWAYS_INLINE Float8 lanesOf (float x, Float8) noexcept { return { Float4::fill (x), Float4::fill (x) }; }
MURMORA_ALWAYS_INLINE Float8 joined (Float4 low, Float4 high) noexcept { return { low, high }; }
MURMORA_ALWAYS_INLINE Float4 lowHalf (Float8 x) noexcept { return x.low; }
MURMORA_ALWAYS_INLINE Float4 highHalf (Float8 x) noexcept { return x.high; }
MURMORA_ALWAYS_INLINE Float8 eachTwice (float a, float b, float c, float d) noexcept { return { Float4::set (a, a, b, b), Float4::set (c, c, d, d) }; }
MURMORA_ALWAYS_INLINE Float8 loadEight (const float* p) noexcept { return { Float4::load (p), Float4::load (p + 4) }; }

MURMORA_ALWAYS_INLINE void storeEight (float* p, Float8 v) noexcept
{
    v.low.store (p);
    v.high.store (p + 4);
}

MURMORA_ALWAYS_INLINE Float8 chainedInputs (Float8 stages, float left, float right) noexcept
{
    return { Float4::lowHalves (Float4::set (left, right, 0.0f, 0.0f), stages.low), Float4::highHalves (stages.high, stages.low) };
}

MURMORA_ALWAYS_INLINE Float4 lastOfChain (Float8 stages) noexcept { return stages.high; }
#endif

// The up and the down grains' phases, each a step on per sample and
// wrapping from 1 to 0: both at once where the machine has two lanes.
class GrainPhases
{
public:
    GrainPhases (double up, double down, double upStep, double downStep) noexcept
#if defined(MURMORA_FASTMATH_SSE2)
        : phases (_mm_set_pd (down, up)), steps (_mm_set_pd (downStep, upStep))
    {
    }

    // The phases into two doubles (up, down), then a step on.
    void storeAndAdvance (double* p) noexcept
    {
        _mm_storeu_pd (p, phases);
        const __m128d one = _mm_set1_pd (1.0), next = _mm_add_pd (phases, steps);
        phases = _mm_sub_pd (next, _mm_and_pd (_mm_cmpge_pd (next, one), one)); // x - 0 is x for x >= 0
    }

    void get (double& up, double& down) const noexcept
    {
        up = _mm_cvtsd_f64 (phases);
        down = _mm_cvtsd_f64 (_mm_unpackhi_pd (phases, phases));
    }

private:
    __m128d phases, steps;
#else
        : phases { up, down }, steps { upStep, downStep }
    {
    }

    void storeAndAdvance (double* p) noexcept
    {
        for (int k = 0; k < 2; ++k)
        {
            p[k] = phases[k];
            phases[k] += steps[k];
            if (phases[k] >= 1.0)
                phases[k] -= 1.0;
        }
    }

    void get (double& up, double& down) const noexcept
    {
        up = phases[0];
        down = phases[1];
    }

private:
    double phases[2], steps[2];
#endif
};

// The four grains of a sample go in the lane order up A, down A, up B,
// down B (a stereo pair each), so that the low and the high half of their
// sum are the up and the down voice.
//
// How far behind the write position a grain reads: an up grain from
// minimumDelay + d down to minimumDelay over its phase, a down grain from
// minimumDelay up to minimumDelay + d (start plus slope times phase, the
// slope -d or d).
template <typename Lanes>
MURMORA_ALWAYS_INLINE Lanes grainDelay (Lanes phase, Lanes start, Lanes slope) noexcept
{
    return start + slope * phase;
}

// Each grain's tap: its neighbours on its line and its fraction, in both lanes of its pair.
struct GrainTaps
{
    const float* neighbours[4];
    Float8 fractions;
};

// Where each grain reads: its line (up grains the smooth one, down grains
// the raw one) and where the line's samples begin (the neighbours of
// position 0), and the start and slope of its delay.
struct GrainPlan
{
    GrainPlan (const StereoCubicLine& smooth, const StereoCubicLine& raw, double earliest, double latest, double d, int lineLength) noexcept
        : lines { &smooth, &raw, &smooth, &raw }, start { latest, earliest, latest, earliest }, slope { -d, d, -d, d }, length (lineLength)
    {
        for (int k = 0; k < 4; ++k)
            begin[k] = lines[k]->tap (0.0).neighbours;
#if defined(MURMORA_VECTOR_EXTENSIONS)
        for (int k = 0; k < 4; ++k)
        {
            beginAddresses[k] = reinterpret_cast<long long> (begin[k]);
            startLanes[k] = start[k];
            slopeLanes[k] = slope[k];
        }
#endif
    }

    const StereoCubicLine* lines[4];
    const float* begin[4];
    double start[4], slope[4];
    int length;
#if defined(MURMORA_VECTOR_EXTENSIONS)
    VectorWhole4 beginAddresses;
    VectorDouble4 startLanes, slopeLanes;
#endif
};

#if defined(MURMORA_VECTOR_EXTENSIONS)
// The phases of a sample's four grains.
typedef VectorDouble4 GrainPhaseLanes;

MURMORA_ALWAYS_INLINE double laneOf (const GrainPhaseLanes& phases, int k) noexcept { return phases[k]; }
#else
struct GrainPhaseLanes
{
    double lanes[4];
};

MURMORA_ALWAYS_INLINE double laneOf (const GrainPhaseLanes& phases, int k) noexcept { return phases.lanes[k]; }
#endif

// The grains' phases of two samples, from their phases (up, down, up, down):
// the B grains half a turn on from the A grains.
MURMORA_ALWAYS_INLINE void phasesOfGrains (const double* phases, GrainPhaseLanes& first, GrainPhaseLanes& second) noexcept
{
#if defined(MURMORA_VECTOR_EXTENSIONS)
    VectorDouble4 a;
    std::memcpy (&a, phases, sizeof a);
    // halfTurn lane by lane: less 1 where at or past 1, less 0 (leaving the
    // lane exactly as it is: it is positive) elsewhere.
    const VectorDouble4 one = VectorDouble4 {} + 1.0, shifted = a + 0.5;
    const VectorDouble4 b = shifted - (VectorDouble4) ((VectorWhole4) (shifted >= one) & (VectorWhole4) one);
    first = __builtin_shufflevector (a, b, 0, 1, 4, 5);
    second = __builtin_shufflevector (a, b, 2, 3, 6, 7);
#else
    first = { { phases[0], phases[1], halfTurn (phases[0]), halfTurn (phases[1]) } };
    second = { { phases[2], phases[3], halfTurn (phases[2]), halfTurn (phases[3]) } };
#endif
}

// The taps of one sample's grains from their phases and the sample's write
// position: the same wrap, whole part and fraction as StereoCubicLine::tap.
MURMORA_ALWAYS_INLINE GrainTaps grainTaps (const GrainPlan& plan, const GrainPhaseLanes& phases, double here) noexcept
{
#if defined(MURMORA_VECTOR_EXTENSIONS)
    typedef long long Whole2 __attribute__ ((vector_size (16)));
    const double l = static_cast<double> (plan.length);

    const VectorDouble4 unwrapped = here - grainDelay (phases, plan.startLanes, plan.slopeLanes);
    // Grains read behind the write position, so at most one length: any
    // other position (or one that rounds onto the end) goes to
    // StereoCubicLine::tap below. Adding 0 leaves a position as it is (none
    // is -0: the write position is whole and the delay positive).
    const VectorDouble4 lanesOfL = VectorDouble4 {} + l;
    const VectorDouble4 p = unwrapped + (VectorDouble4) ((VectorWhole4) (unwrapped < 0.0) & (VectorWhole4) lanesOfL);
    const VectorWhole4 inside = (p >= 0.0) & (p < l);
    const Whole2 insideBoth = __builtin_shufflevector (inside, inside, 0, 1) & __builtin_shufflevector (inside, inside, 2, 3);

    if (_mm_movemask_pd ((__m128d) insideBoth) == 3)
    {
        const VectorInt4 whole = __builtin_convertvector (p, VectorInt4);
        const VectorSingle4 fraction = __builtin_convertvector (p - __builtin_convertvector (whole, VectorDouble4), VectorSingle4);

        // The neighbours' addresses, four lanes at once: a pair is 8 bytes.
        const VectorWhole4 address = plan.beginAddresses + (__builtin_convertvector (whole, VectorWhole4) << 3);
        return { { reinterpret_cast<const float*> (address[0]), reinterpret_cast<const float*> (address[1]),
                   reinterpret_cast<const float*> (address[2]), reinterpret_cast<const float*> (address[3]) },
                 __builtin_shufflevector (fraction, fraction, 0, 0, 1, 1, 2, 2, 3, 3) };
    }
#endif
    // One lane at a time, in the same steps.
    StereoCubicLine::Tap taps[4];
    for (int k = 0; k < 4; ++k)
        taps[k] = plan.lines[k]->tap (here - grainDelay (laneOf (phases, k), plan.start[k], plan.slope[k]));

    return { { taps[0].neighbours, taps[1].neighbours, taps[2].neighbours, taps[3].neighbours },
             eachTwice (taps[0].fraction, taps[1].fraction, taps[2].fraction, taps[3].fraction) };
}

// The grains' neighbours (the pairs before, at, after and two after each
// tap), one vector over the grains for each.
MURMORA_ALWAYS_INLINE void gatherNeighbours (const GrainTaps& taps, Float8& sm1, Float8& s0, Float8& s1, Float8& s2) noexcept
{
    const float* const* n = taps.neighbours;
#if defined(MURMORA_VECTOR_EXTENSIONS)
    // Stereo pairs as 64-bit lanes, to move whole pairs between lanes.
    typedef double Pairs2 __attribute__ ((vector_size (16)));
    typedef double Pairs4 __attribute__ ((vector_size (32)));
    const auto twoPairs = [] (const float* p) MURMORA_LAMBDA_INLINE { return (Pairs2) Float4::load (p).v; };

    // Up A and up B, down A and down B: the first two neighbours, then the last two.
    const Pairs4 upNear = __builtin_shufflevector (twoPairs (n[0]), twoPairs (n[2]), 0, 1, 2, 3);
    const Pairs4 downNear = __builtin_shufflevector (twoPairs (n[1]), twoPairs (n[3]), 0, 1, 2, 3);
    const Pairs4 upFar = __builtin_shufflevector (twoPairs (n[0] + 4), twoPairs (n[2] + 4), 0, 1, 2, 3);
    const Pairs4 downFar = __builtin_shufflevector (twoPairs (n[1] + 4), twoPairs (n[3] + 4), 0, 1, 2, 3);
    sm1 = (Float8) __builtin_shufflevector (upNear, downNear, 0, 4, 2, 6);
    s0 = (Float8) __builtin_shufflevector (upNear, downNear, 1, 5, 3, 7);
    s1 = (Float8) __builtin_shufflevector (upFar, downFar, 0, 4, 2, 6);
    s2 = (Float8) __builtin_shufflevector (upFar, downFar, 1, 5, 3, 7);
#else
    const auto near = [] (const float* a, const float* b) { return Float4::lowHalves (Float4::load (a), Float4::load (b)); };
    const auto far = [] (const float* a, const float* b) { return Float4::highHalves (Float4::load (a), Float4::load (b)); };
    sm1 = { near (n[0], n[1]), near (n[2], n[3]) };
    s0 = { far (n[0], n[1]), far (n[2], n[3]) };
    s1 = { near (n[0] + 4, n[1] + 4), near (n[2] + 4, n[3] + 4) };
    s2 = { far (n[0] + 4, n[1] + 4), far (n[2] + 4, n[3] + 4) };
#endif
}

// The grains' Hann windows over their lanes, for two samples at once (from
// their phases: up, down, up, down).
MURMORA_ALWAYS_INLINE void grainWindows (const double* phases, Float8& first, Float8& second) noexcept
{
#if defined(MURMORA_VECTOR_EXTENSIONS)
    VectorSingle4 rising, falling;
    hannWindowLanes (phases, rising, falling);
    first = __builtin_shufflevector (rising, falling, 0, 0, 1, 1, 4, 4, 5, 5);
    second = __builtin_shufflevector (rising, falling, 2, 2, 3, 3, 6, 6, 7, 7);
#else
    GrainWindows a, b;
    hannWindowPairs (phases[0], phases[1], phases[2], phases[3], a, b);
    first = { Float4::set (a.firstA, a.firstA, a.firstB, a.firstB), Float4::set (a.secondA, a.secondA, a.secondB, a.secondB) };
    second = { Float4::set (b.firstA, b.firstA, b.firstB, b.firstB), Float4::set (b.secondA, b.secondA, b.secondB, b.secondB) };
#endif
}

} // namespace octave

#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

} // namespace murmora
