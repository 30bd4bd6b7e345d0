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

    // The tone filter alone, one sample on.
    StereoSample filter (float left, float right) noexcept
    {
        filterState[0] += (left - filterState[0]) * terms.filterStep;
        filterState[1] += (right - filterState[1]) * terms.filterStep;
        return { filterState[0], filterState[1] };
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
    // and the filtered signal, and the input they came from.
    MURMORA_ALWAYS_INLINE StereoSample finish (float saturatedL, float saturatedR, float filteredL, float filteredR, float inL,
                                               float inR) noexcept;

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

    float filterState[2] {};
    BiasedSaturator saturator;
    float inputPower = 0.0f, outputPower = 0.0f, makeupGain = 1.0f;
};

MURMORA_ALWAYS_INLINE StereoSample AgeTone::finish (float saturatedL, float saturatedR, float filteredL, float filteredR,
                                                    float inL, float inR) noexcept
{
    const float sL = saturatedL / (1.0f + terms.knee * std::fabs (saturatedL));
    const float sR = saturatedR / (1.0f + terms.knee * std::fabs (saturatedR));

    inputPower += ((filteredL * filteredL + filteredR * filteredR) / 2.0f - inputPower) * powerStep;
    outputPower += ((sL * sL + sR * sR) / 2.0f - outputPower) * powerStep;

    float target = makeupGain;
    if (inputPower > 1.0e-9f && outputPower > 1.0e-9f)
        target = std::clamp (sqrtSingle (inputPower / outputPower), 0.5f, 4.0f);
    makeupGain += (target - makeupGain) * makeupStep;

    if (terms.age <= 0.00001f)
        return { inL, inR };

    return { filteredL + terms.blend * (makeupGain * sL - filteredL), filteredR + terms.blend * (makeupGain * sR - filteredR) };
}

} // namespace murmora
