/*
 * Checks each lane type in Lanes.h against plain scalar float and double arithmetic, comparing bit
 * patterns rather than values, so results with signed zeros, infinities and NaN must also match.
 * Pool values reach the Float4 test through float4At, which wraps around the pool, and laneOf
 * reads single lanes back through a plain array. checkDoubleLanes runs the same scheme for one,
 * two and four double lanes and then for their integer bit views. Further tests fix where shuffles
 * put each lane, how conversions round and cut, and how long the denormal-flushing guard lasts.
 */
#include "engine/Lanes.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace murmora;

// Every lane operation against the plain scalar arithmetic it stands for,
// lane by lane and to the bit: the engine's units are written once over these
// types, and their builds play alike only if each operation is exactly the
// IEEE one (NaN, infinities and signed zeros included).

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Compares the stored bytes with memcmp, so -0 and +0 differ and two NaNs match only with
// identical bits, which == cannot tell.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

// Edge values come first: signed zeros, near-overflow, smallest normal, a denormal, infinities and
// NaN. Then 48 noise samples from a fixed seed, so every run sees the same 63 values.
std::vector<float> awkwardFloats()
{
    std::vector<float> values { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0e38f, -3.0e38f, FLT_MIN, -FLT_MIN, 1.0e-40f, kInf, -kInf, kNaN, 1000.0f, -1000.5f };
    const auto noise = test::noise (48, 4.0f, 11u);
    values.insert (values.end(), noise.begin(), noise.end());
    return values;
}

// Reads one lane by storing all four to a local array; k must be 0..3.
float laneOf (Float4 x, int k)
{
    float v[4];
    x.store (v);
    return v[k];
}

// The eight-lane twin of the reader above; k must be 0..7.
float laneOf (Float8 x, int k)
{
    float v[8];
    storeEight (v, x);
    return v[k];
}

// Takes four pool entries in a row from `at`, wrapping modulo the pool size so every start gives a
// full vector; with 63 values, start 62 gives entries 62, 0, 1, 2.
Float4 float4At (const std::vector<float>& v, size_t at)
{
    return Float4::set (v[at % v.size()], v[(at + 1) % v.size()], v[(at + 2) % v.size()], v[(at + 3) % v.size()]);
}
} // namespace

TEST (Lanes, Float4ArithmeticAndComparisonsAreTheScalarOnesLaneByLane)
{
    const auto values = awkwardFloats();
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values.size(); j += 3)
        {
            const Float4 a = float4At (values, i), b = float4At (values, j);
            const Float4 sum = a + b, difference = a - b, product = a * b, quotient = a / b;
            const Float4 larger = Float4::larger (a, b), smaller = Float4::smaller (a, b), clamped = a.clamped (-2.0f, 3.0f);
            const Float4 outside = Float4::outside (a.abs(), b), root = a.sqrt();
            for (int k = 0; k < 4; ++k)
            {
                const float x = laneOf (a, k), y = laneOf (b, k);
                ASSERT_TRUE (sameBits (laneOf (sum, k), x + y)) << x << " + " << y;
                ASSERT_TRUE (sameBits (laneOf (difference, k), x - y)) << x << " - " << y;
                ASSERT_TRUE (sameBits (laneOf (product, k), x * y)) << x << " * " << y;
                ASSERT_TRUE (sameBits (laneOf (quotient, k), x / y)) << x << " / " << y;
                // The expected max and min are ternaries, which fixes the NaN and signed-zero
                // cases: when the comparison is false, including any NaN or -0 against +0, the
                // first operand's lane comes back.
                ASSERT_TRUE (sameBits (laneOf (larger, k), x < y ? y : x)) << x << " max " << y;
                ASSERT_TRUE (sameBits (laneOf (smaller, k), y < x ? y : x)) << x << " min " << y;
                // A NaN fails both comparisons and passes through the expected clamp unchanged, so
                // clamped must pass it through too.
                ASSERT_TRUE (sameBits (laneOf (clamped, k), x < -2.0f ? -2.0f : (3.0f < x ? 3.0f : x))) << x;
                ASSERT_TRUE (sameBits (laneOf (a.abs(), k), std::fabs (x))) << x;
                ASSERT_TRUE (sameBits (laneOf (root, k), std::sqrt (x))) << x;
                ASSERT_TRUE (sameBits (sqrtSingle (x), std::sqrt (x))) << x;
                // outside must give an all-ones lane where |x| <= y is false, which includes a NaN
                // in either operand, and zero otherwise. It is read as raw bits because all ones
                // is a NaN as a float.
                std::uint32_t mask;
                const float maskLane = laneOf (outside, k);
                std::memcpy (&mask, &maskLane, sizeof mask);
                ASSERT_EQ (mask, ! (std::fabs (x) <= y) ? 0xffffffffu : 0u) << x << " outside " << y;
            }
            bool any = false;
            for (int k = 0; k < 4; ++k)
                any = any || ! (std::fabs (laneOf (a, k)) <= laneOf (b, k));
            // OR with a zero vector must keep the mask bits, and anySet must report whether any
            // lane had |x| <= y fail.
            ASSERT_EQ ((outside | Float4::fill (0.0f)).anySet(), any);
        }
}

