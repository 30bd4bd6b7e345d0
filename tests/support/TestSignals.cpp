/*
 * Implements the shared signals and analysis. sine and noise fill vectors of the requested length,
 * goertzelPower measures one frequency's Hann-windowed power, peakFrequency scans a range with it,
 * and peakAbs and allFinite check level and validity.
 */
#include "TestSignals.h"

namespace murmora::test
{

namespace
{
    // M_PI's value: MinGW's <cmath> leaves M_PI out under strict C++.
    constexpr double pi = 3.14159265358979323846;
}

std::vector<float> sine (double frequency, double rate, int length, float amplitude)
{
    std::vector<float> out (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        out[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * pi * frequency * i / rate));
    return out;
}

std::vector<float> noise (int length, float amplitude, std::uint32_t seed)
{
    NoiseSource source (seed);
    std::vector<float> out (static_cast<size_t> (length));
    for (auto& x : out)
        x = amplitude * source.next();
    return out;
}

double goertzelPower (const float* x, int length, double frequency, double rate)
{
    const double w = 2.0 * pi * frequency / rate;
    // Goertzel coefficient 2cos(w), where w is the frequency in radians per sample; for example,
    // 1000 Hz at 48000 gives w ≈ 0.1309.
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // Hann window keeps the scan's side lobes low.
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * i / (length - 1));
        const double s = x[i] * window + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Squared magnitude from the last two states: s1² + s2² − c·s1·s2.
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

double peakFrequency (const std::vector<float>& x, double rate, double from, double to, double step)
{
    double best = from, bestPower = -1.0;
    // The step must be positive; when from exceeds to, nothing is scanned and from is returned.
    for (double f = from; f <= to; f += step)
    {
        const double p = goertzelPower (x.data(), static_cast<int> (x.size()), f, rate);
        // The strict comparison keeps the lowest frequency when powers are equal.
        if (p > bestPower)
        {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

float peakAbs (const float* x, int length)
{
    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
        peak = std::fmax (peak, std::fabs (x[i]));
    return peak;
}

bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

} // namespace murmora::test
