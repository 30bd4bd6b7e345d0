/*
 * Sets the glide lengths and starting values of the core's controls, clamps every value set to its
 * range, and gives the loop gain's curve. prepare forgets the cached feedback, so loopGainFor
 * works the gain out again.
 */
#include "engine/CoreControls.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

namespace
{
    int samplesFor (double seconds, double rate) noexcept
    {
        // Floored: at 44.1 kHz, 0.08 s is 3528 samples.
        return static_cast<int> (std::floor (seconds * rate));
    }

    CoreControls::Values clamped (const CoreControls::Values& v) noexcept
    {
        // Ranges: time 18 to 18000 ms, fade 2 to 250 ms, and feedback, age and spread 0 to 1.
        return { std::clamp (v.timeMs, 18.0f, 18000.0f), std::clamp (v.feedback, 0.0f, 1.0f), std::clamp (v.fadeMs, 2.0f, 250.0f),
                 std::clamp (v.age, 0.0f, 1.0f), std::clamp (v.spread, 0.0f, 1.0f) };
    }
}

void CoreControls::prepare (double rate) noexcept
{
    timeMs.setRampLength (samplesFor (0.08, rate));
    feedback.setRampLength (samplesFor (0.04, rate));
    fadeMs.setRampLength (samplesFor (0.04, rate));
    age.setRampLength (samplesFor (0.06, rate));
    spread.setRampLength (samplesFor (0.06, rate));
    // The defaults at once, with no glide: 500 ms, feedback 0.35, 40 ms fade, age 0.25, spread
    // 0.35.
    setImmediately ({ 500.0f, 0.35f, 40.0f, 0.25f, 0.35f });
    cachedFeedback = -1.0f;
}

template <typename Apply>
void CoreControls::forEach (const Values& values, Apply&& apply) noexcept
{
    const Values v = clamped (values);
    apply (timeMs, v.timeMs);
    apply (feedback, v.feedback);
    apply (fadeMs, v.fadeMs);
    apply (age, v.age);
    apply (spread, v.spread);
}

void CoreControls::setImmediately (const Values& values) noexcept
{
    forEach (values, [] (LinearRamp& ramp, float value) { ramp.setImmediate (value); });
}

void CoreControls::setTargets (const Values& values) noexcept
{
    forEach (values, [] (LinearRamp& ramp, float value) { ramp.setTarget (value); });
}

float CoreControls::loopGain (float f, bool frozen) noexcept
{
    return loopGainOf (f, shapedFeedback (f), frozen);
}

float CoreControls::shapedFeedback (float f) noexcept
{
    // At f = 1 it is 0.985, and the unfrozen loop gain adds 0.0144 for 0.9994; at f = 0.5 it is
    // about 0.054.
    return 0.985f * std::pow (f, 4.2f);
}

} // namespace MURMORA_FORM
} // namespace murmora
