#pragma once

// Batched transcendental functions for the per-sample path. They are not
// approximations: each value is worked out in double precision to within a few
// units of the last double place and then rounded to single precision, so the
// float results are those of the C library (or closer to the true value) - they
// are only cheaper because two values go through one SSE2 evaluation.

#include <cmath>
#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)) && ! defined(MURMORA_NO_SIMD)
 #include <emmintrin.h>
 #define MURMORA_FASTMATH_SSE2 1
#endif

// GCC's and Clang's generic vectors (four doubles in one AVX register where
// the calling loop is built for AVX2). Other compilers, MSVC among them, take
// the SSE2 and scalar forms of the same steps; MURMORA_NO_VECTOR_EXTENSIONS
// picks those here too, to check them.
#if defined(MURMORA_FASTMATH_SSE2) && defined(__GNUC__) && ! defined(MURMORA_NO_VECTOR_EXTENSIONS)
 #define MURMORA_VECTOR_EXTENSIONS 1
#endif

namespace murmora
{

namespace fastmath_detail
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
    // Taylor coefficients 1/n! for expm1 on |r| <= ln2/64 (the next term is
    // below 2e-13 of the result).
    constexpr double kE2 = 1.0 / 2.0;
    constexpr double kE3 = 1.0 / 6.0;
    constexpr double kE4 = 1.0 / 24.0;
    constexpr double kE5 = 1.0 / 120.0;

    // Taylor coefficients for sin and cos on |t| <= pi/4.
    constexpr double kS3 = -1.0 / 6.0;
    constexpr double kS5 = 1.0 / 120.0;
    constexpr double kS7 = -1.0 / 5040.0;
    constexpr double kS9 = 1.0 / 362880.0;
    constexpr double kS11 = -1.0 / 39916800.0;
    constexpr double kS13 = 1.0 / 6227020800.0;
    constexpr double kS15 = -1.0 / 1307674368000.0;
    constexpr double kC2 = -1.0 / 2.0;
    constexpr double kC4 = 1.0 / 24.0;
    constexpr double kC6 = -1.0 / 720.0;
    constexpr double kC8 = 1.0 / 40320.0;
    constexpr double kC10 = -1.0 / 3628800.0;
    constexpr double kC12 = 1.0 / 479001600.0;
    constexpr double kC14 = -1.0 / 87178291200.0;
    constexpr double kC16 = 1.0 / 20922789888000.0;
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kHalfPiHi = 1.57079632673412561417e+00; // 33 bits: exact multiples
    constexpr double kHalfPiLo = 6.07710050650619224932e-11;
    constexpr double kTwoPiHi = 6.28318530717958623200e+00;
    constexpr double kTwoPiLo = 2.44929359829470635445e-16;

    // tanh of one value, the same steps as the SSE2 path:
    // tanh |x| = em1 / (em1 + 2) with em1 = e^(2|x|) - 1 = 2^m (T p + T - 1) + 2^m - 1,
    // where 2|x| = (32 m + j) ln2/32 + r, T = 2^(j/32) and p = expm1(r), |r| <= ln2/64.
    inline float tanhScalar (float xf) noexcept
    {
        const double x = static_cast<double> (xf);
        double a = 2.0 * std::fabs (x);
        a = a < kLargest ? a : (a != a ? a : kLargest);

        const double shifted = a * kThirtyTwoOverLn2 + kShifter;
        const double k = shifted - kShifter;
        const double r = (a - k * kLn2Over32Hi) - k * kLn2Over32Lo;
        const double p = r * (1.0 + r * (kE2 + r * (kE3 + r * (kE4 + r * kE5))));

        std::int64_t kBits, shiftBits;
        const double shifter = kShifter;
        std::memcpy (&kBits, &shifted, sizeof (kBits));
        std::memcpy (&shiftBits, &shifter, sizeof (shiftBits));
        const std::int64_t index = kBits - shiftBits;
        const double table = kExp2Table[index & 31];
        const std::int64_t scaleBits = ((index >> 5) + 1023) << 52;
        double scale;
        std::memcpy (&scale, &scaleBits, sizeof (scale));

        const double em1 = scale * (table * p + (table - 1.0)) + (scale - 1.0);
        const double t = em1 / (em1 + 2.0);
        return static_cast<float> (x < 0.0 ? -t : t);
    }

