#pragma once

// The octave voices' grains: their Hann windows, phases, taps and reads, as
// OctaveVoices works them out for two samples at a time.

#include "engine/EnginePrimitives.h"
#include "engine/Transcendentals.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

// What OctaveVoices works its grains out with, in a namespace of its own.
namespace octave
{

// The Hann windows 0.5 - 0.5 cos(2 pi phase) of four grains (rising), and of
// the four grains half a turn on (falling): 0.5 - 0.5 cos(2 pi (phase + 1/2))
// is 0.5 + 0.5 cos(2 pi phase), so one cosine serves both grains of a pair.
MURMORA_ALWAYS_INLINE void hannWindows (DoubleLanes<4> phases, Float4& rising, Float4& falling) noexcept
{
    const DoubleLanes<4> c = cosTurnsLanes (phases);
    rising = toFloats (0.5 - c * 0.5);
    falling = toFloats (c * 0.5 + 0.5);
}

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
        : lines { &smooth, &raw, &smooth, &raw }, length (lineLength)
    {
        const double starts[4] = { latest, earliest, latest, earliest }, slopes[4] = { -d, d, -d, d };
        start = DoubleLanes<4>::load (starts);
        slope = DoubleLanes<4>::load (slopes);

        std::int64_t addresses[4];
        for (int k = 0; k < 4; ++k)
            addresses[k] = reinterpret_cast<std::int64_t> (lines[k]->tap (0.0).neighbours);
        begin = DoubleLanes<4>::Bits::load (addresses);
    }

    const StereoCubicLine* lines[4];
    DoubleLanes<4>::Bits begin;
    DoubleLanes<4> start, slope;
    int length;
};

// The grains' phases of two samples, from their phases (up, down, up, down):
// the B grains half a turn on from the A grains.
MURMORA_ALWAYS_INLINE void phasesOfGrains (const double* phases, DoubleLanes<4>& first, DoubleLanes<4>& second) noexcept
{
    const DoubleLanes<4> a = DoubleLanes<4>::load (phases), b = halfTurn (a);
    first = DoubleLanes<4>::lowHalves (a, b);
    second = DoubleLanes<4>::highHalves (a, b);
}

// The taps of one sample's grains from their phases and the sample's write
// position: the same wrap, whole part and fraction as StereoCubicLine::tap.
MURMORA_ALWAYS_INLINE GrainTaps grainTaps (const GrainPlan& plan, DoubleLanes<4> phases, double here) noexcept
{
    using Doubles = DoubleLanes<4>;
    const double l = static_cast<double> (plan.length);

    const Doubles unwrapped = here - grainDelay (phases, plan.start, plan.slope);
    // Grains read behind the write position, so at most one length: any
    // other position (or one that rounds onto the end) goes to
    // StereoCubicLine::tap below. Adding 0 leaves a position as it is (none
    // is -0: the write position is whole and the delay positive).
    const Doubles p = unwrapped + onlyWhere<4> (unwrapped < 0.0, Doubles::fill (l));

    if (((p >= 0.0) & (p < l)).allSet())
    {
        const Int4 whole = truncated (p);
        const Float4 fraction = toFloats (p - toDoubles (whole));

        // The neighbours' addresses, four lanes at once: a pair is 8 bytes.
        const Doubles::Bits address = plan.begin + widened (whole).template shiftedLeft<3>();
        return { { reinterpret_cast<const float*> (address.lane (0)), reinterpret_cast<const float*> (address.lane (1)),
                   reinterpret_cast<const float*> (address.lane (2)), reinterpret_cast<const float*> (address.lane (3)) },
                 eachTwice (fraction) };
    }

    // Rare enough to go one lane at a time, in the same steps.
    StereoCubicLine::Tap taps[4];
    for (int k = 0; k < 4; ++k)
        taps[k] = plan.lines[k]->tap (here - grainDelay (phases.lane (k), plan.start.lane (k), plan.slope.lane (k)));

    return { { taps[0].neighbours, taps[1].neighbours, taps[2].neighbours, taps[3].neighbours },
             eachTwice (Float4::set (taps[0].fraction, taps[1].fraction, taps[2].fraction, taps[3].fraction)) };
}

// The grains' neighbours (the pairs before, at, after and two after each
// tap), one vector over the grains for each.
MURMORA_ALWAYS_INLINE void gatherNeighbours (const GrainTaps& taps, Float8& sm1, Float8& s0, Float8& s1, Float8& s2) noexcept
{
    pairsAt (taps.neighbours, 0, sm1, s0);
    pairsAt (taps.neighbours, 4, s1, s2);
}

// The grains' Hann windows over their lanes, for two samples at once (from
// their phases: up, down, up, down).
MURMORA_ALWAYS_INLINE void grainWindows (const double* phases, Float8& first, Float8& second) noexcept
{
    Float4 rising, falling;
    hannWindows (DoubleLanes<4>::load (phases), rising, falling);
    first = lowHalvesTwice (rising, falling);
    second = highHalvesTwice (rising, falling);
}

// The inputs of four chained stages, a stereo pair each, lying in the order
// 0, 1, 3, 2 (the last one's output at lanes 4 and 5): (left, right), then
// each other stage's input the output of the stage before it.
MURMORA_ALWAYS_INLINE Float8 chainedInputs (Float8 stages, float left, float right) noexcept
{
    return pairThenPairsOf<0, 3, 1> (left, right, stages);
}

MURMORA_ALWAYS_INLINE Float4 lastOfChain (Float8 stages) noexcept { return highHalf (stages); }

} // namespace octave

} // namespace MURMORA_FORM
} // namespace murmora
