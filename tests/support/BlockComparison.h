#pragma once

// The checks every unit with a block or run form shares: its block form must
// hand out exactly what its per-sample form does, bit for bit; and it must
// hand out what a plain per-sample reference, written in the unit's test from
// the behaviour's description, does, over a table of programmes.

#include "engine/EnginePrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace murmora::test
{

struct BitComparison
{
    int mismatches = 0;
    int firstMismatch = -1; // the first sample whose output differs
};

// Runs samples 0..length-1 through a unit's block form and through a second
// copy's per-sample form, in blocks whose sizes cycle through `blockSizes`.
//   beforeBlock (block, start)             before each block, for both copies
//   processBlock (start, count, outL, outR) the block form's output of samples start..start+count-1
//   processSample (index)                   the per-sample form's output of one sample
template <typename BeforeBlock, typename ProcessBlock, typename ProcessSample>
BitComparison compareBlockWithSamples (int length, const std::vector<int>& blockSizes, BeforeBlock&& beforeBlock,
                                       ProcessBlock&& processBlock, ProcessSample&& processSample)
{
    BitComparison result;
    const int longest = *std::max_element (blockSizes.begin(), blockSizes.end());
    std::vector<float> outL (static_cast<size_t> (longest)), outR (static_cast<size_t> (longest));

    for (int start = 0, block = 0; start < length; ++block)
    {
        const int count = std::min (blockSizes[static_cast<size_t> (block) % blockSizes.size()], length - start);
        beforeBlock (block, start);
        processBlock (start, count, outL.data(), outR.data());

        for (int i = 0; i < count; ++i)
        {
            const StereoSample expected = processSample (start + i);
            if (std::memcmp (&expected.left, &outL[static_cast<size_t> (i)], sizeof (float)) != 0
                || std::memcmp (&expected.right, &outR[static_cast<size_t> (i)], sizeof (float)) != 0)
            {
                if (result.mismatches++ == 0)
                    result.firstMismatch = start + i;
            }
        }

        start += count;
    }

    return result;
}

// A programme a unit's block or run form is held to its reference over: the
// engine rate, the block lengths it cycles through (none longer than 64, the
// longest run the core hands its run forms), whether its controls glide from
// block to block, and every how many blocks both are reset (0: never).
struct ReferenceProgramme
{
    const char* name;
    double rate;
    std::vector<int> blockSizes;
    bool gliding;
    int resetEvery;

    // A control within lowest..highest for a block: settled at 70 % of the
    // range, or gliding up and down the whole range every 48 blocks.
    float control (int block, float lowest, float highest) const noexcept
    {
        if (! gliding)
            return lowest + 0.7f * (highest - lowest);
        const int phase = block % 48;
        const float share = static_cast<float> (phase < 24 ? phase : 48 - phase) / 24.0f;
        return lowest + share * (highest - lowest);
    }

    bool resetsBefore (int block) const noexcept { return resetEvery > 0 && block > 0 && block % resetEvery == 0; }
};

inline const std::vector<ReferenceProgramme>& referenceProgrammes()
{
    static const std::vector<ReferenceProgramme> table = {
        { "48 kHz, blocks of 64, settled", 48000.0, { 64 }, false, 0 },
        { "44.1 kHz, ragged blocks, gliding", 44100.0, { 1, 3, 7, 64, 37, 2, 4, 5 }, true, 0 },
        { "8 kHz, single samples, gliding, resets", 8000.0, { 1 }, true, 700 },
        { "96 kHz, blocks of 13, 64 and 1, settled, resets", 96000.0, { 13, 64, 1 }, false, 90 },
        { "192 kHz, blocks of 32 and 17, gliding, resets", 192000.0, { 32, 17 }, true, 200 },
    };
    return table;
}

struct ReferenceComparison
{
    int mismatches = 0;
    int firstMismatch = -1;       // the first sample beyond the tolerance
    double largestDifference = 0.0;
};

// Runs samples 0..length-1 through a unit's block form and through its
// reference, in the programme's blocks. A sample mismatches when it differs
// from the reference's by more than `tolerance` (with a tolerance of 0: in
// any bit).
//   beforeBlock (block, start)             before each block (set controls, reset both)
//   processBlock (start, count, outL, outR) the block form's output of samples start..start+count-1
//   reference (index)                       the reference's output of one sample
template <typename BeforeBlock, typename ProcessBlock, typename Reference>
ReferenceComparison compareWithReference (const ReferenceProgramme& programme, int length, double tolerance,
                                          BeforeBlock&& beforeBlock, ProcessBlock&& processBlock, Reference&& reference)
{
    ReferenceComparison result;
    const auto differs = [tolerance, &result] (float expected, float got)
    {
        const double difference = std::fabs (static_cast<double> (expected) - static_cast<double> (got));
        if (! std::isnan (difference))
            result.largestDifference = std::max (result.largestDifference, difference);
        return tolerance > 0.0 ? ! (difference <= tolerance) : std::memcmp (&expected, &got, sizeof (float)) != 0;
    };

    const int longest = *std::max_element (programme.blockSizes.begin(), programme.blockSizes.end());
    std::vector<float> outL (static_cast<size_t> (longest)), outR (static_cast<size_t> (longest));

    for (int start = 0, block = 0; start < length; ++block)
    {
        const int count = std::min (programme.blockSizes[static_cast<size_t> (block) % programme.blockSizes.size()], length - start);
        beforeBlock (block, start);
        processBlock (start, count, outL.data(), outR.data());

        for (int i = 0; i < count; ++i)
        {
            const StereoSample expected = reference (start + i);
            const bool left = differs (expected.left, outL[static_cast<size_t> (i)]);
            const bool right = differs (expected.right, outR[static_cast<size_t> (i)]);
            if ((left || right) && result.mismatches++ == 0)
                result.firstMismatch = start + i;
        }

        start += count;
    }

    return result;
}

// What a failed comparison says: the unit, the programme and where it parted.
inline std::string describe (const char* unit, const ReferenceProgramme& programme, const ReferenceComparison& result)
{
    char text[256];
    std::snprintf (text, sizeof text, "%s parts from its reference in \"%s\": %d samples, the first at sample %d, by up to %g", unit,
                   programme.name, result.mismatches, result.firstMismatch, result.largestDifference);
    return text;
}

} // namespace murmora::test