    // sin(t + q pi/2) for |t| <= pi/4, the same steps as the SSE2 path.
    inline double quadrantSineScalar (double t, double n) noexcept
    {
        const double t2 = t * t;

        double c = kC16;
        c = kC14 + t2 * c;
        c = kC12 + t2 * c;
        c = kC10 + t2 * c;
        c = kC8 + t2 * c;
        c = kC6 + t2 * c;
        c = kC4 + t2 * c;
        c = kC2 + t2 * c;
        c = 1.0 + t2 * c;

        double s = kS15;
        s = kS13 + t2 * s;
        s = kS11 + t2 * s;
        s = kS9 + t2 * s;
        s = kS7 + t2 * s;
        s = kS5 + t2 * s;
        s = kS3 + t2 * s;
        s = t + t * (t2 * s);

        switch (static_cast<int> (static_cast<std::int64_t> (n) & 3))
        {
            case 0: return s;
            case 1: return c;
            case 2: return -s;
            default: return -c;
        }
    }

    inline double cosTurnsScalar (double x) noexcept
    {
        const double n = std::nearbyint (4.0 * x);
        const double r = x - 0.25 * n;
        const double t = r * kTwoPiHi + r * kTwoPiLo;
        return quadrantSineScalar (t, n + 1.0);
    }

    inline double sinScalar (double x) noexcept
    {
        const double n = std::nearbyint (x * kTwoOverPi);
        const double t = (x - n * kHalfPiHi) - n * kHalfPiLo;
        return quadrantSineScalar (t, n);
    }
} // namespace fastmath_detail

#if defined(MURMORA_FASTMATH_SSE2)
namespace fastmath_detail
{
    inline __m128d tanhPair (__m128d x) noexcept
    {
        const __m128d signMask = _mm_set1_pd (-0.0);
        const __m128d sign = _mm_and_pd (x, signMask);
        const __m128d magnitude = _mm_andnot_pd (signMask, x);
        const __m128d a = _mm_min_pd (_mm_set1_pd (kLargest), _mm_add_pd (magnitude, magnitude)); // NaN stays NaN

        const __m128d shifter = _mm_set1_pd (kShifter);
        const __m128d shifted = _mm_add_pd (_mm_mul_pd (a, _mm_set1_pd (kThirtyTwoOverLn2)), shifter);
        const __m128d k = _mm_sub_pd (shifted, shifter);
        const __m128d r = _mm_sub_pd (_mm_sub_pd (a, _mm_mul_pd (k, _mm_set1_pd (kLn2Over32Hi))), _mm_mul_pd (k, _mm_set1_pd (kLn2Over32Lo)));

        __m128d p = _mm_add_pd (_mm_set1_pd (kE4), _mm_mul_pd (r, _mm_set1_pd (kE5)));
        p = _mm_add_pd (_mm_set1_pd (kE3), _mm_mul_pd (r, p));
        p = _mm_add_pd (_mm_set1_pd (kE2), _mm_mul_pd (r, p));
        p = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (r, p));
        p = _mm_mul_pd (r, p);

