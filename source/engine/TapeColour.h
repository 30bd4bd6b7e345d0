#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/Transcendentals.h"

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

    // ageTone in two halves around its four tanh, so that a block of samples
    // can run the tanh of many samples in one pass: toneArguments moves the
    // tone filter and returns the tanh arguments (lanes: left half-sample
    // point, left now, right half-sample point, right now); toneResult takes
    // their tanh and finishes the sample. Both need prepareAge first.
    struct ToneStage
    {
        float yL, yR;
    };

    void prepareAge (float a) noexcept { updateAgeTerms (a); }
    Float4 toneArguments (float inL, float inR, ToneStage& stage) noexcept;
    StereoSample toneResult (Float4 tanhValues, const ToneStage& stage, float inL, float inR, float age) noexcept;

    // ageTone and feedbackSaturate over a run of up to kLongestRun samples,
    // with the same operations on every value, but laid out sample after
    // sample so that each vector operation (the tanh above all) serves four
    // samples instead of one. The outputs may not overlap the inputs.
    static constexpr int kLongestRun = 32;
    // ageTone's tone filter for one sample (needs prepareAge first); a run
    // takes the filter's outputs `toneL`, `toneR` and the inputs they came from.
    StereoSample toneFilter (float inL, float inR) noexcept;
    void ageToneRun (const float* toneL, const float* toneR, const float* inL, const float* inR,
                     float* outL, float* outR, int count, float age) noexcept;

    // feedbackSaturate over a run up to its DC blocker; feedbackFinish then
    // takes each sample through the blocker, in order.
    void feedbackSaturateRun (const float* left, const float* right, float* outL, float* outR, int count, float age) noexcept;
    StereoSample feedbackFinish (float yL, float yR) noexcept;

    // Both channels of the feedback saturator at once (left uses channel 0's
    // states, right channel 1's).
    StereoSample feedbackSaturate (float left, float right, float age) noexcept;

    // The same in two halves around its four tanh (see toneArguments).
    Float4 feedbackArguments (float left, float right) noexcept;
    StereoSample feedbackResult (Float4 tanhValues, float left, float right) noexcept;

    // One channel of the feedback saturator.
    float feedbackSaturate (int channel, float x, float age) noexcept;

    StereoSample stereoSpread (float inL, float inR, float spread, float timeMs) noexcept;

    // The same, with sin of the pan phase (taken in single precision, see
    // spreadPhaseArgument) already worked out by the caller.
    StereoSample stereoSpread (float inL, float inR, float spread, float timeMs, float sinOfPhase) noexcept;

    // stereoSpread in two parts: the panning and mono bass of one sample for
    // a given sine of the pan phase, and the oscillator's step to the next.
    StereoSample stereoSpreadMix (float inL, float inR, float spread, float sinOfPhase) noexcept;

    // stereoSpreadMix over a run in two steps: the panning of every sample
    // (four at a time), then, sample after sample, the mono bass.
    void stereoPanRun (const float* inL, const float* inR, float spread, const float* sinesOfPhase,
                       float* leftOut, float* rightOut, int count) noexcept;
    StereoSample stereoBass (float left, float right) noexcept;
    void advanceSpreadPhase (float timeMs) noexcept;

    // The sine arguments of the pan phase for the next `count` samples (as
    // spreadPhaseArgument would give them, sample after sample) into every
    // second element of `arguments`, from element 1 on; the phase stays.
    void spreadArguments (float timeMs, double* arguments, int count) noexcept;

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
    void updateSpreadIncrement (float timeMs) noexcept;
    double nextSpreadPhase (double phase) const noexcept;
    StereoSample toneFinish (float sL, float sR, float yL, float yR, float inL, float inR, float a) noexcept;

    // The biased half-sample saturator over a run of one channel: x[j] with
    // x[j - 1] (x[-1] = memory) into out[j], the slope and knee as in
    // saturatorResult and ageTone's or feedbackSaturate's soft knee.
    static void saturatorRun (const float* x, float memory, float drive, float slope, float* out, int count) noexcept;
    static Float4 saturatorArguments (float left, float right, const float* memory, float drive) noexcept;
    static Float4 saturatorResult (Float4 tanhValues, float slope) noexcept;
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

