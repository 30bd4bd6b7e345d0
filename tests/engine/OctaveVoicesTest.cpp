#include "engine/OctaveVoices.h"
#include "BlockComparison.h"
#include "DescribedPrimitives.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;

// One second of a sine through the voices at fixed levels; the last half second out.
std::vector<float> shifted (double frequency, float normal, float high, float low)
{
    OctaveVoices voices;
    voices.prepare (kRate, 512);
    voices.setLevelTargets (normal, high, low);
    const auto in = test::sine (frequency, kRate, static_cast<int> (kRate), 0.5f);
    std::vector<float> out;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const StereoSample s = voices.process (in[i], in[i]);
        if (i >= in.size() / 2)
            out.push_back (s.left);
    }
    return out;
}
} // namespace

TEST (OctaveVoices, HighDoublesAndLowHalvesTheFrequency)
{
    const struct { float high, low; double expected; } table[] = {
        { 1.0f, 0.0f, 2000.0 },
        { 0.0f, 1.0f, 500.0 },
        { 0.0f, 0.0f, 1000.0 },
    };

    for (const auto& row : table)
    {
        const float normal = (row.high == 0.0f && row.low == 0.0f) ? 1.0f : 0.0f;
        const auto out = shifted (1000.0, normal, row.high, row.low);
        EXPECT_NEAR (test::peakFrequency (out, kRate, 100.0, 5000.0, 5.0), row.expected, 15.0) << row.expected;
        EXPECT_GT (test::peakAbs (out.data(), static_cast<int> (out.size())), 0.2f) << row.expected;
    }
}

TEST (OctaveVoices, DefaultLevelsPassTheRepeatsUnchanged)
{
    OctaveVoices voices;
    voices.prepare (kRate, 64);
    voices.setLevelTargets (1.0f, 0.0f, 0.0f);
    const auto l = test::noise (20000, 0.9f, 3u);
    const auto r = test::noise (20000, 0.9f, 4u);
    for (size_t i = 0; i < l.size(); ++i)
    {
        const StereoSample out = voices.process (l[i], r[i]);
        ASSERT_EQ (out.left, l[i]);
        ASSERT_EQ (out.right, r[i]);
    }
}

TEST (OctaveVoices, LevelsGlideFromNormalAndKeepUnitPower)
{
    OctaveVoices voices;
    voices.prepare (kRate, 64);
    const float third = 1.0f / std::sqrt (3.0f);
    voices.setLevelTargets (third, third, third);

    // 25 ms time constant: two thirds of the way after 25 ms, settled by 250 ms.
    for (int i = 0; i < 1200; ++i)
        voices.process (0.0f, 0.0f);
    EXPECT_NEAR (voices.getLevelHigh(), third * (1.0f - std::exp (-1.0f)), 0.01f);

    for (int i = 0; i < 12000; ++i)
        voices.process (0.0f, 0.0f);
    for (float level : { voices.getLevelNormal(), voices.getLevelHigh(), voices.getLevelLow() })
        EXPECT_NEAR (level, third, 1.0e-4f);
}

TEST (OctaveVoices, GrainLengthFollowsTheRateWithinItsLimits)
{
    const struct { double rate; int grain; } table[] = {
        { 8000.0, 640 }, { 44100.0, 3528 }, { 48000.0, 3840 }, { 96000.0, 7680 }, { 192000.0, 8192 },
    };
    for (const auto& row : table)
    {
        OctaveVoices voices;
        voices.prepare (row.rate, 1);
        EXPECT_EQ (voices.getGrainLength(), row.grain) << row.rate;
    }
}

TEST (OctaveVoices, LowVoiceRollsOffBelowEightyFiveHertz)
{
    // Octave-down of 80 Hz lands at 40 Hz, deep in the 48 dB/octave high-pass;
    // of 800 Hz at 400 Hz, well above it.
    const auto deep = shifted (80.0, 0.0f, 0.0f, 1.0f);
    const auto clear = shifted (800.0, 0.0f, 0.0f, 1.0f);
    const float deepPeak = test::peakAbs (deep.data(), static_cast<int> (deep.size()));
    const float clearPeak = test::peakAbs (clear.data(), static_cast<int> (clear.size()));
    EXPECT_LT (deepPeak, 0.05f * clearPeak);
}