        const __m128i index = _mm_sub_epi64 (_mm_castpd_si128 (shifted), _mm_castpd_si128 (shifter));
        const int j0 = _mm_cvtsi128_si32 (index) & 31;
        const int j1 = _mm_cvtsi128_si32 (_mm_unpackhi_epi64 (index, index)) & 31;
        const __m128d table = _mm_loadh_pd (_mm_load_sd (kExp2Table + j0), kExp2Table + j1);
        const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (_mm_srli_epi64 (index, 5), _mm_set1_epi64x (1023)), 52));

        const __m128d one = _mm_set1_pd (1.0);
        const __m128d mantissa = _mm_add_pd (_mm_mul_pd (table, p), _mm_sub_pd (table, one));
        const __m128d em1 = _mm_add_pd (_mm_mul_pd (scale, mantissa), _mm_sub_pd (scale, one));
        const __m128d t = _mm_div_pd (em1, _mm_add_pd (em1, _mm_set1_pd (2.0)));
        return _mm_or_pd (t, sign);
    }

    // sin(t + q pi/2) for |t| <= pi/4 and integer quadrants q (as doubles).
    inline __m128d quadrantSine (__m128d t, __m128d n) noexcept
    {
        const __m128d t2 = _mm_mul_pd (t, t);

        __m128d c = _mm_set1_pd (kC16);
        c = _mm_add_pd (_mm_set1_pd (kC14), _mm_mul_pd (t2, c));
        c = _mm_add_pd (_mm_set1_pd (kC12), _mm_mul_pd (t2, c));
        c = _mm_add_pd (_mm_set1_pd (kC10), _mm_mul_pd (t2, c));
        c = _mm_add_pd (_mm_set1_pd (kC8), _mm_mul_pd (t2, c));
        c = _mm_add_pd (_mm_set1_pd (kC6), _mm_mul_pd (t2, c));
        c = _mm_add_pd (_mm_set1_pd (kC4), _mm_mul_pd (t2, c));
        c = _mm_add_pd (_mm_set1_pd (kC2), _mm_mul_pd (t2, c));
        c = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (t2, c));

        __m128d s = _mm_set1_pd (kS15);
        s = _mm_add_pd (_mm_set1_pd (kS13), _mm_mul_pd (t2, s));
        s = _mm_add_pd (_mm_set1_pd (kS11), _mm_mul_pd (t2, s));
        s = _mm_add_pd (_mm_set1_pd (kS9), _mm_mul_pd (t2, s));
        s = _mm_add_pd (_mm_set1_pd (kS7), _mm_mul_pd (t2, s));
        s = _mm_add_pd (_mm_set1_pd (kS5), _mm_mul_pd (t2, s));
        s = _mm_add_pd (_mm_set1_pd (kS3), _mm_mul_pd (t2, s));
        s = _mm_add_pd (t, _mm_mul_pd (t, _mm_mul_pd (t2, s)));

        // Quadrant q mod 4: sin, cos, -sin, -cos.
        const __m128i q = _mm_cvtpd_epi32 (n); // two int32 in the low half
        const __m128i q64 = _mm_unpacklo_epi32 (q, q);
        const __m128i one = _mm_set1_epi32 (1);
        const __m128d useCos = _mm_castsi128_pd (_mm_cmpeq_epi32 (_mm_and_si128 (q64, one), one));
        const __m128i negBits = _mm_slli_epi32 (_mm_and_si128 (q64, _mm_set1_epi32 (2)), 30);
        const __m128d negate = _mm_castsi128_pd (_mm_and_si128 (negBits, _mm_set_epi32 (static_cast<int> (0x80000000u), 0, static_cast<int> (0x80000000u), 0)));

        const __m128d chosen = _mm_or_pd (_mm_and_pd (useCos, c), _mm_andnot_pd (useCos, s));
        return _mm_xor_pd (chosen, negate);
    }

    // cos(2 pi x) for two phases in turns: x = r + n/4 exactly, and
    // cos(2 pi x) = sin(2 pi r + (n + 1) pi/2).
    inline __m128d cosTurnsPair (__m128d x) noexcept
    {
        const __m128d n = _mm_cvtepi32_pd (_mm_cvtpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (4.0)))); // nearest
        const __m128d r = _mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (0.25)));
        const __m128d t = _mm_add_pd (_mm_mul_pd (r, _mm_set1_pd (kTwoPiHi)), _mm_mul_pd (r, _mm_set1_pd (kTwoPiLo)));
        return quadrantSine (t, _mm_add_pd (n, _mm_set1_pd (1.0)));
    }

    // sin(x) for two arguments in radians, |x| up to a few turns.
    inline __m128d sinPair (__m128d x) noexcept
    {
        const __m128d n = _mm_cvtepi32_pd (_mm_cvtpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (kTwoOverPi))));
        const __m128d t = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (kHalfPiHi))), _mm_mul_pd (n, _mm_set1_pd (kHalfPiLo)));
        return quadrantSine (t, n);
    }
} // namespace fastmath_detail
#endif

