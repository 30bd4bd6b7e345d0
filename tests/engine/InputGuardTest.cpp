#include "engine/EngineFrame.h"
#include "engine/InputGuard.h"
#include "BlockComparison.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <vector>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 220 Hz sine for two seconds, then silence, through the frame at the given
// settings; the input's sample at 1.0 s is replaced by `badSample` (in the left
// channel, or in both). FREEZE, when asked for, comes on at 0.8 s, holding the
// sine. Returns the left output, then the right.
std::vector<float> render (float badSample, EngineParameters p, bool freezeAtEightTenths, bool bothChannels)
{
    const int length = static_cast<int> (3.0 * kRate) / kBlock * kBlock;
    auto input = test::sine (220.0, kRate, length);
    std::fill (input.begin() + static_cast<long> (2.0 * kRate), input.end(), 0.0f);
    const size_t badIndex = static_cast<size_t> (kRate);

    EngineFrame frame;
    frame.prepare (kRate, kBlock, p);
    std::vector<float> out, outRight;
    std::vector<float> left (kBlock), right (kBlock);

    for (int start = 0; start < length; start += kBlock)
    {
        p[ParameterIndex::freeze] = (freezeAtEightTenths && start >= static_cast<int> (0.8 * kRate)) ? 1.0f : 0.0f;
        for (int i = 0; i < kBlock; ++i)
        {
            const size_t at = static_cast<size_t> (start + i);
            left[(size_t) i] = at == badIndex ? badSample : input[at];
            right[(size_t) i] = (at == badIndex && bothChannels) ? badSample : input[at];
        }
        frame.process (left.data(), right.data(), kBlock, p, HostTransport {});
        out.insert (out.end(), left.begin(), left.end());
        outRight.insert (outRight.end(), right.begin(), right.end());
    }
    out.insert (out.end(), outRight.begin(), outRight.end());
    return out;
}

struct Setting
{
    const char* what;
    EngineParameters parameters;
    bool freeze;
};

std::vector<Setting> settings()
{
    EngineParameters defaults, highFeedback;
    highFeedback[ParameterIndex::feedback] = 95.0f;
    return { { "defaults", defaults, false }, { "feedback 95", highFeedback, false }, { "FREEZE on", defaults, true } };
}
} // namespace

TEST (InputGuard, FindsEveryBadSampleWhereverItStands)
{
    for (int length : { 1, 7, 8, 9, 16, 33 })
        for (float bad : { kNaN, kInf, -kInf, FLT_MAX, -1000.5f })
            for (int at = 0; at < length; ++at)
            {
                std::vector<float> block (static_cast<size_t> (length), 0.25f);
                EXPECT_TRUE (blockIsWithinInputLimit (block.data(), length));
                block[(size_t) at] = bad;
                EXPECT_FALSE (blockIsWithinInputLimit (block.data(), length)) << length << " " << at << " " << bad;

                guardInputBlock (block.data(), length);
                const float expected = std::isfinite (bad) ? std::copysign (inputSampleLimit, bad) : 0.0f;
                EXPECT_EQ (block[(size_t) at], expected);
                EXPECT_EQ (test::peakAbs (block.data(), length), std::fmax (std::fabs (expected), length > 1 ? 0.25f : 0.0f));
            }

    std::vector<float> atTheLimit { inputSampleLimit, -inputSampleLimit, 0.0f, -0.0f, FLT_MIN };
    EXPECT_TRUE (blockIsWithinInputLimit (atTheLimit.data(), (int) atTheLimit.size()));
}

