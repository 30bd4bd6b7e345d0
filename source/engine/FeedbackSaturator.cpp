/*
 * Clears the saturator and DC blocker, and rebuilds the age terms that setAge requests.
 */
#include "engine/FeedbackSaturator.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

void FeedbackSaturator::clear() noexcept
{
    saturator.clear();
    blockerInput = blockerState = Float4::fill (0.0f);
}

void FeedbackSaturator::rebuildTerms (float age) noexcept
{
    terms.age = age;
    // Age 0.5 gives age7 = 1/128, so blend is about 0.023: the terms stay near their floors until
    // late.
    const float age7 = std::pow (age, 7.0f);
    terms.shape = BiasedSaturator::shapeFor (1.02f + 2.5f * age7);
    terms.blend = 0.02f + 0.38f * age7;
    terms.knee = 0.08f + 0.24f * age7;
}

} // namespace MURMORA_FORM
} // namespace murmora
