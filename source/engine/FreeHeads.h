#pragma once

#include "engine/AgeDrift.h"
#include "engine/TapeLines.h"
#include "engine/Transcendentals.h"

namespace murmora
{

// The two free-running heads: each plays a chunk of TIME backwards from where
// the tape stood when it started, half a chunk after the other, under
// quarter-sine fade windows; at the end of its pass a head starts again from
// the newest recorded sample. While synced the phase keeps turning but the
// heads do not restart.
class FreeHeads
{
public:
    void prepare (double rate) noexcept;
    void reset() noexcept;

    // Heads that have not started take their start from the next sample played.
    void stop() noexcept { started = false; }

    // TIME and FADE as smoothed; the chunk terms are rebuilt only when they move.
    void setTimeAndFade (float timeMs, float fadeMs) noexcept
    {
        if (timeMs != cachedTime || fadeMs != cachedFade)
            rebuildTerms (timeMs, fadeMs);
    }

    // Heads that have not started yet start from `restartAt`.
    MURMORA_ALWAYS_INLINE void startIfStopped (int restartAt) noexcept
    {
        if (! started)
        {
            start[0] = start[1] = restartAt;
            length[0] = length[1] = chunkCeiling;
            started = true;
        }
    }

    // The heads' windows and read positions at this sample (for a drift offset).
    MURMORA_ALWAYS_INLINE void windows (float& window0, float& window1) const noexcept
    {
        headWindows (phase, halfTurn (phase), fadeFraction, window0, window1);
    }

    MURMORA_ALWAYS_INLINE void positions (double offset, double& position0, double& position1) const noexcept
    {
        position0 = static_cast<double> (start[0]) - phase * chunkLength + offset;
        position1 = static_cast<double> (start[1]) - halfTurn (phase) * chunkLength + offset;
    }

    // Which heads ended their pass on a step, and the stretches they played.
    struct Wraps
    {
        bool wrapped[2] {};
        int playedStart[2] {}, playedLength[2] {};

        bool any() const noexcept { return wrapped[0] || wrapped[1]; }
    };

    // The phase one sample on (phases stay in 0..1, so frac is a single subtraction).
    MURMORA_ALWAYS_INLINE Wraps advancePhase() noexcept
    {
        double next = phase + chunkStep;
        if (next >= 1.0)
            next -= 1.0;

        Wraps wraps;
        wraps.wrapped[0] = phase > next;
        wraps.wrapped[1] = halfTurn (phase) > halfTurn (next);
        phase = next;
        return wraps;
    }

    // advancePhase(), and each head that wrapped starts again from `restartAt`.
    MURMORA_ALWAYS_INLINE Wraps advanceAndRestart (int restartAt) noexcept
    {
        Wraps wraps = advancePhase();

        for (int i = 0; i < 2; ++i)
        {
            wraps.playedStart[i] = start[i];
            wraps.playedLength[i] = length[i];

            if (wraps.wrapped[i])
            {
                start[i] = restartAt;
                length[i] = chunkCeiling;
            }
        }

        return wraps;
    }

    // One sample of the heads for the recording at `writing`: the drift on,
    // the heads started if they have not, their windows and read positions
    // (for the drift and this sample's wobble sine), and the pass ends.
    MURMORA_ALWAYS_INLINE Wraps plan (AgeDrift& drift, double wobbleSine, int restartAt, float& window0, float& window1,
                                      double& position0, double& position1) noexcept
    {
        drift.advanceWalk();
        startIfStopped (restartAt);
        windows (window0, window1);
        positions (drift.offset (wobbleSine), position0, position1);
        return advanceAndRestart (restartAt);
    }

    // The heads' reads over a run of up to kLongestRun samples of `line`:
    // plan() sample after sample, then the line reads of every sample, four
    // at a time, which find the first sample that would read something
    // recorded within the run after its first; the run ends there. It also ends right after
    // a pass end when `endAtWrap` (`lastWraps` then tells which heads).
    // Returns the run's length; the heads and `drift` are left as after it.
    static constexpr int kLongestRun = 64;
    MURMORA_ALWAYS_INLINE int playRun (const RecordedLine& line, AgeDrift& drift, const double* wobbleSines, int count, bool endAtWrap,
                 float* outL, float* outR, Wraps& lastWraps) noexcept;

