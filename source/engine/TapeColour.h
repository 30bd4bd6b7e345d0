#pragma once

#include "engine/EnginePrimitives.h"

namespace murmora
{

// The repeats' tape character: AGE tone loss and saturation with level
// compensation, the feedback saturator with its DC blocker, the freeze loop's
// soft clipper, and the SPREAD auto-pan with its mono-bass stage.
// Owned by ReverseDelayCore and called once per sample.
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

    static float softClip (float x) noexcept;

    float getMakeupGain() const noexcept { return makeupGain; }
    double getSpreadPhase() const noexcept { return spreadPhase; }
    float getToneCutoffCoefficient() const noexcept { return age.toneStep; }

    // The bias point of both saturators, tanh(0.035).
    static float biasPoint() noexcept;

private:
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

    void updateAgeTerms (float a) noexcept;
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

} // namespace murmora