// Lanes: left half-sample point, left now, right half-sample point, right now.
// The argument of each tanh: ((x + memory) / 2) * drive + bias at the half-sample
// point (x + memory, halved by multiplying with 0.5) and x * drive + bias now.
inline Float4 TapeColour::saturatorArguments (float left, float right, const float* memory, float drive) noexcept
{
    const Float4 x = Float4::set (left, left, right, right) + Float4::set (memory[0], 0.0f, memory[1], 0.0f);
    return x * Float4::set (0.5f, 1.0f, 0.5f, 1.0f) * Float4::fill (drive) + Float4::fill (kBias);
}

// The biased half-sample saturator's result in lanes 0 (left) and 2 (right):
// ((mid - c0) / slope + (now - c0) / slope) / 2.
inline Float4 TapeColour::saturatorResult (Float4 tanhValues, float slope) noexcept
{
    const Float4 scaled = (tanhValues - Float4::fill (kBiasPoint)) / Float4::fill (slope);
    return (scaled + scaled.swapNeighbours()) / Float4::fill (2.0f);
}

MURMORA_ALWAYS_INLINE StereoSample TapeColour::toneFilter (float inL, float inR) noexcept
{
    toneState[0] += (inL - toneState[0]) * age.toneStep;
    toneState[1] += (inR - toneState[1]) * age.toneStep;
    return { toneState[0], toneState[1] };
}

inline Float4 TapeColour::toneArguments (float inL, float inR, ToneStage& stage) noexcept
{
    const StereoSample filtered = toneFilter (inL, inR);
    stage.yL = filtered.left;
    stage.yR = filtered.right;

    const Float4 arguments = saturatorArguments (stage.yL, stage.yR, toneSatMemory, age.toneDrive);
    toneSatMemory[0] = stage.yL;
    toneSatMemory[1] = stage.yR;
    return arguments;
}

inline StereoSample TapeColour::toneResult (Float4 tanhValues, const ToneStage& stage, float inL, float inR, float a) noexcept
{
    Float4 s = saturatorResult (tanhValues, age.toneSlope);
    s = s / (Float4::fill (1.0f) + Float4::fill (age.toneKnee) * s.abs());
    return toneFinish (s.lane0(), s.lane2(), stage.yL, stage.yR, inL, inR, a);
}

