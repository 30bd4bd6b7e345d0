/*
 * Keeps the synced head's settings: a 30 ms grid crossfade, 120 beats per minute until the host
 * sets a tempo, and the half division.
 */
#include "engine/SyncedHead.h"

namespace murmora
{
inline namespace MURMORA_FORM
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

void SyncedHead::setBeatsPerSample (double beats) noexcept
{
    if (beats > 0.0 && std::isfinite (beats))
        beatsPerSample = beats;
}

void SyncedHead::setHalfDivision (double h) noexcept
{
    // Zero, negative, NaN or infinite values become 0.001 beats.
    if (! (h >= 0.001 && std::isfinite (h)))
        h = 0.001;

    if (! halfDivisionSet)
    {
        // The first value sets both grids alike, so nothing crossfades.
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

} // namespace MURMORA_FORM
} // namespace murmora