// Four floats with lane-wise IEEE arithmetic: the same operations in the same
// order as the scalar code they replace, so the results are identical.
struct Float4
{
#if defined(MURMORA_FASTMATH_SSE2)
    __m128 v;

    static Float4 set (float a, float b, float c, float d) noexcept { return { _mm_set_ps (d, c, b, a) }; }
    static Float4 fill (float a) noexcept { return { _mm_set1_ps (a) }; }

    // Swaps the halves: { c, d, a, b }.
    Float4 swapHalves() const noexcept { return { _mm_movehl_ps (v, v) }; }

    // The low and the high halves of two vectors: { a[0], a[1], b[0], b[1] }
    // and { a[2], a[3], b[2], b[3] }.
    static Float4 lowHalves (Float4 a, Float4 b) noexcept { return { _mm_movelh_ps (a.v, b.v) }; }
    static Float4 highHalves (Float4 a, Float4 b) noexcept { return { _mm_movehl_ps (b.v, a.v) }; }

    // Four adjacent floats (no alignment needed).
    static Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }

    // Neighbours swapped: { b, a, d, c }.
    Float4 swapNeighbours() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)) }; }

    Float4 abs() const noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), v) }; }
    Float4 sqrt() const noexcept { return { _mm_sqrt_ps (v) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    float lane0() const noexcept { return _mm_cvtss_f32 (v); }
    float lane1() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }
    float lane2() const noexcept { return _mm_cvtss_f32 (_mm_movehl_ps (v, v)); }
    float lane3() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 3)); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
#else
    float v[4];

    static Float4 set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static Float4 fill (float a) noexcept { return { { a, a, a, a } }; }
    Float4 swapHalves() const noexcept { return { { v[2], v[3], v[0], v[1] } }; }
    static Float4 lowHalves (Float4 a, Float4 b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
    static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Float4 highHalves (Float4 a, Float4 b) noexcept { return { { a.v[2], a.v[3], b.v[2], b.v[3] } }; }
    Float4 swapNeighbours() const noexcept { return { { v[1], v[0], v[3], v[2] } }; }
    Float4 abs() const noexcept { return { { std::fabs (v[0]), std::fabs (v[1]), std::fabs (v[2]), std::fabs (v[3]) } }; }
    Float4 sqrt() const noexcept { return { { std::sqrt (v[0]), std::sqrt (v[1]), std::sqrt (v[2]), std::sqrt (v[3]) } }; }
    void store (float* p) const noexcept { p[0] = v[0]; p[1] = v[1]; p[2] = v[2]; p[3] = v[3]; }
    float lane0() const noexcept { return v[0]; }
    float lane1() const noexcept { return v[1]; }
    float lane2() const noexcept { return v[2]; }
    float lane3() const noexcept { return v[3]; }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return { { a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3] } }; }
#endif
};

// The Catmull-Rom step of cubicRead, lane-wise, in the same order of operations.
inline Float4 catmullRom (Float4 sm1, Float4 s0, Float4 s1, Float4 s2, Float4 f) noexcept
{
    const Float4 half = Float4::fill (0.5f), two = Float4::fill (2.0f), three = Float4::fill (3.0f);
    const Float4 four = Float4::fill (4.0f), five = Float4::fill (5.0f);
    return s0 + half * f * ((s1 - sm1) + f * ((two * sm1 - five * s0 + four * s1 - s2) + f * (three * (s0 - s1) + s2 - sm1)));
}