namespace
{
// The octave voices as described, one sample at a time in the plainest
// arithmetic: two lines per channel, four one-pole anti-alias stages, two
// Hann-windowed grains per voice read with a four-point Catmull-Rom, a
// second-order low-pass on the up voice and four high-pass sections on the
// down voice, and levels gliding with a 25 ms time constant.
class ReferenceOctaveVoices
{
public:
    // How the grains' windows are worked out: each grain from its own phase
    // with the library's cosine, as described, or one cosine in turns a pair
    // (the engine's cosine, and 0.5 - 0.5 cos(2 pi (p + 1/2)) = 0.5 + 0.5 cos(2 pi p)
    // for the grain half a turn on).
    enum class Windows { eachGrainLibraryCosine, oneCosinePerPair };

    ReferenceOctaveVoices (double rate, int blockSize, Windows w) : windows (w)
    {
        d = std::clamp (static_cast<int> (std::round (0.08 * rate)), 512, 8192);
        length = d + std::max (blockSize, 1) + 40;
        antiAlias = static_cast<float> (1.0 - std::exp (-kTwoPi * std::min (0.2 * rate, 10000.0) / rate));
        glide = static_cast<float> (1.0 - std::exp (-1.0 / (0.025 * rate)));

        const double fc = std::min (0.45 * rate, 4800.0), w0 = kTwoPi * fc / rate;
        const double alpha = std::sin (w0) / 1.4142135623730951, c = std::cos (w0);
        const Section lowpass = { static_cast<float> ((1.0 - c) / 2.0 / (1.0 + alpha)), static_cast<float> ((1.0 - c) / (1.0 + alpha)),
                                  static_cast<float> ((1.0 - c) / 2.0 / (1.0 + alpha)), static_cast<float> (-2.0 * c / (1.0 + alpha)),
                                  static_cast<float> ((1.0 - alpha) / (1.0 + alpha)) };
        const double divisors[4] = { 1.0195911582, 1.2026897738, 1.7999524462, 5.1258308954 };
        const double w85 = 534.0707511102648 / rate, c85 = std::cos (w85);
        for (int ch = 0; ch < 2; ++ch)
        {
            upLowpass[ch] = lowpass;
            for (int s = 0; s < 4; ++s)
            {
                const double a = std::sin (w85) / divisors[s];
                downHighpass[ch][s] = { static_cast<float> ((1.0 + c85) / 2.0 / (1.0 + a)), static_cast<float> (-(1.0 + c85) / (1.0 + a)),
                                        static_cast<float> ((1.0 + c85) / 2.0 / (1.0 + a)), static_cast<float> (-2.0 * c85 / (1.0 + a)),
                                        static_cast<float> ((1.0 - a) / (1.0 + a)) };
            }
        }
        reset();
    }

    void reset()
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            raw[ch].assign (static_cast<size_t> (length), 0.0f);
            smooth[ch].assign (static_cast<size_t> (length), 0.0f);
            std::fill (std::begin (stages[ch]), std::end (stages[ch]), 0.0f);
            upLowpass[ch].z1 = upLowpass[ch].z2 = 0.0f;
            for (auto& s : downHighpass[ch])
                s.z1 = s.z2 = 0.0f;
        }
        write = 0;
        upPhase = downPhase = 0.0;
        normal = targetNormal = 1.0f;
        high = targetHigh = low = targetLow = 0.0f;
    }

    void setLevelTargets (float n, float h, float l)
    {
        targetNormal = n;
        targetHigh = h;
        targetLow = l;
    }

    StereoSample process (float xL, float xR)
    {
        const float in[2] = { xL, xR };
        float up[2], down[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            raw[ch][(size_t) write] = in[ch];
            float y = in[ch];
            for (float& s : stages[ch])
            {
                s += (y - s) * antiAlias;
                y = s;
            }
            smooth[ch][(size_t) write] = y;

            float wA, wB, vA, vB;
            windowsOf (upPhase, wA, wB);
            windowsOf (downPhase, vA, vB);
            const double dd = static_cast<double> (d), here = static_cast<double> (write);
            const double upA = 32.0 + dd - dd * upPhase, upB = 32.0 + dd - dd * halfTurnOn (upPhase);
            const double downA = 32.0 + dd * downPhase, downB = 32.0 + dd * halfTurnOn (downPhase);
            up[ch] = upLowpass[ch] (read (smooth[ch], here - upB) * wB + read (smooth[ch], here - upA) * wA);
            down[ch] = read (raw[ch], here - downA) * vA + read (raw[ch], here - downB) * vB;
            for (auto& s : downHighpass[ch])
                down[ch] = s (down[ch]);
        }

        upPhase = fraction (upPhase + 1.0 / d);
        downPhase = fraction (downPhase + 0.5 / d);
        write = (write + 1) % length;

        normal += (targetNormal - normal) * glide;
        high += (targetHigh - high) * glide;
        low += (targetLow - low) * glide;
        const float n = std::sqrt (std::max (1.0f, normal * normal + high * high + low * low));
        return { (xL * normal + up[0] * high + down[0] * low) / n, (xR * normal + up[1] * high + down[1] * low) / n };
    }