namespace
{
// The guard as described, one sample at a time: a sample that is not a finite
// number is silence, a finite one beyond the limit is held at the limit, any
// other stays exactly as it is (-0 and denormals included).
float guardedSample (float x)
{
    if (! std::isfinite (x))
        return 0.0f;
    return x > inputSampleLimit ? inputSampleLimit : (x < -inputSampleLimit ? -inputSampleLimit : x);
}

// Signals with bad and borderline samples strewn at random, denser or sparser.
std::vector<float> strewn (int length, std::uint32_t seed, int oneIn)
{
    const float kinds[] = { kNaN, -kNaN, kInf, -kInf, FLT_MAX, -FLT_MAX, inputSampleLimit, -inputSampleLimit,
                            std::nextafter (inputSampleLimit, kInf), -std::nextafter (inputSampleLimit, kInf), -0.0f, 1.0e-41f, 999.99f };
    std::vector<float> x = test::noise (length, 2.0f, seed);
    test::NoiseSource pick (seed + 100u);
    for (auto& sample : x)
        if (static_cast<int> ((pick.next() + 1.0f) * 0.5f * static_cast<float> (oneIn)) == 0)
            sample = kinds[static_cast<size_t> ((pick.next() + 1.0f) * 0.5f * 12.99f)];
    return x;
}
} // namespace

// The block path (one scan, a repair only where needed) against the guard as
// described, sample by sample and to the bit, over blocks of every length
// around the eight-sample steps of the scan, with bad samples rare or dense.
TEST (InputGuard, BlockPathGuardsEverySampleAsDescribed)
{
    const struct { std::vector<int> blocks; int oneIn; } programmes[] = {
        { { 0, 1, 7, 8, 9, 15, 16, 17, 31, 33 }, 40 },
        { { 64, 5, 512, 3 }, 400 },
        { { 13, 8 }, 3 },
        { { 4096 }, 5000 },
    };
    for (const auto& p : programmes)
    {
        const int length = 20000;
        const std::vector<float> inL = strewn (length, 7u, p.oneIn), inR = strewn (length, 8u, p.oneIn * 2);
        int wrongScans = 0;
        const test::BitComparison result = test::compareBlockWithSamples (
            length, p.blocks, [] (int, int) {},
            [&] (int start, int n, float* outL, float* outR)
            {
                std::copy_n (inL.begin() + start, n, outL);
                std::copy_n (inR.begin() + start, n, outR);
                const bool within = std::all_of (outL, outL + n, [] (float x) { return std::fabs (x) <= inputSampleLimit; });
                wrongScans += blockIsWithinInputLimit (outL, n) != within;
                guardInputBlock (outL, n);
                guardInputBlock (outR, n);
            },
            [&] (int i) { return StereoSample { guardedSample (inL[(size_t) i]), guardedSample (inR[(size_t) i]) }; });
        EXPECT_EQ (result.mismatches, 0) << "InputGuard, blocks from " << p.blocks[0] << ": first differs at sample " << result.firstMismatch;
        EXPECT_EQ (wrongScans, 0) << "InputGuard's scan, blocks from " << p.blocks[0];
    }
}

// A non-finite input sample plays exactly as silence would, dry and wet; a
// finite one beyond the limit exactly as the limit would. The sine's repeats
// come back after it.
TEST (InputGuard, OneBadSampleCostsNothingButItself)
{
    for (const auto& setting : settings())
    {
        const auto asSilence = render (0.0f, setting.parameters, setting.freeze, true);
        const auto asLimit = render (inputSampleLimit, setting.parameters, setting.freeze, true);
        ASSERT_TRUE (test::allFinite (asSilence) && test::allFinite (asLimit)) << setting.what;

        for (float bad : { kNaN, kInf, -kInf })
            for (bool both : { true, false })
            {
                const auto reference = both ? asSilence : render (0.0f, setting.parameters, setting.freeze, false);
                EXPECT_EQ (render (bad, setting.parameters, setting.freeze, both), reference) << setting.what << ", " << bad;
            }

        EXPECT_EQ (render (FLT_MAX, setting.parameters, setting.freeze, true), asLimit) << setting.what;

        // The sine's repeats after the input has stopped (2.0 to 2.5 s, left):
        // the 220 Hz tone stands far above its neighbourhood.
        const float* repeats = asSilence.data() + static_cast<long> (2.0 * kRate);
        const int window = static_cast<int> (0.5 * kRate);
        const double tone = test::goertzelPower (repeats, window, 220.0, kRate);
        EXPECT_GT (tone, 100.0 * test::goertzelPower (repeats, window, 330.0, kRate)) << setting.what;
        EXPECT_GT (test::peakAbs (repeats, window), 0.01f) << setting.what;
    }
}
