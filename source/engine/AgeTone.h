#pragma once

#include "engine/BiasedSaturator.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

// AGE on the repeats: a one-pole tone filter that closes from 20 kHz towards
// 1.8 kHz, the biased saturator with a soft knee, a slow level match of the
// saturated signal to the filtered one, and a blend into it growing with
// age^7. At age 0 the repeats pass untouched.
class AgeTone
{
public:
    void prepare (double sampleRate) noexcept;
    void clear() noexcept;

    // The smoothed age (0..1); its terms are rebuilt only when it moves.
    void setAge (float age) noexcept
    {
        if (age != terms.age)
            rebuildTerms (age);
    }

    // A run of repeats goes through in three stages: filter() sample after
    // sample, the saturator over the run (saturateRun), then finishRun().

    // The tone filter alone, one sample on (a stereo pair as lanes, Float4::pair).
    MURMORA_ALWAYS_INLINE Float4 filter (Float4 pair) noexcept
    {
        filterState = filterState + (pair - filterState) * Float4::fill (terms.filterStep);
        return filterState;
    }

    // The saturator over a run of up to BiasedSaturator::kLongestRun of the
    // filter's outputs.
    MURMORA_ALWAYS_INLINE void saturateRun (const float* filteredL, const float* filteredR, float* saturatedL, float* saturatedR,
                                            int count) noexcept
    {
        saturator.processRun (filteredL, filteredR, saturatedL, saturatedR, count, terms.shape);
    }

    // The knee, the level match and the blend over a run of up to
    // BiasedSaturator::kLongestRun samples: the saturated and the filtered
    // signal, and the input they came from, into `outL`/`outR`.
    MURMORA_ALWAYS_INLINE void finishRun (const float* saturatedL, const float* saturatedR, const float* filteredL, const float* filteredR,
                                          const float* inputL, const float* inputR, float* outL, float* outR, int count) noexcept;

    float getMakeupGain() const noexcept { return makeupGain; }

private:
    struct Terms
    {
        float age = -1.0f;
        float filterStep = 1.0f; // 1 - exp(-2 pi fc / fs)
        BiasedSaturator::Shape shape;
        float knee = 0.0f;       // 0.2 age^7
        float blend = 0.0f;      // 0.9 age^7
    };

    void rebuildTerms (float age) noexcept;

    double sampleRate = 44100.0;
    float powerStep = 0.0f;  // 1 - exp(-1 / (0.18 fs))
    float makeupStep = 0.0f; // 1 - exp(-1 / (0.35 fs))
    Terms terms;

    Float4 filterState = Float4::fill (0.0f); // lanes: left, right
    BiasedSaturator saturator;
    float inputPower = 0.0f, outputPower = 0.0f; // the mean squares of a stereo pair, smoothed
    float makeupGain = 1.0f;

    // Lane by lane, for four samples of a channel or for a stereo pair as lanes:
    // the soft knee, and the blend of the level-matched knee into the filtered signal.
    static Float4 kneed (Float4 saturated, float knee) noexcept
    {
        return saturated / (Float4::fill (1.0f) + Float4::fill (knee) * saturated.abs());
    }

    static Float4 blended (Float4 filtered, Float4 kneed, Float4 gain, float blend) noexcept
    {
        return filtered + Float4::fill (blend) * (gain * kneed - filtered);
    }

    // (a^2 + b^2) / 2 lane by lane: the mean square of a stereo pair.
    static Float4 meanSquares (Float4 a, Float4 b) noexcept { return (a * a + b * b) / Float4::fill (2.0f); }

    // The level match one sample on, for the mean squares of the filtered and the kneed pair.
    MURMORA_ALWAYS_INLINE void matchLevels (float inputMean, float outputMean) noexcept
    {
        inputPower = inputPower + (inputMean - inputPower) * powerStep;
        outputPower = outputPower + (outputMean - outputPower) * powerStep;

        float target = makeupGain;
        if (inputPower > 1.0e-9f && outputPower > 1.0e-9f)
            target = std::clamp (sqrtSingle (inputPower / outputPower), 0.5f, 4.0f);
        makeupGain += (target - makeupGain) * makeupStep;
    }
};

MURMORA_ALWAYS_INLINE void AgeTone::finishRun (const float* saturatedL, const float* saturatedR, const float* filteredL,
                                               const float* filteredR, const float* inputL, const float* inputR, float* outL,
                                               float* outR, int count) noexcept
{
    // The pass-through at age 0 still moves the level match on.
    const bool passing = terms.age <= 0.00001f;
    const int inFours = count - count % 4;
    alignas (16) float inputMeans[BiasedSaturator::kLongestRun], outputMeans[BiasedSaturator::kLongestRun];
    alignas (16) float kneedL[BiasedSaturator::kLongestRun], kneedR[BiasedSaturator::kLongestRun];

    // The knee and the pairs' mean squares, four samples of a channel at a time,
    // then the last one to three as stereo pairs in lanes (the same kernels,
    // for speed: while a control glides every run is one sample long).
    for (int j = 0; j < inFours; j += 4)
    {
        const Float4 left = kneed (Float4::load (saturatedL + j), terms.knee);
        const Float4 right = kneed (Float4::load (saturatedR + j), terms.knee);
        left.store (kneedL + j);
        right.store (kneedR + j);
        meanSquares (Float4::load (filteredL + j), Float4::load (filteredR + j)).store (inputMeans + j);
        meanSquares (left, right).store (outputMeans + j);
    }

    for (int j = inFours; j < count; ++j)
    {
        const Float4 pair = kneed (Float4::pair (saturatedL[j], saturatedR[j]), terms.knee);
        kneedL[j] = pair.lane0();
        kneedR[j] = pair.lane1();
        const Float4 means = meanSquares (Float4::set (filteredL[j], pair.lane0(), 0.0f, 0.0f),
                                          Float4::set (filteredR[j], pair.lane1(), 0.0f, 0.0f));
        inputMeans[j] = means.lane0();
        outputMeans[j] = means.lane1();
    }

    // The level match sample after sample (each sample's gain kept in place of its input mean).
    float* gains = inputMeans;
    for (int j = 0; j < count; ++j)
    {
        matchLevels (inputMeans[j], outputMeans[j]);
        gains[j] = makeupGain;
    }

    if (passing)
    {
        std::copy (inputL, inputL + count, outL);
        std::copy (inputR, inputR + count, outR);
        return;
    }

    // The blend, four samples of a channel at a time, then the rest as pairs.
    for (int j = 0; j < inFours; j += 4)
    {
        const Float4 gain = Float4::load (gains + j);
        blended (Float4::load (filteredL + j), Float4::load (kneedL + j), gain, terms.blend).store (outL + j);
        blended (Float4::load (filteredR + j), Float4::load (kneedR + j), gain, terms.blend).store (outR + j);
    }

    for (int j = inFours; j < count; ++j)
    {
        const Float4 pair = blended (Float4::pair (filteredL[j], filteredR[j]), Float4::pair (kneedL[j], kneedR[j]), Float4::fill (gains[j]),
                                     terms.blend);
        outL[j] = pair.lane0();
        outR[j] = pair.lane1();
    }
}

} // namespace MURMORA_FORM
} // namespace murmora
