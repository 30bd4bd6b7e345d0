/*
 * Averages the gaps between taps over a ring of four. The count restarts after a first tap, a gap
 * of zero or less, or a gap over 3000 ms.
 */
#include "standalone/TapTempo.h"

#include "standalone/StandaloneTransport.h"

namespace murmora
{

std::optional<double> TapTempo::tap (double milliseconds) noexcept
{
    const auto previous = lastTap;
    lastTap = milliseconds;

    const double interval = previous.has_value() ? milliseconds - *previous : 0.0;
    if (! previous.has_value() || interval <= 0.0 || interval > longestIntervalMs)
    {
        numIntervals = 0;
        next = 0;
        return std::nullopt;
    }

    intervals[(size_t) next] = interval;
    next = (next + 1) % intervalsAveraged;
    numIntervals = juce::jmin (numIntervals + 1, intervalsAveraged);

    double sum = 0.0;
    // Slots 0 to numIntervals - 1 hold only current gaps, because a reset sets next to 0.
    for (int i = 0; i < numIntervals; ++i)
        sum += intervals[(size_t) i];

    // Gaps of 500, 510, 490 and 500 ms sum to 2000, and 60000 × 4 / 2000 gives 120 BPM.
    return StandaloneTransport::legalTempo (60000.0 * numIntervals / sum);
}

} // namespace murmora
