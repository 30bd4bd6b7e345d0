#pragma once

#include <array>
#include <optional>

namespace murmora
{

// Tempo from taps on a button: the average of the last few intervals, so one
// uneven tap moves the tempo a little rather than throwing it. A pause longer
// than the slowest tempo's beat starts a new count.
class TapTempo
{
public:
    // A tap at the given time in milliseconds; gives a tempo from the second tap on.
    std::optional<double> tap (double milliseconds) noexcept;

private:
    static constexpr int intervalsAveraged = 4;
    static constexpr double longestIntervalMs = 60000.0 / 20.0;

    std::array<double, intervalsAveraged> intervals {};
    int numIntervals = 0;
    int next = 0;
    std::optional<double> lastTap;
};

} // namespace murmora
