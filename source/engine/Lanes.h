#pragma once

// The small vector layer every unit computes with: four floats (Float4) and
// one, two or four doubles (DoubleLanes<1, 2, 4>) with their 64-bit integer
// lanes. Every operation is the plain IEEE one lane by lane, so code written
// once over these types takes the same steps in the same order on every build:
// GCC's and Clang's generic vectors, SSE2 intrinsics only (as MSVC builds it,
// or with MURMORA_NO_VECTOR_EXTENSIONS) and plain C++ (MURMORA_NO_SIMD).

#include <cmath>
#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)) && ! defined(MURMORA_NO_SIMD)
 #include <emmintrin.h>
 #define MURMORA_FASTMATH_SSE2 1
#endif

#if defined(MURMORA_FASTMATH_SSE2) && defined(__GNUC__) && ! defined(MURMORA_NO_VECTOR_EXTENSIONS)
 #define MURMORA_VECTOR_EXTENSIONS 1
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

// The per-block loops are built twice where the toolchain can pick at load
// time: for the baseline and for processors with AVX2 (VEX encoding, no fused
// multiply-add, so the results are the same to the bit).
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && ! defined(MURMORA_NO_CPU_DISPATCH)
 #define MURMORA_BLOCK_LOOP __attribute__ ((target_clones ("avx2", "default")))
#else
 #define MURMORA_BLOCK_LOOP
#endif

namespace murmora
{

// Four floats.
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

    // Lanes 0 and 1 into two adjacent floats.
    void storePair (float* p) const noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); }

    // std::max and std::min lane by lane: b where a < b (where b < a), else a,
    // so a lane of `a` that is not a number stays.
    static Float4 larger (Float4 a, Float4 b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
    static Float4 smaller (Float4 a, Float4 b) noexcept { return { _mm_min_ps (b.v, a.v) }; }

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
    static Float4 larger (Float4 a, Float4 b) noexcept
    {
        return { { a.v[0] < b.v[0] ? b.v[0] : a.v[0], a.v[1] < b.v[1] ? b.v[1] : a.v[1], a.v[2] < b.v[2] ? b.v[2] : a.v[2], a.v[3] < b.v[3] ? b.v[3] : a.v[3] } };
    }
    static Float4 smaller (Float4 a, Float4 b) noexcept
    {
        return { { b.v[0] < a.v[0] ? b.v[0] : a.v[0], b.v[1] < a.v[1] ? b.v[1] : a.v[1], b.v[2] < a.v[2] ? b.v[2] : a.v[2], b.v[3] < a.v[3] ? b.v[3] : a.v[3] } };
    }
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
// `like`, and the square root.
MURMORA_ALWAYS_INLINE float lanesOf (float x, float) noexcept { return x; }
MURMORA_ALWAYS_INLINE Float4 lanesOf (float x, Float4) noexcept { return Float4::fill (x); }
MURMORA_ALWAYS_INLINE float squareRoot (float x) noexcept { return sqrtSingle (x); }
MURMORA_ALWAYS_INLINE Float4 squareRoot (Float4 x) noexcept { return x.sqrt(); }

// N doubles and their bit patterns as N 64-bit integers. Each form has: the
// four arithmetic operators (with lanes or a scalar on the right), fill,
// limitedTo (the lane, or the limit where the lane exceeds it; a NaN stays),
// bits/fromBits, lookup (table[index] per lane) and, on the bits, & | ^,
// + and - of lanes, and shifts by a constant (right shifts logical).
template <int N>
struct DoubleLanes;

// Bits in a type whose operators the compiler applies lane by lane: one
// 64-bit integer, or a generic vector of them. Shifts go through the unsigned
// type, so that they are logical and defined for every value.
template <typename Whole, typename Unsigned>
struct GenericBitLanes
{
    Whole v;
    friend GenericBitLanes operator& (GenericBitLanes a, GenericBitLanes b) noexcept { return { a.v & b.v }; }
    friend GenericBitLanes operator| (GenericBitLanes a, GenericBitLanes b) noexcept { return { a.v | b.v }; }
    friend GenericBitLanes operator^ (GenericBitLanes a, GenericBitLanes b) noexcept { return { a.v ^ b.v }; }
    friend GenericBitLanes operator+ (GenericBitLanes a, GenericBitLanes b) noexcept { return { a.v + b.v }; }
    friend GenericBitLanes operator- (GenericBitLanes a, GenericBitLanes b) noexcept { return { a.v - b.v }; }
    GenericBitLanes operator~() const noexcept { return { ~v }; }
    static GenericBitLanes fill (std::int64_t x) noexcept { return { static_cast<Whole> (Whole {} + static_cast<long long> (x)) }; }
    template <int S> GenericBitLanes shiftedLeft() const noexcept { return { (Whole) ((Unsigned) v << S) }; }
    template <int S> GenericBitLanes shiftedRight() const noexcept { return { (Whole) ((Unsigned) v >> S) }; }
};

using BitLanes1 = GenericBitLanes<std::int64_t, std::uint64_t>;

template <>
struct DoubleLanes<1>
{
    using Bits = BitLanes1;
    double v;

    static DoubleLanes fill (double x) noexcept { return { x }; }
    friend DoubleLanes operator+ (DoubleLanes a, DoubleLanes b) noexcept { return { a.v + b.v }; }
    friend DoubleLanes operator- (DoubleLanes a, DoubleLanes b) noexcept { return { a.v - b.v }; }
    friend DoubleLanes operator* (DoubleLanes a, DoubleLanes b) noexcept { return { a.v * b.v }; }
    friend DoubleLanes operator/ (DoubleLanes a, DoubleLanes b) noexcept { return { a.v / b.v }; }
    DoubleLanes limitedTo (double limit) const noexcept { return { v > limit ? limit : v }; }
    Bits bits() const noexcept { Bits b; std::memcpy (&b.v, &v, sizeof v); return b; }
    static DoubleLanes fromBits (Bits b) noexcept { DoubleLanes d; std::memcpy (&d.v, &b.v, sizeof d.v); return d; }
    static DoubleLanes lookup (const double* table, Bits index) noexcept { return { table[index.v] }; }
};

#if defined(MURMORA_FASTMATH_SSE2)
struct BitLanes2
{
    __m128i v;
    friend BitLanes2 operator& (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
    friend BitLanes2 operator| (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_or_si128 (a.v, b.v) }; }
    friend BitLanes2 operator^ (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_xor_si128 (a.v, b.v) }; }
    friend BitLanes2 operator+ (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_add_epi64 (a.v, b.v) }; }
    friend BitLanes2 operator- (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_sub_epi64 (a.v, b.v) }; }
    BitLanes2 operator~() const noexcept { return { _mm_xor_si128 (v, _mm_set1_epi32 (-1)) }; }
    static BitLanes2 fill (std::int64_t x) noexcept { return { _mm_set1_epi64x (x) }; }
    template <int S> BitLanes2 shiftedLeft() const noexcept { return { _mm_slli_epi64 (v, S) }; }
    template <int S> BitLanes2 shiftedRight() const noexcept { return { _mm_srli_epi64 (v, S) }; }
};

