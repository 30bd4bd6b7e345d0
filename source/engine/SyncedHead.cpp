#include "engine/SyncedHead.h"

namespace murmora
{

void SyncedHead::prepare (double rate) noexcept
{
    sampleRate = rate;
    fadeLength = roundedSamples (0.03 * sampleRate, 1);
    beatsPerSample = 120.0 / (sampleRate * 60.0);
    reset();
}

void SyncedHead::reset() noexcept
{
    halfDivisionSet = false;
    fadeCountdown = 0;
}

MURMORA_BLOCK_LOOP int SyncedHead::playRun (const RecordedLine& line, const EchoLine& echo, AgeDrift& drift, FreeHeads& heads,
                                            const double* wobbleSines, int count, float fadeMs, float loopGain, bool echoMode,
                                            float* outL, float* outR) noexcept
{
    const LinePosition at = line.position, echoed = echo.position;

    auto playSample = [&] (int j, SyncedHead& head, FreeHeads& free, AgeDrift& walk) MURMORA_LAMBDA_INLINE
    {
        const int writing = at.write + j >= line.length() ? at.write + j - line.length() : at.write + j;
        const int echoing = echoed.write + j >= echo.length() ? echoed.write + j - echo.length() : echoed.write + j;
        return head.play (line, echo, walk, free, wobbleSines[j], fadeMs, { writing, std::min (at.filled + j + 1, line.length()) },
                          { echoing, std::min (echoed.filled + j, echo.length() - 1) }, loopGain, echoMode);
    };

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

    if (run < count)
    {
        // The run ends earlier: its state is that after its last sample.
        head = *this;
        free = heads;
        walk = drift;
        for (int j = 0; j < run; ++j)
            playSample (j, head, free, walk);
    }

    *this = head;
    heads = free;
    drift = walk;
    return run;
}

void SyncedHead::setBeatsPerSample (double beats) noexcept
{
    if (beats > 0.0 && std::isfinite (beats))
        beatsPerSample = beats;
}

void SyncedHead::setHalfDivision (double h) noexcept
{
    if (! (h >= 0.001 && std::isfinite (h)))
        h = 0.001;

    if (! halfDivisionSet)
    {
        halfDivision = previousHalfDivision = h;
        halfDivisionSet = true;
        fadeCountdown = 0;
    }
    else if (std::fabs (h - halfDivision) > 1.0e-8)
    {
        previousHalfDivision = halfDivision;
        halfDivision = h;
        fadeCountdown = fadeLength;
    }
}

} // namespace murmora