// A transposed direct form II section over four lanes, each with its own coefficients.
struct Biquad4
{
    Float4 b0 = Float4::fill (1.0f), b1 = Float4::fill (0.0f), b2 = Float4::fill (0.0f);
    Float4 a1 = Float4::fill (0.0f), a2 = Float4::fill (0.0f);
    Float4 z1 = Float4::fill (0.0f), z2 = Float4::fill (0.0f);

    void clear() noexcept { z1 = z2 = Float4::fill (0.0f); }

    Float4 process (Float4 x) noexcept
    {
        const Float4 y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Four single-precision tanh.
#if defined(MURMORA_VECTOR_EXTENSIONS)
namespace fastmath_detail
{
    // The same steps as tanhPair on four lanes at once, written with the
    // compiler's generic vectors: two SSE2 halves on the baseline, one AVX
    // register where the calling loop is built for AVX2.
    typedef double Double4 __attribute__ ((vector_size (32)));
    typedef long long Int4 __attribute__ ((vector_size (32)));
    typedef unsigned long long UInt4 __attribute__ ((vector_size (32)));

    // In place (a 32-byte vector is never passed by value: no ABI questions).
    inline void tanhQuad (Double4& v) noexcept
    {
        const Double4 x = v;
        const Int4 signMask = { static_cast<long long> (0x8000000000000000ull), static_cast<long long> (0x8000000000000000ull),
                                static_cast<long long> (0x8000000000000000ull), static_cast<long long> (0x8000000000000000ull) };
        const Int4 bits = (Int4) x;
        const Int4 sign = bits & signMask;
        const Double4 magnitude = (Double4) (bits & ~signMask);
        const Double4 largest = { kLargest, kLargest, kLargest, kLargest };
        const Double4 doubled = magnitude + magnitude;
        const Double4 a = doubled > largest ? largest : doubled; // a NaN stays a NaN

        const Double4 shifter = { kShifter, kShifter, kShifter, kShifter };
        const Double4 shifted = a * kThirtyTwoOverLn2 + shifter;
        const Double4 k = shifted - shifter;
        const Double4 r = (a - k * kLn2Over32Hi) - k * kLn2Over32Lo;

        Double4 p = kE4 + r * kE5;
        p = kE3 + r * p;
        p = kE2 + r * p;
        p = 1.0 + r * p;
        p = r * p;

        const Int4 index = (Int4) shifted - (Int4) shifter;
        const Double4 table = { kExp2Table[index[0] & 31], kExp2Table[index[1] & 31], kExp2Table[index[2] & 31], kExp2Table[index[3] & 31] };
        // The index is never negative: a logical shift (one AVX2 instruction)
        // gives the same as an arithmetic one.
        const Double4 scale = (Double4) ((((UInt4) index >> 5) + 1023) << 52);

        const Double4 mantissa = table * p + (table - 1.0);
        const Double4 em1 = scale * mantissa + (scale - 1.0);
        const Double4 t = em1 / (em1 + 2.0);
        v = (Double4) ((Int4) t | sign);
    }
} // namespace fastmath_detail
#endif

inline Float4 tanh4 (Float4 x) noexcept
{
#if defined(MURMORA_VECTOR_EXTENSIONS)
    typedef float Single4 __attribute__ ((vector_size (16)));
    fastmath_detail::Double4 t = __builtin_convertvector ((Single4) x.v, fastmath_detail::Double4);
    fastmath_detail::tanhQuad (t);
    return { (__m128) __builtin_convertvector (t, Single4) };
#elif defined(MURMORA_FASTMATH_SSE2)
    const __m128d lo = fastmath_detail::tanhPair (_mm_cvtps_pd (x.v));
    const __m128d hi = fastmath_detail::tanhPair (_mm_cvtps_pd (_mm_movehl_ps (x.v, x.v)));
    return { _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)) };
#else
    return { { fastmath_detail::tanhScalar (x.v[0]), fastmath_detail::tanhScalar (x.v[1]),
               fastmath_detail::tanhScalar (x.v[2]), fastmath_detail::tanhScalar (x.v[3]) } };
#endif
}

