#pragma once

#include "engine/BiasedSaturator.h"

#include <algorithm>

namespace murmora
{

// The feedback path's tape character: the biased saturator blended in and
// soft-kneed more strongly with age, then a DC blocker, the result held to
// +-1.5.
class FeedbackSaturator
{
public:
    void clear() noexcept;

    // The smoothed age (0..1); its terms are rebuilt only when it moves.
    void setAge (float age) noexcept
    {
        if (age != terms.age)
            rebuildTerms (age);
    }

    StereoSample process (float left, float right) noexcept;

    // process() over a run of up to BiasedSaturator::kLongestRun samples, up
    // to the DC blocker; block() then takes each sample through it, in order.
    MURMORA_ALWAYS_INLINE void shapeRun (const float* left, const float* right, float* outL, float* outR, int count) noexcept;

    StereoSample block (float left, float right) noexcept
    {
        const float blockedL = left - blockerInput[0] + 0.995f * blockerState[0];
        const float blockedR = right - blockerInput[1] + 0.995f * blockerState[1];
        blockerInput[0] = left;
        blockerInput[1] = right;
        blockerState[0] = blockedL;
        blockerState[1] = blockedR;
        return { std::clamp (blockedL, -1.5f, 1.5f), std::clamp (blockedR, -1.5f, 1.5f) };
    }

private:
    struct Terms
    {
        float age = -1.0f;
        BiasedSaturator::Shape shape;
        float blend = 0.02f;
        float knee = 0.08f;
    };

    void rebuildTerms (float age) noexcept;

    // The saturated signal blended into the input by `blend`, then the soft knee.
    MURMORA_ALWAYS_INLINE static float blendAndKnee (float input, float saturated, float blend, float knee) noexcept
    {
        const float y = input + (saturated - input) * blend;
        return y / (1.0f + std::fabs (y) * knee);
    }

    Terms terms;
    BiasedSaturator saturator;
    float blockerInput[2] {}, blockerState[2] {};
};

MURMORA_ALWAYS_INLINE void FeedbackSaturator::shapeRun (const float* left, const float* right, float* outL, float* outR,
                                                       int count) noexcept
{
    saturator.processRun (left, right, outL, outR, count, terms.shape);

    for (int j = 0; j < count; ++j)
    {
        outL[j] = blendAndKnee (left[j], outL[j], terms.blend, terms.knee);
        outR[j] = blendAndKnee (right[j], outR[j], terms.blend, terms.knee);
    }
}

} // namespace murmora
