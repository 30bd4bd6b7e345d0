/*
 * Checks EngineFrame's host-facing behaviour. It covers how tempo and synced delay times are
 * clamped, the synced reverse grid and its crossfade when the division changes, zero-length and
 * unprepared blocks, the beat clock with and without a playing host, the reset on transport start,
 * the output ceiling at high feedback, finite output over many rates and block patterns, and
 * denormal flushing. Most tests go through runPlaying, which feeds one mono signal to both
 * channels in fixed blocks while the transport advances from beat 0 at 120 BPM, and keeps only the
 * left output. Results are compared with exact values, with other runs on the same input, or with
 * bounds.
 */
#include "engine/EngineFrame.h"
#include "EngineSettings.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace murmora;

namespace
{
// At 120 BPM one beat is 24000 samples at this rate, the unit the synced tests' sample offsets are
// built from.
constexpr double kRate = 48000.0;

// Reports a tempo, a beat position and a playing state; a default HostTransport serves as the
// stopped host in the tests below.
HostTransport playingAt (double beat, double tempo = 120.0)
{
    HostTransport t;
    t.hasTempo = true;
    t.tempoBpm = tempo;
    t.hasBeatPosition = true;
    t.beatPosition = beat;
    t.isPlaying = true;
    return t;
}

// Wet only, nothing coloured, moved or shaped: the output is the core's repeats.
EngineParameters plainWet()
{
    EngineParameters p;
    p[ParameterIndex::mix] = 100.0f;
    p[ParameterIndex::feedback] = 0.0f;
    p[ParameterIndex::age] = 0.0f;
    p[ParameterIndex::spread] = 0.0f;
    p[ParameterIndex::fade] = 2.0f;
    return p;
}

// Runs a mono input through the frame in blocks while the host plays from
// beat 0 at 120 BPM; `change` may alter the parameters before a block.
template <typename Change>
std::vector<float> runPlaying (const std::vector<float>& input, EngineParameters p, int block, Change change)
{
    EngineFrame frame;
    // The block size given here is the largest any process call in this helper receives.
    frame.prepare (kRate, block, p);
    std::vector<float> out (input.size());
    std::vector<float> left (static_cast<size_t> (block)), right (static_cast<size_t> (block));
    double beat = 0.0;

    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (block))
    {
        // The last block may be short: 96000 samples in blocks of 512 gives 187 full blocks (95744
        // samples) and a final one of 256.
        const int n = static_cast<int> (std::min (static_cast<size_t> (block), input.size() - start));
        // Called before every block with its first sample, so a test can switch a parameter at a
        // chosen sample; p is the helper's own copy, so a change persists for later blocks.
        change (p, start);
        std::copy_n (input.begin() + static_cast<long> (start), n, left.begin());
        std::copy_n (input.begin() + static_cast<long> (start), n, right.begin());
        // Processing is in place; only the left channel is copied out, since both channels carry
        // the same input.
        frame.process (left.data(), right.data(), n, p, playingAt (beat));
        std::copy_n (left.begin(), n, out.begin() + static_cast<long> (start));
        // At 120 BPM a block of 512 samples advances 512 * 2 / 48000 = 0.02133 beats.
        beat += n * 120.0 / (kRate * 60.0);
    }
    return out;
}

// The same run with the parameters left unchanged throughout.
std::vector<float> runPlaying (const std::vector<float>& input, const EngineParameters& p, int block)
{
    return runPlaying (input, p, block, [] (EngineParameters&, size_t) {});
}
} // namespace

