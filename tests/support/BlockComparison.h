#pragma once

// The check every unit with a block form shares: its block form must hand out
// exactly what its per-sample form does, bit for bit.

#include "engine/EnginePrimitives.h"

#include <algorithm>
#include <cstring>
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

} // namespace murmora::test
