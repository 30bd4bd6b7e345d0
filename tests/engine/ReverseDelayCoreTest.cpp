#include "engine/ReverseDelayCore.h"
#include "BlockComparison.h"
#include "CoreReferences.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;

struct CoreSettings
{
    float timeMs = 500.0f;
    float feedback = 0.0f;
    float fadeMs = 40.0f;
    float age = 0.0f;
    float spread = 0.0f;
};

void prepareCore (ReverseDelayCore& core, const CoreSettings& s, double rate = kRate)
{
    core.prepare (rate, 512);
    core.setControlsImmediately (s.timeMs, s.feedback, s.fadeMs, s.age, s.spread, false);
}

// Something done to the core and to its reference alike.
template <typename Change>
void both (ReverseDelayCore& core, struct ReferenceCore& reference, Change&& change)
{
    change (core);
    change (reference);
}

// The tape colour, the feedback saturator and the stereo stage one sample at
// a time, through the runs the core plays while a control glides (each unit is
// held to its own reference in its own test).
StereoSample colourOne (AgeTone& tone, float left, float right)
{
    const Float4 filtered = tone.filter (Float4::pair (left, right));
    float filteredL = filtered.lane0(), filteredR = filtered.lane1(), saturatedL, saturatedR;
    StereoSample out;
    tone.saturateRun (&filteredL, &filteredR, &saturatedL, &saturatedR, 1);
    tone.finishRun (&saturatedL, &saturatedR, &filteredL, &filteredR, &left, &right, &out.left, &out.right, 1);
    return out;
}

StereoSample saturateOne (FeedbackSaturator& saturator, float left, float right)
{
    float shapedL, shapedR;
    saturator.shapeRun (&left, &right, &shapedL, &shapedR, 1);
    const Float4 blocked = saturator.block (Float4::pair (shapedL, shapedR));
    return { blocked.lane0(), blocked.lane1() };
}

StereoSample spreadOne (StereoSpread& spread, float left, float right, float amount, float timeMs)
{
    double argument, phaseAfter, sine, unused;
    spread.phaseArguments (timeMs, &argument, &phaseAfter, 1);
    sin2 (argument, 0.0, sine, unused);
    StereoSample panned;
    const float sineOfPhase = static_cast<float> (sine);
    spread.panRun (&left, &right, amount, &sineOfPhase, &panned.left, &panned.right, 1);
    spread.setPhase (phaseAfter);
    const Float4 out = spread.bass (Float4::pair (panned.left, panned.right));
    return { out.lane0(), out.lane1() };
}

// The core one sample at a time, as it is described, built from the
// references of its units and the tape colour and stereo units one sample at
// a time.
struct ReferenceCore
{
    double rate;
    test::ReferenceTape tape, echo;
    test::ReferenceGlide glides[5];
    test::ReferenceDrift drift { rate };
    test::ReferenceHeads heads { 1.0, 0.5 };
    test::ReferenceSyncedHead synced;
    test::ReferenceGuards guards { rate };
    test::ReferenceFreeze freeze { rate };
    AgeTone ageTone;
    FeedbackSaturator saturator;
    StereoSpread spread;
    bool syncOn = false;
    float fedL = 0.0f, fedR = 0.0f, echoGain = 1.0f;
    StereoSample held;
    int declickLength = std::max (1, static_cast<int> (std::round (0.004 * rate))), declickCountdown = 0;

    static constexpr float kLowest[5] = { 18.0f, 0.0f, 2.0f, 0.0f, 0.0f }, kHighest[5] = { 18000.0f, 1.0f, 250.0f, 1.0f, 1.0f };

    ReferenceCore (double r, int maximumBlock, const CoreSettings& s)
        : rate (r), tape (static_cast<int> (std::ceil (36.2 * r)) + maximumBlock + 8), echo (static_cast<int> (std::ceil (18.2 * r)) + maximumBlock + 8),
          synced { r, 120.0 / (r * 60.0), 40.0 }
    {
        tape.newest = tape.length() - 1; // the first sample is recorded at index 0
        const double seconds[5] = { 0.08, 0.04, 0.04, 0.06, 0.06 };
        const float values[5] = { s.timeMs, s.feedback, s.fadeMs, s.age, s.spread };
        for (int k = 0; k < 5; ++k)
        {
            const float v = std::clamp (values[k], kLowest[k], kHighest[k]);
            glides[k] = { static_cast<int> (std::floor (seconds[k] * r)), v, v };
        }
        synced.fadeLength = std::max (1, static_cast<int> (std::round (0.03 * r)));
        ageTone.prepare (r);
        spread.prepare (r);
    }