TEST (EngineFrame, HostTempoClampsAndSyncedTimes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Tempo is clamped to 20..400 BPM; zero, negative, NaN or infinite tempo, or no tempo at all,
    // falls back to 120.
    const struct { bool has; double tempo; double used; } tempos[] = {
        { true, 10.0, 20.0 }, { true, 1000.0, 400.0 }, { true, 137.0, 137.0 },
        { true, 0.0, 120.0 }, { true, -5.0, 120.0 }, { true, nan, 120.0 },
        { true, HUGE_VAL, 120.0 }, { false, 90.0, 120.0 },
    };
    for (const auto& row : tempos)
    {
        HostTransport t;
        t.hasTempo = row.has;
        t.tempoBpm = row.tempo;
        EXPECT_EQ (EngineFrame::effectiveTempo (t), row.used) << row.tempo;
    }

    // The division index d (0..5 after clamping and truncation) gives 2^(d-3) beats, times 1.5
    // when dotted. For example, d 5 dotted is 6 beats, which is 18000 ms at 20 BPM, and d 0 is 1/8
    // beat, which is 18.75 ms at 400 BPM.
    const struct { float division; float dotted; double tempo; double ms; } times[] = {
        { 5.0f, 1.0f, 20.0, 18000.0 },  // one dotted bar at the slowest tempo
        { 0.0f, 0.0f, 400.0, 18.75 },   // 1/32 at the fastest
        { 3.0f, 0.0f, 120.0, 500.0 },
        { 2.0f, 1.0f, 120.0, 375.0 },
        { 5.0f, 1.0f, 10.0, 18000.0 },  // tempo clamped first
        { 9.0f, 0.0f, 120.0, 2000.0 },  // division clamped to 1 bar
        { -3.0f, 0.0f, 120.0, 62.5 },   // and to 1/32
        { 3.7f, 0.4f, 120.0, 500.0 },   // truncated; dotted only from 0.5
    };
    for (const auto& row : times)
    {
        EngineParameters p;
        p[ParameterIndex::division] = row.division;
        p[ParameterIndex::dotted] = row.dotted;
        EXPECT_DOUBLE_EQ (EngineFrame::syncedTimeMs (p, playingAt (0.0, row.tempo)), row.ms) << row.division << " " << row.tempo;
    }
}

TEST (EngineFrame, SyncedQuarterPlaysThePreviousHalfDivisionBackwards)
{
    EngineParameters p = plainWet();
    p[ParameterIndex::sync] = 1.0f;
    p[ParameterIndex::division] = 3.0f; // 1/4 at 120 BPM: half a division is 0.5 beats = 12000 samples

    const int click = 3000;
    std::vector<float> input (static_cast<size_t> (2 * kRate), 0.0f);
    input[click] = 1.0f;
    const auto out = runPlaying (input, p, 512);

    // Each half division plays the previous one backwards, newest first.
    const int back = 2 * 12000 - 1 - click;
    EXPECT_NEAR (out[back], 1.0f, 1.0e-4f);
    // With feedback 0 there is exactly one repeat, so every other sample must be near silence.
    for (size_t i = 0; i < out.size(); ++i)
        if (static_cast<int> (i) != back)
            ASSERT_LT (std::fabs (out[i]), 1.0e-5f) << i;

    // With feedback the repeat comes back from the echo line every division.
    p[ParameterIndex::feedback] = 50.0f;
    const auto echoed = runPlaying (input, p, 512);
    const float first = std::fabs (echoed[back]);
    // The second repeat comes one whole division (24000 samples) after the first.
    const float second = std::fabs (echoed[back + 24000]);
    const float between = std::fabs (echoed[back + 12000]); // half way between: nothing
    EXPECT_NEAR (first, 1.0f, 0.05f);
    // A loose band, a factor of 5 either way around the loop gain for feedback 0.5, rather than an
    // exact level.
    EXPECT_GT (second, 0.2f * ReverseDelayCore::loopGain (0.5f, false));
    EXPECT_LT (second, 2.0f * ReverseDelayCore::loopGain (0.5f, false));
    EXPECT_LT (between, 1.0e-4f);
}