private:
    using Section = test::DescribedSection;

    // frac (p) for p in 0..2, and frac (p + 1/2) for p in 0..1.
    static double fraction (double p) { return p >= 1.0 ? p - 1.0 : p; }
    static double halfTurnOn (double p) { return fraction (p + 0.5); }

    void windowsOf (double phase, float& first, float& second) const
    {
        if (windows == Windows::eachGrainLibraryCosine)
        {
            first = static_cast<float> (0.5 - 0.5 * std::cos (kTwoPi * phase));
            second = static_cast<float> (0.5 - 0.5 * std::cos (kTwoPi * halfTurnOn (phase)));
        }
        else
        {
            const double c = cosTurnsLanes (DoubleLanes<1> { phase }).v;
            first = static_cast<float> (0.5 - 0.5 * c);
            second = static_cast<float> (0.5 + 0.5 * c);
        }
    }

    static float read (const std::vector<float>& line, double p) { return test::describedCubicRead (line, p); }

    Windows windows;
    int d = 0, length = 0, write = 0;
    float antiAlias = 0.0f, glide = 0.0f;
    std::vector<float> raw[2], smooth[2];
    float stages[2][4] {};
    Section upLowpass[2] {};
    Section downHighpass[2][4] {};
    double upPhase = 0.0, downPhase = 0.0;
    float normal = 1.0f, high = 0.0f, low = 0.0f, targetNormal = 1.0f, targetHigh = 0.0f, targetLow = 0.0f;
};

// Programmes for the voices: the rate, the block size they are prepared for
// (which sets how long the block path's runs may be, even for blocks longer
// than announced), the block sizes in turn, and where the transport restarts
// (a reset; 0 for never). The levels move every 40 blocks, so they glide
// inside blocks.
struct Programme
{
    double rate;
    int preparedBlock;
    std::vector<int> blocks;
    int resetAtBlock;
};

const Programme kProgrammes[] = {
    { 48000.0, 512, { 512, 100, 7 }, 0 },
    { 44100.0, 1, { 1, 64 }, 500 },
    { 8000.0, 3, { 3, 50 }, 150 },
    { 192000.0, 64, { 64, 13 }, 0 },
    { 96000.0, 4096, { 4096, 1000, 333 }, 40 },
};

// Runs a programme through the voices' block path, and each sample through `sample`.
template <typename Reference>
test::BitComparison runProgramme (const Programme& p, OctaveVoices& voices, Reference& reference, std::vector<float>* blockOut = nullptr,
                                  std::vector<float>* referenceOut = nullptr)
{
    const int length = static_cast<int> (p.rate);
    const std::vector<float> inL = test::noise (length, 0.5f, 3u), inR = test::sine (440.0, p.rate, length);
    return test::compareBlockWithSamples (
        length, p.blocks,
        [&] (int block, int)
        {
            if (block > 0 && block == p.resetAtBlock)
            {
                voices.reset();
                reference.reset();
            }
            if (block % 40 == 3)
            {
                const float high = static_cast<float> ((block / 40) % 3) * 0.4f;
                voices.setLevelTargets (0.7f, high, 0.5f);
                reference.setLevelTargets (0.7f, high, 0.5f);
            }
        },
        [&] (int start, int n, float* outL, float* outR)
        {
            std::copy_n (inL.begin() + start, n, outL);
            std::copy_n (inR.begin() + start, n, outR);
            voices.processBlock (outL, outR, n);
            if (blockOut != nullptr)
                for (int i = 0; i < n; ++i)
                    blockOut->insert (blockOut->end(), { outL[i], outR[i] });
        },
        [&] (int i)
        {
            const StereoSample s = reference.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]);
            if (referenceOut != nullptr)
                referenceOut->insert (referenceOut->end(), { s.left, s.right });
            return s;
        });
}
} // namespace

