#pragma once

#include "engine/EnginePrimitives.h"

namespace murmora
{

// The 4 ms crossfade from a held output sample into the live output after a
// stretch of the tape has been silenced under a head.
class Declick
{
public:
    void prepare (double rate) noexcept { length = roundedSamples (0.004 * rate, 1); countdown = 0; }

    void start (StereoSample from) noexcept
    {
        held = from;
        countdown = length;
    }

    void cancel() noexcept { countdown = 0; }

    MURMORA_ALWAYS_INLINE void apply (StereoSample& out) noexcept
    {
        if (countdown > 0)
        {
            const float t = 1.0f - static_cast<float> (countdown) / static_cast<float> (length);
            out.left = held.left + (out.left - held.left) * t;
            out.right = held.right + (out.right - held.right) * t;
            --countdown;
        }
    }

    void reset() noexcept
    {
        held = {};
        countdown = 0;
    }

    int getLength() const noexcept { return length; }

private:
    int length = 1, countdown = 0;
    StereoSample held;
};

} // namespace murmora