TEST (EngineFrame, DivisionChangeCrossfadesTheGridsOverThirtyMs)
{
    EngineParameters quarter = plainWet();
    quarter[ParameterIndex::sync] = 1.0f;
    quarter[ParameterIndex::division] = 3.0f;
    EngineParameters eighth = quarter;
    eighth[ParameterIndex::division] = 2.0f;

    const auto input = test::noise (static_cast<int> (kRate), 0.5f, 21u);
    // 20480 samples, the start of block 40, so the change lands on a block boundary.
    const size_t switchAt = 512 * 40;

    const auto oldGrid = runPlaying (input, quarter, 512);
    const auto newGrid = runPlaying (input, eighth, 512);
    const auto switched = runPlaying (input, quarter, 512, [&] (EngineParameters& p, size_t start)
    {
        if (start >= switchAt)
            p[ParameterIndex::division] = 2.0f;
    });

    const int fade = 1440; // 30 ms
    for (size_t i = 0; i < switchAt; ++i)
        ASSERT_EQ (switched[i], oldGrid[i]) << i;
    for (int j = 0; j < fade; ++j)
    {
        const size_t i = switchAt + static_cast<size_t> (j);
        const float f = static_cast<float> (j) / fade;
        // Linear crossfade: at j = 720 the output is half the old grid and half the new.
        ASSERT_NEAR (switched[i], oldGrid[i] * (1.0f - f) + newGrid[i] * f, 1.0e-5f) << j;
    }
    for (size_t i = switchAt + fade; i < input.size(); ++i)
        ASSERT_NEAR (switched[i], newGrid[i], 1.0e-5f) << i;

    // Picking the same division again starts nothing.
    const auto same = runPlaying (input, quarter, 512, [] (EngineParameters& p, size_t) { p[ParameterIndex::division] = 3.0f; });
    // Re-setting division 3 on every block must leave the output identical to the unchanged run.
    EXPECT_EQ (same, oldGrid);
}

TEST (EngineFrame, BlockOfZeroSamples)
{
    EngineFrame frame;
    EngineParameters p;

    // Before the first prepare nothing is touched.
    std::vector<float> untouched (16, 0.5f);
    // Left and right are the two halves of one buffer; an unprepared frame must leave both
    // untouched.
    frame.process (untouched.data(), untouched.data() + 8, 8, p, HostTransport {});
    EXPECT_EQ (untouched, std::vector<float> (16, 0.5f));

    frame.prepare (kRate, 512, p);

    std::vector<float> buffer (8, 0.25f);
    p[ParameterIndex::freeze] = 1.0f;
    // A zero-length block still applies the parameters (freeze) and takes the host's beat
    // position.
    frame.process (buffer.data(), buffer.data() + 4, 0, p, playingAt (3.0));
    EXPECT_TRUE (frame.getCore().isFrozen());
    EXPECT_EQ (frame.getBeatClock(), 3.0); // position taken, nothing advanced
    EXPECT_EQ (buffer, std::vector<float> (8, 0.25f));

    // Null channel pointers are accepted with zero samples, and a host without a position moves
    // nothing.
    frame.process (nullptr, nullptr, 0, p, HostTransport {});
    EXPECT_EQ (frame.getBeatClock(), 3.0);
}

TEST (EngineFrame, WithoutAPlayHeadTheBeatClockRunsFreelyFromZero)
{
    EngineFrame frame;
    EngineParameters p;
    p[ParameterIndex::sync] = 1.0f;
    frame.prepare (kRate, 512, p);
    std::vector<float> left (512, 0.1f), right (512, 0.1f);

    const HostTransport none;
    for (int block = 1; block <= 50; ++block)
    {
        frame.process (left.data(), right.data(), 512, p, none);
        // With no host tempo the clock runs at 120 BPM: after block b it reads b * 512 * 2 / 48000
        // beats.
        EXPECT_NEAR (frame.getBeatClock(), block * 512 * 120.0 / (kRate * 60.0), 1.0e-9);
        // Never reset: recording keeps growing.
        ASSERT_EQ (frame.getCore().getFilledCount(), block * 512);
    }

    // A stopped host's position is ignored: the clock continues.
    HostTransport stopped = playingAt (100.0);
    // The beat position of 100 is not taken while the host is stopped.
    stopped.isPlaying = false;
    const double before = frame.getBeatClock();
    frame.process (left.data(), right.data(), 512, p, stopped);
    EXPECT_NEAR (frame.getBeatClock(), before + 512 * 120.0 / (kRate * 60.0), 1.0e-9);
}

