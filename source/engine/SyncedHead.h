#pragma once

#include "engine/FreeHeads.h"

#include <algorithm>

namespace murmora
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

    // Where the read is, and how close to the write positions it came.
    struct Read
    {
        StereoPair sound;
        int nearest, echoNearest; // the smallest neighbour ages read
    };

    // What the reads of one grid share while the division, the tempo and FADE
    // stay: half a division in samples, the share of it each fade takes, and
    // the echo's delay (a division).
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

    // This sample's read on the grid and the previous one (moving the
    // crossfade on); the beat moves on with advance().
    MURMORA_ALWAYS_INLINE Read read (const RecordedLine& line, const EchoLine& echo, double drift, const Grid& grid,
                                     const Grid& previousGrid, LinePosition recorded, LinePosition echoed, float loopGain,
                                     bool echoMode) noexcept
    {
        Read result { {}, line.length(), echo.length() };
        int age = 0;
        float share = 1.0f;
        StereoPair head = segment (line, grid, drift, recorded, age);
        result.nearest = std::min (result.nearest, age);

        if (fadeCountdown > 0)
        {
            share = 1.0f - static_cast<float> (fadeCountdown) / static_cast<float> (fadeLength);
            const StereoPair previous = segment (line, previousGrid, drift, recorded, age);
            result.nearest = std::min (result.nearest, age);
            head.left = previous.left * (1.0f - share) + head.left * share;
            head.right = previous.right * (1.0f - share) + head.right * share;
            --fadeCountdown;
        }

        if (echoMode)
        {
            StereoPair e = echo.read (grid.echoDelay, echoed.write, echoed.filled, age);
            result.echoNearest = std::min (result.echoNearest, age);

            if (share < 1.0f)
            {
                const StereoPair previous = echo.read (previousGrid.echoDelay, echoed.write, echoed.filled, age);
                result.echoNearest = std::min (result.echoNearest, age);
                e.left = previous.left * (1.0f - share) + e.left * share;
                e.right = previous.right * (1.0f - share) + e.right * share;
            }

            head.left += loopGain * e.left;
            head.right += loopGain * e.right;
        }

        result.sound = head;
        return result;
    }

    MURMORA_ALWAYS_INLINE void advance() noexcept { beat += beatsPerSample; }

    // One sample of the synced head for the recording at `recorded.write`:
    // the drift on, the free heads started if they have not and their phase
    // on (they do not restart while synced), the read, the beat on.
    MURMORA_ALWAYS_INLINE Read play (const RecordedLine& line, const EchoLine& echo, AgeDrift& drift, FreeHeads& heads,
                                     double wobbleSine, const Grid& grid, const Grid& previousGrid, LinePosition recorded,
                                     LinePosition echoed, float loopGain, bool echoMode) noexcept
    {
        drift.advanceWalk();
        heads.startIfStopped (line.before (recorded.write));
        const Read result = read (line, echo, drift.offset (wobbleSine), grid, previousGrid, recorded, echoed, loopGain, echoMode);
        advance();
        heads.advancePhase();
        return result;
    }

    // play() over a run of up to FreeHeads::kLongestRun samples, until one
    // would read something recorded within the run after its first sample or
    // echoed within it (the first sample recorded before the reads, the rest
    // of the recording and the echo after them). Returns the run's length; this
    // head, the free heads and `drift` are left as after it.
    MURMORA_ALWAYS_INLINE int playRun (const RecordedLine& line, const EchoLine& echo, AgeDrift& drift, FreeHeads& heads, const double* wobbleSines,
                 int count, float fadeMs, float loopGain, bool echoMode, float* outL, float* outR) noexcept;

    double getHalfDivision() const noexcept { return halfDivision; }
    double getPreviousHalfDivision() const noexcept { return previousHalfDivision; }
    int getFadeCountdown() const noexcept { return fadeCountdown; }
    int getFadeLength() const noexcept { return fadeLength; }

