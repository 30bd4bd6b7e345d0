#pragma once

#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace murmora
{
inline namespace MURMORA_FORM
{

// One stereo sample pair, handed between the units of the chain.
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.28318530717958647692;

// Linear parameter smoother. Behaves like a linear smoothed value: a new target
// restarts the ramp from wherever it is; the value lands exactly on the target.
class LinearRamp
{
public:
    void setRampLength (int samples) noexcept;
    void setImmediate (float value) noexcept;
    void setTarget (float value) noexcept;

    float next() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    int getRampLength() const noexcept { return rampLength; }
    bool isRamping() const noexcept { return countdown > 0; }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int rampLength = 0;
};

// Second-order section, transposed direct form II, over one float or lanes
// that each carry their own section. Coefficients are worked out in double by
// the owner and kept in single precision.
template <typename Lanes>
struct Biquad
{
    Lanes b0 = lanesOf (1.0f, Lanes {}), b1 {}, b2 {}, a1 {}, a2 {};
    Lanes z1 {}, z2 {};

    void clear() noexcept { z1 = z2 = Lanes {}; }

    Lanes process (Lanes x) noexcept
    {
        const Lanes y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// A phase in 0..1 half a turn on (the second of two heads or grains), over
// one double or any lanes.
template <typename Phase>
MURMORA_ALWAYS_INLINE Phase halfTurn (Phase phase) noexcept
{
    return withinTurn (phase + 0.5);
}

// Brings a position into 0 <= p < length. Positions are normally at most one
// length outside; anything further (or not a number) is folded safely so that
// no caller can index outside its line.
inline double wrapPosition (double p, int length) noexcept
{
    const double l = static_cast<double> (length);

    if (p < 0.0)
        p += l;
    else if (p >= l)
        p -= l;

    if (! (p >= 0.0 && p < l))
    {
        p = std::fmod (p, l);

        if (p < 0.0)
            p += l;

        if (! (p >= 0.0 && p < l))
            p = 0.0;
    }

    return p;
}

// The Catmull-Rom step over one float or any lanes, in one order of operations.
template <typename Lanes>
MURMORA_ALWAYS_INLINE Lanes catmullRom (Lanes sm1, Lanes s0, Lanes s1, Lanes s2, Lanes f) noexcept
{
    const Lanes half = lanesOf (0.5f, f), two = lanesOf (2.0f, f), three = lanesOf (3.0f, f);
    const Lanes four = lanesOf (4.0f, f), five = lanesOf (5.0f, f);
    return s0 + half * f * ((s1 - sm1) + f * ((two * sm1 - five * s0 + four * s1 - s2) + f * (three * (s0 - s1) + s2 - sm1)));
}

// A circular stereo line for four-point reads. Each sample pair is stored once
// at its place and, near the ends, once more in a guard pair, so that the four
// neighbours of any read position lie side by side: a read is then one tap
// (the position wrapped, its whole part and fraction) and two vector loads.
class StereoCubicLine
{
public:
    struct Tap
    {
        const float* neighbours; // left/right pairs of positions i - 1, i, i + 1, i + 2
        float fraction;
    };

    // Allocates (prepare only).
    void setLength (int samples)
    {
        length = std::max (samples, 4);
        data.assign (static_cast<size_t> (length + 3) * 2, 0.0f);
    }

    void clear() noexcept { std::fill (data.begin(), data.end(), 0.0f); }

    void write (int index, float left, float right) noexcept
    {
        float* p = data.data();
        p[2 * index + 2] = left;
        p[2 * index + 3] = right;

        if (index == length - 1) // the pair before index 0
        {
            p[0] = left;
            p[1] = right;
        }
        else if (index <= 1) // the pairs after index length - 1
        {
            p[2 * (length + 1 + index)] = left;
            p[2 * (length + 1 + index) + 1] = right;
        }
    }

    // A pair at its place only, for a run of writes with no read between
    // them; mirrorEnds() then brings the guard pairs up to date.
    void store (int index, float left, float right) noexcept
    {
        float* p = data.data();
        p[2 * index + 2] = left;
        p[2 * index + 3] = right;
    }

    // Each guard pair copied from the pair it stands for: index length - 1
    // before index 0, indices 0 and 1 after index length - 1.
    void mirrorEnds() noexcept
    {
        float* p = data.data();
        p[0] = p[2 * length];
        p[1] = p[2 * length + 1];

        for (int index = 0; index < 2; ++index)
        {
            p[2 * (length + 1 + index)] = p[2 * index + 2];
            p[2 * (length + 1 + index) + 1] = p[2 * index + 3];
        }
    }

    Tap tap (double position) const noexcept
    {
        const double p = wrapPosition (position, length);
        const int i = static_cast<int> (p);
        return { data.data() + 2 * i, static_cast<float> (p - static_cast<double> (i)) };
    }

    // Two reads at once; lanes: a left, a right, b left, b right.
    static Float4 read (const Tap& a, const Tap& b) noexcept
    {
        const Float4 aLow = Float4::load (a.neighbours), aHigh = Float4::load (a.neighbours + 4);
        const Float4 bLow = Float4::load (b.neighbours), bHigh = Float4::load (b.neighbours + 4);
        return catmullRom (Float4::lowHalves (aLow, bLow), Float4::highHalves (aLow, bLow),
                           Float4::lowHalves (aHigh, bHigh), Float4::highHalves (aHigh, bHigh),
                           Float4::set (a.fraction, a.fraction, b.fraction, b.fraction));
    }

    // One read; lanes 0 and 1 are left and right.
    static Float4 read (const Tap& a) noexcept { return read (a, a); }

private:
    std::vector<float> data;
    int length = 4;
};

// 32-bit linear congruential generator handing out uniform numbers in 0..1.
class LcgRandom
{
public:
    explicit LcgRandom (std::uint32_t initialSeed = 0) noexcept : state (initialSeed) {}

    void seed (std::uint32_t s) noexcept { state = s; }

    float nextUniform() noexcept
    {
        state = 1664525u * state + 1013904223u;
        return static_cast<float> (state >> 8) / 16777215.0f;
    }


private:
    std::uint32_t state;
};

// floor() without a library call on targets lacking a rounding instruction;
// the same value for every double.
inline double floorExact (double x) noexcept
{
    if (! (std::fabs (x) < 4503599627370496.0)) // 2^52 and above are whole (or not numbers)
        return x;

    const double t = static_cast<double> (static_cast<std::int64_t> (x));
    return t > x ? t - 1.0 : t;
}

// 1 - exp(-1 / (seconds * rate)): the per-sample step of a one-pole smoother.
float onePoleCoefficient (double seconds, double rate) noexcept;

// exp(-1 / (seconds * rate)): the multiplier of a release or decay.
float releaseCoefficient (double seconds, double rate) noexcept;

// Rounds to the nearest integer (halves away from zero), at least `minimum`.
int roundedSamples (double value, int minimum) noexcept;

} // namespace MURMORA_FORM
} // namespace murmora
