/*
 * Works out the bias point once at start-up, and the shape for a drive.
 */
#include "engine/BiasedSaturator.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

const float BiasedSaturator::biasPoint = tanhSingle (BiasedSaturator::kBias);

BiasedSaturator::Shape BiasedSaturator::shapeFor (float drive) noexcept
{
    const float shape = 1.0f - biasPoint * biasPoint;
    // The slope is held at 0.001 or more because result divides by it.
    return { drive, std::max (shape * drive, 0.001f) };
}

} // namespace MURMORA_FORM
} // namespace murmora