private:
    // Where this sample's backwards segment of one grid reads for the
    // recording at `writing`, and its FADE window.
    MURMORA_ALWAYS_INLINE float place (const Grid& grid, double drift, int writing, double& position) const noexcept
    {
        const double beats = beat / grid.half;
        const double fraction = beats - floorExact (beats);
        position = static_cast<double> (writing) - (2.0 * fraction * grid.samples + 1.0) + drift;

        const double fadeShare = grid.fadeShare;
        return static_cast<float> (std::min (std::min (fraction / fadeShare, (1.0 - fraction) / fadeShare), 1.0));
    }

    // The backwards segment of one grid, windowed by FADE.
    MURMORA_ALWAYS_INLINE StereoPair segment (const RecordedLine& line, const Grid& grid, double drift, LinePosition recorded,
                                              int& lowerAge) const noexcept
    {
        double position = 0.0;
        const float window = place (grid, drift, recorded.write, position);
        const StereoPair s = line.read (position, recorded.write, recorded.filled, lowerAge);
        return { window * s.left, window * s.right };
    }

    // The states a run of `count` samples left in `head`, `free` and `walk`
    // taken over by this head, `heads` and `drift`; when the run ended after
    // `run` samples, the states after those, played again by `step`.
    template <typename Step>
    MURMORA_ALWAYS_INLINE int keepRunStates (int run, int count, SyncedHead& head, FreeHeads& free, AgeDrift& walk, FreeHeads& heads,
                                             AgeDrift& drift, Step&& step) noexcept
    {
        if (run < count)
        {
            head = *this;
            free = heads;
            walk = drift;
            for (int j = 0; j < run; ++j)
                step (j, head, free, walk);
        }

        *this = head;
        heads = free;
        drift = walk;
        return run;
    }

#if defined(MURMORA_VECTOR_EXTENSIONS)
    // playRun() of a run outside a crossfade between grids: first the
    // drift, the beat and the free heads' phase sample after sample with each
    // sample's read position and window, then the reads, four samples at a
    // time, and in echo mode the echo's. Returns the run's length, with the
    // states left as after it.
    MURMORA_ALWAYS_INLINE int playPlanned (const RecordedLine& line, const EchoLine& echo, AgeDrift& drift, FreeHeads& heads,
                                           const double* wobbleSines, int count, const Grid& grid, float loopGain, bool echoMode,
                                           float* outL, float* outR) noexcept;

    static VectorSingle4 loadFour (const float* p) noexcept { return VectorSingle4 { p[0], p[1], p[2], p[3] }; }

    static void storeFour (VectorSingle4 left, VectorSingle4 right, float* outL, float* outR) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            outL[k] = left[k];
            outR[k] = right[k];
        }
    }

    // The first of four lanes marked (4 if none is).
    static int firstMarked (VectorInt4 marks) noexcept
    {
        return marks[0] != 0 ? 0 : marks[1] != 0 ? 1 : marks[2] != 0 ? 2 : marks[3] != 0 ? 3 : 4;
    }
#endif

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
    const LinePosition at = line.position, echoed = echo.position;
    const Grid grid = gridOf (halfDivision, fadeMs), previousGrid = gridOf (previousHalfDivision, fadeMs);

    auto playSample = [&] (int j, SyncedHead& head, FreeHeads& free, AgeDrift& walk) MURMORA_LAMBDA_INLINE
    {
        const int writing = at.write + j >= line.length() ? at.write + j - line.length() : at.write + j;
        const int echoing = echoed.write + j >= echo.length() ? echoed.write + j - echo.length() : echoed.write + j;
        return head.play (line, echo, walk, free, wobbleSines[j], grid, previousGrid, { writing, std::min (at.filled + j + 1, line.length()) },
                          { echoing, std::min (echoed.filled + j, echo.length() - 1) }, loopGain, echoMode);
    };

#if defined(MURMORA_VECTOR_EXTENSIONS)
    if (fadeCountdown == 0)
        return playPlanned (line, echo, drift, heads, wobbleSines, count, grid, loopGain, echoMode, outL, outR);
#endif

    SyncedHead head = *this;
    FreeHeads free = heads;
    AgeDrift walk = drift;
    int run = 0;

    for (; run < count; ++run)
    {
        const Read read = playSample (run, head, free, walk);

        // The first sample is recorded before the reads and may read anything;
        // a later one nothing recorded after it, nor anything echoed within
        // the run (a lower neighbour of age a has its upper one of age a - 1).
        if (run > 0 && (read.nearest < run + 1 || read.echoNearest < run + 2))
            break;

        outL[run] = read.sound.left;
        outR[run] = read.sound.right;
    }

    return keepRunStates (run, count, head, free, walk, heads, drift, playSample);
}