    void setControlTargets (float t, float f, float fd, float a, float s)
    {
        const float values[5] = { t, f, fd, a, s };
        for (int k = 0; k < 5; ++k)
            glides[k].setTarget (std::clamp (values[k], kLowest[k], kHighest[k]));
    }
    void setFreezeSwitch (bool on) { freeze.setSwitch (on); }
    void setHalfDivision (double h) { synced.setHalfDivision (std::max (h, 0.001)); }

    StereoSample process (float inL, float inR)
    {
        const float T = glides[0].next(), F = glides[1].next(), Fd = glides[2].next(), A = glides[3].next(), S = glides[4].next();
        heads.chunk = std::clamp (static_cast<double> (T) * rate / 1000.0, 0.018 * rate, 18.0 * rate);
        heads.fade = test::ReferenceHeads::fadeShare (heads.chunk, Fd, rate);
        const double m = drift.next (A);

        const bool frozen = freeze.frozen, high = F > 0.9f, echoMode = syncOn && ! frozen, clearMode = ! frozen && F <= 0.000001f;
        const float g = test::referenceLoopGain (F, frozen), share = std::clamp ((F - 0.9f) * 10.0f, 0.0f, 1.0f);

        // The recording: the input plus the loop (the loop alone while
        // frozen, the input alone in echo mode), held below -1 dBFS above 90 %.
        float xL = inL, xR = inR;
        if (frozen)
            xL = g * fedL, xR = g * fedR;
        else if (! echoMode)
            xL = inL + g * fedL, xR = inR + g * fedR;
        guards.writeGain = ! frozen && high ? guards.guard (guards.writeGain, std::max (std::fabs (xL), std::fabs (xR)), 0.8912509f) : 1.0f;
        test::record (tape, xL * guards.writeGain, xR * guards.writeGain);

        // The heads: the free pair, or the synced head (the pair's phase still turning).
        bool wrapped[2];
        int played[2][2] {};
        StereoSample h = heads.play (tape, wrapped, m, ! syncOn, played);
        if (syncOn)
        {
            synced.drift = m;
            synced.fadeMs = Fd;
            h = synced.play (tape, echo, echoMode, g);
        }

        // Tape colour, then the guards (or the frozen loop's limiter).
        ageTone.setAge (A);
        StereoSample c = colourOne (ageTone, h.left, h.right);
        if (! frozen)
            c = guards.repeats (inL, inR, c.left, c.right, high, share);
        else
            guards.repeatGain = 1.0f;
        c = freeze.loop (c.left, c.right);

        // The feedback, bypassing the saturator progressively above 90 %, and the echo.
        saturator.setAge (A);
        const StereoSample fed = saturateOne (saturator, c.left, c.right);
        fedL = fed.left;
        fedR = fed.right;
        if (! frozen && share > 0.0f)
        {
            fedL = fedL + (0.999f * c.left - fedL) * 0.96f * share;
            fedR = fedR + (0.999f * c.right - fedR) * 0.96f * share;
        }
        if (echoMode)
        {
            echoGain = high ? guards.guard (echoGain, std::max (std::fabs (fedL), std::fabs (fedR)), 0.8912509f) : 1.0f;
            echo.left[static_cast<size_t> (echo.newest)] = echoGain * fedL;
            echo.right[static_cast<size_t> (echo.newest)] = echoGain * fedR;
        }
        echo.filled = echoMode ? std::min (echo.filled + 1, echo.length() - 1) : 0;
        echo.newest = (echo.newest + 1) % echo.length();

        // The stereo stage, then the frozen output or the declick.
        StereoSample out = spreadOne (spread, c.left, c.right, S, T);
        bool released = false;
        if (frozen)
            released = freeze.output (out);
        if (frozen || ! clearMode)
            declickCountdown = 0;
        else if (declickCountdown > 0)
        {
            const float t = 1.0f - static_cast<float> (declickCountdown--) / static_cast<float> (declickLength);
            out = { held.left + (out.left - held.left) * t, held.right + (out.right - held.right) * t };
        }

        // With no feedback a head drops the stretch it has just played, and
        // the output crossfades from this sample over 4 ms.
        if (clearMode && ! syncOn && (wrapped[0] || wrapped[1]))
        {
            for (int i = 0; i < 2; ++i)
                if (wrapped[i])
                    for (int j = 0, n = std::min (std::max (played[i][1] + 2, 0), tape.length() - 1); j <= n; ++j)
                    {
                        const size_t at = static_cast<size_t> (((played[i][0] - j) % tape.length() + tape.length()) % tape.length());
                        tape.left[at] = tape.right[at] = 0.0f;
                    }
            held = out;
            declickCountdown = declickLength;
        }

        // The end of a freeze release forgets everything recorded.
        if (released)
        {
            tape.filled = echo.filled = 0;
            guards.inputPeak = 0.0f;
            guards.repeatGain = 1.0f;
            heads.phase = 0.0;
            heads.started = false;
            fedL = fedR = 0.0f;
            ageTone.clear();
            saturator.clear();
            spread.clearBass();
            held = {};
            declickCountdown = 0;
        }

        return out;
    }
};

