#pragma once

#include "engine/AgeDrift.h"
#include "engine/TapeLines.h"
#include "engine/Transcendentals.h"

#include <tuple>

namespace murmora
{
inline namespace MURMORA_FORM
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
        const double next = withinTurn (phase + chunkStep);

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

    // The quarter-sine windows of the two heads over a run of up to
    // kLongestRun samples, head 0 at `phases`, head 1 half a turn on: at a
    // phase of its pass a head fades in as sin(phase (pi/2) / q), out as
    // sin((1 - phase) (pi/2) / q), and is open (1) in between. The sines of
    // the samples in a fade are taken four at a time.
    MURMORA_ALWAYS_INLINE static void windowsRun (const double* phases, int count, double fadeFraction, float* windows0,
                                                  float* windows1) noexcept;

private:
    void rebuildTerms (float timeMs, float fadeMs) noexcept;

    // Whether a head at `phase` is fading in or out.
    MURMORA_ALWAYS_INLINE static bool fading (double phase, double fadeFraction) noexcept
    {
        return phase < fadeFraction || phase > 1.0 - fadeFraction;
    }

    // The sine's argument of a fading head's window at its phase.
    MURMORA_ALWAYS_INLINE static double windowAngle (double phase, double fadeFraction) noexcept
    {
        return (phase < fadeFraction ? phase : 1.0 - phase) * (kPi / 2.0) / fadeFraction;
    }

    double sampleRate = 44100.0;
    float cachedTime = -1.0f, cachedFade = -1.0f;
    double chunkLength = 1.0, chunkStep = 1.0, fadeFraction = 0.5;
    int chunkCeiling = 1;

    double phase = 0.0;
    int start[2] {}, length[2] {};
    bool started = false;
};

MURMORA_ALWAYS_INLINE void FreeHeads::windowsRun (const double* phases, int count, double fadeFraction, float* windows0,
                                                  float* windows1) noexcept
{
    alignas (32) double angles[2 * kLongestRun + 2]; // then their sines, in place
    int fadingSamples[kLongestRun];
    int fadingCount = 0;

    for (int j = 0; j < count; ++j)
    {
        windows0[j] = windows1[j] = 1.0f;
        const double phase[2] = { phases[j], halfTurn (phases[j]) };
        const bool fade0 = fading (phase[0], fadeFraction), fade1 = fading (phase[1], fadeFraction);

        if (fade0 || fade1)
        {
            angles[2 * fadingCount] = fade0 ? windowAngle (phase[0], fadeFraction) : 0.0;
            angles[2 * fadingCount + 1] = fade1 ? windowAngle (phase[1], fadeFraction) : 0.0;
            fadingSamples[fadingCount++] = j;
        }
    }

    if (fadingCount % 2 != 0)
        angles[2 * fadingCount] = angles[2 * fadingCount + 1] = 0.0; // the unused half of the last four

    for (int k = 0; k < 2 * fadingCount; k += 4)
        sin4 (angles + k, angles + k);

    for (int i = 0; i < fadingCount; ++i)
    {
        const int j = fadingSamples[i];
        if (fading (phases[j], fadeFraction))
            windows0[j] = static_cast<float> (angles[2 * i]);
        if (fading (halfTurn (phases[j]), fadeFraction))
            windows1[j] = static_cast<float> (angles[2 * i + 1]);
    }
}

// A run planned ahead on copies of the units it moves: the units take the
// copies' states at its end, or, when it ended after `run` of its `planned`
// samples, the states after those, planned again from the units' own by
// `step (j)` (which moves the copies).
template <typename Step, typename... Units>
MURMORA_ALWAYS_INLINE void keepRunStates (int run, int planned, std::tuple<Units&...> units, std::tuple<Units&...> copies, Step&& step) noexcept
{
    if (run < planned)
    {
        copies = units;
        for (int j = 0; j < run; ++j)
            step (j);
    }

    units = copies;
}

MURMORA_ALWAYS_INLINE int FreeHeads::playRun (const RecordedLine& line, AgeDrift& drift, const double* wobbleSines, int count,
                                              bool endAtWrap, float* outL, float* outR, Wraps& lastWraps) noexcept
{
    alignas (32) double positions[2][kLongestRun];
    double phases[kLongestRun];
    alignas (16) float windows[2][kLongestRun];
    const LinePosition at = line.position;

    auto planSample = [&] (int j, FreeHeads& heads, AgeDrift& walk) MURMORA_LAMBDA_INLINE
    {
        return heads.plan (walk, wobbleSines[j], line.before (line.after (at.write, j)), phases[j], positions[0][j], positions[1][j]);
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

    windowsRun (phases, candidates, fadeFraction, windows[0], windows[1]);
    const int run = line.readHeads (positions[0], positions[1], windows[0], windows[1], candidates, at, outL, outR);

    if (run < candidates)
        lastWraps = {};

    keepRunStates (run, candidates, std::tie (*this, drift), std::tie (heads, walk), [&] (int j) { planSample (j, heads, walk); });
    return run;
}

} // namespace MURMORA_FORM
} // namespace murmora
