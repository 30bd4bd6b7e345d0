#pragma once

#include "engine/EnginePrimitives.h"

#include <algorithm>
#include <vector>

namespace murmora
{

struct StereoPair
{
    float left, right;
};

// Where a line is written next and how many of its samples hold material.
struct LinePosition
{
    int write = 0;
    int filled = 0;
};

// Interleaved stereo storage (element 2n left, 2n + 1 right) read with
// linear interpolation between two neighbours, each counted only where the
// owner says it holds material.
class StereoLineStorage
{
public:
    void prepare (int samples);
    int length() const noexcept { return size; }

    MURMORA_ALWAYS_INLINE void write (int index, float left, float right) noexcept
    {
        data[2 * static_cast<size_t> (index)] = left;
        data[2 * static_cast<size_t> (index) + 1] = right;
    }

    // The two neighbours of a position already wrapped into the line.
    struct Neighbours
    {
        int lower, upper;
        float upperShare;
    };

    MURMORA_ALWAYS_INLINE Neighbours neighboursOf (double wrapped) const noexcept
    {
        const int n = static_cast<int> (wrapped);
        return { n, n + 1 >= size ? 0 : n + 1, static_cast<float> (wrapped - static_cast<double> (n)) };
    }

    MURMORA_ALWAYS_INLINE StereoPair interpolate (const Neighbours& at, bool lowerValid, bool upperValid) const noexcept
    {
        const float* samples = data.data();
        const float lowerShare = 1.0f - at.upperShare;
        float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;

        if (lowerValid)
        {
            l0 = samples[2 * at.lower];
            r0 = samples[2 * at.lower + 1];
        }

        if (upperValid)
        {
            l1 = samples[2 * at.upper];
            r1 = samples[2 * at.upper + 1];
        }

        return { l0 * lowerShare + l1 * at.upperShare, r0 * lowerShare + r1 * at.upperShare };
    }

protected:
    std::vector<float> data;
    int size = 0;
};

// The long recorded tape the heads play: interleaved stereo (element 2n left,
// 2n + 1 right), read with linear interpolation. Only the newest `filled`
// samples are valid; anything older reads as silence.
class RecordedLine : public StereoLineStorage
{
public:
    // The index before `index`, wrapped.
    int before (int index) const noexcept { return index == 0 ? size - 1 : index - 1; }

    // The read at `readPosition` as seen at a sample whose newest recorded index
    // is `newest` with `filled` valid samples; `lowerAge` receives the age of
    // the lower neighbour read (0 = the newest). The upper neighbour is a
    // sample newer (unless the lower one is the newest, when the upper is the
    // oldest in the line).
    MURMORA_ALWAYS_INLINE StereoPair read (double readPosition, int newest, int filled, int& lowerAge) const noexcept
    {
        const Neighbours at = neighboursOf (wrapPosition (readPosition, size));
        int age = newest - at.lower;
        if (age < 0)
            age += size;
        const int upperAge = age == 0 ? size - 1 : age - 1;
        lowerAge = age;
        return interpolate (at, age < filled, upperAge < filled);
    }

    // Both free heads' reads and their windowed, power-normalised sum for
    // samples 0..count-1 of a run whose first sample is written at `first`
    // with `filled` valid samples before it. The run's first sample is recorded before the reads, the
    // others after them: returns the number of samples before the first one
    // that reads a neighbour recorded within the run after its first (at
    // least one sample when `count` is).
    int readHeads (const double* positions0, const double* positions1, const float* windows0, const float* windows1,
                   int count, int first, int filled, float* outL, float* outR) const noexcept;

    // Silences `length` + 2 samples back from `start` (a stretch a head has played).
    void silence (int start, int length) noexcept;

    // A sample `age` samples before the one at `newest` (0 = that one), valid or not.
    float sampleAt (int channel, int newest, int age) const noexcept;

    LinePosition position;
};

// The echo of the processed repeats while synced: written after the chain,
// read one division back. A read of the sample being written, or of anything
// older than the `filled` valid ones, reads as silence.
class EchoLine : public StereoLineStorage
{
public:
    MURMORA_ALWAYS_INLINE StereoPair read (double delay, int newest, int filled, int& lowerAge) const noexcept
    {
        delay = std::clamp (delay, 1.0, static_cast<double> (size - 2));
        const Neighbours at = neighboursOf (wrapPosition (static_cast<double> (newest) - delay, size));
        const int lowerAgeRead = ageOf (at.lower, newest), upperAge = ageOf (at.upper, newest);
        lowerAge = lowerAgeRead;
        return interpolate (at, lowerAgeRead > 0 && lowerAgeRead <= filled, upperAge > 0 && upperAge <= filled);
    }

    LinePosition position;

private:
    MURMORA_ALWAYS_INLINE int ageOf (int index, int newest) const noexcept
    {
        const int age = newest - index;
        return age < 0 ? age + size : age;
    }
};

} // namespace murmora
