#include "engine/ReverseDelayCore.h"

#include <algorithm>
#include <type_traits>

namespace murmora
{

namespace
{
    // The state a run works on: a copy in a local for a run of several
    // samples (the line stores in between cannot touch it, so it stays in
    // registers), written back after it; the unit itself for a run of one.
    template <bool single, typename Unit>
    using RunState = std::conditional_t<single, Unit&, Unit>;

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
    fedBack = Float4::fill (0.0f);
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
    return { controls.loopGainFor (values.feedback, frozen), values.feedback > CoreControls::highFeedbackThreshold, CoreControls::highFeedbackShare (values.feedback),
             syncOn && ! frozen, ! frozen && values.feedback <= 0.000001f };
}

MURMORA_ALWAYS_INLINE void ReverseDelayCore::record (Float4 input, Float4 fed, const LoopSettings& loop, bool frozen,
                                                     LevelGuards& guard, LinePosition& at) noexcept
{
    Float4 recording = input;

    if (frozen)
        recording = Float4::fill (loop.gain) * fed;
    else if (! loop.echoMode)
        recording = input + Float4::fill (loop.gain) * fed;

    guard.guardRecording (recording, ! frozen && loop.highFeedback);
    recorded.write (at.write, recording);
}

MURMORA_ALWAYS_INLINE void ReverseDelayCore::feedBack (Float4& fed, Float4 saturated, Float4 repeats, bool frozen,
                                                       const LoopSettings& loop, LinePosition& echoed, LevelGuards& guard) noexcept
{
    fed = saturated;

    if (! frozen && loop.bypassShare > 0.0f)
        fed = fed + (Float4::fill (0.999f) * repeats - fed) * Float4::fill (0.96f) * Float4::fill (loop.bypassShare);

    if (loop.echoMode)
    {
        const float gain = guard.echoGainFor (fed, loop.highFeedback);
        echo.write (echoed.write, Float4::fill (gain) * fed);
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
    StereoSample out;
    processBlock (&inL, &inR, &out.left, &out.right, 1);
    return out;
}

// The chain over a run of samples with the same controls, in passes instead
// of sample by sample. Each sample's repeat goes through a long chain of
// dependent steps (line reads, tone filter, two saturators, guards), and the
// processor can overlap the chains of neighbouring samples only when each pass
// is short. A run of one sample is the chain of that sample, step by step.
//
// The passes hold as long as no read in the run needs a sample recorded after
// the run's first (the first sample is recorded before the heads read, the
// others in the last pass, once the feedback of the sample before is known),
// and no stretch is dropped before the run's last sample. The heads' pass ends
// the run before a sample that reads too close to the write position, and
// right after a pass end that drops a stretch; a freeze release ends on a
// run's last sample (the caller keeps runs that short).
template <bool frozen, bool single>
MURMORA_BLOCK_LOOP int ReverseDelayCore::playRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                                  int longest, const Controls& values) noexcept
{
    const int count = single ? 1 : longest;
    const LoopSettings loop = settle (values);

    // The sines of every sample the run may take, the wobble's and the pan's,
    // four samples at a time (the lanes past the run's end at zero).
    constexpr int kPadded = kRunLength + 3;
    alignas (32) double wobblePhases[kPadded], wobbleSines[kPadded], panArguments[kPadded], panPhases[kRunLength];
    alignas (16) float panSines[kPadded];
    stereoSpread.phaseArguments (values.timeMs, panArguments, panPhases, count);

    double wobblePhase = drift.getWobblePhase();
    for (int j = 0; j < count; ++j)
    {
        wobblePhase = drift.nextWobblePhase (wobblePhase);
        wobblePhases[j] = wobblePhase;
    }

    for (int j = count; j % 4 != 0; ++j)
        wobblePhases[j] = panArguments[j] = 0.0;

    if (count <= 2)
    {
        // A run of one or two: both sines of each in one evaluation.
        alignas (32) double both[4] = { wobblePhases[0], panArguments[0], wobblePhases[1], panArguments[1] };
        sin4 (both, both);
        wobbleSines[0] = both[0];
        wobbleSines[1] = both[2];
        panSines[0] = static_cast<float> (both[1]);
        panSines[1] = static_cast<float> (both[3]);
    }
    else
    {
        for (int j = 0; j < count; j += 4)
        {
            sin4 (wobblePhases + j, wobbleSines + j);
            sin4 (panArguments + j, panArguments + j);

            for (int k = j; k < j + 4; ++k)
                panSines[k] = static_cast<float> (panArguments[k]);
        }
    }

    // The recording of the first sample: the input plus the loop's feedback
    // (or the loop alone while frozen, or the input alone in echo mode), guarded.
    RunState<single, LevelGuards> guard = guards;
    LinePosition at = recorded.position;
    record (Float4::pair (inLeft[0], inRight[0]), fedBack, loop, frozen, guard, at);

    // The heads (the free pair, or the synced head with the echo in echo
    // mode), each sample's through the tone filter.
    float headL[kRunLength], headR[kRunLength], filteredL[kRunLength], filteredR[kRunLength];
    FreeHeads::Wraps lastWraps;
    int run = 0;

    static_assert (kRunLength <= FreeHeads::kLongestRun, "a run must fit the heads' run");

    if (syncOn)
        run = synced.playRun (recorded, echo, drift, freeHeads, wobbleSines, count, values.fadeMs, loop.gain, loop.echoMode, headL, headR);
    else
        run = freeHeads.playRun (recorded, drift, wobbleSines, count, loop.dropsPlayed, headL, headR, lastWraps);

    RunState<single, AgeTone> toner = ageTone;
    RunState<single, FreezeControl> freezer = freeze;

    for (int j = 0; j < run; ++j)
    {
        const Float4 filtered = toner.filter (Float4::pair (headL[j], headR[j]));
        filteredL[j] = filtered.lane0();
        filteredR[j] = filtered.lane1();
    }

    drift.setWobblePhase (wobblePhases[run - 1]);
    stereoSpread.setPhase (panPhases[run - 1]);

    // The age tone's saturator and the rest of the age tone over the run;
    // then the frozen loop's limiter, or the input's peak and (above 90 %
    // feedback) the repeat guard, and the limiter's gain relaxing back to
    // unity out of a freeze (once there it stays).
    static_assert (kRunLength <= BiasedSaturator::kLongestRun, "a run must fit the saturator's run");
    static_assert (kRunLength <= LevelGuards::kLongestRun, "a run must fit the guards' run");
    alignas (16) float saturatedL[kRunLength], saturatedR[kRunLength];
    toner.saturateRun (filteredL, filteredR, saturatedL, saturatedR, run);
    alignas (16) float repeatsL[kRunLength], repeatsR[kRunLength];
    toner.finishRun (saturatedL, saturatedR, filteredL, filteredR, headL, headR, repeatsL, repeatsR, run);

    if (frozen)
    {
        guard.releaseRepeats();

        for (int j = 0; j < run; ++j)
        {
            Float4 repeats = Float4::pair (repeatsL[j], repeatsR[j]);
            freezer.limit (repeats);
            repeatsL[j] = repeats.lane0();
            repeatsR[j] = repeats.lane1();
        }
    }
    else
    {
        if (loop.highFeedback)
        {
            guard.guardRepeatsRun (inLeft, inRight, repeatsL, repeatsR, run, loop.bypassShare);
        }
        else
        {
            // The repeats pass as they are: only the input's peak moves on.
            guard.trackInputRun (inLeft, inRight, run);
            guard.releaseRepeats();
        }

        if (! freezer.isRelaxed())
            for (int j = 0; j < run; ++j)
                freezer.relax();
    }

    if constexpr (! single)
        ageTone = toner;

    // The feedback saturator up to its DC blocker, and the stereo spread's panning.
    float shapedL[kRunLength], shapedR[kRunLength], pannedL[kRunLength], pannedR[kRunLength];
    feedbackSaturator.shapeRun (repeatsL, repeatsR, shapedL, shapedR, run);
    stereoSpread.panRun (repeatsL, repeatsR, values.spread, panSines, pannedL, pannedR, run);

    // Sample by sample: the recording with the previous sample's feedback
    // (the first one's is done), this sample's feedback and echo, the stereo
    // spread's bass, and the frozen output level or the declick.
    LinePosition echoed = echo.position;
    if (! loop.echoMode)
        echoed.filled = 0;
    Float4 fed = fedBack;
    RunState<single, Declick> fade = declick;
    RunState<single, FeedbackSaturator> saturator = feedbackSaturator;
    RunState<single, StereoSpread> spreader = stereoSpread;
    bool releaseEnded = false;

    // The declick runs only where played stretches are dropped.
    if (! loop.dropsPlayed)
        fade.cancel();

    for (int j = 0; j < run; ++j)
    {
        if (j > 0)
            record (Float4::pair (inLeft[j], inRight[j]), fed, loop, frozen, guard, at);

        feedBack (fed, saturator.block (Float4::pair (shapedL[j], shapedR[j])), Float4::pair (repeatsL[j], repeatsR[j]), frozen, loop,
                  echoed, guard);
        Float4 out = spreader.bass (Float4::pair (pannedL[j], pannedR[j]));

        if (frozen)
            out = freezer.frozenOutput (out);
        else if (loop.dropsPlayed)
            fade.apply (out);

        if (frozen)
            releaseEnded = freezer.releaseEnds();

        at.write = nextIndex (at.write, recorded.length());
        outLeft[j] = out.lane0();
        outRight[j] = out.lane1();
    }

    // Each sample of the run recorded (and echoed in echo mode) one more.
    at.filled = std::min (at.filled + run, recorded.length());
    if (loop.echoMode)
        echoed.filled = std::min (echoed.filled + run, echo.length() - 1);

    recorded.position = at;
    echo.position = echoed;
    fedBack = fed;

    if constexpr (! single)
    {
        guards = guard;
        declick = fade;
        feedbackSaturator = saturator;
        stereoSpread = spreader;
        freeze = freezer;
    }

    // With no feedback every stretch a head has played is dropped, crossfading
    // out of this sample's output; the end of a freeze release drops the recording.
    if (lastWraps.any())
        dropPlayedStretches (lastWraps, { outLeft[run - 1], outRight[run - 1] });

    if (releaseEnded)
        dropRecording();

    return run;
}

void ReverseDelayCore::processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    const auto play = [&] (auto single, int at, int count, const Controls& values) MURMORA_LAMBDA_INLINE
    {
        constexpr bool one = decltype (single)::value;
        return freeze.isFrozen() ? playRun<true, one> (inLeft + at, inRight + at, outLeft + at, outRight + at, count, values)
                                 : playRun<false, one> (inLeft + at, inRight + at, outLeft + at, outRight + at, count, values);
    };

    // While a control glides every sample has controls of its own: runs of
    // one, each the chain of that one sample.
    if (controls.isGliding())
    {
        for (int i = 0; i < numSamples; ++i)
            play (std::true_type {}, i, 1, controls.next());
        return;
    }

    // Every ramp has arrived: each would hand out its target for the whole
    // block. A freeze release ends on a run's last sample.
    const Controls settled = controls.targets();

    for (int i = 0; i < numSamples;)
    {
        int longest = std::min (kRunLength, numSamples - i);

        if (freeze.isReleasing())
            longest = std::min (longest, freeze.getReleaseCountdown());

        i += play (std::false_type {}, i, longest, settled);
    }
}

} // namespace murmora
