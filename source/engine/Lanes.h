#pragma once

// The engine's vector vocabulary, and the one place that spells vectors: four
// floats (Float4), eight floats (Float8), N doubles (DoubleLanes<N>) with their
// bit patterns as 64-bit integers, four 32-bit integers (Int4), and the
// conversions and rearrangements between them. Every operation is the plain
// IEEE one lane by lane (VEX encoding, no fused multiply-add), so code written
// once over these types plays the same to the bit in every form of the engine.
// On x86-64 it is built in two forms, each in a namespace of its own so that
// they share no inline function, and the Engine picks one (Engine.h): wide
// (GCC's generic vectors, its block loops for AVX2) and narrow (SSE2; without
// AVX the generic vectors would live on the stack). Elsewhere, or with
// MURMORA_NO_SIMD, the narrow form is plain C++. Lanes a form has no register
// for are two halves of the narrower type.

#include <cmath>
#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)) && ! defined(MURMORA_NO_SIMD)
 #include <emmintrin.h>
 #define MURMORA_FASTMATH_SSE2 1
#endif

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
 #include <xmmintrin.h>
 #define MURMORA_HAS_MXCSR 1
#endif

#if defined(__GNUC__) || defined(__clang__)
 #define MURMORA_ALWAYS_INLINE inline __attribute__ ((always_inline))
 #define MURMORA_LAMBDA_INLINE __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define MURMORA_ALWAYS_INLINE __forceinline
 #define MURMORA_LAMBDA_INLINE
#else
 #define MURMORA_ALWAYS_INLINE inline
 #define MURMORA_LAMBDA_INLINE
#endif

#if defined(MURMORA_WIDE_FORM)
 #define MURMORA_FORM wide
 #define MURMORA_VECTOR_EXTENSIONS 1
 #define MURMORA_BLOCK_LOOP __attribute__ ((target ("avx2")))
#else
 #define MURMORA_FORM narrow
 #define MURMORA_BLOCK_LOOP
#endif

