/*
 * Sizes the interleaved stereo storage and gives the recorded line a raw lookup of one sample by
 * its age and a wrapped zeroing of a stretch already played.
 */
#include "engine/TapeLines.h"

#include <algorithm>
#include <cstring>

namespace murmora
{
inline namespace MURMORA_FORM
{

void StereoLineStorage::prepare (int samples)
{
    size = samples;
    data.assign (static_cast<size_t> (size) * 2, 0.0f);
}

float RecordedLine::sampleAt (int channel, int newest, int age) const noexcept
{
    if (size <= 0)
        return 0.0f;

    // The remainder keeps the sign of newest - age, so newest 2, age 5, size 8 gives -3, wrapped
    // to 5.
    int index = (newest - age) % size;
    if (index < 0)
        index += size;
    return data[static_cast<size_t> (index) * 2 + (channel != 0 ? 1 : 0)];
}

void RecordedLine::silence (int headStart, int length) noexcept
{
    int n = length + 2;
    // Capped at size - 1 so the n + 1 samples cleared never exceed the line.
    n = n < 0 ? 0 : std::min (n, size - 1);

    // Indices start, start - 1, ..., start - n, wrapped.
    const int start = std::clamp (headStart, 0, size - 1);
    float* samples = data.data();

    if (start - n >= 0)
    {
        std::memset (samples + 2 * (start - n), 0, sizeof (float) * 2 * static_cast<size_t> (n + 1));
    }
    else
    {
        // Wrapped case, e.g. size 8, start 2, n 4: clears 0..2 here, then 6..7 below.
        std::memset (samples, 0, sizeof (float) * 2 * static_cast<size_t> (start + 1));
        const int rest = n - start; // indices size - rest .. size - 1
        std::memset (samples + 2 * (size - rest), 0, sizeof (float) * 2 * static_cast<size_t> (rest));
    }
}

} // namespace MURMORA_FORM
} // namespace murmora
