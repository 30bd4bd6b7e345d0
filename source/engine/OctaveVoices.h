#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/Transcendentals.h"

#include <vector>

namespace murmora
{
inline namespace MURMORA_FORM
{

// Octave-up and octave-down copies of the repeats, each a pair of Hann-windowed
// grains half a grain period apart reading a short line at twice or half speed,
// mixed with the unshifted repeats by the LOW, NORMAL and HIGH levels.
class OctaveVoices
{
public:
    void prepare (double rate, int blockSize);
    void reset() noexcept;

    // Levels already divided by sqrt(max(1, sum of squares)).
    void setLevelTargets (float normal, float high, float low) noexcept;

    // One sample (a block of one).
    StereoSample process (float xL, float xR) noexcept;

    // A block, in place.
    void processBlock (float* left, float* right, int numSamples) noexcept;

    int getGrainLength() const noexcept { return grainLength; }
    int getLineLength() const noexcept { return lineLength; }
    float getLevelNormal() const noexcept { return levels.normal; }
    float getLevelHigh() const noexcept { return levels.high; }
    float getLevelLow() const noexcept { return levels.low; }

    static constexpr int minimumDelay = 32;

    // The order of the octave-down voice's Butterworth high-pass: 48 dB an
    // octave below its 85 Hz cut.
    static constexpr int lowCutOrder = 8;

private:
    double sampleRate = 44100.0;
    int grainLength = 3528;
    int lineLength = 0;

    // The input as received and the input after the anti-alias low-pass. The
    // low-pass is four one-pole stages, each a sample behind the one before it
    // (so that all four step at once): the smooth line is written three
    // samples behind the raw one, long before any grain reads there.
    StereoCubicLine rawLine;
    StereoCubicLine smoothLine;
    int writeIndex = 0, smoothWriteIndex = 0;

    // The up and the down grains' phases (0 to 1) and their steps per sample.
    DoubleLanes<2> grainPhases = DoubleLanes<2>::fill (0.0), grainSteps = DoubleLanes<2>::fill (0.0);

    float antiAliasCoefficient = 1.0f;
    float antiAliasStages[8] {}; // left and right of stages 0, 1, 3, 2
    float levelCoefficient = 1.0f;

    // The three levels as they glide and the norm they are divided by.
    struct Levels
    {
        float normal = 1.0f, high = 0.0f, low = 0.0f, norm = 1.0f;
    };

    Levels levels;
    float targetNormal = 1.0f, targetHigh = 0.0f, targetLow = 0.0f;

    // One sample's step of the levels towards their targets.
    Levels glided (Levels from) const noexcept;

    // The octave-down voice's high-pass at 85 Hz as second-order sections in
    // order. Lanes: octave-up left, right, octave-down left, right. The first
    // section also carries the octave-up low-pass on lanes 0-1; the others
    // pass those lanes as they are.
    static constexpr int sectionCount = lowCutOrder / 2;
    Biquad<Float4> sections[sectionCount] {};
};

} // namespace MURMORA_FORM
} // namespace murmora