TEST (Lanes, Float4AndFloat8RearrangementsPutEachLaneWhereTheyPromise)
{
    const Float4 a = Float4::set (1.0f, 2.0f, 3.0f, 4.0f), b = Float4::set (5.0f, 6.0f, 7.0f, 8.0f);
    const struct { const char* what; std::vector<float> got, expected; } cases[] = {
        { "swapHalves", { a.swapHalves().lane0(), a.swapHalves().lane1(), a.swapHalves().lane2(), a.swapHalves().lane3() }, { 3, 4, 1, 2 } },
        { "swapNeighbours", { laneOf (a.swapNeighbours(), 0), laneOf (a.swapNeighbours(), 1), laneOf (a.swapNeighbours(), 2), laneOf (a.swapNeighbours(), 3) }, { 2, 1, 4, 3 } },
        { "lowHalves", { laneOf (Float4::lowHalves (a, b), 0), laneOf (Float4::lowHalves (a, b), 1), laneOf (Float4::lowHalves (a, b), 2), laneOf (Float4::lowHalves (a, b), 3) }, { 1, 2, 5, 6 } },
        { "highHalves", { laneOf (Float4::highHalves (a, b), 0), laneOf (Float4::highHalves (a, b), 1), laneOf (Float4::highHalves (a, b), 2), laneOf (Float4::highHalves (a, b), 3) }, { 3, 4, 7, 8 } },
        { "pair", { laneOf (Float4::pair (1, 2), 0), laneOf (Float4::pair (1, 2), 1), laneOf (Float4::pair (1, 2), 2), laneOf (Float4::pair (1, 2), 3) }, { 1, 2, 1, 2 } },
        { "pairPeak", { Float4::set (-3, 2, 0.5f, -0.25f).pairPeak().lane0(), Float4::set (-3, 2, 0.5f, -0.25f).pairPeak().lane2() }, { 3, 0.5f } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.what;

    // storePair writes only b's first two lanes, 5 and 6.
    float pairOut[2] = { 0, 0 };
    b.storePair (pairOut);
    EXPECT_EQ (pairOut[0], 5.0f);
    EXPECT_EQ (pairOut[1], 6.0f);

    // Eight lanes.
    const float eight[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // joined puts its first argument in the low four lanes, as the expected 5..8 then 1..4 shows.
    const Float8 x = loadEight (eight), y = joined (b, a);
    const auto lanes = [] (Float8 v) { std::vector<float> out (8); storeEight (out.data(), v); return out; };
    const struct { const char* what; std::vector<float> got, expected; } eightCases[] = {
        { "joined", lanes (y), { 5, 6, 7, 8, 1, 2, 3, 4 } },
        { "halves", { laneOf (lowHalf (x), 0), laneOf (lowHalf (x), 3), laneOf (highHalf (x), 0), laneOf (highHalf (x), 3) }, { 1, 4, 5, 8 } },
        { "eachTwice", lanes (eachTwice (a)), { 1, 1, 2, 2, 3, 3, 4, 4 } },
        { "lowHalvesTwice", lanes (lowHalvesTwice (a, b)), { 1, 1, 2, 2, 5, 5, 6, 6 } },
        { "highHalvesTwice", lanes (highHalvesTwice (a, b)), { 3, 3, 4, 4, 7, 7, 8, 8 } },
        { "pairThenPairsOf", lanes (pairThenPairsOf<0, 3, 1> (-1, -2, x)), { -1, -2, 1, 2, 7, 8, 3, 4 } },
        { "arithmetic", lanes ((x + y) * x - y / lanesOf (2.0f, Float8 {})), { 3.5f, 13, 26.5f, 44, 29.5f, 47, 68.5f, 94 } },
    };
    for (const auto& c : eightCases)
        EXPECT_EQ (c.got, c.expected) << c.what;

    // Pairs at four places (and the pair after each), then eight rows turned into four columns.
    const float line[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    // With offset 2, first takes the pair two past each place and second the pair after that: line
    // + 8 gives 10, 11 in first and 12, 13 in second.
    const float* places[4] = { line + 8, line + 0, line + 4, line + 2 };
    Float8 first, second;
    pairsAt (places, 2, first, second);
    EXPECT_EQ (lanes (first), (std::vector<float> { 10, 11, 2, 3, 6, 7, 4, 5 }));
    EXPECT_EQ (lanes (second), (std::vector<float> { 12, 13, 4, 5, 8, 9, 6, 7 }));

    Float4 rows[8];
    // Row r holds r, 10 + r, 20 + r, 30 + r, so in column c every entry is 10c plus its row, easy
    // to read in a failure message.
    for (int r = 0; r < 8; ++r)
        rows[r] = Float4::set (static_cast<float> (r), static_cast<float> (10 + r), static_cast<float> (20 + r), static_cast<float> (30 + r));
    Float8 columns[4];
    transposed (rows, columns);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ (laneOf (columns[c], r), laneOf (rows[r], c)) << "column " << c << " row " << r;
}

namespace
{
template <int N>
void checkDoubleLanes()
{
    using Lanes = DoubleLanes<N>;
    using Bits = typename Lanes::Bits;
    // The list holds the neighbours of 1.0 on both sides, huge and denormal magnitudes,
    // infinities, NaN and 3e9, which is beyond a 32-bit int.
    const std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 0.5, 0.99999999999999989, 1.0000000000000002, 2.5, -7.25, 1.0e300, -1.0e-310,
                                       HUGE_VAL, -HUGE_VAL, std::nan (""), 3.0e9, 1.0 / 3.0 };
    const double table[8] = { 10, 11, 12, 13, 14, 15, 16, 17 };

    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values.size(); ++j)
        {
            double a[N], b[N];
            for (int k = 0; k < N; ++k)
            {
                // a steps through the pool one value per lane and b three per lane, so the two
                // vectors differ from lane to lane.
                a[k] = values[(i + static_cast<size_t> (k)) % values.size()];
                b[k] = values[(j + 3 * static_cast<size_t> (k)) % values.size()];
            }
            const Lanes x = Lanes::load (a), y = Lanes::load (b);
            // s is b's first lane, used as a scalar operand across all lanes; limit is its
            // magnitude, and NaN when s is NaN, which is why limitedTo is then skipped.
            const double s = b[0], limit = std::fabs (s);
            double out[7][N];
            (x + y).store (out[0]);
            (x - y).store (out[1]);
            (x * y).store (out[2]);
            (x / y).store (out[3]);
            x.limitedTo (limit).store (out[4]);
            withinTurn (x).store (out[5]);
            (onlyWhere<N> (x < s, y) + onlyWhere<N> (x >= s, x * 2.0)).store (out[6]);

            for (int k = 0; k < N; ++k)
            {
                const double u = a[k], v = b[k];
                ASSERT_TRUE (sameBits (out[0][k], u + v)) << N << " lanes: " << u << " + " << v;
                ASSERT_TRUE (sameBits (out[1][k], u - v)) << N << " lanes: " << u << " - " << v;
                ASSERT_TRUE (sameBits (out[2][k], u * v)) << N << " lanes: " << u << " * " << v;
                ASSERT_TRUE (sameBits (out[3][k], u / v)) << N << " lanes: " << u << " / " << v;
                if (! std::isnan (limit)) // limits are positive numbers
                {
                    ASSERT_TRUE (sameBits (out[4][k], u > limit ? limit : u)) << N << " lanes: " << u << " limited to " << limit;
                }
                ASSERT_TRUE (sameBits (out[5][k], withinTurn (u))) << N << " lanes: " << u << " within a turn";
                // Both the scalar withinTurn and a plain subtraction must agree with the lanes:
                // 2.5 becomes 1.5, -7.25 stays, NaN passes.
                ASSERT_TRUE (sameBits (out[5][k], u >= 1.0 ? u - 1.0 : u)) << N << " lanes: " << u << " within a turn";
                // onlyWhere keeps y's lane where the mask is set and +0 elsewhere, so each lane
                // adds one chosen value to zero; with NaN on either side both masks are false and
                // the lane is +0.
                ASSERT_TRUE (sameBits (out[6][k], (u < s ? v : 0.0) + (u >= s ? u * 2.0 : 0.0))) << N << " lanes: " << u << " against " << s;
                ASSERT_TRUE (sameBits (x.lane (k), u));
            }

            // Bits: a round trip, the logic and integer operations, shifts, lookups.
            const Bits bx = x.bits(), by = y.bits();
            // Bits taken from the lanes and turned back must give the original double unchanged.
            ASSERT_TRUE (sameBits (Lanes::fromBits (bx).lane (0), a[0]));
            const Bits mixed = ((bx & by) | (bx ^ ~by)) + (bx - by);
            // The top four bits of each pattern, plus 3, doubled and masked with 7, always give an
            // even index 0..6 inside the table. For 1.0 the top bits are 3, (3 + 3) * 2 = 12, 12 &
            // 7 = 4, entry 14.
            const Bits index = (bx.template shiftedRight<60>() + Bits::fill (3)).template shiftedLeft<1>() & Bits::fill (7);
            double looked[N];
            Lanes::lookup (table, index).store (looked);
            for (int k = 0; k < N; ++k)
            {
                std::uint64_t ux, uy;
                std::memcpy (&ux, &a[k], 8);
                std::memcpy (&uy, &b[k], 8);
                // The expectation uses unsigned 64-bit values, so wraparound in + and - is defined
                // on the scalar side.
                ASSERT_EQ (static_cast<std::uint64_t> (mixed.lane (k)), ((ux & uy) | (ux ^ ~uy)) + (ux - uy));
                ASSERT_EQ (looked[k], table[(((ux >> 60) + 3) << 1) & 7]);
            }

            bool all = true;
            for (int k = 0; k < N; ++k)
                all = all && a[k] < s;
            // allSet must be true only if every lane is below s; any NaN makes it false.
            ASSERT_EQ ((x < s).allSet(), all) << N << " lanes below " << s;
        }
}
} // namespace

TEST (Lanes, DoubleLanesAreTheScalarOperationsLaneByLane)
{
    checkDoubleLanes<1>();
    checkDoubleLanes<2>();
    checkDoubleLanes<4>();

    const DoubleLanes<2> two = DoubleLanes<2>::set (0.25, -4.0);
    EXPECT_EQ (two.lane (0), 0.25);
    EXPECT_EQ (two.lane (1), -4.0);

    const double a[4] = { 1, 2, 3, 4 }, b[4] = { 5, 6, 7, 8 };
    double low[4], high[4];
    // For four double lanes, lowHalves takes the first two lanes of each input and highHalves the
    // last two.
    DoubleLanes<4>::lowHalves (DoubleLanes<4>::load (a), DoubleLanes<4>::load (b)).store (low);
    DoubleLanes<4>::highHalves (DoubleLanes<4>::load (a), DoubleLanes<4>::load (b)).store (high);
    EXPECT_EQ (std::vector<double> (low, low + 4), (std::vector<double> { 1, 2, 5, 6 }));
    EXPECT_EQ (std::vector<double> (high, high + 4), (std::vector<double> { 3, 4, 7, 8 }));
}

TEST (Lanes, ConversionsRoundAndCutLikeTheScalarCasts)
{
    // Each conversion is checked against static_cast, so rounding needs no stating here; the rows
    // mix signed zeros, halves, values just below a whole number and both ends of the float range.
    const double cases[][4] = {
        { 0.0, -0.0, 1.5, -1.5 },
        { 2.9999999999999996, 1.0e-46, 3.4028235677973366e38, -2.5e-8 },
        { 8191.999999, 12345.678, 0.49999999999999994, 7.0 },
    };
    for (const auto& c : cases)
    {
        const DoubleLanes<4> x = DoubleLanes<4>::load (c);
        const Float4 f = toFloats (x);
        const DoubleLanes<4> back = toDoubles (f);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_TRUE (sameBits (laneOf (f, k), static_cast<float> (c[k]))) << c[k];
            EXPECT_TRUE (sameBits (back.lane (k), static_cast<double> (static_cast<float> (c[k])))) << c[k];
        }
        if (std::fabs (c[0]) + std::fabs (c[1]) + std::fabs (c[2]) + std::fabs (c[3]) < 1.0e9) // whole parts that fit in 32 bits
        {
            // truncated cuts toward zero like static_cast<int>: 1.5 gives 1, -1.5 gives -1,
            // 8191.999999 gives 8191. The second row's 3.4e38 keeps that row out.
            const Int4 whole = truncated (x);
            const DoubleLanes<4> wholeBack = toDoubles (whole);
            const auto wide = widened (whole);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ (whole.lane (k), static_cast<int> (c[k])) << c[k];
                EXPECT_EQ (wholeBack.lane (k), static_cast<double> (static_cast<int> (c[k])));
                EXPECT_EQ (wide.lane (k), static_cast<std::int64_t> (static_cast<int> (c[k])));
            }
        }
    }
}

// While the guard lives, a result too small for a normal float is zero; after
// it, the caller's mode is back and the same product is a denormal again.
TEST (Lanes, DenormalsFlushOnlyWhileTheGuardLives)
{
    // volatile stops the product being worked out at compile time, so the multiply runs under the
    // float mode in force there. 1e-30 times 1e-10 is about 1e-40, below FLT_MIN, so it is a
    // denormal unless flushed.
    volatile float tiny = 1.0e-30f, scale = 1.0e-10f;
    {
        // Flushing lasts only for this block's scope; the product after it shows the earlier mode
        // is back.
        const ScopedFlushDenormals flush;
        EXPECT_EQ (tiny * scale, 0.0f);
    }
    const float after = tiny * scale;
    EXPECT_GT (after, 0.0f);
    EXPECT_LT (after, FLT_MIN);
}