MURMORA_ALWAYS_INLINE StereoSample TapeColour::toneFinish (float sL, float sR, float yL, float yR, float inL, float inR, float a) noexcept
{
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

inline StereoSample TapeColour::ageTone (float inL, float inR, float a) noexcept
{
    updateAgeTerms (a);
    ToneStage stage;
    const Float4 arguments = toneArguments (inL, inR, stage);
    return toneResult (tanh4 (arguments), stage, inL, inR, a);
}

inline Float4 TapeColour::feedbackArguments (float left, float right) noexcept
{
    const Float4 arguments = saturatorArguments (left, right, feedbackSatMemory, age.feedbackDrive);
    feedbackSatMemory[0] = left;
    feedbackSatMemory[1] = right;
    return arguments;
}

inline StereoSample TapeColour::feedbackResult (Float4 tanhValues, float left, float right) noexcept
{
    const Float4 s = saturatorResult (tanhValues, age.feedbackSlope);

    // Lanes 0 and 2 carry the channels from here on.
    const Float4 x = Float4::set (left, left, right, right);
    Float4 y = x + (s - x) * Float4::fill (age.feedbackBlend);
    y = y / (Float4::fill (1.0f) + y.abs() * Float4::fill (age.feedbackKnee));
    return feedbackFinish (y.lane0(), y.lane2());
}

MURMORA_ALWAYS_INLINE StereoSample TapeColour::feedbackFinish (float yL, float yR) noexcept
{
    const float blockedL = yL - dcInputMemory[0] + 0.995f * dcState[0];
    const float blockedR = yR - dcInputMemory[1] + 0.995f * dcState[1];
    dcInputMemory[0] = yL;
    dcInputMemory[1] = yR;
    dcState[0] = blockedL;
    dcState[1] = blockedR;

    return { std::clamp (blockedL, -1.5f, 1.5f), std::clamp (blockedR, -1.5f, 1.5f) };
}

inline StereoSample TapeColour::feedbackSaturate (float left, float right, float a) noexcept
{
    updateAgeTerms (a);
    return feedbackResult (tanh4 (feedbackArguments (left, right)), left, right);
}

inline StereoSample TapeColour::stereoSpread (float inL, float inR, float spread, float timeMs) noexcept
{
    double sine = 0.0, unused = 0.0;
    sin2 (static_cast<double> (spreadPhaseArgument()), 0.0, sine, unused);
    return stereoSpread (inL, inR, spread, timeMs, static_cast<float> (sine));
}

MURMORA_ALWAYS_INLINE void TapeColour::saturatorRun (const float* x, float memory, float drive, float slope, float* out, int count) noexcept
{
    // Lanes of four samples; the tail of the last four is padded with zeros.
    alignas (16) float mid[kLongestRun + 4], now[kLongestRun + 4];

    for (int j = 0; j < count; ++j)
    {
        const float previous = j == 0 ? memory : x[j - 1];
        mid[j] = ((x[j] + previous) * 0.5f) * drive + kBias;
        now[j] = ((x[j] + 0.0f) * 1.0f) * drive + kBias;
    }

    for (int j = count; j % 4 != 0; ++j)
        mid[j] = now[j] = 0.0f;

    for (int j = 0; j < count; j += 4)
    {
        tanh4 (mid + j);
        tanh4 (now + j);
    }

    for (int j = 0; j < count; ++j)
        out[j] = ((mid[j] - kBiasPoint) / slope + (now[j] - kBiasPoint) / slope) / 2.0f;
}


MURMORA_ALWAYS_INLINE void TapeColour::ageToneRun (const float* yL, const float* yR, const float* inL, const float* inR,
                                                   float* outL, float* outR, int count, float a) noexcept
{
    updateAgeTerms (a);

    alignas (16) float sL[kLongestRun], sR[kLongestRun];
    saturatorRun (yL, toneSatMemory[0], age.toneDrive, age.toneSlope, sL, count);
    saturatorRun (yR, toneSatMemory[1], age.toneDrive, age.toneSlope, sR, count);
    toneSatMemory[0] = yL[count - 1];
    toneSatMemory[1] = yR[count - 1];

    const float knee = age.toneKnee;
    for (int j = 0; j < count; ++j)
    {
        sL[j] = sL[j] / (1.0f + knee * std::fabs (sL[j]));
        sR[j] = sR[j] / (1.0f + knee * std::fabs (sR[j]));
    }

    for (int j = 0; j < count; ++j)
    {
        const StereoSample out = toneFinish (sL[j], sR[j], yL[j], yR[j], inL[j], inR[j], a);
        outL[j] = out.left;
        outR[j] = out.right;
    }
}

MURMORA_ALWAYS_INLINE void TapeColour::feedbackSaturateRun (const float* left, const float* right, float* outL, float* outR, int count, float a) noexcept
{
    updateAgeTerms (a);

    saturatorRun (left, feedbackSatMemory[0], age.feedbackDrive, age.feedbackSlope, outL, count);
    saturatorRun (right, feedbackSatMemory[1], age.feedbackDrive, age.feedbackSlope, outR, count);
    feedbackSatMemory[0] = left[count - 1];
    feedbackSatMemory[1] = right[count - 1];

    const float blend = age.feedbackBlend, knee = age.feedbackKnee;
    for (int j = 0; j < count; ++j)
    {
        float yL = left[j] + (outL[j] - left[j]) * blend;
        float yR = right[j] + (outR[j] - right[j]) * blend;
        yL = yL / (1.0f + std::fabs (yL) * knee);
        yR = yR / (1.0f + std::fabs (yR) * knee);
        outL[j] = yL;
        outR[j] = yR;
    }
}

inline StereoSample TapeColour::stereoSpreadMix (float inL, float inR, float spread, float sinOfPhase) noexcept
{
    const float mid = (inL + inR) / 2.0f;
    const float p = sinOfPhase * spread;
    const float side = (inL - inR) / 2.0f * (1.0f + 0.65f * spread);

    const float left = sqrtSingle ((1.0f - p) / 2.0f) * (mid + side) * 1.4142135f;
    const float right = sqrtSingle ((1.0f + p) / 2.0f) * (mid - side) * 1.4142135f;
    return stereoBass (left, right);
}

MURMORA_ALWAYS_INLINE StereoSample TapeColour::stereoBass (float left, float right) noexcept
{
    bassState[0] += (left - bassState[0]) * bassStep;
    bassState[1] += (right - bassState[1]) * bassStep;
    const float bass = (bassState[0] + bassState[1]) / 2.0f;

    return { left - bassState[0] + bass, right - bassState[1] + bass };
}

MURMORA_ALWAYS_INLINE void TapeColour::stereoPanRun (const float* inL, const float* inR, float spread, const float* sines,
                                                     float* leftOut, float* rightOut, int count) noexcept
{
    // Halving by multiplying with 0.5 gives exactly the quotient by 2.
    const Float4 half = Float4::fill (0.5f), one = Float4::fill (1.0f), root2 = Float4::fill (1.4142135f);
    const Float4 s = Float4::fill (spread), widening = Float4::fill (1.0f + 0.65f * spread);
    int j = 0;

    for (; j + 4 <= count; j += 4)
    {
        const Float4 l = Float4::load (inL + j), r = Float4::load (inR + j);
        const Float4 mid = (l + r) * half;
        const Float4 p = Float4::load (sines + j) * s;
        const Float4 side = (l - r) * half * widening;
        (((one - p) * half).sqrt() * (mid + side) * root2).store (leftOut + j);
        (((one + p) * half).sqrt() * (mid - side) * root2).store (rightOut + j);
    }

    for (; j < count; ++j)
    {
        const float mid = (inL[j] + inR[j]) / 2.0f;
        const float p = sines[j] * spread;
        const float side = (inL[j] - inR[j]) / 2.0f * (1.0f + 0.65f * spread);
        leftOut[j] = sqrtSingle ((1.0f - p) / 2.0f) * (mid + side) * 1.4142135f;
        rightOut[j] = sqrtSingle ((1.0f + p) / 2.0f) * (mid - side) * 1.4142135f;
    }
}

inline void TapeColour::updateSpreadIncrement (float timeMs) noexcept
{
    if (timeMs != cachedTimeMs)
    {
        cachedTimeMs = timeMs;
        const float period = std::clamp (2.0f + 0.0015f * timeMs, 1.5f, 12.0f);
        spreadIncrement = kTwoPi / (static_cast<double> (period) * fs);
    }
}

inline double TapeColour::nextSpreadPhase (double phase) const noexcept
{
    phase += spreadIncrement;
    if (phase >= kTwoPi)
        phase -= kTwoPi;
    return phase;
}

inline void TapeColour::advanceSpreadPhase (float timeMs) noexcept
{
    updateSpreadIncrement (timeMs);
    spreadPhase = nextSpreadPhase (spreadPhase);
}

inline void TapeColour::spreadArguments (float timeMs, double* arguments, int count) noexcept
{
    updateSpreadIncrement (timeMs);
    double phase = spreadPhase;

    for (int j = 0; j < count; ++j)
    {
        arguments[2 * j + 1] = static_cast<double> (static_cast<float> (phase));
        phase = nextSpreadPhase (phase);
    }
}

inline StereoSample TapeColour::stereoSpread (float inL, float inR, float spread, float timeMs, float sinOfPhase) noexcept
{
    const StereoSample out = stereoSpreadMix (inL, inR, spread, sinOfPhase);
    advanceSpreadPhase (timeMs);
    return out;
}

} // namespace murmora
