#include "engine/ReverseDelayCore.h"

#include <algorithm>

namespace murmora
{

namespace
{
    int nextIndex (int index, int length) noexcept
    {
        return index + 1 >= length ? 0 : index + 1;
    }


}

void ReverseDelayCore::prepare (double rate, int maximumBlockSize)
{
    sampleRate = rate;
    const int slack = std::clamp (maximumBlockSize, 0, 1 << 24) + 8;
    recorded.prepare (static_cast<int> (std::ceil (36.2 * sampleRate)) + slack);
    echo.prepare (static_cast<int> (std::ceil (18.2 * sampleRate)) + slack);

    freeHeads.prepare (sampleRate);
    synced.prepare (sampleRate);
    drift.prepare (sampleRate);
    guards.prepare (sampleRate);
    ageTone.prepare (sampleRate);
    stereoSpread.prepare (sampleRate);
    freeze.prepare (sampleRate);
    declick.prepare (sampleRate);
    reset();
    controls.prepare (sampleRate);
}

void ReverseDelayCore::reset() noexcept
{
    clearLoop();
    recorded.position.write = echo.position.write = 0;
    guards.reset();
    freeze.reset();
    stereoSpread.reset();
    drift.reset();
    synced.reset();
}

void ReverseDelayCore::syncSwitchReset() noexcept
{
    freeHeads.stop();
    echo.position.filled = 0;
    guards.forgetInput();
}

void ReverseDelayCore::clearLoop() noexcept
{
    recorded.position.filled = echo.position.filled = 0;
    guards.forgetInput();
    freeHeads.reset();
    fedBack = { 0.0f, 0.0f };
    ageTone.clear();
    feedbackSaturator.clear();
    stereoSpread.clearBass();
    declick.reset();
}

void ReverseDelayCore::dropRecording() noexcept
{
    freeze.end();
    clearLoop();
}

void ReverseDelayCore::setControlsImmediately (float time, float feedback, float fade, float age, float spread, bool frozen) noexcept
{
    controls.setImmediately ({ time, feedback, fade, age, spread });
    freeze.setImmediately (frozen);
}

void ReverseDelayCore::setControlTargets (float time, float feedback, float fade, float age, float spread) noexcept
{
    controls.setTargets ({ time, feedback, fade, age, spread });
}

MURMORA_ALWAYS_INLINE ReverseDelayCore::LoopSettings ReverseDelayCore::settle (const Controls& values) noexcept
{
    freeHeads.setTimeAndFade (values.timeMs, values.fadeMs);
    drift.setAge (values.age);
    ageTone.setAge (values.age);
    feedbackSaturator.setAge (values.age);

    const bool frozen = freeze.isFrozen();
    return { controls.loopGainFor (values.feedback, frozen), values.feedback > 0.9f, CoreControls::highFeedbackShare (values.feedback),
             syncOn && ! frozen, ! frozen && values.feedback <= 0.000001f };
}

MURMORA_ALWAYS_INLINE StereoPair ReverseDelayCore::recordingOf (float inL, float inR, StereoPair fed, const LoopSettings& loop,
                                                                bool frozen, LevelGuards& guard) noexcept
{
    StereoPair x { inL, inR };

    if (frozen)
        x = { loop.gain * fed.left, loop.gain * fed.right };
    else if (! loop.echoMode)
        x = { inL + loop.gain * fed.left, inR + loop.gain * fed.right };

    guard.guardRecording (x.left, x.right, ! frozen && loop.highFeedback);
    return x;
}

MURMORA_ALWAYS_INLINE void ReverseDelayCore::feedBack (StereoPair& fed, StereoSample saturated, StereoSample repeats, bool frozen,
                                                       const LoopSettings& loop, LinePosition& echoed, LevelGuards& guard) noexcept
{
    fed = { saturated.left, saturated.right };

    if (! frozen && loop.bypassShare > 0.0f)
    {
        fed.left += (0.999f * repeats.left - fed.left) * 0.96f * loop.bypassShare;
        fed.right += (0.999f * repeats.right - fed.right) * 0.96f * loop.bypassShare;
    }

    if (loop.echoMode)
    {
        const float gain = guard.echoGainFor (fed.left, fed.right, loop.highFeedback);
        echo.write (echoed.write, gain * fed.left, gain * fed.right);
        echoed.filled = std::min (echoed.filled + 1, echo.length() - 1);
    }

    echoed.write = nextIndex (echoed.write, echo.length());
}

void ReverseDelayCore::dropPlayedStretches (const FreeHeads::Wraps& wraps, StereoSample out) noexcept
{
    for (int i = 0; i < 2; ++i)
        if (wraps.wrapped[i])
            recorded.silence (wraps.playedStart[i], wraps.playedLength[i]);

    declick.start (out);
}

StereoSample ReverseDelayCore::process (float inL, float inR) noexcept
{
    return step (inL, inR, controls.next());
}

MURMORA_ALWAYS_INLINE StereoSample ReverseDelayCore::step (float inL, float inR, const Controls& values) noexcept
{
    const LoopSettings loop = settle (values);
    const bool frozen = freeze.isFrozen();

    // This sample's wobble sine (for the drift of the read positions) and the
    // pan's (in single precision), worked out together.
    double wobbleSine = 0.0, panSine = 0.0;
    sin2 (drift.advanceWobble(), static_cast<double> (stereoSpread.phaseArgument()), wobbleSine, panSine);

    // The input's peak, and the recording.
    if (! frozen)
        guards.trackInput (inL, inR);

    const StereoPair recording = recordingOf (inL, inR, fedBack, loop, frozen, guards);
    LinePosition& at = recorded.position;
    recorded.write (at.write, recording.left, recording.right);
    at.filled = std::min (at.filled + 1, recorded.length());

    // The heads: the free pair (their passes ending), or the synced head
    // (with the echo in echo mode).
    StereoSample heads;
    FreeHeads::Wraps wraps;

    if (! syncOn)
    {
        alignas (32) double positions[2][4] {};
        alignas (16) float windows[2][4] { { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f } };
        wraps = freeHeads.plan (drift, wobbleSine, recorded.before (at.write), windows[0][0], windows[1][0], positions[0][0], positions[1][0]);
        recorded.readHeads (positions[0], positions[1], windows[0], windows[1], 1, at.write, at.filled - 1,
                            RecordedLine::kAnyAge, &heads.left, &heads.right);
    }
    else
    {
        const SyncedHead::Read read = synced.play (recorded, echo, drift, freeHeads, wobbleSine, values.fadeMs, at, echo.position,
                                                   loop.gain, loop.echoMode);
        heads = { read.sound.left, read.sound.right };
    }

    if (! loop.echoMode)
        echo.position.filled = 0;

    // The age tone; the repeat guard, or the frozen loop's limiter.
    StereoSample repeats = ageTone.process (heads.left, heads.right);

    if (! frozen && loop.highFeedback)
    {
        guards.guardRepeats (repeats.left, repeats.right, loop.bypassShare);
    }
    else
    {
        guards.releaseRepeats();

        if (frozen)
            freeze.limit (repeats.left, repeats.right);
    }

    if (! frozen)
        freeze.relax();

    // The feedback (and the echo of it), and the stereo spread.
    feedBack (fedBack, feedbackSaturator.process (repeats.left, repeats.right), repeats, frozen, loop, echo.position, guards);
    StereoSample out = stereoSpread.process (repeats.left, repeats.right, values.spread, values.timeMs, static_cast<float> (panSine));

    // The frozen output level, or the declick after a dropped stretch.
    if (frozen)
        out = freeze.frozenOutput (out);
    else if (loop.dropsPlayed)
        declick.apply (out);

    if (! loop.dropsPlayed)
        declick.cancel();

    // With no feedback every stretch a head has played is dropped.
    if (loop.dropsPlayed && wraps.any())
        dropPlayedStretches (wraps, out);

    at.write = nextIndex (at.write, recorded.length());

    if (freeze.releaseEnds())
        dropRecording();

    return out;
}

// The settled, unfrozen chain over a short run of samples, in passes instead
// of sample by sample. Each sample's repeat goes through a long chain of
// dependent steps (line reads, tone filter, two saturators, guards), and the
// processor can overlap the chains of neighbouring samples only when each pass
// is short. Every value goes through the same operations in the same order as
// in step(), so the output is the same to the bit.
//
// The passes are valid as long as no read in the run needs a sample recorded
// within the run (the recording is done in the last pass, once the feedback of
// each sample is known), and no stretch is dropped before the run's last
// sample. The heads' pass ends the run before a sample that reads too close to
// the write position, and right after a pass end that drops a stretch.
MURMORA_ALWAYS_INLINE int ReverseDelayCore::runSettled (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                                        int count, const Controls& values) noexcept
{
    const LoopSettings loop = settle (values);

    // The sines of every sample the run may take, four at a time: the
    // wobble's (even elements) and the pan's (odd).
    alignas (32) double sineArguments[2 * kRunLength + 2];
    alignas (32) double sines[2 * kRunLength + 2];
    double wobbleSines[kRunLength];
    float panSines[kRunLength];
    stereoSpread.phaseArguments (values.timeMs, sineArguments, count);

    double wobblePhase = drift.getWobblePhase();
    for (int j = 0; j < count; ++j)
    {
        wobblePhase = drift.nextWobblePhase (wobblePhase);
        sineArguments[2 * j] = wobblePhase;
    }

    if (count % 2 != 0)
        sineArguments[2 * count] = sineArguments[2 * count + 1] = 0.0; // the unused half of the last four

    for (int j = 0; j < count; j += 2)
        sin4 (sineArguments + 2 * j, sines + 2 * j);

    for (int j = 0; j < count; ++j)
    {
        wobbleSines[j] = sines[2 * j];
        panSines[j] = static_cast<float> (sines[2 * j + 1]);
    }

    // The heads, each sample's through the tone filter.
    float headL[kRunLength], headR[kRunLength], filteredL[kRunLength], filteredR[kRunLength];
    FreeHeads::Wraps lastWraps;
    int run = 0;

    static_assert (kRunLength <= FreeHeads::kLongestRun, "a run must fit the heads' run");

    if (syncOn)
        run = synced.playRun (recorded, echo, drift, freeHeads, wobbleSines, count, values.fadeMs, loop.gain, loop.echoMode, headL, headR);
    else
        run = freeHeads.playRun (recorded, drift, wobbleSines, count, loop.dropsPlayed, headL, headR, lastWraps);

    if (run == 0)
        return 0;

    for (int j = 0; j < run; ++j)
    {
        const StereoSample filtered = ageTone.filter (headL[j], headR[j]);
        filteredL[j] = filtered.left;
        filteredR[j] = filtered.right;
        stereoSpread.advancePhase (values.timeMs);
    }

    drift.setWobblePhase (sineArguments[2 * (run - 1)]);

    // The age tone.
    static_assert (kRunLength <= BiasedSaturator::kLongestRun, "a run must fit the saturator's run");
    float repeatsL[kRunLength], repeatsR[kRunLength];
    ageTone.processRun (filteredL, filteredR, headL, headR, repeatsL, repeatsR, run);

    // The input's peak and the repeat guard.
    LevelGuards guard = guards;

    for (int j = 0; j < run; ++j)
    {
        guard.trackInput (inLeft[j], inRight[j]);

        if (loop.highFeedback)
            guard.guardRepeats (repeatsL[j], repeatsR[j], loop.bypassShare);
        else
            guard.releaseRepeats();

        freeze.relax();
    }

    // The feedback saturator up to its DC blocker, and the stereo spread's panning.
    float shapedL[kRunLength], shapedR[kRunLength], pannedL[kRunLength], pannedR[kRunLength];
    feedbackSaturator.shapeRun (repeatsL, repeatsR, shapedL, shapedR, run);
    stereoSpread.panRun (repeatsL, repeatsR, values.spread, panSines, pannedL, pannedR, run);

    // The recording with the previous sample's feedback, this sample's
    // feedback and echo, the stereo spread's bass and the declick.
    LinePosition at = recorded.position, echoed = echo.position;
    if (! loop.echoMode)
        echoed.filled = 0;
    StereoPair fed = fedBack;
    Declick fade = declick;
    FeedbackSaturator saturator = feedbackSaturator;
    StereoSpread spreader = stereoSpread;

    for (int j = 0; j < run; ++j)
    {
        const StereoPair recording = recordingOf (inLeft[j], inRight[j], fed, loop, false, guard);
        recorded.write (at.write, recording.left, recording.right);
        at.filled = std::min (at.filled + 1, recorded.length());

        feedBack (fed, saturator.block (shapedL[j], shapedR[j]), { repeatsL[j], repeatsR[j] }, false, loop, echoed, guard);
        StereoSample out = spreader.bass (pannedL[j], pannedR[j]);

        if (loop.dropsPlayed)
            fade.apply (out);
        else
            fade.cancel();

        at.write = nextIndex (at.write, recorded.length());
        outLeft[j] = out.left;
        outRight[j] = out.right;
    }

    recorded.position = at;
    echo.position = echoed;
    guards = guard;
    declick = fade;
    fedBack = fed;
    feedbackSaturator = saturator;
    stereoSpread = spreader;

    // A head's pass ended on the run's last sample with no feedback: drop the
    // stretch it has just played, and crossfade out of this sample's output.
    if (lastWraps.any())
        dropPlayedStretches (lastWraps, { outLeft[run - 1], outRight[run - 1] });

    return run;
}

MURMORA_BLOCK_LOOP void ReverseDelayCore::processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    if (controls.isGliding())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const StereoSample out = step (inLeft[i], inRight[i], controls.next());
            outLeft[i] = out.left;
            outRight[i] = out.right;
        }
        return;
    }

    // Every ramp has arrived: each would hand out its target for the whole block.
    const Controls settled = controls.targets();

    for (int i = 0; i < numSamples;)
    {
        int taken = 0;

        if (! freeze.isFrozen() && ! freeze.isReleasing())
            taken = runSettled (inLeft + i, inRight + i, outLeft + i, outRight + i, std::min (kRunLength, numSamples - i), settled);

        if (taken == 0)
        {
            const StereoSample out = step (inLeft[i], inRight[i], settled);
            outLeft[i] = out.left;
            outRight[i] = out.right;
            taken = 1;
        }

        i += taken;
    }
}

} // namespace murmora
