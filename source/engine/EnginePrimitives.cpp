/*
 * Out-of-line bodies of the LinearRamp setters and of two coefficient helpers and a sample-count
 * rounder: setRampLength and setImmediate end any ramp, and setTarget starts one that next() walks
 * in equal steps.
 */
#include "engine/EnginePrimitives.h"

#include <algorithm>
#include <cfloat>
#include <climits>

namespace murmora
{
inline namespace MURMORA_FORM
{

void LinearRamp::setRampLength (int samples) noexcept
{
    rampLength = samples;
    current = target;
    countdown = 0;
}

void LinearRamp::setImmediate (float value) noexcept
{
    current = target = value;
    countdown = 0;
}

void LinearRamp::setTarget (float value) noexcept
{
    const float difference = std::fabs (value - target);
    const float larger = std::max (std::fabs (value), std::fabs (target));

    // A target equal to the current one within float rounding is ignored, so a repeated value
    // never restarts the ramp.
    if (difference <= FLT_MIN || difference <= FLT_EPSILON * larger)
        return;

    target = value;

    if (rampLength <= 0)
    {
        current = value;
        countdown = 0;
        return;
    }

    countdown = rampLength;
    // The step starts from current, not the old target: current 0, value 1, length 4 gives 0.25
    // per sample.
    step = (value - current) / static_cast<float> (rampLength);
}

float onePoleCoefficient (double seconds, double rate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * rate)));
}

float releaseCoefficient (double seconds, double rate) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (seconds * rate)));
}

int roundedSamples (double value, int minimum) noexcept
{
    // NaN also fails this test; since NaN > 0 is false, it returns minimum.
    if (! (value < static_cast<double> (INT_MAX)))
        return value > 0.0 ? INT_MAX : minimum;

    const double r = std::round (value);
    return r < static_cast<double> (minimum) ? minimum : static_cast<int> (r);
}

} // namespace MURMORA_FORM
} // namespace murmora