TEST (EngineFrame, TransportStartResetsTheEngine)
{
    EngineFrame frame;
    EngineParameters p;
    // Full age motion moves the tape delay away from its centre, so the check below can show the
    // state was not at rest before the reset.
    p[ParameterIndex::ageMotion] = 100.0f;
    p[ParameterIndex::freeze] = 1.0f;
    frame.prepare (kRate, 256, p);
    std::vector<float> left (256), right (256);

    HostTransport stopped;
    for (int i = 0; i < 40; ++i)
    {
        std::fill (left.begin(), left.end(), 0.2f);
        std::fill (right.begin(), right.end(), 0.2f);
        frame.process (left.data(), right.data(), 256, p, stopped);
    }
    ASSERT_EQ (frame.getCore().getFilledCount(), 40 * 256);
    ASSERT_NE (frame.getTapeMotion().getDelay(), frame.getTapeMotion().getCentreDelay());

    // Stopped -> playing: the whole engine starts afresh, freeze re-applied.
    frame.process (left.data(), right.data(), 256, p, playingAt (8.0));
    // A count of 256 means the core was cleared before recording this block.
    EXPECT_EQ (frame.getCore().getFilledCount(), 256);
    EXPECT_TRUE (frame.getCore().isFrozen());
    // The clock takes the host's beat 8 and then advances by this block at the default 120 BPM.
    EXPECT_NEAR (frame.getBeatClock(), 8.0 + 256 * 2.0 / kRate, 1.0e-12);

    // Still playing: no further reset. Stop and start: reset again.
    frame.process (left.data(), right.data(), 256, p, playingAt (9.0));
    EXPECT_EQ (frame.getCore().getFilledCount(), 512);
    frame.process (left.data(), right.data(), 256, p, stopped);
    EXPECT_EQ (frame.getCore().getFilledCount(), 768);
    frame.process (left.data(), right.data(), 256, p, playingAt (0.0));
    EXPECT_EQ (frame.getCore().getFilledCount(), 256);
}

TEST (EngineFrame, OutputStaysBelowMinusOneDbAboveNinetyPercentFeedback)
{
    // 0.8912509 is -1 dB as a linear gain.
    const float ceiling = test::guardCeilingWithRounding (0.8912509f);
    auto input = test::noise (static_cast<int> (3 * kRate), 1.2f, 8u);
    for (size_t i = 0; i < input.size(); i += 20000)
        input[i] = 4.0f; // and some hard clicks

    // At 90% feedback with +6 output the peak must exceed 1.0; above 90% the output must stay
    // under the ceiling.
    const struct { float feedback; bool limited; } table[] = {
        { 90.0f, false }, { 91.0f, true }, { 95.0f, true }, { 100.0f, true },
    };
    for (const auto& row : table)
    {
        EngineParameters p;
        p[ParameterIndex::feedback] = row.feedback;
        p[ParameterIndex::time] = 120.0f;
        p[ParameterIndex::output] = 6.0f;
        p[ParameterIndex::age] = 80.0f;
        const auto out = runPlaying (input, p, 512);
        const float peak = test::peakAbs (out.data(), static_cast<int> (out.size()));
        if (row.limited)
            EXPECT_LE (peak, ceiling) << row.feedback;
        else
            EXPECT_GT (peak, 1.0f) << row.feedback;
    }
}

