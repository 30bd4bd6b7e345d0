/*
 * Prepares tape colour and runs its feedback saturator. rebuildAgeTerms derives the drives,
 * slopes, knees and blends from AGE, mostly through its seventh power. feedbackSaturate takes a
 * sample through a biased tanh averaged with the half-sample midpoint, then a blend towards the
 * dry sample, a soft knee, a DC blocker and a clamp. Memories are kept per channel and cleared by
 * clearStates.
 */
#include "engine/TapeColour.h"

namespace murmora
{

// The saturators subtract tanh(bias) so that silence stays exactly at zero;
// that only holds if it comes from the very tanh the samples go through (a
// compile-time fold of the library's tanh may round differently).
const float TapeColour::kBiasPoint = tanhSingle (TapeColour::kBias);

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

void TapeColour::rebuildAgeTerms (float a) noexcept
{
    age.age = a;
    // a7 keeps low settings nearly neutral: AGE 0.5 gives about 0.0078, AGE 1 gives 1.
    const float a7 = std::pow (a, 7.0f);
    age.a7 = a7;

    // The tone cutoff falls from 20 kHz at AGE 0 to 1.8 kHz at AGE 1.
    const float cutoff = 20000.0f * std::pow (0.09f, std::pow (a, 2.5f));
    age.toneStep = static_cast<float> (1.0 - std::exp (-kTwoPi * static_cast<double> (cutoff) / fs));

    // The tanh slope at the bias point; dividing by drive times this gives unity gain for small
    // signals.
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
    // Both tanh terms are taken around the bias and shifted back by kBiasPoint, so zero input
    // gives zero.
    const float mid = tanhSingle (((x + memory) / 2.0f) * drive + kBias);
    memory = x;
    const float now = tanhSingle (x * drive + kBias);
    return ((mid - kBiasPoint) / slope + (now - kBiasPoint) / slope) / 2.0f;
}

float TapeColour::feedbackSaturate (int channel, float x, float a) noexcept
{
    updateAgeTerms (a);
    const int c = channel != 0 ? 1 : 0;

    const float s = biasedTanhPair (x, feedbackSatMemory[c], age.feedbackDrive, age.feedbackSlope);
    float y = x + (s - x) * age.feedbackBlend;
    y = y / (1.0f + std::fabs (y) * age.feedbackKnee);

    // A one-pole DC blocker with its pole at 0.995.
    const float blocked = y - dcInputMemory[c] + 0.995f * dcState[c];
    dcInputMemory[c] = y;
    dcState[c] = blocked;
    return std::clamp (blocked, -1.5f, 1.5f);
}

} // namespace murmora
