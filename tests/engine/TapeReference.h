#pragma once

// Plain references for the tape and its heads, written from what they are
// meant to do, one sample at a time: a circular stereo tape of which only the
// newest samples hold material, read by linear interpolation.

#include "engine/Transcendentals.h"
#include "TestSignals.h"

#include <algorithm>

#include <cmath>
#include <vector>

namespace murmora::test
{

// A circular stereo tape: samples at indices 0..length-1, the newest at
// `newest`, the `filled` newest of them holding material.
struct ReferenceTape
{
    std::vector<float> left, right;
    int newest = 0, filled = 0;

    explicit ReferenceTape (int length) : left (static_cast<size_t> (length)), right (static_cast<size_t> (length)) {}

    int length() const { return static_cast<int> (left.size()); }

    // How many samples before the newest the one at `index` was written.
    int ageOf (int index) const { return ((newest - index) % length() + length()) % length(); }
};

struct ReferenceRead
{
    float left = 0.0f, right = 0.0f;
    int lowerAge = 0, upperAge = 0; // the ages of the two samples read
};

// The tape read at `position` (brought into the tape first) between its two
// neighbours, the upper weighted by the fraction; a neighbour counts only if
// `holds (age)` says its sample holds material.
template <typename Holds>
ReferenceRead readTape (const ReferenceTape& tape, double position, Holds&& holds)
{
    const double length = tape.length();
    double p = std::fmod (position, length);
    if (p < 0.0)
        p += length;
    if (p >= length) // a tiny negative position rounds up to the length
        p -= length;

    const int lower = static_cast<int> (std::floor (p));
    const int upper = (lower + 1) % tape.length();
    const float fraction = static_cast<float> (p - lower);

    ReferenceRead read;
    read.lowerAge = tape.ageOf (lower);
    read.upperAge = tape.ageOf (upper);
    const float l0 = holds (read.lowerAge) ? tape.left[static_cast<size_t> (lower)] : 0.0f;
    const float r0 = holds (read.lowerAge) ? tape.right[static_cast<size_t> (lower)] : 0.0f;
    const float l1 = holds (read.upperAge) ? tape.left[static_cast<size_t> (upper)] : 0.0f;
    const float r1 = holds (read.upperAge) ? tape.right[static_cast<size_t> (upper)] : 0.0f;
    read.left = l0 * (1.0f - fraction) + l1 * fraction;
    read.right = r0 * (1.0f - fraction) + r1 * fraction;
    return read;
}

// The recorded tape, read while the newest sample has just been recorded.
inline ReferenceRead readRecorded (const ReferenceTape& tape, double position)
{
    return readTape (tape, position, [&] (int age) { return age < tape.filled; });
}

// The sine the engine evaluates (its own approximation, tested on its own).
inline double engineSine (double x)
{
    alignas (32) double in[4] = { x, 0.0, 0.0, 0.0 }, out[4];
    sin4 (in, out);
    return out[0];
}

} // namespace murmora::test

#include "engine/TapeLines.h"

namespace murmora::test
{

// Samples start..start+count-1 of an input played through a unit's runs the
// way the core plays them: a run records its first sample before the unit
// reads and the rest after; the samples a run did not take start the next.
// `playRun (from, sample, count, outL, outR)` returns how many it took.
template <typename PlayRun>
void playInRuns (RecordedLine& line, const std::vector<float>& inL, const std::vector<float>& inR, int start, int count, float* outL,
                 float* outR, PlayRun&& playRun)
{
    for (int next = start, taken = 0; next < start + count; next += taken)
    {
        const LinePosition from = line.position;
        line.write (from.write, inL[static_cast<size_t> (next)], inR[static_cast<size_t> (next)]);
        taken = playRun (from, next, start + count - next, outL + (next - start), outR + (next - start));
        if (taken < 1)
            return;

        for (int j = 1; j < taken; ++j)
            line.write (line.after (from.write, j), inL[static_cast<size_t> (next + j)], inR[static_cast<size_t> (next + j)]);
        line.position = { line.after (from.write, taken), std::min (from.filled + taken, line.length()) };
    }
}

// Both tapes filled with the same old material, `filled` of it counted as
// valid, the next sample written at `write`.
inline void fillTapes (RecordedLine& line, ReferenceTape& tape, int write, int filled)
{
    const std::vector<float> old = noise (tape.length(), 0.5f, 9u);
    for (int n = 0; n < tape.length(); ++n)
    {
        line.write (n, old[static_cast<size_t> (n)], -old[static_cast<size_t> (n)]);
        tape.left[static_cast<size_t> (n)] = old[static_cast<size_t> (n)];
        tape.right[static_cast<size_t> (n)] = -old[static_cast<size_t> (n)];
    }
    line.position = { write, filled };
    tape.newest = (write + tape.length() - 1) % tape.length();
    tape.filled = filled;
}

// The reference tape records one sample.
inline void record (ReferenceTape& tape, float left, float right)
{
    tape.newest = (tape.newest + 1) % tape.length();
    tape.filled = std::min (tape.filled + 1, tape.length());
    tape.left[static_cast<size_t> (tape.newest)] = left;
    tape.right[static_cast<size_t> (tape.newest)] = right;
}

} // namespace murmora::test