TEST (EngineFrame, EveryRateAndBlockSizeGivesFiniteOutput)
{
    // The heaviest settings, pushed to the shortest division, full feedback and the longest fade.
    EngineParameters heavy = test::heaviestParameters();
    heavy[ParameterIndex::division] = 0.0f;
    heavy[ParameterIndex::feedback] = 100.0f;
    heavy[ParameterIndex::fade] = 250.0f;

    EngineParameters broken;
    broken[ParameterIndex::time] = std::numeric_limits<float>::quiet_NaN();
    broken[ParameterIndex::feedback] = HUGE_VALF;
    broken[ParameterIndex::mix] = -HUGE_VALF;

    // 4000 and NaN are not valid rates; the frame is expected to run at no less than 8000 Hz
    // regardless.
    const double rates[] = { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 4000.0, std::nan ("") };
    // The last pattern mixes a block of 0 with blocks larger than the 512 given to prepare (4000,
    // 9999); the channel buffers hold 10000 samples.
    const std::vector<int> patterns[] = { { 1 }, { 64 }, { 512 }, { 4096 }, { 7, 513, 1, 4000, 0, 128, 9999 } };

    struct Case { double rate; const std::vector<int>* pattern; EngineParameters parameters; };
    std::vector<Case> cases;
    for (double rate : rates)
        for (const auto& pattern : patterns)
            cases.push_back ({ rate, &pattern, heavy });
    for (double rate : { 8000.0, 192000.0 })
    {
        cases.push_back ({ rate, &patterns[4], broken });
        cases.push_back ({ rate, &patterns[4], EngineParameters {} });
    }

    for (const auto& c : cases)
    {
        const double rate = c.rate;
        const auto& pattern = *c.pattern;
        const EngineParameters& p = c.parameters;
        EngineFrame frame;
        frame.prepare (rate, 512, p);
        const double engineRate = frame.getEngineRate();
        ASSERT_GE (engineRate, 8000.0);

        const int total = static_cast<int> (0.25 * engineRate);
        // The extra 10000 samples keep each block's copy, including the right channel's one-sample
        // offset, inside the input.
        const auto input = test::noise (total + 10000, 0.9f, 3u);
        std::vector<float> left (10000), right (10000);
        double beat = 0.0;
        float peak = 0.0f;

        for (int done = 0, k = 0; done < total; ++k)
        {
            const int n = pattern[static_cast<size_t> (k) % pattern.size()];
            std::copy_n (input.begin() + done, n, left.begin());
            // The right channel reads one sample later, so the two channels differ.
            std::copy_n (input.begin() + done + 1, n, right.begin());
            frame.process (left.data(), right.data(), n, p, playingAt (beat, 180.0));
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (left[static_cast<size_t> (i)]) && std::isfinite (right[static_cast<size_t> (i)]))
                    << rate << " block " << n;
            peak = std::max (peak, test::peakAbs (left.data(), n));
            done += n;
            // At 180 BPM the beat advances 3 beats per second of engine-rate samples.
            beat += n * 3.0 / engineRate;
        }
        // Guards against passing simply by producing silence.
        EXPECT_GT (peak, 0.01f) << rate;
    }
}

TEST (EngineFrame, DenormalsAreFlushedForTheBlockOnly)
{
    EngineFrame frame;
    EngineParameters p;
    p[ParameterIndex::feedback] = 80.0f;
    frame.prepare (kRate, 256, p);

    // Values in the denormal range in, nothing in the denormal range out.
    std::vector<float> left (256), right (256);
    for (int block = 0; block < 200; ++block)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Multipliers 1 to 3 give denormal values (up to 9e-39); 4 to 7 give normal values
            // just above the smallest normal float, about 1.18e-38.
            left[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 3.0e-39f * static_cast<float> (i % 7 + 1);
            right[i] = -left[i];
        }
        frame.process (left.data(), right.data(), 256, p, HostTransport {});
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (left[i] == 0.0f || std::fabs (left[i]) >= std::numeric_limits<float>::min()) << left[i];
            ASSERT_TRUE (right[i] == 0.0f || std::fabs (right[i]) >= std::numeric_limits<float>::min()) << right[i];
        }
    }

    // The caller's floating-point mode is left as it was.
    volatile float tiny = 1.0e-38f;
    // 1e-38 * 0.01 is denormal; it is nonzero only if flush-to-zero is off again after processing.
    EXPECT_GT (tiny * 0.01f, 0.0f);
}
