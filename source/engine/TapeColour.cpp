#include "engine/TapeColour.h"

#include "engine/FastMath.h"

#include <algorithm>

namespace murmora
{

namespace
{
    const float kBias = 0.035f;

    // The saturators subtract tanh(bias) so that silence stays exactly at zero;
    // that only holds if it comes from the very tanh the samples go through, so
    // it is worked out at run time (a compile-time fold may round differently).
    float runTimeBiasPoint() noexcept
    {
        volatile float bias = kBias;
        float v[4] = { bias, bias, bias, bias };
        tanh4 (v);
        return v[0];
    }

    const float kBiasPoint = runTimeBiasPoint();
}

float TapeColour::biasPoint() noexcept { return kBiasPoint; }

void TapeColour::prepare (double sampleRate) noexcept
{
    fs = sampleRate;
    powerStep = onePoleCoefficient (0.18, fs);
    makeupStep = onePoleCoefficient (0.35, fs);
    bassStep = static_cast<float> (1.0 - std::exp (-753.98224 / fs));
    age = AgeTerms {};
    cachedTimeMs = -1.0f;
    reset();
}

void TapeColour::reset() noexcept
{
    clearStates();
    spreadPhase = 0.0;
}

void TapeColour::clearStates() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        toneState[c] = 0.0f;
        toneSatMemory[c] = 0.0f;
        feedbackSatMemory[c] = 0.0f;
        dcInputMemory[c] = 0.0f;
        dcState[c] = 0.0f;
        bassState[c] = 0.0f;
    }

    inputPower = outputPower = 0.0f;
    makeupGain = 1.0f;
}

void TapeColour::updateAgeTerms (float a) noexcept
{
    if (a == age.age)
        return;

    age.age = a;
    const float a7 = std::pow (a, 7.0f);
    age.a7 = a7;

    const float cutoff = 20000.0f * std::pow (0.09f, std::pow (a, 2.5f));
    age.toneStep = static_cast<float> (1.0 - std::exp (-kTwoPi * static_cast<double> (cutoff) / fs));

    const float shape = 1.0f - kBiasPoint * kBiasPoint;

    age.toneDrive = 1.0f + 14.0f * a7;
    age.toneSlope = std::max (shape * age.toneDrive, 0.001f);
    age.toneKnee = 0.2f * a7;
    age.blend = 0.9f * a7;

    age.feedbackDrive = 1.02f + 2.5f * a7;
    age.feedbackSlope = std::max (shape * age.feedbackDrive, 0.001f);
    age.feedbackBlend = 0.02f + 0.38f * a7;
    age.feedbackKnee = 0.08f + 0.24f * a7;
}

float TapeColour::biasedTanhPair (float x, float& memory, float drive, float slope) const noexcept
{
    const float mid = std::tanh (((x + memory) / 2.0f) * drive + kBias);
    memory = x;
    const float now = std::tanh (x * drive + kBias);
    return ((mid - kBiasPoint) / slope + (now - kBiasPoint) / slope) / 2.0f;
}

StereoSample TapeColour::ageTone (float inL, float inR, float a) noexcept
{
    updateAgeTerms (a);

    toneState[0] += (inL - toneState[0]) * age.toneStep;
    toneState[1] += (inR - toneState[1]) * age.toneStep;
    const float yL = toneState[0];
    const float yR = toneState[1];

    // The four tanh of both channels' half-sample pairs, evaluated together.
    const float drive = age.toneDrive;
    float args[4] = { ((yL + toneSatMemory[0]) / 2.0f) * drive + kBias, yL * drive + kBias,
                      ((yR + toneSatMemory[1]) / 2.0f) * drive + kBias, yR * drive + kBias };
    tanh4 (args);
    toneSatMemory[0] = yL;
    toneSatMemory[1] = yR;

    const float slope = age.toneSlope;
    float sL = ((args[0] - kBiasPoint) / slope + (args[1] - kBiasPoint) / slope) / 2.0f;
    float sR = ((args[2] - kBiasPoint) / slope + (args[3] - kBiasPoint) / slope) / 2.0f;
    sL = sL / (1.0f + age.toneKnee * std::fabs (sL));
    sR = sR / (1.0f + age.toneKnee * std::fabs (sR));

    inputPower += ((yL * yL + yR * yR) / 2.0f - inputPower) * powerStep;
    outputPower += ((sL * sL + sR * sR) / 2.0f - outputPower) * powerStep;

    float target = makeupGain;
    if (inputPower > 1.0e-9f && outputPower > 1.0e-9f)
        target = std::clamp (std::sqrt (inputPower / outputPower), 0.5f, 4.0f);
    makeupGain += (target - makeupGain) * makeupStep;

    if (a <= 0.00001f)
        return { inL, inR };

    const float w = age.blend;
    return { yL + w * (makeupGain * sL - yL), yR + w * (makeupGain * sR - yR) };
}