// Eight-lane values pass only between always-inlined functions, so how a
// baseline build would pass them to a function of its own never matters.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace murmora
{
inline namespace MURMORA_FORM
{

#if defined(MURMORA_VECTOR_EXTENSIONS)
// The compiler's generic vectors: one AVX register in the block loops.
typedef double VectorDouble4 __attribute__ ((vector_size (32)));
typedef long long VectorWhole4 __attribute__ ((vector_size (32)));
typedef unsigned long long VectorUnsigned4 __attribute__ ((vector_size (32)));
typedef float VectorSingle4 __attribute__ ((vector_size (16)));
typedef float VectorSingle8 __attribute__ ((vector_size (32)));
typedef int VectorInt4 __attribute__ ((vector_size (16)));
#endif

// Four floats.
struct Float4
{
#if defined(MURMORA_FASTMATH_SSE2)
    __m128 v;

    static Float4 set (float a, float b, float c, float d) noexcept { return { _mm_set_ps (d, c, b, a) }; }
    static Float4 fill (float a) noexcept { return { _mm_set1_ps (a) }; }

    // Swaps the halves: { c, d, a, b }.
    Float4 swapHalves() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)) }; }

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

    // Lanes 0 and 1 into two adjacent floats.
    void storePair (float* p) const noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); }

    // std::max and std::min lane by lane: b where a < b (where b < a), else a,
    // so a lane of `a` that is not a number stays.
    static Float4 larger (Float4 a, Float4 b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
    static Float4 smaller (Float4 a, Float4 b) noexcept { return { _mm_min_ps (b.v, a.v) }; }

    // All bits set in each lane where a > b or either is not a number, and
    // whether any lane of such a mask is set.
    static Float4 outside (Float4 a, Float4 b) noexcept { return { _mm_cmpnle_ps (a.v, b.v) }; }
    friend Float4 operator| (Float4 a, Float4 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
    bool anySet() const noexcept { return _mm_movemask_ps (v) != 0; }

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
    static Float4 highHalves (Float4 a, Float4 b) noexcept { return { { a.v[2], a.v[3], b.v[2], b.v[3] } }; }
    static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    Float4 swapNeighbours() const noexcept { return { { v[1], v[0], v[3], v[2] } }; }
    Float4 abs() const noexcept { return { { std::fabs (v[0]), std::fabs (v[1]), std::fabs (v[2]), std::fabs (v[3]) } }; }
    Float4 sqrt() const noexcept { return { { std::sqrt (v[0]), std::sqrt (v[1]), std::sqrt (v[2]), std::sqrt (v[3]) } }; }
    void store (float* p) const noexcept { p[0] = v[0]; p[1] = v[1]; p[2] = v[2]; p[3] = v[3]; }
    void storePair (float* p) const noexcept { p[0] = v[0]; p[1] = v[1]; }
    template <typename Rule>
    static Float4 each (Float4 a, Float4 b, Rule rule) noexcept { return { { rule (a.v[0], b.v[0]), rule (a.v[1], b.v[1]), rule (a.v[2], b.v[2]), rule (a.v[3], b.v[3]) } }; }
    static Float4 larger (Float4 a, Float4 b) noexcept { return each (a, b, [] (float x, float y) { return x < y ? y : x; }); }
    static Float4 smaller (Float4 a, Float4 b) noexcept { return each (a, b, [] (float x, float y) { return y < x ? y : x; }); }
    static Float4 outside (Float4 a, Float4 b) noexcept { return each (a, b, [] (float x, float y) { return fromBits (! (x <= y) ? ~0u : 0u); }); }
    friend Float4 operator| (Float4 a, Float4 b) noexcept { return each (a, b, [] (float x, float y) { return fromBits (bitsOf (x) | bitsOf (y)); }); }
    bool anySet() const noexcept { return ((bitsOf (v[0]) | bitsOf (v[1]) | bitsOf (v[2]) | bitsOf (v[3])) >> 31) != 0; }
    static std::uint32_t bitsOf (float x) noexcept { std::uint32_t b; std::memcpy (&b, &x, sizeof b); return b; }
    static float fromBits (std::uint32_t b) noexcept { float x; std::memcpy (&x, &b, sizeof x); return x; }
    float lane0() const noexcept { return v[0]; }
    float lane1() const noexcept { return v[1]; }
    float lane2() const noexcept { return v[2]; }
    float lane3() const noexcept { return v[3]; }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return { { a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3] } }; }
#endif

    // A stereo pair as lanes: left in lanes 0 and 2, right in 1 and 3.
    static Float4 pair (float left, float right) noexcept { return set (left, right, left, right); }

    // std::clamp lane by lane (a lane that is not a number stays).
    Float4 clamped (float lowest, float highest) const noexcept { return smaller (larger (*this, fill (lowest)), fill (highest)); }

    // std::max (|lane 0|, |lane 1|) in lane 0 (and the same pair's in lane 2):
    // the peak of a stereo pair.
    Float4 pairPeak() const noexcept
    {
        const Float4 magnitude = abs();
        return larger (magnitude, magnitude.swapNeighbours());
    }
};

// Square root without the library's error handling (the same IEEE result).
inline float sqrtSingle (float x) noexcept
{
#if defined(MURMORA_FASTMATH_SSE2)
    return _mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (x)));
#else
    return std::sqrt (x);
#endif
}

// Code written once for one float or four: a float broadcast to the lanes of
// `like`, the square root, the larger of two and the magnitude.
MURMORA_ALWAYS_INLINE float lanesOf (float x, float) noexcept { return x; }
MURMORA_ALWAYS_INLINE Float4 lanesOf (float x, Float4) noexcept { return Float4::fill (x); }
MURMORA_ALWAYS_INLINE float squareRoot (float x) noexcept { return sqrtSingle (x); }
MURMORA_ALWAYS_INLINE Float4 squareRoot (Float4 x) noexcept { return x.sqrt(); }
MURMORA_ALWAYS_INLINE float larger (float a, float b) noexcept { return a < b ? b : a; }
MURMORA_ALWAYS_INLINE Float4 larger (Float4 a, Float4 b) noexcept { return Float4::larger (a, b); }
MURMORA_ALWAYS_INLINE float magnitude (float x) noexcept { return std::fabs (x); }
MURMORA_ALWAYS_INLINE Float4 magnitude (Float4 x) noexcept { return x.abs(); }

} // namespace MURMORA_FORM
} // namespace murmora