#if defined(MURMORA_VECTOR_EXTENSIONS)
MURMORA_ALWAYS_INLINE int SyncedHead::playPlanned (const RecordedLine& line, const EchoLine& echo, AgeDrift& drift, FreeHeads& heads,
                                                   const double* wobbleSines, int count, const Grid& grid, float loopGain,
                                                   bool echoMode, float* outL, float* outR) noexcept
{
    const LinePosition at = line.position, echoed = echo.position;
    alignas (32) double positions[FreeHeads::kLongestRun];
    alignas (16) float windows[FreeHeads::kLongestRun];

    auto planSample = [&] (int j, SyncedHead& head, FreeHeads& free, AgeDrift& walk) MURMORA_LAMBDA_INLINE
    {
        const int writing = at.write + j >= line.length() ? at.write + j - line.length() : at.write + j;
        walk.advanceWalk();
        free.startIfStopped (line.before (writing));
        windows[j] = head.place (grid, walk.offset (wobbleSines[j]), writing, positions[j]);
        head.advance();
        free.advancePhase();
    };

    SyncedHead head = *this;
    FreeHeads free = heads;
    AgeDrift walk = drift;

    for (int j = 0; j < count; ++j)
        planSample (j, head, free, walk);

    // The segment's reads; the run ends before the first sample that reads
    // something recorded within the run after its first.
    int run = count;
    int j = 0;

    for (; j + 4 <= count; j += 4)
    {
        VectorDouble4 p = { positions[j], positions[j + 1], positions[j + 2], positions[j + 3] };
        if (! line.wrapFour (p))
            break;

        VectorInt4 tooNear = { 0, 0, 0, 0 };
        const RecordedLine::FourReads reads = line.readFour (p, line.runSamples (j, at.write, at.filled), tooNear);
        const VectorSingle4 window = loadFour (windows + j);
        storeFour (window * reads.left, window * reads.right, outL + j, outR + j);

        if (const int marked = firstMarked (tooNear); marked < 4)
        {
            run = j + marked;
            j = count;
        }
    }

    for (; j < count; ++j)
    {
        const int writing = at.write + j >= line.length() ? at.write + j - line.length() : at.write + j;
        int age = 0;
        const StereoPair s = line.read (positions[j], writing, std::min (at.filled + j + 1, line.length()), age);

        if (j > 0 && age < j + 1)
        {
            run = j;
            break;
        }

        outL[j] = windows[j] * s.left;
        outR[j] = windows[j] * s.right;
    }

    // The echo one division back at the loop gain; the run ends before the
    // first sample that reads something echoed within it.
    if (echoMode)
    {
        int k = 0;

        for (; k + 4 <= run; k += 4)
        {
            const VectorInt4 sample = k + VectorInt4 { 0, 1, 2, 3 };
            VectorInt4 newest = echoed.write + sample;
            newest = newest >= echo.length() ? newest - echo.length() : newest;
            VectorInt4 filled = echoed.filled + sample;
            filled = filled < echo.length() - 1 ? filled : (echo.length() - 1) + VectorInt4 { 0, 0, 0, 0 };
            const VectorInt4 youngest = sample == 0 ? sample - 1 : sample + 2;

            EchoLine::FourReads reads;
            VectorInt4 tooNear = { 0, 0, 0, 0 };
            if (! echo.readFour (grid.echoDelay, newest, filled, youngest, reads, tooNear))
                break;

            storeFour (loadFour (outL + k) + loopGain * reads.left, loadFour (outR + k) + loopGain * reads.right, outL + k, outR + k);

            if (const int marked = firstMarked (tooNear); marked < 4)
            {
                run = k + marked;
                k = run;
            }
        }

        for (; k < run; ++k)
        {
            const int echoing = echoed.write + k >= echo.length() ? echoed.write + k - echo.length() : echoed.write + k;
            int age = 0;
            const StereoPair e = echo.read (grid.echoDelay, echoing, std::min (echoed.filled + k, echo.length() - 1), age);

            if (k > 0 && age < k + 2)
            {
                run = k;
                break;
            }

            outL[k] += loopGain * e.left;
            outR[k] += loopGain * e.right;
        }
    }

    return keepRunStates (run, count, head, free, walk, heads, drift, planSample);
}
#endif

} // namespace murmora