// Runs a mono signal (same on both channels) and returns the left output.
std::vector<float> runMono (ReverseDelayCore& core, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        out[i] = core.process (input[i], input[i]).left;
    return out;
}
} // namespace

TEST (ReverseDelayCore, LoopGainAgainstFeedback)
{
    const struct { float feedback; float gain; } table[] = {
        { 0.35f, 0.01198f }, { 0.5f, 0.05359f }, { 0.8f, 0.38585f },
        { 0.9f, 0.63278f }, { 0.95f, 0.8013f }, { 1.0f, 0.9994f },
    };

    for (const auto& row : table)
        EXPECT_NEAR (ReverseDelayCore::loopGain (row.feedback, false), row.gain, 5.0e-5f) << row.feedback;

    EXPECT_EQ (ReverseDelayCore::loopGain (0.0001f, false), 0.0f);
    // Frozen, the loop never drops below 0.94.
    EXPECT_FLOAT_EQ (ReverseDelayCore::loopGain (0.0f, true), 0.94f);
    EXPECT_FLOAT_EQ (ReverseDelayCore::loopGain (1.0f, true), 0.985f);
}

TEST (ReverseDelayCore, ClickComesBackReversedOnceWithNoFeedback)
{
    ReverseDelayCore core;
    prepareCore (core, {});
    const int chunk = 24000; // 500 ms at 48 kHz
    const int click = 2000;

    // A tall click followed 10 samples later by a smaller one.
    std::vector<float> input (static_cast<size_t> (8 * chunk), 0.0f);
    input[click] = 1.0f;
    input[click + 10] = 0.5f;
    const std::vector<float> out = runMono (core, input);

    // Each head plays the chunk recorded before its pass began, newest first:
    // a sample recorded at c returns at K - 1 - c, both heads open (1/sqrt 2).
    const int back = chunk - 1 - click;
    EXPECT_NEAR (out[back], 1.0f / std::sqrt (2.0f), 1.0e-4f);
    EXPECT_NEAR (out[back - 10], 0.5f / std::sqrt (2.0f), 1.0e-4f);

    // Nothing else, anywhere, over eight chunks: no second copy half a chunk later.
    for (size_t i = 0; i < out.size(); ++i)
        if (static_cast<int> (i) != back && static_cast<int> (i) != back - 10)
            ASSERT_LT (std::fabs (out[i]), 1.0e-5f) << "sample " << i;
}