template <>
struct DoubleLanes<2>
{
    using Bits = BitLanes2;
    __m128d v;

    static DoubleLanes fill (double x) noexcept { return { _mm_set1_pd (x) }; }
    static DoubleLanes set (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }
    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    friend DoubleLanes operator+ (DoubleLanes a, DoubleLanes b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend DoubleLanes operator- (DoubleLanes a, DoubleLanes b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend DoubleLanes operator* (DoubleLanes a, DoubleLanes b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend DoubleLanes operator/ (DoubleLanes a, DoubleLanes b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
    // minpd hands out its second operand when either is not a number.
    DoubleLanes limitedTo (double limit) const noexcept { return { _mm_min_pd (_mm_set1_pd (limit), v) }; }
    Bits bits() const noexcept { return { _mm_castpd_si128 (v) }; }
    static DoubleLanes fromBits (Bits b) noexcept { return { _mm_castsi128_pd (b.v) }; }
    static DoubleLanes lookup (const double* table, Bits index) noexcept
    {
        const int low = _mm_cvtsi128_si32 (index.v), high = _mm_cvtsi128_si32 (_mm_unpackhi_epi64 (index.v, index.v));
        return { _mm_loadh_pd (_mm_load_sd (table + low), table + high) };
    }
};
#endif

#if defined(MURMORA_VECTOR_EXTENSIONS)
// Four lanes in the compiler's generic vectors: two SSE2 halves on the
// baseline, one AVX register where the calling loop is built for AVX2.
typedef double VectorDouble4 __attribute__ ((vector_size (32)));
typedef long long VectorWhole4 __attribute__ ((vector_size (32)));
typedef unsigned long long VectorUnsigned4 __attribute__ ((vector_size (32)));
typedef float VectorSingle4 __attribute__ ((vector_size (16)));
typedef float VectorSingle8 __attribute__ ((vector_size (32)));
typedef int VectorInt4 __attribute__ ((vector_size (16)));

using BitLanes4 = GenericBitLanes<VectorWhole4, VectorUnsigned4>;

template <>
struct DoubleLanes<4>
{
    using Bits = BitLanes4;
    VectorDouble4 v;

    static DoubleLanes fill (double x) noexcept { return { VectorDouble4 {} + x }; }
    friend DoubleLanes operator+ (DoubleLanes a, DoubleLanes b) noexcept { return { a.v + b.v }; }
    friend DoubleLanes operator- (DoubleLanes a, DoubleLanes b) noexcept { return { a.v - b.v }; }
    friend DoubleLanes operator* (DoubleLanes a, DoubleLanes b) noexcept { return { a.v * b.v }; }
    friend DoubleLanes operator/ (DoubleLanes a, DoubleLanes b) noexcept { return { a.v / b.v }; }
    DoubleLanes limitedTo (double limit) const noexcept { return { v > limit ? (VectorDouble4 {} + limit) : v }; }
    Bits bits() const noexcept { return { (VectorWhole4) v }; }
    static DoubleLanes fromBits (Bits b) noexcept { return { (VectorDouble4) b.v }; }
    static DoubleLanes lookup (const double* table, Bits index) noexcept
    {
        return { VectorDouble4 { table[index.v[0]], table[index.v[1]], table[index.v[2]], table[index.v[3]] } };
    }
};

// Eight floats broadcast (code written once for one, four or eight floats).
// Always inlined, so how a baseline build would return eight-lane vectors never matters.
#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif
MURMORA_ALWAYS_INLINE VectorSingle8 lanesOf (float x, VectorSingle8) noexcept { return VectorSingle8 {} + x; }
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif
#endif

// A scalar on the right of an operator works on every lane.
template <int N> MURMORA_ALWAYS_INLINE DoubleLanes<N> operator+ (DoubleLanes<N> a, double b) noexcept { return a + DoubleLanes<N>::fill (b); }
template <int N> MURMORA_ALWAYS_INLINE DoubleLanes<N> operator- (DoubleLanes<N> a, double b) noexcept { return a - DoubleLanes<N>::fill (b); }
template <int N> MURMORA_ALWAYS_INLINE DoubleLanes<N> operator* (DoubleLanes<N> a, double b) noexcept { return a * DoubleLanes<N>::fill (b); }

} // namespace murmora

// ---- operations the tape lines and heads use ----
//
// A read of a stereo line is written once for one sample or four: its
// positions (double), the line indices they fall between (int), the samples
// (float), and the marks that comparisons of indices leave (a bool for one
// sample; for four, all bits set in the lanes where the comparison holds).

namespace murmora
{

// One sample's forms.
MURMORA_ALWAYS_INLINE int truncatedIndex (double position) noexcept { return static_cast<int> (position); }
MURMORA_ALWAYS_INLINE double positionOf (int index) noexcept { return static_cast<double> (index); }
MURMORA_ALWAYS_INLINE float singleOf (double x) noexcept { return static_cast<float> (x); }
MURMORA_ALWAYS_INLINE int where (bool mark, int a, int b) noexcept { return mark ? a : b; }
MURMORA_ALWAYS_INLINE float larger (float a, float b) noexcept { return a < b ? b : a; }
MURMORA_ALWAYS_INLINE Float4 larger (Float4 a, Float4 b) noexcept { return Float4::larger (a, b); }
MURMORA_ALWAYS_INLINE float magnitude (float x) noexcept { return std::fabs (x); }
MURMORA_ALWAYS_INLINE Float4 magnitude (Float4 x) noexcept { return x.abs(); }

// The value at `p` in the form of `like`'s lanes (one here), and a value stored there.
MURMORA_ALWAYS_INLINE double loadAs (const double* p, int) noexcept { return *p; }
MURMORA_ALWAYS_INLINE float loadAs (const float* p, int) noexcept { return *p; }
MURMORA_ALWAYS_INLINE float loadAs (const float* p, float) noexcept { return *p; }
MURMORA_ALWAYS_INLINE void store (float* p, float x) noexcept { *p = x; }
MURMORA_ALWAYS_INLINE Float4 loadAs (const float* p, Float4) noexcept { return Float4::load (p); }
MURMORA_ALWAYS_INLINE void store (float* p, Float4 x) noexcept { x.store (p); }

// The stereo pair at `index` of interleaved samples where `valid`, else silence.
MURMORA_ALWAYS_INLINE void loadPairsWhere (bool valid, const float* interleaved, int index, float& left, float& right) noexcept
{
    left = right = 0.0f;

    if (valid)
    {
        left = interleaved[2 * index];
        right = interleaved[2 * index + 1];
    }
}

// Four samples' forms, where the compiler's generic vectors are at hand.
#if defined(MURMORA_VECTOR_EXTENSIONS)
typedef int LineIndexVector __attribute__ ((vector_size (16)));
typedef double LinePositionVector __attribute__ ((vector_size (32)));
typedef float LineSampleVector __attribute__ ((vector_size (16)));

// Four line indices (or ages, or counts), and the marks their comparisons leave.
struct Index4
{
    LineIndexVector v;

    Index4() noexcept : v {} {}
    Index4 (int x) noexcept : v (LineIndexVector {} + x) {}
    explicit Index4 (LineIndexVector lanes) noexcept : v (lanes) {}

    // first, first + 1, first + 2, first + 3.
    static Index4 counting (int first) noexcept { return Index4 (first + LineIndexVector { 0, 1, 2, 3 }); }

    friend Index4 operator+ (Index4 a, Index4 b) noexcept { return Index4 (a.v + b.v); }
    friend Index4 operator- (Index4 a, Index4 b) noexcept { return Index4 (a.v - b.v); }
    friend Index4 operator< (Index4 a, Index4 b) noexcept { return Index4 (a.v < b.v); }
    friend Index4 operator<= (Index4 a, Index4 b) noexcept { return Index4 (a.v <= b.v); }
    friend Index4 operator> (Index4 a, Index4 b) noexcept { return Index4 (a.v > b.v); }
    friend Index4 operator>= (Index4 a, Index4 b) noexcept { return Index4 (a.v >= b.v); }
    friend Index4 operator== (Index4 a, Index4 b) noexcept { return Index4 (a.v == b.v); }
    friend Index4 operator& (Index4 a, Index4 b) noexcept { return Index4 (a.v & b.v); }
    friend Index4 operator| (Index4 a, Index4 b) noexcept { return Index4 (a.v | b.v); }
    Index4& operator|= (Index4 b) noexcept { v |= b.v; return *this; }

    // The first lane marked, 4 if none is.
    int firstMarked() const noexcept { return v[0] != 0 ? 0 : v[1] != 0 ? 1 : v[2] != 0 ? 2 : v[3] != 0 ? 3 : 4; }
};

MURMORA_ALWAYS_INLINE Index4 where (Index4 mark, Index4 a, Index4 b) noexcept { return Index4 (mark.v ? a.v : b.v); }

MURMORA_ALWAYS_INLINE DoubleLanes<4> loadAs (const double* p, Index4) noexcept { return { LinePositionVector { p[0], p[1], p[2], p[3] } }; }
MURMORA_ALWAYS_INLINE Float4 loadAs (const float* p, Index4) noexcept { return Float4::load (p); }
MURMORA_ALWAYS_INLINE Index4 truncatedIndex (DoubleLanes<4> positions) noexcept { return Index4 (__builtin_convertvector (positions.v, LineIndexVector)); }
MURMORA_ALWAYS_INLINE DoubleLanes<4> positionOf (Index4 index) noexcept { return { __builtin_convertvector (index.v, LinePositionVector) }; }
MURMORA_ALWAYS_INLINE Float4 singleOf (DoubleLanes<4> x) noexcept { return { (__m128) __builtin_convertvector (x.v, LineSampleVector) }; }

// Positions at most one length outside brought into 0 <= p < length; false if
// a lane is further out (or not a number), for the caller to take those one by one.
MURMORA_ALWAYS_INLINE bool wrappedInto (DoubleLanes<4>& positions, int length) noexcept
{
    const double l = static_cast<double> (length);
    LinePositionVector p = positions.v;
    p = p < 0.0 ? p + l : (p >= l ? p - l : p);
    positions.v = p;
    const auto within = (p >= 0.0) & (p < l);
    return (within[0] & within[1] & within[2] & within[3]) != 0;
}

MURMORA_ALWAYS_INLINE void loadPairsWhere (Index4 valid, const float* interleaved, Index4 index, Float4& left, Float4& right) noexcept
{
    LineSampleVector l {}, r {};
    for (int k = 0; k < 4; ++k)
    {
        l[k] = interleaved[2 * index.v[k]];
        r[k] = interleaved[2 * index.v[k] + 1];
    }
    left = { _mm_and_ps ((__m128) l, (__m128) valid.v) };
    right = { _mm_and_ps ((__m128) r, (__m128) valid.v) };
}
#endif

} // namespace murmora
