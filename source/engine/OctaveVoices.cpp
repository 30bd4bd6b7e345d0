#include "engine/OctaveVoices.h"
#include "engine/GrainWindows.h"

#include <algorithm>
#include <cstring>

namespace murmora
{
inline namespace MURMORA_FORM
{

namespace
{
    using namespace octave;

    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };

    // The standard second-order low-pass or high-pass at w radians a sample,
    // its Q given as twice Q.
    Coefficients section (double w, double twiceQ, bool highPass) noexcept
    {
        const double cw = std::cos (w), alpha = std::sin (w) / twiceQ, edge = highPass ? 1.0 + cw : 1.0 - cw;
        const double b0 = edge / 2.0 / (1.0 + alpha);
        return { static_cast<float> (b0), static_cast<float> ((highPass ? -edge : edge) / (1.0 + alpha)), static_cast<float> (b0),
                 static_cast<float> (-2.0 * cw / (1.0 + alpha)), static_cast<float> ((1.0 - alpha) / (1.0 + alpha)) };
    }

    // Twice the Q of section k of a Butterworth response of the order,
    // 1 / cos((2k + 1) pi / (2 order)), cut to the ten decimal places the
    // voices have always used (unrounded, a coefficient would land one float
    // step away at a few odd rates such as 8550 Hz).
    double butterworthTwiceQ (int order, int k) noexcept
    {
        const double exact = 1.0 / std::cos (static_cast<double> (2 * k + 1) * kPi / static_cast<double> (2 * order));
        return std::floor (exact * 1.0e10) / 1.0e10;
    }

    // The octave-up low-pass (Q = 1/sqrt(2): as flat as one section can be up
    // to its cut) and section k of the octave-down voice's 85 Hz high-pass.
    Coefficients lowpass (double rate) noexcept { return section (kTwoPi * std::min (0.45 * rate, 4800.0) / rate, std::sqrt (2.0), false); }
    Coefficients highpass (double rate, int k) noexcept { return section (kTwoPi * 85.0 / rate, butterworthTwiceQ (OctaveVoices::lowCutOrder, k), true); }

    // The up voice's section on lanes 0-1, the down voice's on lanes 2-3.
    void assign (Biquad<Float4>& b, const Coefficients& up, const Coefficients& down) noexcept
    {
        b.b0 = Float4::set (up.b0, up.b0, down.b0, down.b0);
        b.b1 = Float4::set (up.b1, up.b1, down.b1, down.b1);
        b.b2 = Float4::set (up.b2, up.b2, down.b2, down.b2);
        b.a1 = Float4::set (up.a1, up.a1, down.a1, down.a1);
        b.a2 = Float4::set (up.a2, up.a2, down.a2, down.a2);
    }

    // Two four-lane sections side by side, and apart again.
    MURMORA_ALWAYS_INLINE Biquad<Float8> sideBySide (const Biquad<Float4>& low, const Biquad<Float4>& high) noexcept
    {
        return { joined (low.b0, high.b0), joined (low.b1, high.b1), joined (low.b2, high.b2), joined (low.a1, high.a1),
                 joined (low.a2, high.a2), joined (low.z1, high.z1), joined (low.z2, high.z2) };
    }

    MURMORA_ALWAYS_INLINE void keepStates (const Biquad<Float8>& both, Biquad<Float4>& low, Biquad<Float4>& high) noexcept
    {
        low.z1 = lowHalf (both.z1);
        low.z2 = lowHalf (both.z2);
        high.z1 = highHalf (both.z1);
        high.z2 = highHalf (both.z2);
    }

    // A run of voices through the sections in order. Each section waits on
    // its own last output, so for speed the cascade's first half runs beside
    // its second half (section k beside k + count / 2), a sample behind: while
    // a sample goes through the first half, the one before it goes through the
    // second. Each section still takes its samples one by one, in order.
    template <int Count>
    MURMORA_ALWAYS_INLINE void filtered (Biquad<Float4> (&sections)[Count], Float4* voices, int run) noexcept
    {
        static_assert (Count % 2 == 0, "the cascade's halves run side by side");
        constexpr int half = Count / 2;

        Float4 halfway = voices[0];
        for (int k = 0; k < half; ++k)
            halfway = sections[k].process (halfway);

        Biquad<Float8> paired[half];
        for (int k = 0; k < half; ++k)
            paired[k] = sideBySide (sections[k], sections[k + half]);
        for (int j = 1; j < run; ++j)
        {
            Float8 x = joined (voices[j], halfway);
            for (int k = 0; k < half; ++k)
                x = paired[k].process (x);
            halfway = lowHalf (x);
            voices[j - 1] = highHalf (x);
        }
        for (int k = 0; k < half; ++k)
            keepStates (paired[k], sections[k], sections[k + half]);

        for (int k = half; k < Count; ++k)
            halfway = sections[k].process (halfway);
        voices[run - 1] = halfway;
    }

    // A sample's input mixed with its up and down voices by their levels, over any lanes.
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE Lanes mixed (Lanes x, Lanes up, Lanes down, Lanes normal, Lanes high, Lanes low, Lanes norm) noexcept
    {
        return (x * normal + up * high + down * low) / norm;
    }
} // namespace

void OctaveVoices::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    grainLength = std::clamp (roundedSamples (0.08 * sampleRate, 0), 512, 8192);
    lineLength = grainLength + std::clamp (blockSize, 1, 1 << 24) + 40;

