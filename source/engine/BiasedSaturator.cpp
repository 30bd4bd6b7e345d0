#include "engine/BiasedSaturator.h"

#include <algorithm>

namespace murmora
{

namespace
{
    const float kBias = 0.035f;

    // The bias point comes from the very tanh the samples go through (a
    // compile-time fold of the library's tanh may round differently), or
    // silence would not stay at zero.
    const float kBiasPoint = tanhSingle (kBias);

    // The tanh argument of one value or four: ((x + earlier) halving) drive
    // + bias, with halving 0.5 at the half-sample point (earlier: the
    // previous input) and 1 at the sample itself (earlier: 0).
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE Lanes saturatorArgument (Lanes x, Lanes earlier, Lanes halving, float drive) noexcept
    {
        return (x + earlier) * halving * lanesOf (drive, x) + lanesOf (kBias, x);
    }

    // The average of the two points, each less the bias point and over the slope.
    template <typename Lanes>
    MURMORA_ALWAYS_INLINE Lanes saturatorResult (Lanes halfPoint, Lanes now, float slope) noexcept
    {
        const Lanes bias = lanesOf (kBiasPoint, now), scale = lanesOf (slope, now);
        return ((halfPoint - bias) / scale + (now - bias) / scale) / lanesOf (2.0f, now);
    }
}

BiasedSaturator::Shape BiasedSaturator::shapeFor (float drive) noexcept
{
    const float shape = 1.0f - kBiasPoint * kBiasPoint;
    return { drive, std::max (shape * drive, 0.001f) };
}

MURMORA_ALWAYS_INLINE StereoSample BiasedSaturator::saturate (float left, float right, const Shape& shape) noexcept
{
    // Lanes: left half-sample point, left now, right half-sample point, right now.
    const Float4 arguments = saturatorArgument (Float4::set (left, left, right, right),
                                                Float4::set (previous[0], 0.0f, previous[1], 0.0f),
                                                Float4::set (0.5f, 1.0f, 0.5f, 1.0f), shape.drive);
    previous[0] = left;
    previous[1] = right;

    const Float4 t = tanh4 (arguments);
    const Float4 result = saturatorResult (t, t.swapNeighbours(), shape.slope);
    return { result.lane0(), result.lane2() };
}

StereoSample BiasedSaturator::process (float left, float right, const Shape& shape) noexcept
{
    return saturate (left, right, shape);
}

MURMORA_BLOCK_LOOP void BiasedSaturator::processRun (const float* left, const float* right, float* outL, float* outR, int count,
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
            const Float4 halfPoint = tanh4 (saturatorArgument (now, earlier, half, shape.drive));
            const Float4 atSample = tanh4 (saturatorArgument (now, none, whole, shape.drive));
            saturatorResult (halfPoint, atSample, shape.slope).store (out + j);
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

} // namespace murmora
