#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/Transcendentals.h"

namespace murmora
{
inline namespace MURMORA_FORM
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

    // A run of up to kLongestRun stereo samples, four samples of a channel to
    // each tanh evaluation and what is left over one stereo sample at a time,
    // the same values; the outputs may not overlap the inputs.
    static constexpr int kLongestRun = 64;
    MURMORA_ALWAYS_INLINE void processRun (const float* left, const float* right, float* outL, float* outR, int count,
                                           const Shape& shape) noexcept;

private:
    static constexpr float kBias = 0.035f;

    // The bias point comes from the very tanh the samples go through (a
    // compile-time fold of the library's tanh may round differently), or
    // silence would not stay at zero.
    static const float biasPoint;

    // The tanh argument of one value or four: ((x + earlier) halving) drive
    // + bias, with halving 0.5 at the half-sample point (earlier: the
    // previous input) and 1 at the sample itself (earlier: 0).
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE static Lanes argument (Lanes x, Lanes earlier, Lanes halving, float drive) noexcept
    {
        return (x + earlier) * halving * lanesOf (drive, x) + lanesOf (kBias, x);
    }

    // The average of the two points, each less the bias point and over the slope.
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE static Lanes result (Lanes halfPoint, Lanes now, float slope) noexcept
    {
        const Lanes bias = lanesOf (biasPoint, now), scale = lanesOf (slope, now);
        return ((halfPoint - bias) / scale + (now - bias) / scale) / lanesOf (2.0f, now);
    }

    // One stereo sample, both channels and both points in one tanh evaluation
    // (the same kernels in a second lane layout, for speed: while a control
    // glides every run is one sample long, and this fills all four lanes).
    MURMORA_ALWAYS_INLINE StereoSample saturate (float left, float right, const Shape& shape) noexcept
    {
        // Lanes: left half-sample point, left now, right half-sample point, right now.
        const Float4 arguments = argument (Float4::set (left, left, right, right), Float4::set (previous[0], 0.0f, previous[1], 0.0f),
                                           Float4::set (0.5f, 1.0f, 0.5f, 1.0f), shape.drive);
        previous[0] = left;
        previous[1] = right;

        const Float4 t = tanh4 (arguments);
        const Float4 both = result (t, t.swapNeighbours(), shape.slope);
        return { both.lane0(), both.lane2() };
    }

    float previous[2] {};
};

MURMORA_ALWAYS_INLINE void BiasedSaturator::processRun (const float* left, const float* right, float* outL, float* outR, int count,
                                                        const Shape& shape) noexcept
{
    const Float4 half = Float4::fill (0.5f), whole = Float4::fill (1.0f), none = Float4::fill (0.0f);
    const int inFours = count - count % 4;

    // Four samples of a channel to each tanh evaluation, read straight from
    // the input, the first four taking the previous input from before the run.
    for (int channel = 0; channel < 2 && inFours > 0; ++channel)
    {
        const float* x = channel == 0 ? left : right;
        float* out = channel == 0 ? outL : outR;

        for (int j = 0; j < inFours; j += 4)
        {
            const Float4 now = Float4::load (x + j);
            const Float4 earlier = j == 0 ? Float4::set (previous[channel], x[0], x[1], x[2]) : Float4::load (x + j - 1);
            const Float4 halfPoint = tanh4 (argument (now, earlier, half, shape.drive));
            const Float4 atSample = tanh4 (argument (now, none, whole, shape.drive));
            result (halfPoint, atSample, shape.slope).store (out + j);
        }

        previous[channel] = x[inFours - 1];
    }

    // The last one to three samples (or a run of one) one at a time, both
    // channels and both points in one evaluation.
    for (int j = inFours; j < count; ++j)
    {
        const StereoSample out = saturate (left[j], right[j], shape);
        outL[j] = out.left;
        outR[j] = out.right;
    }
}

} // namespace MURMORA_FORM
} // namespace murmora
