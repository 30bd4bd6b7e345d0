#include "engine/TapeLines.h"
#include "BlockComparison.h"
#include "CoreReferences.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace murmora;
using namespace murmora::test;

namespace
{
constexpr int kLongestRun = 64;

// Both heads read the tape while it is recorded, the way the core runs them:
// sample i records input i, then the heads read at their positions under
// their windows and the two reads are summed at constant power.
struct HeadsProgramme
{
    const char* name;
    int length;                            // of the tape
    int filledAtStart;                     // samples holding material before sample 0
    std::vector<int> runs;                 // the longest runs asked for, cycled
    std::function<double (int i, int head)> distance; // how far behind the newest sample each head reads
};

float windowOf (int i, int head)
{
    // Open, closed, fading and both near zero (where the power floor counts).
    const float windows[] = { 1.0f, 0.0f, 0.3f, 0.01f, 0.7071f, 0.002f, 0.9f };
    return windows[(i * 3 + head * 5) % 7];
}
} // namespace

// RecordedLine::readHeads plays runs of samples, every read of a run taken
// before the run's later samples are recorded; a run must end before a read
// that would reach one of them. Against the plain tape read one sample at a
// time the runs are exact to the bit (the same interpolation and sum).
TEST (TapeLines, HeadsReadRunsAsTheTapeReadSampleBySample)
{
    const HeadsProgramme programmes[] = {
        { "far behind, full runs", 500, 500, { 64 }, [] (int i, int head) { return 100.0 + 37.25 * head + 0.01 * i; } },
        { "reading into the run", 300, 300, { 64, 7, 1 }, [] (int i, int head) { return 0.25 + 0.5 * ((i / 3) % 9) + 1.5 * head; } },
        { "half empty tape", 400, 60, { 64, 13 }, [] (int i, int head) { return 10.0 + 3.3 * ((i * 7) % 80) + head; } },
        { "positions ahead and a length out", 200, 200, { 64, 32, 5 },
          [] (int i, int head) { return head == 0 ? -3.5 - 0.1 * (i % 50) : 250.0 + 1.7 * (i % 40); } },
        { "far beyond the tape", 128, 128, { 16, 3 }, [] (int i, int head) { return head == 0 ? 5000.25 + i : -700.5 - i; } },
    };

    for (const auto& programme : programmes)
    {
        const int total = 2000;
        const std::vector<float> inL = test::noise (total, 0.8f, 5u), inR = test::noise (total, 0.8f, 6u);

        // Both tapes start with the same old material, the unit's beyond what it counts as valid.
        RecordedLine line;
        line.prepare (programme.length);
        test::ReferenceTape tape (programme.length);
        test::fillTapes (line, tape, 17, programme.filledAtStart);

        const auto positionOf = [&] (int i, int head, int newest) { return static_cast<double> (newest) - programme.distance (i, head); };

        const test::BitComparison result = test::compareBlockWithSamples (
            total, programme.runs, [] (int, int) {},
            [&] (int start, int count, float* outL, float* outR)
            {
                test::playInRuns (line, inL, inR, start, count, outL, outR, [&] (LinePosition from, int next, int rest, float* l, float* r)
                {
                    double positions[2][kLongestRun];
                    float windows[2][kLongestRun];
                    for (int j = 0; j < rest; ++j)
                        for (int head = 0; head < 2; ++head)
                        {
                            positions[head][j] = positionOf (next + j, head, line.after (from.write, j));
                            windows[head][j] = windowOf (next + j, head);
                        }

                    return line.readHeads (positions[0], positions[1], windows[0], windows[1], rest, from, l, r);
                });
            },
            [&] (int i)
            {
                // Record, then read both heads and sum them at constant power.
                test::record (tape, inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]);
                const test::ReferenceRead s0 = test::readRecorded (tape, positionOf (i, 0, tape.newest));
                const test::ReferenceRead s1 = test::readRecorded (tape, positionOf (i, 1, tape.newest));
                const float w0 = windowOf (i, 0), w1 = windowOf (i, 1);
                const float norm = std::sqrt (std::max (w0 * w0 + w1 * w1, 0.0001f));
                return StereoSample { (s0.left * w0 + s1.left * w1) / norm, (s0.right * w0 + s1.right * w1) / norm };
            });

        EXPECT_EQ (result.mismatches, 0) << "TapeLines (RecordedLine::readHeads), " << programme.name << ": first at sample "
                                         << result.firstMismatch;
    }
}
