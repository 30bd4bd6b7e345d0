#pragma once

// The engine's primitives as described, in the plainest arithmetic: the
// references the units' own forms are held to.

#include <vector>

namespace murmora::test
{

// A second-order section: transposed direct form II in single precision,
// y = b0 x + z1, z1 = b1 x - a1 y + z2, z2 = b2 x - a2 y.
struct DescribedSection
{
    float b0, b1, b2, a1, a2;
    float z1 = 0.0f, z2 = 0.0f;

    float operator() (float x)
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The four-point Catmull-Rom read of a circular line at a position within a
// few lengths of it, brought into the line by adding or taking away its
// length (a tiny negative position plus the length rounds onto the length
// itself: that is 0).
inline float describedCubicRead (const std::vector<float>& line, double p)
{
    const int length = static_cast<int> (line.size());
    const double l = static_cast<double> (length);
    while (p < 0.0)
        p += l;
    while (p >= l)
        p -= l;
    const int i = static_cast<int> (p);
    const float f = static_cast<float> (p - i);
    const float sm1 = line[(size_t) ((length - 1 + i) % length)], s0 = line[(size_t) i];
    const float s1 = line[(size_t) ((i + 1) % length)], s2 = line[(size_t) ((i + 2) % length)];
    return s0 + 0.5f * f * ((s1 - sm1) + f * ((2.0f * sm1 - 5.0f * s0 + 4.0f * s1 - s2) + f * (3.0f * (s0 - s1) + s2 - sm1)));
}

} // namespace murmora::test
