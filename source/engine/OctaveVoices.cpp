#include "engine/OctaveVoices.h"

#include <algorithm>
#include <cstring>

namespace murmora
{

namespace
{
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
}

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

    for (auto& s : antiAliasState)
        s = Float4::fill (0.0f);

    upPhase = downPhase = 0.0;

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
    const Float4 c = Float4::fill (antiAliasCoefficient);

    double upPhases[kRunLength], downPhases[kRunLength];
    int writes[kRunLength];
    Float4 voices[kRunLength];
    GrainWindows windows[kRunLength];

    for (int start = 0; start < numSamples;)
    {
        const int run = std::min (longestRun, numSamples - start);
        float* runLeft = left + start;
        float* runRight = right + start;

        // The run's input and its four-stage anti-alias low-pass into the lines
        // (the states in locals: the lines' stores cannot touch them).
        Float4 stages[4] = { antiAliasState[0], antiAliasState[1], antiAliasState[2], antiAliasState[3] };
        double up = upPhase, down = downPhase;
        int write = writeIndex;

        for (int j = 0; j < run; ++j)
        {
            const float xL = runLeft[j], xR = runRight[j];
            writes[j] = write;
            upPhases[j] = up;
            downPhases[j] = down;

            rawLine.store (write, xL, xR);
            Float4 y = Float4::set (xL, xR, 0.0f, 0.0f);
            for (auto& stage : stages)
            {
                stage = stage + (y - stage) * c;
                y = stage;
            }
            smoothLine.store (write, y.lane0(), y.lane1());

            up += upStep;
            if (up >= 1.0)
                up -= 1.0;
            down += downStep;
            if (down >= 1.0)
                down -= 1.0;
            if (++write >= lineLength)
                write = 0;
        }

        rawLine.mirrorEnds();
        smoothLine.mirrorEnds();

        for (int k = 0; k < 4; ++k)
            antiAliasState[k] = stages[k];
        upPhase = up;
        downPhase = down;
        writeIndex = write;

        // The grain windows, two samples at a time, then every sample's taps and reads.
        int paired = 0;
        for (; paired + 1 < run; paired += 2)
            hannWindowPairs (upPhases[paired], downPhases[paired], upPhases[paired + 1], downPhases[paired + 1],
                             windows[paired], windows[paired + 1]);
        if (paired < run)
            windows[paired] = hannWindowPairs (upPhases[paired], downPhases[paired]);

        for (int j = 0; j < run; ++j)
        {
            const double phiA = upPhases[j], phiB = halfTurn (phiA);
            const double psiA = downPhases[j], psiB = halfTurn (psiA);
            const float wA = windows[j].firstA, wB = windows[j].secondA;
            const float vA = windows[j].firstB, vB = windows[j].secondB;

            const double here = static_cast<double> (writes[j]);
            const double positions[4] = { here - (minimumDelay + d - d * phiA), here - (minimumDelay + d - d * phiB),
                                          here - (minimumDelay + d * psiA), here - (minimumDelay + d * psiB) };
            StereoCubicLine::Tap taps[4];
            StereoCubicLine::tapFour (smoothLine, rawLine, positions, taps);

            const Float4 upGrains = StereoCubicLine::read (taps[0], taps[1]) * Float4::set (wA, wA, wB, wB);
            const Float4 downGrains = StereoCubicLine::read (taps[2], taps[3]) * Float4::set (vA, vA, vB, vB);
            const Float4 up = upGrains + upGrains.swapHalves();
            const Float4 down = downGrains + downGrains.swapHalves();
            voices[j] = Float4::lowHalves (up, down);
        }

        // The octave-up low-pass and the octave-down high-pass sections.
        Biquad4 filters[4] = { sections[0], sections[1], sections[2], sections[3] };
        for (int j = 0; j < run; ++j)
        {
            Float4 v = voices[j];
            for (auto& section : filters)
                v = section.process (v);
            voices[j] = v;
        }
        for (int k = 0; k < 4; ++k)
            sections[k] = filters[k];

        // The levels and the mix. A step depends only on the levels and their
        // targets (which change only between blocks), so levels that one step
        // leaves exactly as they are stay so for the whole run: levels that have
        // arrived, and levels whose steps have become too small to move a float.
        const auto mix = [&] (int j, Float4 normal, Float4 high, Float4 low, Float4 norm) MURMORA_LAMBDA_INLINE
        {
            const Float4 x = Float4::set (runLeft[j], runRight[j], 0.0f, 0.0f);
            const Float4 out = (x * normal + voices[j] * high + voices[j].swapHalves() * low) / norm;
            runLeft[j] = out.lane0();
            runRight[j] = out.lane1();
        };

        const Levels next = glided (levels);
        if (std::memcmp (&next, &levels, sizeof next) == 0)
        {
            const Float4 normal = Float4::fill (levels.normal), high = Float4::fill (levels.high);
            const Float4 low = Float4::fill (levels.low), norm = Float4::fill (levels.norm);

            for (int j = 0; j < run; ++j)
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
