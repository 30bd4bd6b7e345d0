#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/Transcendentals.h"

namespace murmora
{

// The saturator both the age tone and the feedback loop use: tanh of the
// driven signal plus a small bias (so that it bends asymmetrically, like
// tape), taken at the half-sample point and at the sample and averaged, with
// tanh(bias) taken off again so that silence stays exactly at zero and the
// slope at zero scaled back to one. It keeps each channel's previous input.
class BiasedSaturator
{
public:
    struct Shape
    {
        float drive = 1.0f;
        float slope = 1.0f; // (1 - tanh(bias)^2) drive: the curve's slope at zero
    };

    static Shape shapeFor (float drive) noexcept;

    void clear() noexcept { previous[0] = previous[1] = 0.0f; }

    // One stereo sample.
    StereoSample process (float left, float right, const Shape& shape) noexcept;

    // A run of up to kLongestRun stereo samples, four samples of a channel to
    // each tanh evaluation and what is left over as process() takes it, the
    // same values; the outputs may not overlap the inputs.
    static constexpr int kLongestRun = 32;
    void processRun (const float* left, const float* right, float* outL, float* outR, int count, const Shape& shape) noexcept;

private:
    // One stereo sample, both channels and both points in one tanh evaluation.
    StereoSample saturate (float left, float right, const Shape& shape) noexcept;

    float previous[2] {};
};

} // namespace murmora
