#include "engine/OctaveVoices.h"

#include <algorithm>

namespace murmora
{

namespace
{
    // Twice the Q values of an eighth-order Butterworth response.
    const double kHighpassDivisors[4] = { 1.0195911582, 1.2026897738, 1.7999524462, 5.1258308954 };

    float hannWindow (double phase) noexcept
    {
        return static_cast<float> (0.5 - 0.5 * std::cos (kTwoPi * phase));
    }

    double halfTurn (double phase) noexcept
    {
        const double shifted = phase + 0.5;
        return shifted >= 1.0 ? shifted - 1.0 : shifted;
    }
}

void OctaveVoices::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    grainLength = std::clamp (roundedSamples (0.08 * sampleRate, 0), 512, 8192);
    lineLength = grainLength + std::clamp (blockSize, 1, 1 << 24) + 40;

    storage.assign (static_cast<size_t> (lineLength) * 4, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        rawLine[c] = storage.data() + static_cast<size_t> (lineLength) * static_cast<size_t> (c);
        smoothLine[c] = storage.data() + static_cast<size_t> (lineLength) * static_cast<size_t> (c + 2);
    }

    upStep = 1.0 / grainLength;
    downStep = 0.5 / grainLength;

    antiAliasCoefficient = static_cast<float> (1.0 - std::exp (-kTwoPi * std::min (0.2 * sampleRate, 10000.0) / sampleRate));
    levelCoefficient = onePoleCoefficient (0.025, sampleRate);

    {
        const double fc = std::min (0.45 * sampleRate, 4800.0);
        const double w = kTwoPi * fc / sampleRate;
        const double alpha = std::sin (w) / 1.4142135623730951;
        const double cw = std::cos (w);
        const double b0 = (1.0 - cw) / 2.0 / (1.0 + alpha);
        for (auto& section : upLowpass)
            section.setCoefficients (b0, (1.0 - cw) / (1.0 + alpha), b0, -2.0 * cw / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha));
    }

    {
        const double w = 534.0707511102648 / sampleRate;
        const double cw = std::cos (w);
        for (int s = 0; s < 4; ++s)
        {
            const double alpha = std::sin (w) / kHighpassDivisors[s];
            const double b0 = (1.0 + cw) / 2.0 / (1.0 + alpha);
            for (int c = 0; c < 2; ++c)
                downHighpass[c][s].setCoefficients (b0, -(1.0 + cw) / (1.0 + alpha), b0, -2.0 * cw / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha));
        }
    }

    reset();
}

void OctaveVoices::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    writeIndex = 0;

    for (auto& channel : antiAliasState)
        for (auto& s : channel)
            s = 0.0f;

    upPhase = downPhase = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        upLowpass[c].clear();
        for (auto& section : downHighpass[c])
            section.clear();
    }

    levelNormal = targetNormal = 1.0f;
    levelHigh = targetHigh = levelLow = targetLow = 0.0f;
    levelNorm = 1.0f;
}

void OctaveVoices::setLevelTargets (float normal, float high, float low) noexcept
{
    targetNormal = normal;
    targetHigh = high;
    targetLow = low;
}

StereoSample OctaveVoices::process (float xL, float xR) noexcept
{
    const double d = static_cast<double> (grainLength);
    const double phiA = upPhase, phiB = halfTurn (upPhase);
    const double psiA = downPhase, psiB = halfTurn (downPhase);

    // The grain windows and read taps are shared by both channels.
    const float wA = hannWindow (phiA), wB = hannWindow (phiB);
    const float vA = hannWindow (psiA), vB = hannWindow (psiB);

    const double here = static_cast<double> (writeIndex);
    const CubicTap upA = makeCubicTap (lineLength, here - (minimumDelay + d - d * phiA));
    const CubicTap upB = makeCubicTap (lineLength, here - (minimumDelay + d - d * phiB));
    const CubicTap downA = makeCubicTap (lineLength, here - (minimumDelay + d * psiA));
    const CubicTap downB = makeCubicTap (lineLength, here - (minimumDelay + d * psiB));

    const float x[2] = { xL, xR };
    float up[2], down[2];

    for (int c = 0; c < 2; ++c)
    {
        rawLine[c][writeIndex] = x[c];

        float y = x[c];
        for (auto& s : antiAliasState[c])
        {
            s += (y - s) * antiAliasCoefficient;
            y = s;
        }
        smoothLine[c][writeIndex] = y;

        const float u = cubicRead (smoothLine[c], upB) * wB + cubicRead (smoothLine[c], upA) * wA;
        up[c] = upLowpass[c].process (u);

        float v = cubicRead (rawLine[c], downA) * vA + cubicRead (rawLine[c], downB) * vB;
        for (auto& section : downHighpass[c])
            v = section.process (v);
        down[c] = v;
    }

    upPhase += upStep;
    upPhase -= std::floor (upPhase);
    downPhase += downStep;
    downPhase -= std::floor (downPhase);
    if (++writeIndex >= lineLength)
        writeIndex = 0;

    if (levelNormal != targetNormal || levelHigh != targetHigh || levelLow != targetLow)
    {
        levelNormal += (targetNormal - levelNormal) * levelCoefficient;
        levelHigh += (targetHigh - levelHigh) * levelCoefficient;
        levelLow += (targetLow - levelLow) * levelCoefficient;
        levelNorm = std::sqrt (std::max (1.0f, levelNormal * levelNormal + levelHigh * levelHigh + levelLow * levelLow));
    }

    const float n = levelNorm;
    return { (xL * levelNormal + up[0] * levelHigh + down[0] * levelLow) / n,
             (xR * levelNormal + up[1] * levelHigh + down[1] * levelLow) / n };
}

} // namespace murmora
