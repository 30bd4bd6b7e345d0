#include "engine/AgeTone.h"

#include <algorithm>

namespace murmora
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
    const float cutoff = 20000.0f * std::pow (0.09f, std::pow (age, 2.5f));
    terms.filterStep = static_cast<float> (1.0 - std::exp (-kTwoPi * static_cast<double> (cutoff) / sampleRate));
    terms.shape = BiasedSaturator::shapeFor (1.0f + 14.0f * age7);
    terms.knee = 0.2f * age7;
    terms.blend = 0.9f * age7;
}

StereoSample AgeTone::process (float left, float right) noexcept
{
    const Float4 filtered = filter (Float4::pair (left, right));
    const StereoSample saturated = saturator.process (filtered.lane0(), filtered.lane1(), terms.shape);
    const float filteredL = filtered.lane0(), filteredR = filtered.lane1();
    StereoSample out;
    finishRun (&saturated.left, &saturated.right, &filteredL, &filteredR, &left, &right, &out.left, &out.right, 1);
    return out;
}

} // namespace murmora
