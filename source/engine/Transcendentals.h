#pragma once

// tanh and sine, each written once over the lane types of Lanes.h, so that
// one, two or four values go through the very same steps and every build plays
// the same to the bit. They are not approximations: each value is worked out
// in double precision to within a few units of the last double place and then
// (for tanh) rounded to single precision, so the float results are those of
// the C library or closer to the true value; they are only cheaper because two
// or four values share one evaluation.

#include "engine/Lanes.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

namespace transcendental_detail
{
    constexpr double kShifter = 6755399441055744.0; // 1.5 * 2^52: rounds to an integer in the low bits
    constexpr double kLargest = 40.0;               // tanh(20) is 1 in double

    // 2^(j/32), j = 0..31, correctly rounded.
    alignas (16) constexpr double kExp2Table[32] = {
        0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
        0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
        0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
        0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
        0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
        0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
        0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
        0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
    };
    constexpr double kThirtyTwoOverLn2 = 46.16624130844683;
    constexpr double kLn2Over32Hi = 0x1.62e42fee00000p-6; // exact multiples up to 2^21
    constexpr double kLn2Over32Lo = 5.9631716539705866e-12;
    // Taylor coefficients, highest power first: 1/n! for expm1 on |r| <= ln2/64
    // from r^5 to r (the next term is below 2e-13 of the result), and for cos
    // (t^16 down to 1) and sin (t^15 down to t^3, over t) on |t| <= pi/4.
    constexpr double kExpm1Taylor[] = { 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 1.0 / 2.0, 1.0 };
    constexpr double kCosineTaylor[] = { 1.0 / 20922789888000.0, -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0,
                                         1.0 / 40320.0, -1.0 / 720.0, 1.0 / 24.0, -1.0 / 2.0, 1.0 };
    constexpr double kSineTaylor[] = { -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0,
                                       -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0 };
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kHalfPiHi = 1.57079632673412561417e+00; // 33 bits: exact multiples
    constexpr double kHalfPiLo = 6.07710050650619224932e-11;
    constexpr double kTwoPiHi = 6.28318530717958623200e+00;
    constexpr double kTwoPiLo = 2.44929359829470635445e-16;

} // namespace transcendental_detail

// The polynomial with these coefficients (highest power first) at x, by Horner's rule.
template <int N, size_t Count>
MURMORA_ALWAYS_INLINE DoubleLanes<N> horner (DoubleLanes<N> x, const double (&coefficients)[Count]) noexcept
{
    DoubleLanes<N> sum = x * coefficients[0] + coefficients[1];
    for (size_t i = 2; i < Count; ++i)
        sum = x * sum + coefficients[i];
    return sum;
}

// Nearest whole number (ties to even) of each lane, |x| < 2^51.
template <int N>
MURMORA_ALWAYS_INLINE DoubleLanes<N> roundToWhole (DoubleLanes<N> x) noexcept
{
    return (x + transcendental_detail::kShifter) - transcendental_detail::kShifter;
}

// tanh |x| = em1 / (em1 + 2) with em1 = e^(2|x|) - 1 = 2^m (T p + T - 1) + 2^m - 1,
// where 2|x| = (32 m + j) ln2/32 + r, T = 2^(j/32) and p = expm1(r), |r| <= ln2/64;
// the sign of x is put back on the result.
template <int N>
MURMORA_ALWAYS_INLINE DoubleLanes<N> tanhLanes (DoubleLanes<N> x) noexcept
{
    using namespace transcendental_detail;
    using Lanes = DoubleLanes<N>;
    using Bits = typename Lanes::Bits;

    const Bits signMask = Bits::fill (static_cast<std::int64_t> (0x8000000000000000ull));
    const Bits sign = x.bits() & signMask;
    const Lanes magnitude = Lanes::fromBits (x.bits() & ~signMask);
    const Lanes a = (magnitude + magnitude).limitedTo (kLargest); // a NaN stays a NaN

    const Lanes shifted = a * kThirtyTwoOverLn2 + kShifter;
    const Lanes k = shifted - kShifter;
    const Lanes r = (a - k * kLn2Over32Hi) - k * kLn2Over32Lo;

    const Lanes p = r * horner (r, kExpm1Taylor);

    // The index is never negative: a logical shift gives the arithmetic one's result.
    const Bits index = shifted.bits() - Lanes::fill (kShifter).bits();
    const Lanes table = Lanes::lookup (kExp2Table, index & Bits::fill (31));
    const Lanes scale = Lanes::fromBits ((index.template shiftedRight<5>() + Bits::fill (1023)).template shiftedLeft<52>());

    const Lanes mantissa = table * p + (table - 1.0);
    const Lanes em1 = scale * mantissa + (scale - 1.0);
    const Lanes t = em1 / (em1 + 2.0);
    return Lanes::fromBits (t.bits() | sign);
}

