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

    // The heads' read positions at this sample (for a drift offset).
    MURMORA_ALWAYS_INLINE void positions (double offset, double& position0, double& position1) const noexcept
    {
        position0 = static_cast<double> (start[0]) - phase * chunkLength + offset;
        position1 = static_cast<double> (start[1]) - halfTurn (phase) * chunkLength + offset;
    }

    // Which heads ended their pass on a step, and the stretches they played
    // (set for a head that ended its pass).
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
            if (wraps.wrapped[i])
            {
                wraps.playedStart[i] = start[i];
                wraps.playedLength[i] = length[i];
                start[i] = restartAt;
                length[i] = chunkCeiling;
            }
        }

        return wraps;
    }

    // One sample of the heads for the recording at `writing`: the drift on,
    // the heads started if they have not, their phase (for the windows) and
    // read positions (for the drift and this sample's wobble sine), and the
    // pass ends.
    MURMORA_ALWAYS_INLINE Wraps plan (AgeDrift& drift, double wobbleSine, int restartAt, double& phaseNow, double& position0,
                                      double& position1) noexcept
    {
        drift.advanceWalk();
        startIfStopped (restartAt);
        phaseNow = phase;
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
        double angles[2];
        const bool fading0 = windowAngle (phase0, fadeFraction, angles[0]);
        const bool fading1 = windowAngle (phase1, fadeFraction, angles[1]);
        window0 = window1 = 1.0f;

        if (! (fading0 || fading1))
            return;

        double sines[2];
        sin2 (angles[0], angles[1], sines[0], sines[1]);

        if (fading0)
            window0 = static_cast<float> (sines[0]);
        if (fading1)
            window1 = static_cast<float> (sines[1]);
    }

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // every element read below was written before
#endif
    // headWindows() for the phases of a run of up to kLongestRun samples, the
    // sines of the samples in a fade four at a time.
    MURMORA_ALWAYS_INLINE static void headWindowsRun (const double* phases, int count, double fadeFraction, float* windows0,
                                                      float* windows1) noexcept
    {
        alignas (32) double angles[2 * kLongestRun + 2]; // then their sines, in place
        int fading[kLongestRun];
        int fadingCount = 0;

        const double fadeEnd = 1.0 - fadeFraction;

        for (int j = 0; j < count; ++j)
        {
            const double phase0 = phases[j], phase1 = halfTurn (phase0);
            windows0[j] = windows1[j] = 1.0f;

            if (phase0 >= fadeFraction && phase0 <= fadeEnd && phase1 >= fadeFraction && phase1 <= fadeEnd)
                continue; // both heads between their fades

            double angle0 = 0.0, angle1 = 0.0;
            const bool fading0 = windowAngle (phase0, fadeFraction, angle0);
            const bool fading1 = windowAngle (phase1, fadeFraction, angle1);
            angles[2 * fadingCount] = angle0;
            angles[2 * fadingCount + 1] = angle1;
            fading[fadingCount++] = j | (fading0 ? kFirstFading : 0) | (fading1 ? kSecondFading : 0);
        }

        if (fadingCount % 2 != 0)
            angles[2 * fadingCount] = angles[2 * fadingCount + 1] = 0.0; // the unused half of the last four

        for (int k = 0; k < 2 * fadingCount; k += 4)
            sin4 (angles + k, angles + k);

        for (int i = 0; i < fadingCount; ++i)
        {
            const int j = fading[i] & kSampleBits;
            if ((fading[i] & kFirstFading) != 0)
                windows0[j] = static_cast<float> (angles[2 * i]);
            if ((fading[i] & kSecondFading) != 0)
                windows1[j] = static_cast<float> (angles[2 * i + 1]);
        }
    }
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

    static float headWindow (double phase, double fadeFraction) noexcept
    {
        float w = 1.0f, unused = 1.0f;
        headWindows (phase, 0.5, fadeFraction, w, unused);
        return w;
    }

private:
    void rebuildTerms (float timeMs, float fadeMs) noexcept;

    // The sine's argument of a head's window at its phase, and whether the
    // head is fading (in or out) at all; 0 where it is not.
    MURMORA_ALWAYS_INLINE static bool windowAngle (double phase, double fadeFraction, double& angle) noexcept
    {
        const double q = fadeFraction;
        const bool in = phase < q, out = ! in && phase > 1.0 - q;
        angle = in ? phase * (kPi / 2.0) / q : (out ? (1.0 - phase) * (kPi / 2.0) / q : 0.0);
        return in || out;
    }

    // A sample of a run and which of its heads fade, in one int.
    static constexpr int kSampleBits = 0xff, kFirstFading = 0x100, kSecondFading = 0x200;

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
    double phases[kLongestRun];
    alignas (16) float windows[2][kLongestRun];
    const LinePosition at = line.position;

    auto planSample = [&] (int j, FreeHeads& heads, AgeDrift& walk) MURMORA_LAMBDA_INLINE
    {
        const int writing = at.write + j >= line.length() ? at.write + j - line.length() : at.write + j;
        return heads.plan (walk, wobbleSines[j], line.before (writing), phases[j], positions[0][j], positions[1][j]);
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

    headWindowsRun (phases, candidates, fadeFraction, windows[0], windows[1]);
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
