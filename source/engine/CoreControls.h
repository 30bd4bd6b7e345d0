#pragma once

#include "engine/EnginePrimitives.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

// The core's five smoothed controls (TIME, FEEDBACK, FADE, AGE and SPREAD,
// each with its own glide) and the loop gain of the smoothed feedback.
class CoreControls
{
public:
    // The controls of one sample.
    struct Values
    {
        float timeMs, feedback, fadeMs, age, spread;
    };

    void prepare (double rate) noexcept;

    void setImmediately (const Values& values) noexcept;
    void setTargets (const Values& values) noexcept;

    bool isGliding() const noexcept
    {
        return timeMs.isRamping() || feedback.isRamping() || fadeMs.isRamping() || age.isRamping() || spread.isRamping();
    }

    Values next() noexcept { return { timeMs.next(), feedback.next(), fadeMs.next(), age.next(), spread.next() }; }
    Values targets() const noexcept
    {
        return { timeMs.getTarget(), feedback.getTarget(), fadeMs.getTarget(), age.getTarget(), spread.getTarget() };
    }

    // The loop gain for a smoothed feedback amount, frozen or not.
    static float loopGain (float feedbackAmount, bool frozen) noexcept;

    // Feedback above this (0.9, that is 90 %) is high: the loop gets its extra
    // gain and the output stage its guard.
    static constexpr float highFeedbackThreshold = 0.9f;

    // How far above the high-feedback threshold the feedback is, 0..1 over the last ten percent.
    static float highFeedbackShare (float feedbackAmount) noexcept
    {
        return std::clamp ((feedbackAmount - highFeedbackThreshold) * 10.0f, 0.0f, 1.0f);
    }

    // loopGain of a sample's feedback (worked out only when it moves).
    float loopGainFor (float feedbackAmount, bool frozen) noexcept
    {
        if (feedbackAmount != cachedFeedback)
        {
            cachedFeedback = feedbackAmount;
            const float shaped = shapedFeedback (feedbackAmount);
            cachedGain = loopGainOf (feedbackAmount, shaped, false);
            cachedFrozenGain = loopGainOf (feedbackAmount, shaped, true);
        }

        return frozen ? cachedFrozenGain : cachedGain;
    }

private:
    // 0.985 f^4.2, the loop gain's curve, and the loop gain made of it.
    static float shapedFeedback (float feedbackAmount) noexcept;

    static float loopGainOf (float feedbackAmount, float shaped, bool frozen) noexcept
    {
        if (frozen)
            return std::max (shaped, 0.94f);

        if (feedbackAmount <= 0.0001f)
            return 0.0f;

        return shaped + 0.0144f * highFeedbackShare (feedbackAmount);
    }

    // `apply (ramp, value)` for each control and its value, clamped to its range.
    template <typename Apply>
    void forEach (const Values& values, Apply&& apply) noexcept;

    LinearRamp timeMs, feedback, fadeMs, age, spread;
    float cachedFeedback = -1.0f, cachedGain = 0.0f, cachedFrozenGain = 0.94f;
};

} // namespace MURMORA_FORM
} // namespace murmora
