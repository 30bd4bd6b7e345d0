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

// The long recorded tape the heads play: interleaved stereo (element 2n left,
// 2n + 1 right), read with linear interpolation. Only the newest `filled`
// samples are valid; anything older reads as silence.
class RecordedLine
{
public:
    void prepare (int samples);
    int length() const noexcept { return size; }

    // The index before `index`, wrapped.
    int before (int index) const noexcept { return index == 0 ? size - 1 : index - 1; }

    // The read at `position` as seen at a sample whose newest recorded index
    // is `newest` with `filled` valid samples; `lowerAge` receives the age of
    // the lower neighbour read (0 = the newest).
    MURMORA_ALWAYS_INLINE StereoPair read (double position, int newest, int filled, int& lowerAge) const noexcept
    {
        const double p = wrapPosition (position, size);
        const int n = static_cast<int> (p);
        const float upper = static_cast<float> (p - static_cast<double> (n));
        const float lower = 1.0f - upper;
        int n1 = n + 1;
        if (n1 >= size)
            n1 = 0;

        // The upper neighbour is a sample newer (unless the lower one is the
        // newest, when the upper is the oldest in the line).
        int age = newest - n;
        if (age < 0)
            age += size;
        const int upperAge = age == 0 ? size - 1 : age - 1;
        lowerAge = age;

        const float* samples = data.data();
        float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;

        if (age < filled)
        {
            l0 = samples[2 * n];
            r0 = samples[2 * n + 1];
        }

        if (upperAge < filled)
        {
            l1 = samples[2 * n1];
            r1 = samples[2 * n1 + 1];
        }

        return { l0 * lower + l1 * upper, r0 * lower + r1 * upper };
    }

    // Both free heads' reads and their windowed, power-normalised sum for
    // samples 0..count-1 of a run whose first sample is written at `first`
    // with `filled` valid samples before it (the arrays padded to a multiple
    // of four). Returns the number of samples before the first one that reads
    // a neighbour younger than j + `youngestAge` samples (kRecordedBefore: one
    // recorded within the run; kAnyAge: none).
    static constexpr int kRecordedBefore = 2, kAnyAge = -1;
    int readHeads (const double* positions0, const double* positions1, const float* windows0, const float* windows1,
                   int count, int first, int filled, int youngestAge, float* outL, float* outR) const noexcept;

    MURMORA_ALWAYS_INLINE void write (int index, float left, float right) noexcept
    {
        data[2 * static_cast<size_t> (index)] = left;
        data[2 * static_cast<size_t> (index) + 1] = right;
    }

    // Silences `length` + 2 samples back from `start` (a stretch a head has played).
    void silence (int start, int length) noexcept;

    // A sample `age` samples before the one at `newest` (0 = that one), valid or not.
    float sampleAt (int channel, int newest, int age) const noexcept;

    LinePosition position;

private:
    std::vector<float> data;
    int size = 0;
};

// The echo of the processed repeats while synced: written after the chain,
// read one division back. A read of the sample being written, or of anything
// older than the `filled` valid ones, reads as silence.
class EchoLine
{
public:
    void prepare (int samples);
    int length() const noexcept { return size; }

    MURMORA_ALWAYS_INLINE StereoPair read (double delay, int newest, int filled, int& lowerAge) const noexcept
    {
        delay = std::clamp (delay, 1.0, static_cast<double> (size - 2));
        const double p = wrapPosition (static_cast<double> (newest) - delay, size);
        const int n = static_cast<int> (p);
        const float upper = static_cast<float> (p - static_cast<double> (n));
        const float lower = 1.0f - upper;
        int n1 = n + 1;
        if (n1 >= size)
            n1 = 0;

        const int age0 = ageOf (n, newest), age1 = ageOf (n1, newest);
        lowerAge = age0;

        const float* samples = data.data();
        float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;

        if (age0 > 0 && age0 <= filled)
        {
            l0 = samples[2 * n];
            r0 = samples[2 * n + 1];
        }

        if (age1 > 0 && age1 <= filled)
        {
            l1 = samples[2 * n1];
            r1 = samples[2 * n1 + 1];
        }

        return { l0 * lower + l1 * upper, r0 * lower + r1 * upper };
    }

    MURMORA_ALWAYS_INLINE void write (int index, float left, float right) noexcept
    {
        data[2 * static_cast<size_t> (index)] = left;
        data[2 * static_cast<size_t> (index) + 1] = right;
    }

    LinePosition position;

private:
    MURMORA_ALWAYS_INLINE int ageOf (int index, int newest) const noexcept
    {
        const int age = newest - index;
        return age < 0 ? age + size : age;
    }

    std::vector<float> data;
    int size = 0;
};

} // namespace murmora