#include "engine/DoubleLanes.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

// Eight floats.
#if defined(MURMORA_VECTOR_EXTENSIONS)
typedef VectorSingle8 Float8;

MURMORA_ALWAYS_INLINE Float8 lanesOf (float x, Float8) noexcept { return Float8 { x, x, x, x, x, x, x, x }; }
MURMORA_ALWAYS_INLINE Float8 joined (Float4 low, Float4 high) noexcept { return __builtin_shufflevector (low.v, high.v, 0, 1, 2, 3, 4, 5, 6, 7); }
MURMORA_ALWAYS_INLINE Float4 lowHalf (Float8 x) noexcept { return { __builtin_shufflevector (x, x, 0, 1, 2, 3) }; }
MURMORA_ALWAYS_INLINE Float4 highHalf (Float8 x) noexcept { return { __builtin_shufflevector (x, x, 4, 5, 6, 7) }; }

// Each lane of x twice: { x0, x0, x1, x1, x2, x2, x3, x3 }.
MURMORA_ALWAYS_INLINE Float8 eachTwice (Float4 x) noexcept { return __builtin_shufflevector (x.v, x.v, 0, 0, 1, 1, 2, 2, 3, 3); }

// Lanes 0 and 1 of `a` and `b` each twice: { a0, a0, a1, a1, b0, b0, b1, b1 },
// and lanes 2 and 3 likewise.
MURMORA_ALWAYS_INLINE Float8 lowHalvesTwice (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a.v, b.v, 0, 0, 1, 1, 4, 4, 5, 5); }
MURMORA_ALWAYS_INLINE Float8 highHalvesTwice (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a.v, b.v, 2, 2, 3, 3, 6, 6, 7, 7); }

