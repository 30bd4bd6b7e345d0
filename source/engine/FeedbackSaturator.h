#pragma once

#include "engine/BiasedSaturator.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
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

    // A run of up to BiasedSaturator::kLongestRun samples, up to the DC
    // blocker; block() then takes each sample through it, in order.
    MURMORA_ALWAYS_INLINE void shapeRun (const float* left, const float* right, float* outL, float* outR, int count) noexcept;

    // The DC blocker on a stereo pair as lanes (Float4::pair).
    MURMORA_ALWAYS_INLINE Float4 block (Float4 pair) noexcept
    {
        const Float4 blocked = pair - blockerInput + Float4::fill (0.995f) * blockerState;
        blockerInput = pair;
        blockerState = blocked;
        return blocked.clamped (-1.5f, 1.5f);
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
    Float4 blockerInput = Float4::fill (0.0f), blockerState = Float4::fill (0.0f); // lanes: left, right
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

} // namespace MURMORA_FORM
} // namespace murmora
