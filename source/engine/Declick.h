#pragma once

#include "engine/EnginePrimitives.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

// The 4 ms crossfade from a held output sample into the live output after a
// stretch of the tape has been silenced under a head.
class Declick
{
public:
    void prepare (double rate) noexcept { length = roundedSamples (0.004 * rate, 1); countdown = 0; }

    void start (StereoSample from) noexcept
    {
        held = Float4::pair (from.left, from.right);
        countdown = length;
    }

    void cancel() noexcept { countdown = 0; }

    // A stereo pair as lanes (Float4::pair).
    MURMORA_ALWAYS_INLINE void apply (Float4& out) noexcept
    {
        if (countdown > 0)
        {
            const float t = 1.0f - static_cast<float> (countdown) / static_cast<float> (length);
            out = held + (out - held) * Float4::fill (t);
            --countdown;
        }
    }

    void reset() noexcept
    {
        held = Float4::fill (0.0f);
        countdown = 0;
    }

    int getLength() const noexcept { return length; }

private:
    int length = 1, countdown = 0;
    Float4 held = Float4::fill (0.0f); // lanes: left, right
};

} // namespace MURMORA_FORM
} // namespace murmora
