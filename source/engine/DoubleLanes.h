#pragma once

// N doubles and their bit patterns as N 64-bit integers, and their
// conversions to and from floats and whole numbers: the double half of the
// vector vocabulary (read through Lanes.h, which sets the build's choices).
// Every width has the same operations; fill takes no -0 (the generic vectors
// broadcast by adding to +0, their cheapest way) and limitedTo a positive limit.

#include <cstdint>
#include <cstring>

namespace murmora
{
inline namespace MURMORA_FORM
{

// N doubles as two halves of N / 2: the form of any width the build has no
// register for.
template <int N>
struct DoubleLanes;

template <typename Half>
struct SplitBits
{
    Half low, high;
    static constexpr int halfWidth = Half::width;
    static constexpr int width = 2 * halfWidth;

    friend SplitBits operator& (SplitBits a, SplitBits b) noexcept { return { a.low & b.low, a.high & b.high }; }
    friend SplitBits operator| (SplitBits a, SplitBits b) noexcept { return { a.low | b.low, a.high | b.high }; }
    friend SplitBits operator^ (SplitBits a, SplitBits b) noexcept { return { a.low ^ b.low, a.high ^ b.high }; }
    friend SplitBits operator+ (SplitBits a, SplitBits b) noexcept { return { a.low + b.low, a.high + b.high }; }
    friend SplitBits operator- (SplitBits a, SplitBits b) noexcept { return { a.low - b.low, a.high - b.high }; }
    SplitBits operator~() const noexcept { return { ~low, ~high }; }
    static SplitBits fill (std::int64_t x) noexcept { return { Half::fill (x), Half::fill (x) }; }
    static SplitBits load (const std::int64_t* p) noexcept { return { Half::load (p), Half::load (p + halfWidth) }; }
    std::int64_t lane (int k) const noexcept { return k < halfWidth ? low.lane (k) : high.lane (k - halfWidth); }
    bool allSet() const noexcept { return low.allSet() && high.allSet(); }
    template <int S> SplitBits shiftedLeft() const noexcept { return { low.template shiftedLeft<S>(), high.template shiftedLeft<S>() }; }
    template <int S> SplitBits shiftedRight() const noexcept { return { low.template shiftedRight<S>(), high.template shiftedRight<S>() }; }
};

template <int N>
struct DoubleLanes
{
    using Half = DoubleLanes<N / 2>;
    using Bits = SplitBits<typename Half::Bits>;
    Half low, high;

    static DoubleLanes fill (double x) noexcept { return { Half::fill (x), Half::fill (x) }; }
    static DoubleLanes set (double a, double b) noexcept { return { Half::fill (a), Half::fill (b) }; } // two lanes
    static DoubleLanes set (double a, double b, double c, double d) noexcept { return { Half::set (a, b), Half::set (c, d) }; } // four lanes
    static DoubleLanes load (const double* p) noexcept { return { Half::load (p), Half::load (p + N / 2) }; }
    void store (double* p) const noexcept { low.store (p); high.store (p + N / 2); }
    double lane (int k) const noexcept { return k < N / 2 ? low.lane (k) : high.lane (k - N / 2); }

    friend DoubleLanes operator+ (DoubleLanes a, DoubleLanes b) noexcept { return { a.low + b.low, a.high + b.high }; }
    friend DoubleLanes operator- (DoubleLanes a, DoubleLanes b) noexcept { return { a.low - b.low, a.high - b.high }; }
    friend DoubleLanes operator* (DoubleLanes a, DoubleLanes b) noexcept { return { a.low * b.low, a.high * b.high }; }
    friend DoubleLanes operator/ (DoubleLanes a, DoubleLanes b) noexcept { return { a.low / b.low, a.high / b.high }; }
    friend Bits operator< (DoubleLanes a, double b) noexcept { return { a.low < b, a.high < b }; }
    friend Bits operator>= (DoubleLanes a, double b) noexcept { return { a.low >= b, a.high >= b }; }
    DoubleLanes limitedTo (double limit) const noexcept { return { low.limitedTo (limit), high.limitedTo (limit) }; }
    Bits bits() const noexcept { return { low.bits(), high.bits() }; }
    static DoubleLanes fromBits (Bits b) noexcept { return { Half::fromBits (b.low), Half::fromBits (b.high) }; }
    static DoubleLanes lookup (const double* table, Bits index) noexcept { return { Half::lookup (table, index.low), Half::lookup (table, index.high) }; }

    // { a's low half, b's low half } and { a's high half, b's high half }.
    static DoubleLanes lowHalves (DoubleLanes a, DoubleLanes b) noexcept { return { a.low, b.low }; }
    static DoubleLanes highHalves (DoubleLanes a, DoubleLanes b) noexcept { return { a.high, b.high }; }
};

// Bits in a type whose operators the compiler applies lane by lane: one
// 64-bit integer, or a generic vector of them. Sums and shifts go through the
// unsigned type, so that they wrap, shifts are logical, and all are defined
// for every value.
template <typename Whole, typename Unsigned, int Width>
struct GenericBitLanes
{
    Whole v;
    static constexpr int width = Width;
    friend GenericBitLanes operator& (GenericBitLanes a, GenericBitLanes b) noexcept { return { a.v & b.v }; }
    friend GenericBitLanes operator| (GenericBitLanes a, GenericBitLanes b) noexcept { return { a.v | b.v }; }
    friend GenericBitLanes operator^ (GenericBitLanes a, GenericBitLanes b) noexcept { return { a.v ^ b.v }; }
    friend GenericBitLanes operator+ (GenericBitLanes a, GenericBitLanes b) noexcept { return { (Whole) ((Unsigned) a.v + (Unsigned) b.v) }; }
    friend GenericBitLanes operator- (GenericBitLanes a, GenericBitLanes b) noexcept { return { (Whole) ((Unsigned) a.v - (Unsigned) b.v) }; }
    GenericBitLanes operator~() const noexcept { return { ~v }; }
    static GenericBitLanes fill (std::int64_t x) noexcept { return { static_cast<Whole> (Whole {} + static_cast<long long> (x)) }; }
    static GenericBitLanes load (const std::int64_t* p) noexcept { GenericBitLanes b; std::memcpy (&b.v, p, sizeof b.v); return b; }
    template <int S> GenericBitLanes shiftedLeft() const noexcept { return { (Whole) ((Unsigned) v << S) }; }
    template <int S> GenericBitLanes shiftedRight() const noexcept { return { (Whole) ((Unsigned) v >> S) }; }

    std::int64_t lane (int k) const noexcept
    {
        if constexpr (Width == 1)
            return v;
        else
            return v[k];
    }

    bool allSet() const noexcept
    {
        if constexpr (Width == 1)
            return v != 0;
#if defined(MURMORA_VECTOR_EXTENSIONS)
        else
        {
            // Both halves' masks and-ed first, so that the test is one SSE2
            // step on the baseline as well as with AVX2.
            typedef long long Whole2 __attribute__ ((vector_size (16)));
            const Whole2 both = __builtin_shufflevector (v, v, 0, 1) & __builtin_shufflevector (v, v, 2, 3);
            return _mm_movemask_pd ((__m128d) both) == 3;
        }
#endif
    }
};

using BitLanes1 = GenericBitLanes<std::int64_t, std::uint64_t, 1>;

template <>
struct DoubleLanes<1>
{
    using Bits = BitLanes1;
    double v;

    static DoubleLanes fill (double x) noexcept { return { x }; }
    static DoubleLanes load (const double* p) noexcept { return { *p }; }
    void store (double* p) const noexcept { *p = v; }
    double lane (int) const noexcept { return v; }
    friend DoubleLanes operator+ (DoubleLanes a, DoubleLanes b) noexcept { return { a.v + b.v }; }
    friend DoubleLanes operator- (DoubleLanes a, DoubleLanes b) noexcept { return { a.v - b.v }; }
    friend DoubleLanes operator* (DoubleLanes a, DoubleLanes b) noexcept { return { a.v * b.v }; }
    friend DoubleLanes operator/ (DoubleLanes a, DoubleLanes b) noexcept { return { a.v / b.v }; }
    friend Bits operator< (DoubleLanes a, double b) noexcept { return { a.v < b ? -1 : 0 }; }
    friend Bits operator>= (DoubleLanes a, double b) noexcept { return { a.v >= b ? -1 : 0 }; }
    DoubleLanes limitedTo (double limit) const noexcept { return { v > limit ? limit : v }; }
    Bits bits() const noexcept { Bits b; std::memcpy (&b.v, &v, sizeof v); return b; }
    static DoubleLanes fromBits (Bits b) noexcept { DoubleLanes d; std::memcpy (&d.v, &b.v, sizeof d.v); return d; }
    static DoubleLanes lookup (const double* table, Bits index) noexcept { return { table[index.v] }; }
};

#if defined(MURMORA_FASTMATH_SSE2)
struct BitLanes2
{
    __m128i v;
    static constexpr int width = 2;
    friend BitLanes2 operator& (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
    friend BitLanes2 operator| (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_or_si128 (a.v, b.v) }; }
    friend BitLanes2 operator^ (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_xor_si128 (a.v, b.v) }; }
    friend BitLanes2 operator+ (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_add_epi64 (a.v, b.v) }; }
    friend BitLanes2 operator- (BitLanes2 a, BitLanes2 b) noexcept { return { _mm_sub_epi64 (a.v, b.v) }; }
    BitLanes2 operator~() const noexcept { return { _mm_xor_si128 (v, _mm_set1_epi32 (-1)) }; }
    static BitLanes2 fill (std::int64_t x) noexcept { return { _mm_set1_epi64x (x) }; }
    static BitLanes2 load (const std::int64_t* p) noexcept { return { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)) }; }
    std::int64_t lane (int k) const noexcept
    {
        std::int64_t both[2];
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (both), v);
        return both[k];
    }
    bool allSet() const noexcept { return _mm_movemask_pd (_mm_castsi128_pd (v)) == 3; }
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
    static DoubleLanes load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    double lane (int k) const noexcept { return k == 0 ? _mm_cvtsd_f64 (v) : _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    friend DoubleLanes operator+ (DoubleLanes a, DoubleLanes b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend DoubleLanes operator- (DoubleLanes a, DoubleLanes b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend DoubleLanes operator* (DoubleLanes a, DoubleLanes b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend DoubleLanes operator/ (DoubleLanes a, DoubleLanes b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
    friend Bits operator< (DoubleLanes a, double b) noexcept { return { _mm_castpd_si128 (_mm_cmplt_pd (a.v, _mm_set1_pd (b))) }; }
    friend Bits operator>= (DoubleLanes a, double b) noexcept { return { _mm_castpd_si128 (_mm_cmpge_pd (a.v, _mm_set1_pd (b))) }; }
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
using BitLanes4 = GenericBitLanes<VectorWhole4, VectorUnsigned4, 4>;

template <>
struct DoubleLanes<4>
{
    using Bits = BitLanes4;
    VectorDouble4 v;

    static DoubleLanes fill (double x) noexcept { return { VectorDouble4 {} + x }; }
    static DoubleLanes set (double a, double b, double c, double d) noexcept { return { VectorDouble4 { a, b, c, d } }; }
    static DoubleLanes load (const double* p) noexcept { DoubleLanes d; std::memcpy (&d.v, p, sizeof d.v); return d; }
    void store (double* p) const noexcept { std::memcpy (p, &v, sizeof v); }
    double lane (int k) const noexcept { return v[k]; }
    friend DoubleLanes operator+ (DoubleLanes a, DoubleLanes b) noexcept { return { a.v + b.v }; }
    friend DoubleLanes operator- (DoubleLanes a, DoubleLanes b) noexcept { return { a.v - b.v }; }
    friend DoubleLanes operator* (DoubleLanes a, DoubleLanes b) noexcept { return { a.v * b.v }; }
    friend DoubleLanes operator/ (DoubleLanes a, DoubleLanes b) noexcept { return { a.v / b.v }; }
    friend Bits operator< (DoubleLanes a, double b) noexcept { return { (VectorWhole4) (a.v < b) }; }
    friend Bits operator>= (DoubleLanes a, double b) noexcept { return { (VectorWhole4) (a.v >= b) }; }
    DoubleLanes limitedTo (double limit) const noexcept { return { v > limit ? (VectorDouble4 {} + limit) : v }; }
    Bits bits() const noexcept { return { (VectorWhole4) v }; }
    static DoubleLanes fromBits (Bits b) noexcept { return { (VectorDouble4) b.v }; }
    static DoubleLanes lookup (const double* table, Bits index) noexcept
    {
        return { VectorDouble4 { table[index.v[0]], table[index.v[1]], table[index.v[2]], table[index.v[3]] } };
    }
    static DoubleLanes lowHalves (DoubleLanes a, DoubleLanes b) noexcept { return { __builtin_shufflevector (a.v, b.v, 0, 1, 4, 5) }; }
    static DoubleLanes highHalves (DoubleLanes a, DoubleLanes b) noexcept { return { __builtin_shufflevector (a.v, b.v, 2, 3, 6, 7) }; }
};
#endif

// A scalar on the left of a minus works on every lane (on the right, see Lanes.h).
template <int N> MURMORA_ALWAYS_INLINE DoubleLanes<N> operator- (double a, DoubleLanes<N> b) noexcept { return DoubleLanes<N>::fill (a) - b; }

// x in the lanes a mask sets, +0 elsewhere.
template <int N>
MURMORA_ALWAYS_INLINE DoubleLanes<N> onlyWhere (typename DoubleLanes<N>::Bits mask, DoubleLanes<N> x) noexcept
{
    return DoubleLanes<N>::fromBits (mask & x.bits());
}

// A phase that has reached 1 a turn back (x - 1 where x >= 1, else x as it
// is), over one double or any lanes (one double keeps its branch, which is
// cheapest there; lanes take away a masked 1).
MURMORA_ALWAYS_INLINE double withinTurn (double x) noexcept { return x >= 1.0 ? x - 1.0 : x; }

template <int N>
MURMORA_ALWAYS_INLINE DoubleLanes<N> withinTurn (DoubleLanes<N> x) noexcept
{
    // x - 0 is x for every x (-0 included), so the lanes below 1 stay as they are.
    return x - onlyWhere<N> (x >= 1.0, DoubleLanes<N>::fill (1.0));
}

// Doubles to floats and back, and doubles cut to whole numbers, for one
// value (as code written once for one or four uses them) or four lanes.
MURMORA_ALWAYS_INLINE float toFloats (double x) noexcept { return static_cast<float> (x); }
MURMORA_ALWAYS_INLINE int truncated (double x) noexcept { return static_cast<int> (x); }
MURMORA_ALWAYS_INLINE double toDoubles (int x) noexcept { return static_cast<double> (x); }

#if defined(MURMORA_VECTOR_EXTENSIONS)
MURMORA_ALWAYS_INLINE Float4 toFloats (DoubleLanes<4> x) noexcept { return { (__m128) __builtin_convertvector (x.v, VectorSingle4) }; }
MURMORA_ALWAYS_INLINE DoubleLanes<4> toDoubles (Float4 x) noexcept { return { __builtin_convertvector ((VectorSingle4) x.v, VectorDouble4) }; }

// Four 32-bit integers (line indices, ages, counts), and the marks their
// comparisons leave: all bits set in the lanes where the comparison holds.
struct Int4
{
    VectorInt4 v;

    Int4() = default;
    Int4 (int x) noexcept : v (VectorInt4 {} + x) {}
    explicit Int4 (VectorInt4 lanes) noexcept : v (lanes) {}

    // first, first + 1, first + 2, first + 3.
    static Int4 counting (int first) noexcept { return Int4 (first + VectorInt4 { 0, 1, 2, 3 }); }
    int lane (int k) const noexcept { return v[k]; }

    friend Int4 operator+ (Int4 a, Int4 b) noexcept { return Int4 (a.v + b.v); }
    friend Int4 operator- (Int4 a, Int4 b) noexcept { return Int4 (a.v - b.v); }
    friend Int4 operator< (Int4 a, Int4 b) noexcept { return Int4 (a.v < b.v); }
    friend Int4 operator<= (Int4 a, Int4 b) noexcept { return Int4 (a.v <= b.v); }
    friend Int4 operator> (Int4 a, Int4 b) noexcept { return Int4 (a.v > b.v); }
    friend Int4 operator>= (Int4 a, Int4 b) noexcept { return Int4 (a.v >= b.v); }
    friend Int4 operator== (Int4 a, Int4 b) noexcept { return Int4 (a.v == b.v); }
    friend Int4 operator& (Int4 a, Int4 b) noexcept { return Int4 (a.v & b.v); }
    friend Int4 operator| (Int4 a, Int4 b) noexcept { return Int4 (a.v | b.v); }
    Int4& operator|= (Int4 b) noexcept { v |= b.v; return *this; }

    // The first lane marked, 4 if none is.
    int firstMarked() const noexcept { return v[0] != 0 ? 0 : v[1] != 0 ? 1 : v[2] != 0 ? 2 : v[3] != 0 ? 3 : 4; }
};

// a in the lanes a mask sets, b elsewhere.
MURMORA_ALWAYS_INLINE Int4 where (Int4 mask, Int4 a, Int4 b) noexcept { return Int4 (mask.v ? a.v : b.v); }
MURMORA_ALWAYS_INLINE DoubleLanes<4> where (DoubleLanes<4>::Bits mask, DoubleLanes<4> a, DoubleLanes<4> b) noexcept { return { mask.v ? a.v : b.v }; }

// The floats at p[stride * index], one lane each.
MURMORA_ALWAYS_INLINE Float4 gathered (const float* p, Int4 index, int stride) noexcept
{
    VectorSingle4 x {};
    for (int k = 0; k < 4; ++k)
        x[k] = p[stride * index.v[k]];
    return { (__m128) x };
}

// x in the lanes a mask sets, +0 elsewhere.
MURMORA_ALWAYS_INLINE Float4 onlyWhere (Int4 mask, Float4 x) noexcept { return { (__m128) ((VectorInt4) x.v & mask.v) }; }

// Each lane cut towards zero (it must fit in 32 bits), back to doubles, and
// widened to 64 bits.
MURMORA_ALWAYS_INLINE Int4 truncated (DoubleLanes<4> x) noexcept
{
    // Filled in place, not through a constructor: GCC then keeps the grains' loop as lean as before.
    Int4 whole;
    whole.v = __builtin_convertvector (x.v, VectorInt4);
    return whole;
}
MURMORA_ALWAYS_INLINE DoubleLanes<4> toDoubles (Int4 x) noexcept { return { __builtin_convertvector (x.v, VectorDouble4) }; }
MURMORA_ALWAYS_INLINE DoubleLanes<4>::Bits widened (Int4 x) noexcept { return { __builtin_convertvector (x.v, VectorWhole4) }; }
#elif defined(MURMORA_FASTMATH_SSE2)
// Converting instructions, not lanes built from casts: GCC 12 folds
// (double) (float) x back to x through _mm_set_ps and _mm_cvtss_f32.
MURMORA_ALWAYS_INLINE Float4 toFloats (DoubleLanes<4> x) noexcept { return { _mm_movelh_ps (_mm_cvtpd_ps (x.low.v), _mm_cvtpd_ps (x.high.v)) }; }
MURMORA_ALWAYS_INLINE DoubleLanes<4> toDoubles (Float4 x) noexcept { return { { _mm_cvtps_pd (x.v) }, { _mm_cvtps_pd (_mm_movehl_ps (x.v, x.v)) } }; }
#else
MURMORA_ALWAYS_INLINE Float4 toFloats (DoubleLanes<4> x) noexcept
{
    return Float4::set (static_cast<float> (x.lane (0)), static_cast<float> (x.lane (1)), static_cast<float> (x.lane (2)), static_cast<float> (x.lane (3)));
}

MURMORA_ALWAYS_INLINE DoubleLanes<4> toDoubles (Float4 x) noexcept
{
    const double d[4] = { x.lane0(), x.lane1(), x.lane2(), x.lane3() };
    return DoubleLanes<4>::load (d);
}
#endif

#if ! defined(MURMORA_VECTOR_EXTENSIONS)
struct Int4
{
    int v[4];
    int lane (int k) const noexcept { return v[k]; }
};

MURMORA_ALWAYS_INLINE Int4 truncated (DoubleLanes<4> x) noexcept
{
    return { { static_cast<int> (x.lane (0)), static_cast<int> (x.lane (1)), static_cast<int> (x.lane (2)), static_cast<int> (x.lane (3)) } };
}

MURMORA_ALWAYS_INLINE DoubleLanes<4> toDoubles (Int4 x) noexcept
{
    const double d[4] = { static_cast<double> (x.v[0]), static_cast<double> (x.v[1]), static_cast<double> (x.v[2]), static_cast<double> (x.v[3]) };
    return DoubleLanes<4>::load (d);
}

MURMORA_ALWAYS_INLINE DoubleLanes<4>::Bits widened (Int4 x) noexcept
{
    const std::int64_t wide[4] = { x.v[0], x.v[1], x.v[2], x.v[3] };
    return DoubleLanes<4>::Bits::load (wide);
}
#endif

} // namespace MURMORA_FORM
} // namespace murmora