// sin(t + q pi/2) for |t| <= pi/4 and whole quadrants q (as doubles).
template <int N>
MURMORA_ALWAYS_INLINE DoubleLanes<N> quadrantSineLanes (DoubleLanes<N> t, DoubleLanes<N> quadrant) noexcept
{
    using namespace transcendental_detail;
    using Lanes = DoubleLanes<N>;
    using Bits = typename Lanes::Bits;

    const Lanes t2 = t * t;

    const Lanes c = horner (t2, kCosineTaylor);
    const Lanes s = t + t * (t2 * horner (t2, kSineTaylor));

    // Quadrant q mod 4: sin, cos, -sin, -cos.
    const Bits q = (quadrant + kShifter).bits() - Lanes::fill (kShifter).bits();
    const Bits useCos = Bits::fill (0) - (q & Bits::fill (1));
    const Bits negate = (q & Bits::fill (2)).template shiftedLeft<62>();
    return Lanes::fromBits (((useCos & c.bits()) | (~useCos & s.bits())) ^ negate);
}

// sin(x) for arguments in radians, |x| up to a few turns.
template <int N>
MURMORA_ALWAYS_INLINE DoubleLanes<N> sinLanes (DoubleLanes<N> x) noexcept
{
    using namespace transcendental_detail;
    const DoubleLanes<N> n = roundToWhole (x * kTwoOverPi);
    return quadrantSineLanes ((x - n * kHalfPiHi) - n * kHalfPiLo, n);
}

// cos(2 pi x) for phases in turns: x = r + n/4 exactly, and
// cos(2 pi x) = sin(2 pi r + (n + 1) pi/2).
template <int N>
MURMORA_ALWAYS_INLINE DoubleLanes<N> cosTurnsLanes (DoubleLanes<N> x) noexcept
{
    using namespace transcendental_detail;
    const DoubleLanes<N> n = roundToWhole (x * 4.0);
    const DoubleLanes<N> r = x - n * 0.25;
    return quadrantSineLanes (r * kTwoPiHi + r * kTwoPiLo, n + 1.0);
}

// Four single-precision tanh.
MURMORA_ALWAYS_INLINE Float4 tanh4 (Float4 x) noexcept
{
    return toFloats (tanhLanes (toDoubles (x)));
}

// Four single-precision tanh, in place.
MURMORA_ALWAYS_INLINE void tanh4 (float* v) noexcept
{
    tanh4 (Float4::load (v)).store (v);
}

// Single-precision tanh of one value (the same evaluation as tanh4).
inline float tanhSingle (float x) noexcept
{
    return tanh4 (Float4::fill (x)).lane0();
}

// sin of two arguments in radians (each within a few turns of zero).
MURMORA_ALWAYS_INLINE void sin2 (double a, double b, double& sinA, double& sinB) noexcept
{
    const DoubleLanes<2> s = sinLanes (DoubleLanes<2>::set (a, b));
    sinA = s.lane (0);
    sinB = s.lane (1);
}

// sin of four arguments in radians (each within a few turns of zero). Lane by
// lane in and out: callers have just written the arguments one by one, and
// one wide load of narrow stores would wait for all of them to land.
MURMORA_ALWAYS_INLINE void sin4 (const double* x, double* out) noexcept
{
    const DoubleLanes<4> s = sinLanes (DoubleLanes<4>::set (x[0], x[1], x[2], x[3]));
    for (int i = 0; i < 4; ++i)
        out[i] = s.lane (i);
}

} // namespace MURMORA_FORM
} // namespace murmora