    rawLine.setLength (lineLength);
    smoothLine.setLength (lineLength);

    grainSteps = DoubleLanes<2>::set (1.0 / grainLength, 0.5 / grainLength);

    antiAliasCoefficient = static_cast<float> (1.0 - std::exp (-kTwoPi * std::min (0.2 * sampleRate, 10000.0) / sampleRate));
    levelCoefficient = onePoleCoefficient (0.025, sampleRate);

    const Coefficients pass { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (int k = 0; k < sectionCount; ++k)
        assign (sections[k], k == 0 ? lowpass (sampleRate) : pass, highpass (sampleRate, k));

    reset();
}

void OctaveVoices::reset() noexcept
{
    rawLine.clear();
    smoothLine.clear();
    writeIndex = 0;
    smoothWriteIndex = lineLength > 3 ? lineLength - 3 : 0;
    std::fill (std::begin (antiAliasStages), std::end (antiAliasStages), 0.0f);

    grainPhases = DoubleLanes<2>::fill (0.0);

    for (auto& section : sections)
        section.clear();

    levels = Levels {};
    targetNormal = 1.0f;
    targetHigh = targetLow = 0.0f;
}

void OctaveVoices::setLevelTargets (float normal, float high, float low) noexcept
{
    targetNormal = normal;
    targetHigh = high;
    targetLow = low;
}

OctaveVoices::Levels OctaveVoices::glided (Levels from) const noexcept
{
    if (from.normal == targetNormal && from.high == targetHigh && from.low == targetLow)
        return from;

    Levels to;
    to.normal = from.normal + (targetNormal - from.normal) * levelCoefficient;
    to.high = from.high + (targetHigh - from.high) * levelCoefficient;
    to.low = from.low + (targetLow - from.low) * levelCoefficient;
    to.norm = std::sqrt (std::max (1.0f, to.normal * to.normal + to.high * to.high + to.low * to.low));
    return to;
}

StereoSample OctaveVoices::process (float xL, float xR) noexcept
{
    StereoSample sample { xL, xR };
    processBlock (&sample.left, &sample.right, 1);
    return sample;
}

// A block goes through in short runs of passes rather than sample by sample,
// so that the processor can overlap the work of neighbouring samples: first
// the run's input into both lines, then every sample's grain reads, then the
// filters, then the level mix. The grains read at least 30 samples behind the
// write position, so no read can see a sample the run has written early, as
// long as the run is too short for the line to wrap onto the oldest reads.
// A block of one sample is the chain of that sample, step by step.
MURMORA_BLOCK_LOOP void OctaveVoices::processBlock (float* left, float* right, int numSamples) noexcept
{
    constexpr int kRunLength = 64;
    const int longestRun = std::clamp (lineLength - grainLength - 34, 1, kRunLength);
    const double d = static_cast<double> (grainLength);
    const Float8 c = lanesOf (antiAliasCoefficient, Float8 {});

    // Each sample's phases (up, down) and write position, its voices.
    double phases[2 * kRunLength];
    int writes[kRunLength];
    Float4 voices[kRunLength];

    const GrainPlan plan (smoothLine, rawLine, static_cast<double> (minimumDelay), static_cast<double> (minimumDelay) + d, d, lineLength);

    for (int start = 0; start < numSamples;)
    {
        const int run = std::min (longestRun, numSamples - start);
        float* runLeft = left + start;
        float* runRight = right + start;

        // The run's input and its four-stage anti-alias low-pass into the lines
        // (the states in locals: the lines' stores cannot touch them), in
        // stretches that neither line position wraps in.
        Float8 stages = loadEight (antiAliasStages);
        DoubleLanes<2> runPhases = grainPhases;
        int write = writeIndex, smoothWrite = smoothWriteIndex;

        for (int j = 0; j < run;)
        {
            for (const int stretchEnd = std::min ({ run, j + lineLength - write, j + lineLength - smoothWrite }); j < stretchEnd;
                 ++j, ++write, ++smoothWrite)
            {
                const float xL = runLeft[j], xR = runRight[j];
                writes[j] = write;
                runPhases.store (phases + 2 * j);
                runPhases = withinTurn (runPhases + grainSteps);

                rawLine.store (write, xL, xR);
                // Each stage takes what the stage before it gave a sample ago.
                stages = stages + (chainedInputs (stages, xL, xR) - stages) * c;
                const Float4 lastStage = lastOfChain (stages);
                smoothLine.store (smoothWrite, lastStage.lane0(), lastStage.lane1());
            }
            write = write >= lineLength ? 0 : write;
            smoothWrite = smoothWrite >= lineLength ? 0 : smoothWrite;
        }

        rawLine.mirrorEnds();
        smoothLine.mirrorEnds();

        storeEight (antiAliasStages, stages);
        grainPhases = runPhases;
        writeIndex = write;
        smoothWriteIndex = smoothWrite;

        // Every sample's grain windows, taps and reads, two samples at a time
        // (the windows of two samples are one evaluation).
        const auto readGrains = [&] (int j, DoubleLanes<4> grains, Float8 windows) MURMORA_LAMBDA_INLINE
        {
            const GrainTaps taps = grainTaps (plan, grains, static_cast<double> (writes[j]));
            Float8 sm1, s0, s1, s2;
            gatherNeighbours (taps, sm1, s0, s1, s2);
            const Float8 reads = catmullRom (sm1, s0, s1, s2, taps.fractions) * windows;
            voices[j] = lowHalf (reads) + highHalf (reads);
        };
        const auto readPair = [&] (int j, const double* pairPhases) MURMORA_LAMBDA_INLINE
        {
            DoubleLanes<4> firstGrains, secondGrains;
            phasesOfGrains (pairPhases, firstGrains, secondGrains);
            Float8 firstWindows, secondWindows;
            grainWindows (pairPhases, firstWindows, secondWindows);
            readGrains (j, firstGrains, firstWindows);
            if (j + 1 < run)
                readGrains (j + 1, secondGrains, secondWindows);
        };

        int paired = 0;
        for (; paired + 1 < run; paired += 2)
            readPair (paired, phases + 2 * paired);
        if (paired < run)
        {
            const double twice[4] = { phases[2 * paired], phases[2 * paired + 1], phases[2 * paired], phases[2 * paired + 1] };
            readPair (paired, twice);
        }

        // The octave-up low-pass and the octave-down high-pass.
        filtered (sections, voices, run);

        // The levels and the mix. A step depends only on the levels and their
        // targets (which change only between blocks), so levels that one step
        // leaves exactly as they are stay so for the whole run: levels that have
        // arrived, and levels whose steps have become too small to move a float.
        const auto mix = [&] (int j, Float4 normal, Float4 high, Float4 low, Float4 norm) MURMORA_LAMBDA_INLINE
        {
            const Float4 x = Float4::set (runLeft[j], runRight[j], 0.0f, 0.0f);
            const Float4 out = mixed (x, voices[j], voices[j].swapHalves(), normal, high, low, norm);
            runLeft[j] = out.lane0();
            runRight[j] = out.lane1();
        };

        const Levels next = glided (levels);
        if (std::memcmp (&next, &levels, sizeof next) == 0)
        {
            int j = 0;
            // For speed, eight samples at a time while the levels hold (their voices
            // turned into lanes of samples); the rest with the same mix, one by one.
            const Float8 normal8 = lanesOf (levels.normal, Float8 {}), high8 = lanesOf (levels.high, Float8 {});
            const Float8 low8 = lanesOf (levels.low, Float8 {}), norm8 = lanesOf (levels.norm, Float8 {});
            for (; j + 8 <= run; j += 8)
            {
                Float8 voice[4]; // up left, up right, down left, down right
                transposed (voices + j, voice);
                storeEight (runLeft + j, mixed (loadEight (runLeft + j), voice[0], voice[2], normal8, high8, low8, norm8));
                storeEight (runRight + j, mixed (loadEight (runRight + j), voice[1], voice[3], normal8, high8, low8, norm8));
            }
            const Float4 normal = Float4::fill (levels.normal), high = Float4::fill (levels.high);
            const Float4 low = Float4::fill (levels.low), norm = Float4::fill (levels.norm);
            for (; j < run; ++j)
                mix (j, normal, high, low, norm);
        }
        else
        {
            for (int j = 0; j < run; ++j)
            {
                levels = glided (levels);
                mix (j, Float4::fill (levels.normal), Float4::fill (levels.high), Float4::fill (levels.low), Float4::fill (levels.norm));
            }
        }

        start += run;
    }
}

} // namespace MURMORA_FORM
} // namespace murmora