TEST (ReverseDelayCore, CutWhereTheOtherHeadFallsSilentIsDeclickedOverFourMs)
{
    ReverseDelayCore core;
    prepareCore (core, {});
    const int chunk = 24000;
    const int declick = core.getDeclickLength();
    ASSERT_EQ (declick, 192); // 4 ms

    // A steady level over the first chunk. Head 0 plays it back during the
    // second chunk; half-way through, head 1 ends its pass (its window closed,
    // so head 0 sounds at full level) and silences the stretch it played,
    // which head 0 is just entering.
    std::vector<float> input (static_cast<size_t> (3 * chunk), 0.0f);
    for (int i = 0; i < chunk; ++i)
        input[static_cast<size_t> (i)] = 0.5f;
    const std::vector<float> out = runMono (core, input);

    int cut = -1;
    for (int i = chunk + chunk / 4; i < 2 * chunk; ++i)
        if (out[static_cast<size_t> (i)] < out[static_cast<size_t> (i - 1)] - 1.0e-5f)
        {
            cut = i - 1; // the first sample of the ramp still holds the level
            break;
        }

    ASSERT_NEAR (cut, chunk + chunk / 2, 1);
    const float held = out[static_cast<size_t> (cut)];
    EXPECT_NEAR (held, 0.5f, 1.0e-4f);

    for (int j = 0; j < declick; ++j)
        EXPECT_NEAR (out[static_cast<size_t> (cut + j)], held * (1.0f - static_cast<float> (j) / declick), 1.0e-5f) << j;

    for (int i = cut + declick; i < 2 * chunk - 2; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << i;
}

TEST (ReverseDelayCore, GuardsKeepRecordedSamplesBelowMinusOneDbAboveNinetyPercent)
{
    const float ceiling = test::guardCeilingWithRounding (0.8912509f);
    const std::vector<float> loud = test::noise (static_cast<int> (2 * kRate), 1.6f, 7u);

    const struct { float feedback; bool guarded; } table[] = {
        { 0.9f, false }, { 0.91f, true }, { 0.95f, true }, { 1.0f, true },
    };

    for (const auto& row : table)
    {
        ReverseDelayCore core;
        CoreSettings s;
        s.timeMs = 200.0f;
        s.feedback = row.feedback;
        s.age = 0.5f;
        prepareCore (core, s);

        float peak = 0.0f;
        for (size_t i = 0; i < loud.size(); ++i)
        {
            const StereoSample out = core.process (loud[i], -loud[(i * 7) % loud.size()]);
            ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right));
            peak = std::max ({ peak, std::fabs (core.recordedSample (0, 0)), std::fabs (core.recordedSample (1, 0)) });
        }

        if (row.guarded)
            EXPECT_LE (peak, ceiling) << row.feedback;
        else
            EXPECT_GT (peak, 1.0f) << row.feedback;
    }
}

TEST (ReverseDelayCore, FreezeLoopsIgnoresInputAndReleasesAfterThirtyMs)
{
    CoreSettings s;
    s.timeMs = 300.0f;
    s.feedback = 0.5f;
    s.age = 0.25f;
    s.spread = 0.35f;

    ReverseDelayCore quiet, busy;
    prepareCore (quiet, s);
    prepareCore (busy, s);

    const std::vector<float> material = test::noise (static_cast<int> (kRate), 0.5f, 3u);
    for (float x : material)
    {
        quiet.process (x, x * 0.5f);
        busy.process (x, x * 0.5f);
    }

    quiet.setFreezeSwitch (true);
    busy.setFreezeSwitch (true);
    ASSERT_TRUE (quiet.isFrozen());

    // While frozen the input is not recorded: silence and loud noise at the
    // input give the same output, and the loop keeps sounding.
    const std::vector<float> other = test::noise (static_cast<int> (3 * kRate), 0.9f, 11u);
    double lastSecondEnergy = 0.0;
    for (size_t i = 0; i < other.size(); ++i)
    {
        const StereoSample a = quiet.process (0.0f, 0.0f);
        const StereoSample b = busy.process (other[i], -other[i]);
        ASSERT_EQ (a.left, b.left) << i;
        ASSERT_EQ (a.right, b.right) << i;
        ASSERT_LE (std::fabs (a.left), 0.98f * 0.2818383f * 1.0001f);
        if (i >= other.size() - static_cast<size_t> (kRate))
            lastSecondEnergy += a.left * a.left;
    }
    EXPECT_GT (std::sqrt (lastSecondEnergy / kRate), 0.005);

    // Release: a linear fade over 30 ms, then everything recorded is dropped.
    quiet.setFreezeSwitch (false);
    const int fade = quiet.getFreezeFadeLength();
    ASSERT_EQ (fade, 1440);

    for (int k = 0; k < fade; ++k)
    {
        ASSERT_TRUE (quiet.isFrozen());
        const StereoSample out = quiet.process (0.0f, 0.0f);
        const float limit = 0.98f * 0.2818383f * static_cast<float> (fade - 1 - k) / fade;
        ASSERT_LE (std::fabs (out.left), limit * 1.0001f + 1.0e-9f) << k;
    }

    EXPECT_FALSE (quiet.isFrozen());
    EXPECT_EQ (quiet.getFilledCount(), 0);

    for (int i = 0; i < static_cast<int> (kRate); ++i)
        ASSERT_EQ (quiet.process (0.0f, 0.0f).left, 0.0f) << i;

    // Recording starts afresh: a click comes back about one chunk later.
    std::vector<float> click (static_cast<size_t> (kRate), 0.0f);
    click[100] = 1.0f;
    const std::vector<float> out = runMono (quiet, click);
    EXPECT_GT (test::peakAbs (out.data(), static_cast<int> (out.size())), 0.3f);
}

