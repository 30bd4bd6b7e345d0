#pragma once

// Known signals and simple analysis shared by the engine tests.

#include <cmath>
#include <cstdint>
#include <vector>

namespace murmora::test
{

inline std::vector<float> sine (double frequency, double rate, int length, float amplitude = 0.5f)
{
    std::vector<float> out (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        out[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * i / rate));
    return out;
}

// Deterministic white noise in -amplitude..amplitude.
inline std::vector<float> noise (int length, float amplitude = 0.5f, std::uint32_t seed = 1u)
{
    std::vector<float> out (static_cast<size_t> (length));
    for (auto& x : out)
    {
        seed = 1664525u * seed + 1013904223u;
        x = amplitude * (static_cast<float> (seed >> 8) / 8388607.5f - 1.0f);
    }
    return out;
}

// Power of one frequency in a block (Goertzel).
inline double goertzelPower (const float* x, int length, double frequency, double rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // Hann window keeps the scan's side lobes low.
        const double window = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (length - 1));
        const double s = x[i] * window + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The frequency with the most power in from..to, scanned in steps.
inline double peakFrequency (const std::vector<float>& x, double rate, double from, double to, double step)
{
    double best = from, bestPower = -1.0;
    for (double f = from; f <= to; f += step)
    {
        const double p = goertzelPower (x.data(), static_cast<int> (x.size()), f, rate);
        if (p > bestPower)
        {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

inline float peakAbs (const float* x, int length)
{
    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
        peak = std::fmax (peak, std::fabs (x[i]));
    return peak;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

// The largest float a guard at `ceiling` may hand out: the ceiling itself plus
// the one rounding step of the final multiplication.
inline float guardCeilingWithRounding (float ceiling)
{
    return std::nextafter (ceiling, 2.0f);
}

} // namespace murmora::test
