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
    filterState[0] = filterState[1] = 0.0f;
    saturator.clear();
    inputPower = outputPower = 0.0f;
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

MURMORA_ALWAYS_INLINE StereoSample AgeTone::finish (float saturatedL, float saturatedR, float filteredL, float filteredR,
                                                    float inL, float inR) noexcept
{
    const float sL = saturatedL / (1.0f + terms.knee * std::fabs (saturatedL));
    const float sR = saturatedR / (1.0f + terms.knee * std::fabs (saturatedR));

    inputPower += ((filteredL * filteredL + filteredR * filteredR) / 2.0f - inputPower) * powerStep;
    outputPower += ((sL * sL + sR * sR) / 2.0f - outputPower) * powerStep;

    float target = makeupGain;
    if (inputPower > 1.0e-9f && outputPower > 1.0e-9f)
        target = std::clamp (sqrtSingle (inputPower / outputPower), 0.5f, 4.0f);
    makeupGain += (target - makeupGain) * makeupStep;

    if (terms.age <= 0.00001f)
        return { inL, inR };

    return { filteredL + terms.blend * (makeupGain * sL - filteredL), filteredR + terms.blend * (makeupGain * sR - filteredR) };
}

StereoSample AgeTone::process (float left, float right) noexcept
{
    const StereoSample filtered = filter (left, right);
    const StereoSample saturated = saturator.process (filtered.left, filtered.right, terms.shape);
    return finish (saturated.left, saturated.right, filtered.left, filtered.right, left, right);
}

MURMORA_BLOCK_LOOP void AgeTone::processRun (const float* filteredL, const float* filteredR, const float* inL, const float* inR,
                          float* outL, float* outR, int count) noexcept
{
    alignas (16) float saturatedL[BiasedSaturator::kLongestRun], saturatedR[BiasedSaturator::kLongestRun];
    saturator.processRun (filteredL, filteredR, saturatedL, saturatedR, count, terms.shape);

    for (int j = 0; j < count; ++j)
    {
        const StereoSample out = finish (saturatedL[j], saturatedR[j], filteredL[j], filteredR[j], inL[j], inR[j]);
        outL[j] = out.left;
        outR[j] = out.right;
    }
}

} // namespace murmora