TEST (ReverseDelayCore, FreezeEdgeCases)
{
    // Freeze on an empty line loops silence.
    ReverseDelayCore core;
    prepareCore (core, {});
    core.setFreezeSwitch (true);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ (core.process (0.3f, -0.3f).left, 0.0f);

    // Switching it on again during the release cancels the fade.
    core.setFreezeSwitch (false);
    EXPECT_EQ (core.getFreezeReleaseCountdown(), core.getFreezeFadeLength());
    core.process (0.0f, 0.0f);
    core.setFreezeSwitch (true);
    EXPECT_TRUE (core.isFrozen());
    EXPECT_EQ (core.getFreezeReleaseCountdown(), 0);
    for (int i = 0; i < 3000; ++i)
        core.process (0.0f, 0.0f);
    EXPECT_TRUE (core.isFrozen());

    // Off while not frozen does nothing more.
    ReverseDelayCore idle;
    prepareCore (idle, {});
    idle.setFreezeSwitch (false);
    EXPECT_EQ (idle.getFreezeReleaseCountdown(), 0);
}

TEST (ReverseDelayCore, HalfDivisionChangesStartTheGridCrossfade)
{
    ReverseDelayCore core;
    prepareCore (core, {});
    ASSERT_EQ (core.getDivisionFadeLength(), 1440);

    core.setHalfDivision (0.5);
    EXPECT_EQ (core.getDivisionFadeCountdown(), 0);
    EXPECT_EQ (core.getPreviousHalfDivision(), 0.5);

    core.setHalfDivision (0.5); // same value: nothing happens
    EXPECT_EQ (core.getDivisionFadeCountdown(), 0);

    core.setHalfDivision (0.25);
    EXPECT_EQ (core.getDivisionFadeCountdown(), 1440);
    EXPECT_EQ (core.getPreviousHalfDivision(), 0.5);
    EXPECT_EQ (core.getHalfDivision(), 0.25);

    core.clearHalfDivision();
    core.setHalfDivision (1.0); // first value after sync comes back: no crossfade
    EXPECT_EQ (core.getPreviousHalfDivision(), 1.0);
}