// Four single-precision tanh, in place.
inline void tanh4 (float* v) noexcept
{
#if defined(MURMORA_VECTOR_EXTENSIONS)
    _mm_storeu_ps (v, tanh4 (Float4 { _mm_loadu_ps (v) }).v);
#elif defined(MURMORA_FASTMATH_SSE2)
    const __m128 x = _mm_loadu_ps (v);
    const __m128d lo = fastmath_detail::tanhPair (_mm_cvtps_pd (x));
    const __m128d hi = fastmath_detail::tanhPair (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
    _mm_storeu_ps (v, _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)));
#else
    for (int i = 0; i < 4; ++i)
        v[i] = fastmath_detail::tanhScalar (v[i]);
#endif
}

// Single-precision tanh of one value (the same evaluation as tanh4).
inline float tanhSingle (float x) noexcept
{
    float v[4] = { x, x, x, x };
    tanh4 (v);
    return v[0];
}

// Four sines and cosines at once, with the very steps of the two-value SSE2
// functions below on each lane (two SSE2 halves on the baseline, one AVX
// register where the calling loop is built for AVX2), so the results are
// the same to the bit.
#if defined(MURMORA_VECTOR_EXTENSIONS)
namespace fastmath_detail
{
    // In place, always inlined: a 32-byte vector is never passed by value.
    // Nearest integer (ties to even, as the SSE2 conversion) of |x| < 2^51.
    inline __attribute__ ((always_inline)) void roundToWhole (Double4& x) noexcept
    {
        const Double4 shifter = { kShifter, kShifter, kShifter, kShifter };
        x = (x + shifter) - shifter;
    }

    // sin(t + q pi/2) for |t| <= pi/4 and whole quadrants q (as doubles); the
    // result replaces t.
    inline __attribute__ ((always_inline)) void quadrantSineQuad (Double4& t, const Double4& n) noexcept
    {
        const Double4 t2 = t * t;

        Double4 c = kC14 + t2 * kC16;
        c = kC12 + t2 * c;
        c = kC10 + t2 * c;
        c = kC8 + t2 * c;
        c = kC6 + t2 * c;
        c = kC4 + t2 * c;
        c = kC2 + t2 * c;
        c = 1.0 + t2 * c;

        Double4 s = kS13 + t2 * kS15;
        s = kS11 + t2 * s;
        s = kS9 + t2 * s;
        s = kS7 + t2 * s;
        s = kS5 + t2 * s;
        s = kS3 + t2 * s;
        s = t + t * (t2 * s);

        // Quadrant q mod 4: sin, cos, -sin, -cos.
        const Double4 shifter = { kShifter, kShifter, kShifter, kShifter };
        const Int4 q = (Int4) (n + shifter) - (Int4) shifter;
        const Int4 useCos = (q & 1) != 0;
        const Int4 negate = (q & 2) << 62;
        const Int4 chosen = (useCos & (Int4) c) | (~useCos & (Int4) s);
        t = (Double4) (chosen ^ negate);
    }

    inline __attribute__ ((always_inline)) void sinQuad (Double4& x) noexcept
    {
        Double4 n = x * kTwoOverPi;
        roundToWhole (n);
        Double4 t = (x - n * kHalfPiHi) - n * kHalfPiLo;
        quadrantSineQuad (t, n);
        x = t;
    }

    // cos(2 pi x) for phases in turns (see cosTurnsPair).
    inline __attribute__ ((always_inline)) void cosTurnsQuad (Double4& x) noexcept
    {
        Double4 n = x * 4.0;
        roundToWhole (n);
        const Double4 r = x - n * 0.25;
        Double4 t = r * kTwoPiHi + r * kTwoPiLo;
        quadrantSineQuad (t, n + 1.0);
        x = t;
    }
} // namespace fastmath_detail
#endif

