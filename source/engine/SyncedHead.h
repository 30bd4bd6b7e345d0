#pragma once

#include "engine/FreeHeads.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

// The synced head: locked to the host's beat grid, it plays the previous half
// division backwards under short fades, crossfading over 30 ms from the old
// grid when the division changes; in echo mode it adds the echo line one
// division back at the loop gain.
class SyncedHead
{
public:
    void prepare (double rate) noexcept;
    void reset() noexcept;

    void setBeatPosition (double beats) noexcept { beat = beats; }
    void setBeatsPerSample (double beats) noexcept;

    // Half a division in beats, once per block while synced; a changed value
    // starts the crossfade from the old grid.
    void setHalfDivision (double halfDivisionBeats) noexcept;
    void clearHalfDivision() noexcept { halfDivisionSet = false; }

    // The head over a run of up to FreeHeads::kLongestRun samples: first the
    // plan of every sample (the drift on, the free heads started if they have
    // not and their phase on, as they do not restart while synced; where each
    // grid's segment reads and its window; the beat on), then the reads, and
    // in echo mode the echo's. The run ends before the first sample that
    // would read something recorded within the run after its first sample or
    // echoed within it (the first sample recorded before the reads, the rest
    // of the recording and the echo after them), and with the crossfade
    // between grids, so that a run crossfades all through or not at all.
    // Returns the run's length; this head, the free heads and `drift` are
    // left as after it.
    MURMORA_ALWAYS_INLINE int playRun (const RecordedLine& line, const EchoLine& echo, AgeDrift& drift, FreeHeads& heads, const double* wobbleSines,
                                       int count, float fadeMs, float loopGain, bool echoMode, float* outL, float* outR) noexcept;

    double getHalfDivision() const noexcept { return halfDivision; }
    double getPreviousHalfDivision() const noexcept { return previousHalfDivision; }
    int getFadeCountdown() const noexcept { return fadeCountdown; }
    int getFadeLength() const noexcept { return fadeLength; }

private:
    // What the reads of one grid share while the division, the tempo and FADE
    // stay: half a division in beats and in samples, the share of it each fade
    // takes, and the echo's delay (a division).
    struct Grid
    {
        double half, samples, fadeShare, echoDelay;
    };

    MURMORA_ALWAYS_INLINE Grid gridOf (double half, float fadeMs) const noexcept
    {
        const double samples = half / beatsPerSample;
        return { half, samples, std::clamp (static_cast<double> (fadeMs) * 0.001 * sampleRate / samples, 0.0001, 0.5),
                 2.0 * half / beatsPerSample };
    }

    // Where this sample's backwards segment of one grid reads for the
    // recording at `writing` (the newest sample first), and its FADE window.
    MURMORA_ALWAYS_INLINE float place (const Grid& grid, double drift, int writing, double& position) const noexcept
    {
        const double beats = beat / grid.half;
        const double fraction = beats - floorExact (beats);
        position = static_cast<double> (writing) - (2.0 * fraction * grid.samples + 1.0) + drift;

        const double fadeShare = grid.fadeShare;
        return static_cast<float> (std::min (std::min (fraction / fadeShare, (1.0 - fraction) / fadeShare), 1.0));
    }

    double sampleRate = 44100.0;
    double beat = 0.0;
    double beatsPerSample = 120.0 / (44100.0 * 60.0);
    bool halfDivisionSet = false;
    double halfDivision = 0.5, previousHalfDivision = 0.5;
    int fadeLength = 1, fadeCountdown = 0;
};