// processBlock works a settled block, frozen or not, in runs of up to 64
// samples taken in stages, a gliding one in runs of one. Against the core as
// described, sample by sample, it is exact to the bit in every mode and
// across every run boundary.
TEST (ReverseDelayCore, BlocksPlayAsTheCoreDescribedSampleBySample)
{
    struct Scenario
    {
        const char* name;
        double rate;
        CoreSettings settings;
        bool sync;
        double tempo;
        double halfDivision;
        std::vector<int> blockSizes; // cycled
        // Called before block b on the core and on the reference (freeze edges, new targets, divisions).
        void (*event) (ReverseDelayCore&, ReferenceCore&, int block);
    };

    const auto none = +[] (ReverseDelayCore&, ReferenceCore&, int) {};
    const Scenario scenarios[] = {
        { "defaults", kRate, { 500.0f, 0.35f, 40.0f, 0.25f, 0.35f }, false, 120.0, 0.5, { 512 }, none },
        // Silenced stretches and their declick at every head wrap.
        { "no feedback, short chunks", kRate, { 50.0f, 0.0f, 2.0f, 0.5f, 0.2f }, false, 120.0, 0.5, { 1, 7, 64, 333 }, none },
        // Reads right behind the write position: 18 ms at 8 kHz with full drift.
        { "shortest chunk at 8 kHz", 8000.0, { 18.0f, 0.5f, 250.0f, 1.0f, 1.0f }, false, 120.0, 0.5, { 64, 5 }, none },
        { "guards above 90 %", 44100.0, { 120.0f, 0.95f, 10.0f, 1.0f, 1.0f }, false, 120.0, 0.5, { 256, 31 }, none },
        { "synced with a division change", kRate, { 500.0f, 0.95f, 40.0f, 1.0f, 1.0f }, true, 120.0, 0.5, { 512 },
          +[] (ReverseDelayCore& c, ReferenceCore& r, int block) { both (c, r, [&] (auto& x) { if (block == 20) x.setHalfDivision (0.25); }); } },
        { "synced 1/32 at 400 BPM, 8 kHz", 8000.0, { 500.0f, 0.6f, 2.0f, 0.7f, 0.5f }, true, 400.0, 0.0625, { 64, 17 }, none },
        // The echo read a few samples behind its write position.
        { "synced, echo a few samples back", 8000.0, { 500.0f, 0.8f, 2.0f, 1.0f, 0.5f }, true, 400.0, 0.0066, { 64, 3 }, none },
        { "freeze and release", kRate, { 300.0f, 0.7f, 40.0f, 0.5f, 0.5f }, false, 120.0, 0.5, { 480 },
          +[] (ReverseDelayCore& c, ReferenceCore& r, int block)
          { both (c, r, [&] (auto& x) { if (block == 30) x.setFreezeSwitch (true); if (block == 60) x.setFreezeSwitch (false); }); } },
        // Feedback up and back to none while a cut is being declicked.
        { "feedback on and off, short chunks", 8000.0, { 30.0f, 0.0f, 2.0f, 0.3f, 0.5f }, false, 120.0, 0.5, { 40, 64 },
          +[] (ReverseDelayCore& c, ReferenceCore& r, int block)
          { both (c, r, [&] (auto& x) { if (block % 9 == 3 || block % 9 == 4) x.setControlTargets (30.0f, block % 9 == 3 ? 0.3f : 0.0f, 2.0f, 0.3f, 0.5f); }); } },
        { "controls gliding", kRate, { 500.0f, 0.35f, 40.0f, 0.25f, 0.35f }, false, 120.0, 0.5, { 100 },
          +[] (ReverseDelayCore& c, ReferenceCore& r, int block)
          { both (c, r, [&] (auto& x) { if (block % 25 == 5) x.setControlTargets (200.0f + 10.0f * block, 0.6f, 80.0f, 0.6f, 0.9f); }); } },
    };

    for (const auto& scenario : scenarios)
    {
        const int length = static_cast<int> (4.0 * scenario.rate);
        std::vector<float> inL = test::noise (length, 0.6f, 7u), inR = test::noise (length, 0.6f, 99u);
        for (int i = 0; i < length; ++i)
        {
            // Clicks over stretches of silence, then noise.
            if (i < length / 2)
                inL[static_cast<size_t> (i)] = inR[static_cast<size_t> (i)] = (i % 9000 == 100) ? 0.9f : 0.0f;
        }

        ReverseDelayCore byBlock;
        prepareCore (byBlock, scenario.settings, scenario.rate);
        byBlock.setSyncOn (scenario.sync);
        byBlock.setBeatsPerSample (scenario.tempo / (scenario.rate * 60.0));
        ReferenceCore reference (scenario.rate, 512, scenario.settings);
        reference.syncOn = scenario.sync;
        reference.synced.beatsPerSample = scenario.tempo / (scenario.rate * 60.0);
        if (scenario.sync)
            both (byBlock, reference, [&] (auto& x) { x.setHalfDivision (scenario.halfDivision); });

        float peak = 0.0f;
        const test::BitComparison result = test::compareBlockWithSamples (
            length, scenario.blockSizes,
            [&] (int block, int start)
            {
                scenario.event (byBlock, reference, block);
                byBlock.setBeatPosition (start * scenario.tempo / (scenario.rate * 60.0));
                reference.synced.beat = start * scenario.tempo / (scenario.rate * 60.0);
            },
            [&] (int start, int n, float* outL, float* outR)
            {
                byBlock.processBlock (inL.data() + start, inR.data() + start, outL, outR, n);
                peak = std::max (peak, test::peakAbs (outL, n));
            },
            [&] (int i) { return reference.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]); });

        EXPECT_EQ (result.mismatches, 0) << "ReverseDelayCore, " << scenario.name << ": first at sample " << result.firstMismatch;
        EXPECT_EQ (byBlock.getFilledCount(), reference.tape.filled) << "ReverseDelayCore, " << scenario.name;
        EXPECT_EQ (byBlock.getEchoFilledCount(), reference.echo.filled) << "ReverseDelayCore, " << scenario.name;
        EXPECT_EQ (byBlock.getChunkPhase(), reference.heads.phase) << "ReverseDelayCore, " << scenario.name;

        // The output is not trivially silent.
        EXPECT_GT (peak, 0.01f) << scenario.name;
    }
}