// Hann windows of two grain pairs. Each pair's second grain runs half a turn
// after its first, so its window 0.5 - 0.5 cos(2 pi (phase + 1/2)) is
// 0.5 + 0.5 cos(2 pi phase): one cosine serves both grains of a pair.
struct GrainWindows
{
    float firstA, secondA; // pair A: the grain at phaseA and the one half a turn on
    float firstB, secondB;
};

inline GrainWindows hannWindowPairs (double phaseA, double phaseB) noexcept
{
#if defined(MURMORA_FASTMATH_SSE2)
    const __m128d c = fastmath_detail::cosTurnsPair (_mm_set_pd (phaseB, phaseA));
    const __m128d half = _mm_set1_pd (0.5);
    const __m128d first = _mm_sub_pd (half, _mm_mul_pd (half, c));
    const __m128d second = _mm_add_pd (half, _mm_mul_pd (half, c));
    const __m128 f = _mm_cvtpd_ps (first);
    const __m128 s = _mm_cvtpd_ps (second);
    return { _mm_cvtss_f32 (f), _mm_cvtss_f32 (s), _mm_cvtss_f32 (_mm_shuffle_ps (f, f, 1)), _mm_cvtss_f32 (_mm_shuffle_ps (s, s, 1)) };
#else
    const double ca = fastmath_detail::cosTurnsScalar (phaseA);
    const double cb = fastmath_detail::cosTurnsScalar (phaseB);
    return { static_cast<float> (0.5 - 0.5 * ca), static_cast<float> (0.5 + 0.5 * ca),
             static_cast<float> (0.5 - 0.5 * cb), static_cast<float> (0.5 + 0.5 * cb) };
#endif
}

// Hann windows of the grain pairs of two samples at once.
inline void hannWindowPairs (double phaseA0, double phaseB0, double phaseA1, double phaseB1,
                             GrainWindows& first, GrainWindows& second) noexcept
{
#if defined(MURMORA_VECTOR_EXTENSIONS)
    using fastmath_detail::Double4;
    Double4 c = { phaseA0, phaseB0, phaseA1, phaseB1 };
    fastmath_detail::cosTurnsQuad (c);
    typedef float Single4 __attribute__ ((vector_size (16)));
    const Single4 rising = __builtin_convertvector (0.5 - 0.5 * c, Single4);
    const Single4 falling = __builtin_convertvector (0.5 + 0.5 * c, Single4);
    first = { rising[0], falling[0], rising[1], falling[1] };
    second = { rising[2], falling[2], rising[3], falling[3] };
#else
    first = hannWindowPairs (phaseA0, phaseB0);
    second = hannWindowPairs (phaseA1, phaseB1);
#endif
}

// sin of two arguments in radians (each within a few turns of zero).
inline void sin2 (double a, double b, double& sinA, double& sinB) noexcept
{
#if defined(MURMORA_FASTMATH_SSE2)
    const __m128d s = fastmath_detail::sinPair (_mm_set_pd (b, a));
    sinA = _mm_cvtsd_f64 (s);
    sinB = _mm_cvtsd_f64 (_mm_unpackhi_pd (s, s));
#else
    sinA = fastmath_detail::sinScalar (a);
    sinB = fastmath_detail::sinScalar (b);
#endif
}

// sin of four arguments in radians (each within a few turns of zero).
inline void sin4 (const double* x, double* out) noexcept
{
#if defined(MURMORA_VECTOR_EXTENSIONS)
    using fastmath_detail::Double4;
    Double4 s = { x[0], x[1], x[2], x[3] };
    fastmath_detail::sinQuad (s);
    for (int i = 0; i < 4; ++i)
        out[i] = s[i];
#else
    sin2 (x[0], x[1], out[0], out[1]);
    sin2 (x[2], x[3], out[2], out[3]);
#endif
}

// Square root without the library's error handling (the same IEEE result).
inline float sqrtSingle (float x) noexcept
{
#if defined(MURMORA_FASTMATH_SSE2)
    return _mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (x)));
#else
    return std::sqrt (x);
#endif
}

} // namespace murmora