    double getPhase() const noexcept { return phase; }

    // Share of a chunk over which a head fades in and out.
    static double fadeFractionFor (double chunkSamples, float fadeMs, double rate) noexcept;

    // Quarter-sine windows of the two heads at their phases (0..1) of their
    // passes: sin(phase (pi/2) / q) fading in, sin((1 - phase) (pi/2) / q)
    // fading out, 1 in between.
    MURMORA_ALWAYS_INLINE static void headWindows (double phase0, double phase1, double fadeFraction, float& window0, float& window1) noexcept
    {
        const double q = fadeFraction;
        const bool in0 = phase0 < q, out0 = ! in0 && phase0 > 1.0 - q;
        const bool in1 = phase1 < q, out1 = ! in1 && phase1 > 1.0 - q;
        window0 = window1 = 1.0f;

        if (! (in0 || out0 || in1 || out1))
            return;

        const double a0 = in0 ? phase0 * (kPi / 2.0) / q : (out0 ? (1.0 - phase0) * (kPi / 2.0) / q : 0.0);
        const double a1 = in1 ? phase1 * (kPi / 2.0) / q : (out1 ? (1.0 - phase1) * (kPi / 2.0) / q : 0.0);
        double s0 = 0.0, s1 = 0.0;
        sin2 (a0, a1, s0, s1);

        if (in0 || out0)
            window0 = static_cast<float> (s0);
        if (in1 || out1)
            window1 = static_cast<float> (s1);
    }

    static float headWindow (double phase, double fadeFraction) noexcept
    {
        float w = 1.0f, unused = 1.0f;
        headWindows (phase, 0.5, fadeFraction, w, unused);
        return w;
    }

private:
    void rebuildTerms (float timeMs, float fadeMs) noexcept;

    double sampleRate = 44100.0;
    float cachedTime = -1.0f, cachedFade = -1.0f;
    double chunkLength = 1.0, chunkStep = 1.0, fadeFraction = 0.5;
    int chunkCeiling = 1;

    double phase = 0.0;
    int start[2] {}, length[2] {};
    bool started = false;
};

MURMORA_ALWAYS_INLINE int FreeHeads::playRun (const RecordedLine& line, AgeDrift& drift, const double* wobbleSines, int count,
                                              bool endAtWrap, float* outL, float* outR, Wraps& lastWraps) noexcept
{
    alignas (32) double positions[2][kLongestRun];
    alignas (16) float windows[2][kLongestRun];
    const LinePosition at = line.position;

    auto planSample = [&] (int j, FreeHeads& heads, AgeDrift& walk) MURMORA_LAMBDA_INLINE
    {
        const int writing = at.write + j >= line.length() ? at.write + j - line.length() : at.write + j;
        return heads.plan (walk, wobbleSines[j], line.before (writing), windows[0][j], windows[1][j], positions[0][j], positions[1][j]);
    };

    FreeHeads heads = *this;
    AgeDrift walk = drift;
    int candidates = count;

    for (int j = 0; j < count; ++j)
    {
        const Wraps wraps = planSample (j, heads, walk);

        if (endAtWrap && wraps.any())
        {
            lastWraps = wraps;
            candidates = j + 1;
            break;
        }
    }

    const int run = line.readHeads (positions[0], positions[1], windows[0], windows[1], candidates, at.write, at.filled, outL, outR);

    if (run < candidates)
    {
        // The run ends earlier: its state is that after its last sample.
        lastWraps = {};
        heads = *this;
        walk = drift;
        for (int j = 0; j < run; ++j)
            planSample (j, heads, walk);
    }

    *this = heads;
    drift = walk;
    return run;
}

} // namespace murmora