StereoSample TapeColour::feedbackSaturate (float left, float right, float a) noexcept
{
    updateAgeTerms (a);

    const float drive = age.feedbackDrive;
    float args[4] = { ((left + feedbackSatMemory[0]) / 2.0f) * drive + kBias, left * drive + kBias,
                      ((right + feedbackSatMemory[1]) / 2.0f) * drive + kBias, right * drive + kBias };
    tanh4 (args);
    feedbackSatMemory[0] = left;
    feedbackSatMemory[1] = right;

    const float slope = age.feedbackSlope;
    const float x[2] = { left, right };
    float out[2];

    for (int c = 0; c < 2; ++c)
    {
        const float s = ((args[2 * c] - kBiasPoint) / slope + (args[2 * c + 1] - kBiasPoint) / slope) / 2.0f;
        float y = x[c] + (s - x[c]) * age.feedbackBlend;
        y = y / (1.0f + std::fabs (y) * age.feedbackKnee);

        const float blocked = y - dcInputMemory[c] + 0.995f * dcState[c];
        dcInputMemory[c] = y;
        dcState[c] = blocked;
        out[c] = std::clamp (blocked, -1.5f, 1.5f);
    }

    return { out[0], out[1] };
}

float TapeColour::feedbackSaturate (int channel, float x, float a) noexcept
{
    updateAgeTerms (a);
    const int c = channel != 0 ? 1 : 0;

    const float s = biasedTanhPair (x, feedbackSatMemory[c], age.feedbackDrive, age.feedbackSlope);
    float y = x + (s - x) * age.feedbackBlend;
    y = y / (1.0f + std::fabs (y) * age.feedbackKnee);

    const float blocked = y - dcInputMemory[c] + 0.995f * dcState[c];
    dcInputMemory[c] = y;
    dcState[c] = blocked;
    return std::clamp (blocked, -1.5f, 1.5f);
}

float TapeColour::softClip (float x) noexcept
{
    const float magnitude = std::fabs (x);

    if (magnitude <= 0.89f)
        return x;

    const float h = 0.98f - 0.89f;
    const float shaped = 0.89f + h * std::tanh ((magnitude - 0.89f) / h);
    return x < 0.0f ? -shaped : shaped;
}

StereoSample TapeColour::stereoSpread (float inL, float inR, float spread, float timeMs) noexcept
{
    const float mid = (inL + inR) / 2.0f;
    const float p = std::sin (static_cast<float> (spreadPhase)) * spread;
    const float side = (inL - inR) / 2.0f * (1.0f + 0.65f * spread);

    const float left = std::sqrt ((1.0f - p) / 2.0f) * (mid + side) * 1.4142135f;
    const float right = std::sqrt ((1.0f + p) / 2.0f) * (mid - side) * 1.4142135f;

    bassState[0] += (left - bassState[0]) * bassStep;
    bassState[1] += (right - bassState[1]) * bassStep;
    const float bass = (bassState[0] + bassState[1]) / 2.0f;

    const StereoSample out { left - bassState[0] + bass, right - bassState[1] + bass };

    if (timeMs != cachedTimeMs)
    {
        cachedTimeMs = timeMs;
        const float period = std::clamp (2.0f + 0.0015f * timeMs, 1.5f, 12.0f);
        spreadIncrement = kTwoPi / (static_cast<double> (period) * fs);
    }

    spreadPhase += spreadIncrement;
    if (spreadPhase >= kTwoPi)
        spreadPhase -= kTwoPi;

    return out;
}

} // namespace murmora
