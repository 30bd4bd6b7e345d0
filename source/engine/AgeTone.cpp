/*
 * Prepares the age tone for a rate, clears its filter, saturator and level match, and rebuilds the
 * terms an age sets. prepare resets the terms' age to -1, so the next setAge always rebuilds.
 */
#include "engine/AgeTone.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

void AgeTone::prepare (double rate) noexcept
{
    sampleRate = rate;
    powerStep = onePoleCoefficient (0.18, sampleRate);
    makeupStep = onePoleCoefficient (0.35, sampleRate);
    terms = Terms {};
    clear();
}

void AgeTone::clear() noexcept
{
    filterState = Float4::fill (0.0f);
    inputPower = outputPower = 0.0f;
    saturator.clear();
    makeupGain = 1.0f;
}

void AgeTone::rebuildTerms (float age) noexcept
{
    terms.age = age;
    const float age7 = std::pow (age, 7.0f);
    // Cutoff 20000 * 0.09^(age^2.5): 20 kHz at age 0, 1.8 kHz at age 1.
    const float cutoff = 20000.0f * std::pow (0.09f, std::pow (age, 2.5f));
    terms.filterStep = static_cast<float> (1.0 - std::exp (-kTwoPi * static_cast<double> (cutoff) / sampleRate));
    terms.shape = BiasedSaturator::shapeFor (1.0f + 14.0f * age7);
    terms.knee = 0.2f * age7;
    terms.blend = 0.9f * age7;
}

} // namespace MURMORA_FORM
} // namespace murmora