MURMORA_ALWAYS_INLINE Float8 loadEight (const float* p) noexcept
{
    Float8 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

MURMORA_ALWAYS_INLINE void storeEight (float* p, Float8 v) noexcept { std::memcpy (p, &v, sizeof v); }

// A stereo pair, then three of the four stereo pairs of x (0..3).
template <int B, int C, int D>
MURMORA_ALWAYS_INLINE Float8 pairThenPairsOf (float left, float right, Float8 x) noexcept
{
    return __builtin_shufflevector (x, Float8 { left, right }, 8, 9, 2 * B, 2 * B + 1, 2 * C, 2 * C + 1, 2 * D, 2 * D + 1);
}

// The stereo pairs at four places (offset by `offset` floats): the pair at
// place k in lanes 2k and 2k + 1 of `first`, the pair after it in `second`.
MURMORA_ALWAYS_INLINE void pairsAt (const float* const* places, int offset, Float8& first, Float8& second) noexcept
{
    // Pairs as 64-bit lanes, to move whole pairs between lanes.
    typedef double Pairs2 __attribute__ ((vector_size (16)));
    typedef double Pairs4 __attribute__ ((vector_size (32)));
    const auto twoPairs = [offset] (const float* p) MURMORA_LAMBDA_INLINE { return (Pairs2) Float4::load (p + offset).v; };

    const Pairs4 evenPlaces = __builtin_shufflevector (twoPairs (places[0]), twoPairs (places[2]), 0, 1, 2, 3);
    const Pairs4 oddPlaces = __builtin_shufflevector (twoPairs (places[1]), twoPairs (places[3]), 0, 1, 2, 3);
    first = (Float8) __builtin_shufflevector (evenPlaces, oddPlaces, 0, 4, 2, 6);
    second = (Float8) __builtin_shufflevector (evenPlaces, oddPlaces, 1, 5, 3, 7);
}

// Eight rows of four lanes as four columns of eight: lane r of columns[c] is
// lane c of rows[r].
MURMORA_ALWAYS_INLINE void transposed (const Float4* rows, Float8* columns) noexcept
{
    const Float8 r04 = joined (rows[0], rows[4]), r15 = joined (rows[1], rows[5]);
    const Float8 r26 = joined (rows[2], rows[6]), r37 = joined (rows[3], rows[7]);
    const Float8 c01a = __builtin_shufflevector (r04, r15, 0, 8, 1, 9, 4, 12, 5, 13);
    const Float8 c01b = __builtin_shufflevector (r26, r37, 0, 8, 1, 9, 4, 12, 5, 13);
    const Float8 c23a = __builtin_shufflevector (r04, r15, 2, 10, 3, 11, 6, 14, 7, 15);
    const Float8 c23b = __builtin_shufflevector (r26, r37, 2, 10, 3, 11, 6, 14, 7, 15);
    columns[0] = __builtin_shufflevector (c01a, c01b, 0, 1, 8, 9, 4, 5, 12, 13);
    columns[1] = __builtin_shufflevector (c01a, c01b, 2, 3, 10, 11, 6, 7, 14, 15);
    columns[2] = __builtin_shufflevector (c23a, c23b, 0, 1, 8, 9, 4, 5, 12, 13);
    columns[3] = __builtin_shufflevector (c23a, c23b, 2, 3, 10, 11, 6, 7, 14, 15);
}
#else
struct Float8
{
    Float4 low, high;

    friend Float8 operator+ (Float8 a, Float8 b) noexcept { return { a.low + b.low, a.high + b.high }; }
    friend Float8 operator- (Float8 a, Float8 b) noexcept { return { a.low - b.low, a.high - b.high }; }
    friend Float8 operator* (Float8 a, Float8 b) noexcept { return { a.low * b.low, a.high * b.high }; }
    friend Float8 operator/ (Float8 a, Float8 b) noexcept { return { a.low / b.low, a.high / b.high }; }
};

MURMORA_ALWAYS_INLINE Float8 lanesOf (float x, Float8) noexcept { return { Float4::fill (x), Float4::fill (x) }; }
MURMORA_ALWAYS_INLINE Float8 joined (Float4 low, Float4 high) noexcept { return { low, high }; }
MURMORA_ALWAYS_INLINE Float4 lowHalf (Float8 x) noexcept { return x.low; }
MURMORA_ALWAYS_INLINE Float4 highHalf (Float8 x) noexcept { return x.high; }
MURMORA_ALWAYS_INLINE Float8 loadEight (const float* p) noexcept { return { Float4::load (p), Float4::load (p + 4) }; }

MURMORA_ALWAYS_INLINE void storeEight (float* p, Float8 v) noexcept
{
    v.low.store (p);
    v.high.store (p + 4);
}

MURMORA_ALWAYS_INLINE Float8 eachTwice (Float4 x) noexcept
{
    return { Float4::set (x.lane0(), x.lane0(), x.lane1(), x.lane1()), Float4::set (x.lane2(), x.lane2(), x.lane3(), x.lane3()) };
}

MURMORA_ALWAYS_INLINE Float8 lowHalvesTwice (Float4 a, Float4 b) noexcept { return eachTwice (Float4::lowHalves (a, b)); }
MURMORA_ALWAYS_INLINE Float8 highHalvesTwice (Float4 a, Float4 b) noexcept { return eachTwice (Float4::highHalves (a, b)); }
template <int B, int C, int D>
MURMORA_ALWAYS_INLINE Float8 pairThenPairsOf (float left, float right, Float8 x) noexcept
{
    float all[8];
    storeEight (all, x);
    return { Float4::set (left, right, all[2 * B], all[2 * B + 1]), Float4::set (all[2 * C], all[2 * C + 1], all[2 * D], all[2 * D + 1]) };
}

MURMORA_ALWAYS_INLINE void pairsAt (const float* const* places, int offset, Float8& first, Float8& second) noexcept
{
    const float* const* p = places;
    const auto near = [offset] (const float* a, const float* b) { return Float4::lowHalves (Float4::load (a + offset), Float4::load (b + offset)); };
    const auto far = [offset] (const float* a, const float* b) { return Float4::highHalves (Float4::load (a + offset), Float4::load (b + offset)); };
    first = { near (p[0], p[1]), near (p[2], p[3]) };
    second = { far (p[0], p[1]), far (p[2], p[3]) };
}

MURMORA_ALWAYS_INLINE void transposed (const Float4* rows, Float8* columns) noexcept
{
    float all[32];
    for (int r = 0; r < 8; ++r)
        rows[r].store (all + 4 * r);
    for (int c = 0; c < 4; ++c)
        columns[c] = { Float4::set (all[c], all[4 + c], all[8 + c], all[12 + c]), Float4::set (all[16 + c], all[20 + c], all[24 + c], all[28 + c]) };
}
#endif

// Flushes denormal results and inputs to zero while it lives, then restores
// the caller's mode: a decaying tail never drops into the slow denormal range.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if defined(MURMORA_HAS_MXCSR)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u); // FTZ | DAZ
#elif defined(__aarch64__)
        asm volatile ("mrs %0, fpcr" : "=r"(saved));
        asm volatile ("msr fpcr, %0" : : "r"(saved | (1ull << 24)));
#endif
    }

    ~ScopedFlushDenormals()
    {
#if defined(MURMORA_HAS_MXCSR)
        _mm_setcsr (saved);
#elif defined(__aarch64__)
        asm volatile ("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if defined(MURMORA_HAS_MXCSR)
    unsigned int saved = 0;
#elif defined(__aarch64__)
    unsigned long long saved = 0;
#endif
};

// Whether the processor runs the wide form's block loops: AVX2, with an
// operating system that keeps its registers.
inline bool processorRunsWideForm() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

// A scalar on the right of an operator works on every lane.
template <int N> MURMORA_ALWAYS_INLINE DoubleLanes<N> operator+ (DoubleLanes<N> a, double b) noexcept { return a + DoubleLanes<N>::fill (b); }
template <int N> MURMORA_ALWAYS_INLINE DoubleLanes<N> operator- (DoubleLanes<N> a, double b) noexcept { return a - DoubleLanes<N>::fill (b); }
template <int N> MURMORA_ALWAYS_INLINE DoubleLanes<N> operator* (DoubleLanes<N> a, double b) noexcept { return a * DoubleLanes<N>::fill (b); }

// ---- code written once for one sample or four ----
//
// The tape lines' reads and the level guards are written once over one sample
// or four lanes: positions (double, DoubleLanes<4>), line indices (int, Int4),
// samples (float, Float4), and the marks that comparisons of indices leave (a
// bool, or an Int4 mask). Here are the choice, loads and stores both forms share.

MURMORA_ALWAYS_INLINE int where (bool mark, int a, int b) noexcept { return mark ? a : b; }

// The value at `p` in the form of `like`'s lanes (one for an int or a float),
// and a value stored there.
MURMORA_ALWAYS_INLINE double loadAs (const double* p, int) noexcept { return *p; }
MURMORA_ALWAYS_INLINE float loadAs (const float* p, int) noexcept { return *p; }
MURMORA_ALWAYS_INLINE float loadAs (const float* p, float) noexcept { return *p; }
MURMORA_ALWAYS_INLINE void store (float* p, float x) noexcept { *p = x; }
MURMORA_ALWAYS_INLINE Float4 loadAs (const float* p, Float4) noexcept { return Float4::load (p); }
MURMORA_ALWAYS_INLINE void store (float* p, Float4 x) noexcept { x.store (p); }

#if defined(MURMORA_VECTOR_EXTENSIONS)
MURMORA_ALWAYS_INLINE DoubleLanes<4> loadAs (const double* p, Int4) noexcept { return DoubleLanes<4>::load (p); }
MURMORA_ALWAYS_INLINE Float4 loadAs (const float* p, Int4) noexcept { return Float4::load (p); }
#endif

} // namespace MURMORA_FORM
} // namespace murmora