// The block path against the voices as described, with the same arithmetic
// (one cosine in turns a pair of grains): to the bit, whatever the rate, the
// block sizes, the gliding levels and the resets.
TEST (OctaveVoices, BlockPathPlaysTheDescribedVoicesToTheBit)
{
    for (const auto& p : kProgrammes)
    {
        OctaveVoices voices;
        voices.prepare (p.rate, p.preparedBlock);
        ReferenceOctaveVoices reference (p.rate, p.preparedBlock, ReferenceOctaveVoices::Windows::oneCosinePerPair);
        const test::BitComparison result = runProgramme (p, voices, reference);
        EXPECT_EQ (result.mismatches, 0) << "OctaveVoices at " << p.rate << " Hz, prepared for " << p.preparedBlock
                                         << ": first differs at sample " << result.firstMismatch;
    }
}

// The same with each grain's window worked out from its own phase with the
// library's cosine, as described. The two cosines agree to a few units of the
// last double place, so a window could at worst land one float step (a few
// parts in 1e8) away; through the filters that stays far below 1e-6 of a
// signal of 0.5 to 1. (With glibc none of these programmes differs at all.)
// Anything misplaced (a tap, a phase, a section, a level) is off by far more.
TEST (OctaveVoices, BlockPathPlaysTheDescribedVoicesWithTheLibraryCosine)
{
    for (const auto& p : kProgrammes)
    {
        OctaveVoices voices;
        voices.prepare (p.rate, p.preparedBlock);
        ReferenceOctaveVoices reference (p.rate, p.preparedBlock, ReferenceOctaveVoices::Windows::eachGrainLibraryCosine);
        std::vector<float> byBlock, described;
        runProgramme (p, voices, reference, &byBlock, &described);
        double worst = 0.0;
        for (size_t i = 0; i < byBlock.size(); ++i)
            worst = std::max (worst, static_cast<double> (std::fabs (byBlock[i] - described[i])));
        EXPECT_LT (worst, 1.0e-6) << "OctaveVoices at " << p.rate << " Hz, prepared for " << p.preparedBlock;
    }
}

// reset() must leave no trace of what went before (the lines, the anti-alias
// stages and where the lines are written, the filters, the levels): after it
// the voices play exactly what freshly prepared ones play.
TEST (OctaveVoices, ResetPlaysExactlyLikeFreshlyPrepared)
{
    OctaveVoices used, fresh;
    used.prepare (kRate, 512);
    fresh.prepare (kRate, 512);

    std::vector<float> l = test::noise (5000, 0.8f, 5u), r = test::noise (5000, 0.8f, 6u);
    used.setLevelTargets (0.5f, 0.6f, 0.6f);
    used.processBlock (l.data(), r.data(), 4999); // an odd count, so that the lines stop mid-run
    used.reset();

    const float third = 1.0f / std::sqrt (3.0f);
    used.setLevelTargets (third, third, third);
    fresh.setLevelTargets (third, third, third);
    std::vector<float> usedL = test::noise (20000, 0.5f, 7u), usedR = test::sine (330.0, kRate, 20000);
    std::vector<float> freshL = usedL, freshR = usedR;
    for (int start = 0; start < 20000; start += 500)
    {
        used.processBlock (usedL.data() + start, usedR.data() + start, 500);
        fresh.processBlock (freshL.data() + start, freshR.data() + start, 500);
    }
    EXPECT_EQ (std::memcmp (usedL.data(), freshL.data(), usedL.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (usedR.data(), freshR.data(), usedR.size() * sizeof (float)), 0);
}
