#pragma once

// Known signals and simple analysis shared by the engine tests, the benchmark
// and the checksum programmes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace murmora::test
{

// Deterministic white noise in -1..1 from a 32-bit linear congruential generator.
class NoiseSource
{
public:
    explicit NoiseSource (std::uint32_t seed = 1u) noexcept : state (seed) {}

    float next() noexcept
    {
        state = 1664525u * state + 1013904223u;
        return static_cast<float> (state >> 8) / 8388607.5f - 1.0f;
    }

private:
    std::uint32_t state;
};

// An FNV-1a hash of every bit of a stream of stereo samples.
class SampleHash
{
public:
    void add (float left, float right) noexcept
    {
        std::uint32_t bits[2];
        std::memcpy (&bits[0], &left, sizeof (float));
        std::memcpy (&bits[1], &right, sizeof (float));
        hash = (hash ^ bits[0]) * 1099511628211ull;
        hash = (hash ^ bits[1]) * 1099511628211ull;
    }

    void add (const float* left, const float* right, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            add (left[i], right[i]);
    }

    std::uint64_t value() const noexcept { return hash; }

private:
    std::uint64_t hash = 1469598103934665603ull;
};

std::vector<float> sine (double frequency, double rate, int length, float amplitude = 0.5f);

// Deterministic white noise in -amplitude..amplitude.
std::vector<float> noise (int length, float amplitude = 0.5f, std::uint32_t seed = 1u);

// Power of one frequency in a block (Goertzel, Hann windowed).
double goertzelPower (const float* x, int length, double frequency, double rate);

// The frequency with the most power in from..to, scanned in steps.
double peakFrequency (const std::vector<float>& x, double rate, double from, double to, double step);

float peakAbs (const float* x, int length);

bool allFinite (const std::vector<float>& x);

// The largest float a guard at `ceiling` may hand out: the ceiling itself plus
// the one rounding step of the final multiplication.
inline float guardCeilingWithRounding (float ceiling)
{
    return std::nextafter (ceiling, 2.0f);
}

} // namespace murmora::test
