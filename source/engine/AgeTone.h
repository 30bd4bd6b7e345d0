#pragma once

#include "engine/BiasedSaturator.h"

#include <algorithm>

namespace murmora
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

    // process() over a run in three stages: filter() sample after sample, the
    // saturator over the run (saturateRun), then finish() sample after sample.

    // The tone filter alone, one sample on (a stereo pair as lanes, Float4::pair).
    MURMORA_ALWAYS_INLINE Float4 filter (Float4 pair) noexcept
    {
        filterState = filterState + (pair - filterState) * Float4::fill (terms.filterStep);
        return filterState;
    }

    StereoSample process (float left, float right) noexcept;

    // The saturator over a run of up to BiasedSaturator::kLongestRun of the
    // filter's outputs.
    MURMORA_ALWAYS_INLINE void saturateRun (const float* filteredL, const float* filteredR, float* saturatedL, float* saturatedR,
                                            int count) noexcept
    {
        saturator.processRun (filteredL, filteredR, saturatedL, saturatedR, count, terms.shape);
    }

    // The knee, the level match and the blend of one sample: the saturated
    // and the filtered signal, and the input they came from (stereo pairs as lanes).
    MURMORA_ALWAYS_INLINE Float4 finish (Float4 saturated, Float4 filtered, Float4 input) noexcept;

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
    Float4 powers = Float4::fill (0.0f);      // the input's power in lanes 0 and 1, the output's in 2 and 3
    float makeupGain = 1.0f;
};

MURMORA_ALWAYS_INLINE Float4 AgeTone::finish (Float4 saturated, Float4 filtered, Float4 input) noexcept
{
    const Float4 s = saturated / (Float4::fill (1.0f) + Float4::fill (terms.knee) * saturated.abs());

    // Each power the mean of its pair's squares: (left^2 + right^2) / 2.
    const Float4 squares = Float4::lowHalves (filtered * filtered, s * s);
    powers = powers + ((squares + squares.swapNeighbours()) / Float4::fill (2.0f) - powers) * Float4::fill (powerStep);
    const float inputPower = powers.lane0(), outputPower = powers.lane2();

    float target = makeupGain;
    if (inputPower > 1.0e-9f && outputPower > 1.0e-9f)
        target = std::clamp (sqrtSingle (inputPower / outputPower), 0.5f, 4.0f);
    makeupGain += (target - makeupGain) * makeupStep;

    if (terms.age <= 0.00001f)
        return input;

    return filtered + Float4::fill (terms.blend) * (Float4::fill (makeupGain) * s - filtered);
}

} // namespace murmora
