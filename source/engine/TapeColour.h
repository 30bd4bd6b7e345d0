#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/FastMath.h"

#include <algorithm>

namespace murmora
{

// The repeats' tape character: AGE tone loss and saturation with level
// compensation, the feedback saturator with its DC blocker, the freeze loop's
// soft clipper, and the SPREAD auto-pan with its mono-bass stage.
// Owned by ReverseDelayCore and called once per sample (the per-sample
// operations live in this header so that the core's loop can inline them).
class TapeColour
{
public:
    void prepare (double sampleRate) noexcept;

    // Clears every state, including the pan oscillator.
    void reset() noexcept;

    // Clears every state except the pan oscillator (end of a freeze release).
    void clearStates() noexcept;

    StereoSample ageTone (float inL, float inR, float age) noexcept;

    // Both channels of the feedback saturator at once (left uses channel 0's
    // states, right channel 1's).
    StereoSample feedbackSaturate (float left, float right, float age) noexcept;

    // One channel of the feedback saturator.
    float feedbackSaturate (int channel, float x, float age) noexcept;

    StereoSample stereoSpread (float inL, float inR, float spread, float timeMs) noexcept;

    // The same, with sin of the pan phase (taken in single precision, see
    // spreadPhaseArgument) already worked out by the caller.
    StereoSample stereoSpread (float inL, float inR, float spread, float timeMs, float sinOfPhase) noexcept;

    // The pan phase as the single-precision argument of its sine.
    float spreadPhaseArgument() const noexcept { return static_cast<float> (spreadPhase); }

    static float softClip (float x) noexcept
    {
        const float magnitude = std::fabs (x);

        if (magnitude <= 0.89f)
            return x;

        const float h = 0.98f - 0.89f;
        const float shaped = 0.89f + h * tanhSingle ((magnitude - 0.89f) / h);
        return x < 0.0f ? -shaped : shaped;
    }

    float getMakeupGain() const noexcept { return makeupGain; }
    double getSpreadPhase() const noexcept { return spreadPhase; }

    // The bias point of both saturators, tanh(0.035).
    static float biasPoint() noexcept { return kBiasPoint; }

private:
    static constexpr float kBias = 0.035f;
    static const float kBiasPoint;

    // Everything that depends only on the smoothed age; rebuilt only when it moves.
    struct AgeTerms
    {
        float age = -1.0f;
        float a7 = 0.0f;
        float toneStep = 1.0f;     // 1 - exp(-2 pi fc / fs)
        float toneDrive = 1.0f;
        float toneSlope = 1.0f;
        float toneKnee = 0.0f;     // 0.2 a7
        float blend = 0.0f;        // 0.9 a7
        float feedbackDrive = 1.02f;
        float feedbackSlope = 1.0f;
        float feedbackBlend = 0.02f;
        float feedbackKnee = 0.08f;
    };

    void updateAgeTerms (float a) noexcept
    {
        if (a != age.age)
            rebuildAgeTerms (a);
    }

    void rebuildAgeTerms (float a) noexcept;
    float biasedTanhPair (float x, float& memory, float drive, float slope) const noexcept;

    double fs = 44100.0;
    float powerStep = 0.0f;      // 1 - exp(-1 / (0.18 fs))
    float makeupStep = 0.0f;     // 1 - exp(-1 / (0.35 fs))
    float bassStep = 0.0f;       // 1 - exp(-2 pi 120 / fs)

    AgeTerms age;

    float toneState[2] {};
    float toneSatMemory[2] {};
    float feedbackSatMemory[2] {};
    float dcInputMemory[2] {};
    float dcState[2] {};
    float bassState[2] {};
    float inputPower = 0.0f;
    float outputPower = 0.0f;
    float makeupGain = 1.0f;
    double spreadPhase = 0.0;

    float cachedTimeMs = -1.0f;
    double spreadIncrement = 0.0;
};

inline StereoSample TapeColour::ageTone (float inL, float inR, float a) noexcept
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
        target = std::clamp (sqrtSingle (inputPower / outputPower), 0.5f, 4.0f);
    makeupGain += (target - makeupGain) * makeupStep;

    if (a <= 0.00001f)
        return { inL, inR };

    const float w = age.blend;
    return { yL + w * (makeupGain * sL - yL), yR + w * (makeupGain * sR - yR) };
}

inline StereoSample TapeColour::feedbackSaturate (float left, float right, float a) noexcept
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

inline StereoSample TapeColour::stereoSpread (float inL, float inR, float spread, float timeMs) noexcept
{
    double sine = 0.0, unused = 0.0;
    sin2 (static_cast<double> (spreadPhaseArgument()), 0.0, sine, unused);
    return stereoSpread (inL, inR, spread, timeMs, static_cast<float> (sine));
}

inline StereoSample TapeColour::stereoSpread (float inL, float inR, float spread, float timeMs, float sinOfPhase) noexcept
{
    const float mid = (inL + inR) / 2.0f;
    const float p = sinOfPhase * spread;
    const float side = (inL - inR) / 2.0f * (1.0f + 0.65f * spread);

    const float left = sqrtSingle ((1.0f - p) / 2.0f) * (mid + side) * 1.4142135f;
    const float right = sqrtSingle ((1.0f + p) / 2.0f) * (mid - side) * 1.4142135f;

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
