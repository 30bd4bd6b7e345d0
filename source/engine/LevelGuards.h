#pragma once

#include "engine/EnginePrimitives.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

// The loop's level guards above 90 % feedback: peak guards with an instant
// attack and a 150 ms release on what is recorded and echoed (-1 dBFS) and on
// the repeats (a little above the input's recent peak, which they follow).
class LevelGuards
{
public:
    static constexpr float kCeiling = 0.8912509f; // -1 dBFS

    void prepare (double rate) noexcept;

    // Every gain to unity and the input peak forgotten.
    void reset() noexcept;

    // The repeat guard to unity and the input peak forgotten.
    void forgetInput() noexcept
    {
        inputPeak = 0.0f;
        repeatGain = 1.0f;
    }

    static constexpr int kLongestRun = 64;

    // The input's peak over a run of up to kLongestRun samples, decaying over 120 s.
    MURMORA_ALWAYS_INLINE void trackInputRun (const float* left, const float* right, int count) noexcept
    {
        forEachOfRun (count, [&] (int j, auto like) MURMORA_LAMBDA_INLINE { trackInput (peakOf (loadAs (left + j, like), loadAs (right + j, like))); });
    }

    // The input's peak as trackInputRun() follows it and, sample after
    // sample, the repeats of the run held to (1.5 - 0.5 share) times it, where
    // `share` is how far the feedback is into its last ten percent (in place).
    MURMORA_ALWAYS_INLINE void guardRepeatsRun (const float* inLeft, const float* inRight, float* left, float* right, int count,
                                                float share) noexcept
    {
        alignas (16) float inputPeaks[kLongestRun], peaks[kLongestRun];
        pairPeaks (inLeft, inRight, inputPeaks, count);
        pairPeaks (left, right, peaks, count);

        for (int j = 0; j < count; ++j)
        {
            trackInput (inputPeaks[j]);
            const float limit = std::max ((1.0f + 0.5f * (1.0f - share)) * inputPeak, 0.00001f);
            repeatGain = nextGain (repeatGain, peaks[j], limit);
            peaks[j] = repeatGain; // the sample's gain, in place of its peak
        }

        scale (left, right, peaks, count);
    }

    // The sample about to be recorded, guarded while `on`.
    // (A stereo pair as lanes, Float4::pair.)
    MURMORA_ALWAYS_INLINE void guardRecording (Float4& pair, bool on) noexcept
    {
        if (on)
            guard (writeGain, pair, kCeiling);
        else
            writeGain = 1.0f;
    }

    // The gain of the sample about to be echoed, guarded while `on`.
    MURMORA_ALWAYS_INLINE float echoGainFor (Float4 pair, bool on) noexcept
    {
        echoGain = on ? nextGain (echoGain, pair.pairPeak().lane0(), kCeiling) : 1.0f;
        return echoGain;
    }

    void releaseRepeats() noexcept { repeatGain = 1.0f; }

private:
    MURMORA_ALWAYS_INLINE void trackInput (float peak) noexcept { inputPeak = std::max (inputPeak * inputPeakDecay, peak); }

    MURMORA_ALWAYS_INLINE void trackInput (Float4 peaks) noexcept
    {
        trackInput (peaks.lane0());
        trackInput (peaks.lane1());
        trackInput (peaks.lane2());
        trackInput (peaks.lane3());
    }

    // The peak of a stereo pair (or of four, as lanes).
    template <typename Sample>
    MURMORA_ALWAYS_INLINE static Sample peakOf (Sample left, Sample right) noexcept
    {
        return larger (magnitude (left), magnitude (right));
    }

    // Each stereo pair's peak, four pairs at a time.
    MURMORA_ALWAYS_INLINE static void pairPeaks (const float* left, const float* right, float* peaks, int count) noexcept
    {
        forEachOfRun (count, [&] (int j, auto like) MURMORA_LAMBDA_INLINE { store (peaks + j, peakOf (loadAs (left + j, like), loadAs (right + j, like))); });
    }

    // Each stereo pair times its gain, four pairs at a time.
    MURMORA_ALWAYS_INLINE static void scale (float* left, float* right, const float* gains, int count) noexcept
    {
        forEachOfRun (count, [&] (int j, auto like) MURMORA_LAMBDA_INLINE
        {
            const auto gain = loadAs (gains + j, like);
            store (left + j, loadAs (left + j, like) * gain);
            store (right + j, loadAs (right + j, like) * gain);
        });
    }

    // `step (j, like)` for samples 0..count-1, four at a time (`like` a Float4)
    // and the last one to three one by one (`like` a float).
    template <typename Step>
    MURMORA_ALWAYS_INLINE static void forEachOfRun (int count, Step&& step) noexcept
    {
        int j = 0;
        for (; j + 4 <= count; j += 4)
            step (j, Float4::fill (0.0f));
        for (; j < count; ++j)
            step (j, 0.0f);
    }

    MURMORA_ALWAYS_INLINE float nextGain (float gain, float peak, float ceiling) const noexcept
    {
        const float wanted = peak > ceiling ? ceiling / peak : 1.0f;
        return gain > wanted ? wanted : (gain - wanted) * release + wanted;
    }

    MURMORA_ALWAYS_INLINE void guard (float& gain, Float4& pair, float ceiling) noexcept
    {
        gain = nextGain (gain, pair.pairPeak().lane0(), ceiling);
        pair = pair * Float4::fill (gain);
    }

    float release = 0.0f, inputPeakDecay = 0.0f;
    float writeGain = 1.0f, echoGain = 1.0f, repeatGain = 1.0f;
    float inputPeak = 0.0f;
};

} // namespace MURMORA_FORM
} // namespace murmora
