#include "engine/OctaveVoices.h"
#include "engine/GrainWindows.h"

#include <algorithm>
#include <cstring>

// The eight-lane helpers here are all inlined into the block loop, so how a
// baseline build would pass eight-lane vectors between functions never matters.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace murmora
{

namespace
{
    using namespace octave;

    // Twice the Q values of an eighth-order Butterworth response.
    const double kHighpassDivisors[4] = { 1.0195911582, 1.2026897738, 1.7999524462, 5.1258308954 };

    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };

    Coefficients lowpass (double rate) noexcept
    {
        const double fc = std::min (0.45 * rate, 4800.0);
        const double w = kTwoPi * fc / rate;
        const double alpha = std::sin (w) / 1.4142135623730951;
        const double cw = std::cos (w);
        const double b0 = (1.0 - cw) / 2.0 / (1.0 + alpha);
        return { static_cast<float> (b0), static_cast<float> ((1.0 - cw) / (1.0 + alpha)), static_cast<float> (b0),
                 static_cast<float> (-2.0 * cw / (1.0 + alpha)), static_cast<float> ((1.0 - alpha) / (1.0 + alpha)) };
    }

    Coefficients highpass (double rate, int section) noexcept
    {
        const double w = 534.0707511102648 / rate; // 2 pi 85 Hz
        const double cw = std::cos (w);
        const double alpha = std::sin (w) / kHighpassDivisors[section];
        const double b0 = (1.0 + cw) / 2.0 / (1.0 + alpha);
        return { static_cast<float> (b0), static_cast<float> (-(1.0 + cw) / (1.0 + alpha)), static_cast<float> (b0),
                 static_cast<float> (-2.0 * cw / (1.0 + alpha)), static_cast<float> ((1.0 - alpha) / (1.0 + alpha)) };
    }

    void assign (Biquad4& b, const Coefficients& low, const Coefficients& high) noexcept
    {
        b.b0 = Float4::set (low.b0, low.b0, high.b0, high.b0);
        b.b1 = Float4::set (low.b1, low.b1, high.b1, high.b1);
        b.b2 = Float4::set (low.b2, low.b2, high.b2, high.b2);
        b.a1 = Float4::set (low.a1, low.a1, high.a1, high.a1);
        b.a2 = Float4::set (low.a2, low.a2, high.a2, high.a2);
    }

    // Two four-lane sections side by side, and apart again.
    MURMORA_ALWAYS_INLINE BiquadLanes<Float8> sideBySide (const Biquad4& low, const Biquad4& high) noexcept
    {
        return { joined (low.b0, high.b0), joined (low.b1, high.b1), joined (low.b2, high.b2), joined (low.a1, high.a1),
                 joined (low.a2, high.a2), joined (low.z1, high.z1), joined (low.z2, high.z2) };
    }

    MURMORA_ALWAYS_INLINE void keepStates (const BiquadLanes<Float8>& both, Biquad4& low, Biquad4& high) noexcept
    {
        low.z1 = lowHalf (both.z1);
        low.z2 = lowHalf (both.z2);
        high.z1 = highHalf (both.z1);
        high.z2 = highHalf (both.z2);
    }

    // A sample's input mixed with its up and down voices by their levels, over any lanes.
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE Lanes mixed (Lanes x, Lanes up, Lanes down, Lanes normal, Lanes high, Lanes low, Lanes norm) noexcept
    {
        return (x * normal + up * high + down * low) / norm;
    }

#if defined(MURMORA_VECTOR_EXTENSIONS)
    // Eight samples' voices (up left, up right, down left, down right each)
    // as lanes of samples: the up voice's left and right, the down voice's.
    MURMORA_ALWAYS_INLINE void voicesAsLanes (const Float4* voices, Float8* up, Float8* down) noexcept
    {
        const Float8 v04 = joined (voices[0], voices[4]), v15 = joined (voices[1], voices[5]);
        const Float8 v26 = joined (voices[2], voices[6]), v37 = joined (voices[3], voices[7]);
        const Float8 up01 = __builtin_shufflevector (v04, v15, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 up23 = __builtin_shufflevector (v26, v37, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 down01 = __builtin_shufflevector (v04, v15, 2, 10, 3, 11, 6, 14, 7, 15);
        const Float8 down23 = __builtin_shufflevector (v26, v37, 2, 10, 3, 11, 6, 14, 7, 15);
        up[0] = __builtin_shufflevector (up01, up23, 0, 1, 8, 9, 4, 5, 12, 13);
        up[1] = __builtin_shufflevector (up01, up23, 2, 3, 10, 11, 6, 7, 14, 15);
        down[0] = __builtin_shufflevector (down01, down23, 0, 1, 8, 9, 4, 5, 12, 13);
        down[1] = __builtin_shufflevector (down01, down23, 2, 3, 10, 11, 6, 7, 14, 15);
    }
#endif
} // namespace

void OctaveVoices::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    grainLength = std::clamp (roundedSamples (0.08 * sampleRate, 0), 512, 8192);
    lineLength = grainLength + std::clamp (blockSize, 1, 1 << 24) + 40;

    rawLine.setLength (lineLength);
    smoothLine.setLength (lineLength);

    upStep = 1.0 / grainLength;
    downStep = 0.5 / grainLength;

    antiAliasCoefficient = static_cast<float> (1.0 - std::exp (-kTwoPi * std::min (0.2 * sampleRate, 10000.0) / sampleRate));
    levelCoefficient = onePoleCoefficient (0.025, sampleRate);

    const Coefficients pass { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    assign (sections[0], lowpass (sampleRate), highpass (sampleRate, 0));
    for (int s = 1; s < 4; ++s)
        assign (sections[s], pass, highpass (sampleRate, s));

    reset();
}

void OctaveVoices::reset() noexcept
{
    rawLine.clear();
    smoothLine.clear();
    writeIndex = 0;
    smoothWriteIndex = lineLength > 3 ? lineLength - 3 : 0;
    std::fill (std::begin (antiAliasStages), std::end (antiAliasStages), 0.0f);

    upPhase = downPhase = 0.0;

    for (auto& section : sections)
        section.z1 = section.z2 = Float4::fill (0.0f);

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
        GrainPhases grainPhases (upPhase, downPhase, upStep, downStep);
        int write = writeIndex, smoothWrite = smoothWriteIndex;

        for (int j = 0; j < run;)
        {
            for (const int stretchEnd = std::min ({ run, j + lineLength - write, j + lineLength - smoothWrite }); j < stretchEnd;
                 ++j, ++write, ++smoothWrite)
            {
                const float xL = runLeft[j], xR = runRight[j];
                writes[j] = write;
                grainPhases.storeAndAdvance (phases + 2 * j);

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
        grainPhases.get (upPhase, downPhase);
        writeIndex = write;
        smoothWriteIndex = smoothWrite;

        // Every sample's grain windows, taps and reads, two samples at a time
        // (the windows of two samples are one evaluation).
        const auto readGrains = [&] (int j, const GrainPhaseLanes& grains, Float8 windows) MURMORA_LAMBDA_INLINE
        {
            const GrainTaps taps = grainTaps (plan, grains, static_cast<double> (writes[j]));
            Float8 sm1, s0, s1, s2;
            gatherNeighbours (taps, sm1, s0, s1, s2);
            const Float8 reads = catmullRom (sm1, s0, s1, s2, taps.fractions) * windows;
            voices[j] = lowHalf (reads) + highHalf (reads);
        };
        const auto readPair = [&] (int j, const double* pairPhases) MURMORA_LAMBDA_INLINE
        {
            GrainPhaseLanes firstGrains, secondGrains;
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

        // The octave-up low-pass and the octave-down high-pass sections: 0 and
        // 2 side by side, then 1 and 3, a sample apart, so that while a sample
        // goes through the first two the one before it goes through the last
        // two. Each section still takes its samples one by one, in order.
        Float4 halfway = sections[1].process (sections[0].process (voices[0]));
        BiquadLanes<Float8> firstAndThird = sideBySide (sections[0], sections[2]);
        BiquadLanes<Float8> secondAndFourth = sideBySide (sections[1], sections[3]);
        for (int j = 1; j < run; ++j)
        {
            const Float8 out = secondAndFourth.process (firstAndThird.process (joined (voices[j], halfway)));
            halfway = lowHalf (out);
            voices[j - 1] = highHalf (out);
        }
        keepStates (firstAndThird, sections[0], sections[2]);
        keepStates (secondAndFourth, sections[1], sections[3]);
        voices[run - 1] = sections[3].process (sections[2].process (halfway));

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
#if defined(MURMORA_VECTOR_EXTENSIONS)
            // Eight samples at a time, their voices turned into lanes of samples.
            const Float8 normal8 = lanesOf (levels.normal, Float8 {}), high8 = lanesOf (levels.high, Float8 {});
            const Float8 low8 = lanesOf (levels.low, Float8 {}), norm8 = lanesOf (levels.norm, Float8 {});
            for (; j + 8 <= run; j += 8)
            {
                Float8 up[2], down[2]; // left, right
                voicesAsLanes (voices + j, up, down);
                const Float8 outLeft = mixed (loadEight (runLeft + j), up[0], down[0], normal8, high8, low8, norm8);
                const Float8 outRight = mixed (loadEight (runRight + j), up[1], down[1], normal8, high8, low8, norm8);
                std::memcpy (runLeft + j, &outLeft, sizeof outLeft);
                std::memcpy (runRight + j, &outRight, sizeof outRight);
            }
#endif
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

} // namespace murmora
