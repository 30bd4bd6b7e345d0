#include "engine/SyncedHead.h"
#include "BlockComparison.h"
#include "CoreReferences.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace murmora;
using namespace murmora::test;

namespace
{
// The echo written as the core writes it, after the sample's reads: here
// half the head's own output.
void echoOut (EchoLine& echo, float left, float right)
{
    echo.write (echo.position.write, 0.5f * left, 0.5f * right);
    echo.position = { echo.after (echo.position.write, 1), std::min (echo.position.filled + 1, echo.length() - 1) };
}

void echoOut (test::ReferenceTape& echo, float left, float right)
{
    echo.left[static_cast<size_t> (echo.newest)] = 0.5f * left;
    echo.right[static_cast<size_t> (echo.newest)] = 0.5f * right;
    echo.newest = (echo.newest + 1) % echo.length();
    echo.filled = std::min (echo.filled + 1, echo.length() - 1);
}
} // namespace

// SyncedHead::playRun against the head as described, sample by sample: exact
// to the bit (the same reads, windows and crossfades) over rates, tempi,
// divisions changing within a run, jumps of the host's beat, echo or none and
// run lengths, with echoes read a few samples behind their writing.
TEST (SyncedHead, RunsPlayAsTheHeadDescribedSampleBySample)
{
    const struct
    {
        const char* name;
        double rate, tempo;
        std::vector<double> halves; // half divisions in beats, one every 2 blocks
        float fadeMs;
        bool echoMode;
        std::vector<int> runs;
        bool jumps; // the host's beat jumps every 5 blocks
    } programmes[] = {
        { "1/4 at 120 BPM, 48 kHz", 48000.0, 120.0, { 0.5 }, 40.0f, false, { 64 }, false },
        { "divisions changing, echo", 8000.0, 140.0, { 0.25, 0.125, 0.0625, 0.375, 0.0625 }, 10.0f, true, { 64, 23, 1 }, false },
        { "1/32 at 400 BPM and shorter, echo", 8000.0, 400.0, { 0.0625, 0.0066, 0.003 }, 2.0f, true, { 64, 5 }, true },
        { "long fades, beat jumps", 44100.0, 90.0, { 0.75, 0.25 }, 250.0f, false, { 40, 64 }, true },
        // Half divisions under two samples: only here can a run reach the echo's write.
        { "the shortest half divisions, echo", 8000.0, 400.0, { 0.0012, 0.0015, 0.001 }, 2.0f, true, { 64, 3 }, false },
    };

    for (const auto& programme : programmes)
    {
        const int total = static_cast<int> (0.7 * programme.rate);
        const int block = 480;
        const std::vector<float> inL = test::noise (total, 0.8f, 13u), inR = test::noise (total, 0.8f, 14u);
        const double beatsPerSample = programme.tempo / (programme.rate * 60.0);

        RecordedLine line;
        line.prepare (total + 700);
        test::ReferenceTape tape (total + 700);
        test::fillTapes (line, tape, 3, 100);
        EchoLine echo;
        echo.prepare (900);
        test::ReferenceTape echoTape (900);

        SyncedHead head;
        head.prepare (programme.rate);
        head.setBeatsPerSample (beatsPerSample);
        FreeHeads heads;
        heads.prepare (programme.rate);
        heads.setTimeAndFade (300.0f, 20.0f);
        AgeDrift drift; // at age 0 the head does not drift
        drift.prepare (programme.rate);
        drift.setAge (0.0f);
        ReferenceSyncedHead reference { programme.rate, beatsPerSample, programme.fadeMs };
        reference.fadeLength = head.getFadeLength();

        const double wobbleSines[64] = {};
        std::vector<int> blockSizes = programme.runs;

        const test::BitComparison result = test::compareBlockWithSamples (
            total, { block },
            [&] (int b, int start)
            {
                const double half = programme.halves[static_cast<size_t> (b / 2) % programme.halves.size()];
                head.setHalfDivision (half);
                reference.setHalfDivision (half);

                if (programme.jumps && b % 5 == 4)
                {
                    head.setBeatPosition (start * 0.001);
                    reference.beat = start * 0.001;
                }
            },
            [&] (int start, int count, float* outL, float* outR)
            {
                int asked = 0;
                test::playInRuns (line, inL, inR, start, count, outL, outR, [&] (LinePosition, int, int rest, float* l, float* r)
                {
                    const int longest = std::min (rest, blockSizes[static_cast<size_t> (asked++) % blockSizes.size()]);
                    const int run = head.playRun (line, echo, drift, heads, wobbleSines, longest, programme.fadeMs, 0.8f, programme.echoMode, l, r);
                    for (int j = 0; j < run; ++j)
                        echoOut (echo, l[j], r[j]);
                    return run;
                });
            },
            [&] (int i)
            {
                test::record (tape, inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]);
                const StereoSample out = reference.play (tape, echoTape, programme.echoMode, 0.8f);
                echoOut (echoTape, out.left, out.right);
                return out;
            });

        EXPECT_EQ (result.mismatches, 0) << "SyncedHead, " << programme.name << ": first at sample " << result.firstMismatch;
    }
}