MURMORA_ALWAYS_INLINE int SyncedHead::playRun (const RecordedLine& line, const EchoLine& echo, AgeDrift& drift, FreeHeads& heads,
                                               const double* wobbleSines, int count, float fadeMs, float loopGain, bool echoMode,
                                               float* outL, float* outR) noexcept
{
    constexpr int kLongest = FreeHeads::kLongestRun;
    const LinePosition at = line.position, echoed = echo.position;
    const Grid grid = gridOf (halfDivision, fadeMs), previousGrid = gridOf (previousHalfDivision, fadeMs);
    const bool crossfading = fadeCountdown > 0;
    if (crossfading)
        count = std::min (count, fadeCountdown);

    alignas (32) double positions[kLongest], previousPositions[kLongest];
    alignas (16) float windows[kLongest], previousWindows[kLongest], shares[kLongest];

    auto planSample = [&] (int j, SyncedHead& head, FreeHeads& free, AgeDrift& walk) MURMORA_LAMBDA_INLINE
    {
        const int writing = line.after (at.write, j);
        walk.advanceWalk();
        free.startIfStopped (line.before (writing));
        const double offset = walk.offset (wobbleSines[j]);
        windows[j] = head.place (grid, offset, writing, positions[j]);

        if (crossfading)
        {
            previousWindows[j] = head.place (previousGrid, offset, writing, previousPositions[j]);
            shares[j] = 1.0f - static_cast<float> (head.fadeCountdown) / static_cast<float> (head.fadeLength);
            --head.fadeCountdown;
        }

        head.beat += head.beatsPerSample;
        free.advancePhase();
    };

    SyncedHead head = *this;
    FreeHeads free = heads;
    AgeDrift walk = drift;

    for (int j = 0; j < count; ++j)
        planSample (j, head, free, walk);

    // The previous grid's share of a crossfade: (1 - share) x previous + share x now.
    const auto crossfade = [&] (auto previous, auto now, int j) MURMORA_LAMBDA_INLINE
    {
        const auto share = loadAs (shares + j, now);
        return previous * (lanesOf (1.0f, share) - share) + now * share;
    };

    // The segment's reads under its window.
    int run = readRun (line, at, count, [&] (const auto& sample, int j, auto& tooNear) MURMORA_LAMBDA_INLINE
    {
        auto p = loadAs (positions + j, sample.newest);
        if (! wrappedInto (p, line.length()))
            return false;

        const auto s = line.read (p, sample, tooNear);
        const auto window = loadAs (windows + j, sample.newest);
        store (outL + j, window * s.left);
        store (outR + j, window * s.right);
        return true;
    });

    if (crossfading)
    {
        run = readRun (line, at, run, [&] (const auto& sample, int j, auto& tooNear) MURMORA_LAMBDA_INLINE
        {
            auto p = loadAs (previousPositions + j, sample.newest);
            if (! wrappedInto (p, line.length()))
                return false;

            const auto s = line.read (p, sample, tooNear);
            const auto window = loadAs (previousWindows + j, sample.newest);
            store (outL + j, crossfade (window * s.left, loadAs (outL + j, window), j));
            store (outR + j, crossfade (window * s.right, loadAs (outR + j, window), j));
            return true;
        });
    }

    // The echo one division back (from each grid in a crossfade) at the loop gain.
    if (echoMode)
    {
        run = readRun (echo, echoed, run, [&] (const auto& sample, int j, auto& tooNear) MURMORA_LAMBDA_INLINE
        {
            auto p = echo.positionBack (grid.echoDelay, sample.newest), previous = p;
            if (! wrappedInto (p, echo.length()))
                return false;

            auto e = echo.read (p, sample, tooNear);

            if (crossfading)
            {
                previous = echo.positionBack (previousGrid.echoDelay, sample.newest);
                if (! wrappedInto (previous, echo.length()))
                    return false;

                const auto before = echo.read (previous, sample, tooNear);
                e = { crossfade (before.left, e.left, j), crossfade (before.right, e.right, j) };
            }

            const auto gain = lanesOf (loopGain, e.left);
            store (outL + j, loadAs (outL + j, sample.newest) + gain * e.left);
            store (outR + j, loadAs (outR + j, sample.newest) + gain * e.right);
            return true;
        });
    }

    keepRunStates (run, count, std::tie (*this, heads, drift), std::tie (head, free, walk), [&] (int j) { planSample (j, head, free, walk); });
    return run;
}

} // namespace MURMORA_FORM
} // namespace murmora
