#include "engine/ReverseDelayCore.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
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
    chain.guards.prepare (sampleRate);
    chain.ageTone.prepare (sampleRate);
    chain.stereoSpread.prepare (sampleRate);
    chain.freeze.prepare (sampleRate);
    chain.declick.prepare (sampleRate);
    reset();
    controls.prepare (sampleRate);
}

void ReverseDelayCore::reset() noexcept
{
    clearLoop();
    recorded.position.write = echo.position.write = 0;
    chain.guards.reset();
    chain.freeze.reset();
    chain.stereoSpread.reset();
    drift.reset();
    synced.reset();
}

void ReverseDelayCore::syncSwitchReset() noexcept
{
    freeHeads.stop();
    echo.position.filled = 0;
    chain.guards.forgetInput();
}

void ReverseDelayCore::clearLoop() noexcept
{
    recorded.position.filled = echo.position.filled = 0;
    freeHeads.reset();
    chain.guards.forgetInput();
    chain.fedBack = Float4::fill (0.0f);
    chain.ageTone.clear();
    chain.feedbackSaturator.clear();
    chain.stereoSpread.clearBass();
    chain.declick.reset();
}

void ReverseDelayCore::dropRecording() noexcept
{
    chain.freeze.end();
    clearLoop();
}

void ReverseDelayCore::dropPlayedStretches (const FreeHeads::Wraps& wraps, StereoSample out) noexcept
{
    for (int i = 0; i < 2; ++i)
        if (wraps.wrapped[i])
            recorded.silence (wraps.playedStart[i], wraps.playedLength[i]);

    chain.declick.start (out);
}

StereoSample ReverseDelayCore::process (float inL, float inR) noexcept
{
    StereoSample out;
    processBlock (&inL, &inR, &out.left, &out.right, 1);
    return out;
}

// The controls of the run handed to the units that follow them.
MURMORA_ALWAYS_INLINE ReverseDelayCore::LoopSettings ReverseDelayCore::settle (const Controls& values) noexcept
{
    freeHeads.setTimeAndFade (values.timeMs, values.fadeMs);
    drift.setAge (values.age);
    chain.ageTone.setAge (values.age);
    chain.feedbackSaturator.setAge (values.age);

    const bool frozen = chain.freeze.isFrozen();
    return { controls.loopGainFor (values.feedback, frozen), values.feedback > CoreControls::highFeedbackThreshold,
             CoreControls::highFeedbackShare (values.feedback), syncOn && ! frozen, ! frozen && values.feedback <= 0.000001f };
}

// The sines of every sample the run may take, the wobble's and the pan's,
// four samples at a time (the lanes past the run's end at zero).
MURMORA_ALWAYS_INLINE void ReverseDelayCore::takeSines (const Controls& values, int count, RunSines& s) noexcept
{
    chain.stereoSpread.phaseArguments (values.timeMs, s.panArguments, s.panPhases, count);

    double wobblePhase = drift.getWobblePhase();
    for (int j = 0; j < count; ++j)
    {
        wobblePhase = drift.nextWobblePhase (wobblePhase);
        s.wobblePhases[j] = wobblePhase;
    }

    for (int j = count; j % 4 != 0; ++j)
        s.wobblePhases[j] = s.panArguments[j] = 0.0;

    if (count <= 2)
    {
        // A run of one or two: both sines of each in one evaluation.
        alignas (32) double both[4] = { s.wobblePhases[0], s.panArguments[0], s.wobblePhases[1], s.panArguments[1] };
        sin4 (both, both);
        s.wobbleSines[0] = both[0];
        s.wobbleSines[1] = both[2];
        s.panSines[0] = static_cast<float> (both[1]);
        s.panSines[1] = static_cast<float> (both[3]);
        return;
    }

    for (int j = 0; j < count; j += 4)
    {
        sin4 (s.wobblePhases + j, s.wobbleSines + j);
        sin4 (s.panArguments + j, s.panArguments + j);

        for (int k = j; k < j + 4; ++k)
            s.panSines[k] = static_cast<float> (s.panArguments[k]);
    }
}

// The recording of one sample at `at`: the input plus the loop's feedback
// (or the loop alone while frozen, or the input alone in echo mode), guarded.
// The run counts its recorded samples once, at its end.
MURMORA_ALWAYS_INLINE void ReverseDelayCore::record (Float4 input, Float4 fed, const LoopSettings& loop, bool frozen,
                                                     LinePosition& at) noexcept
{
    Float4 recording = input;

    if (frozen)
        recording = Float4::fill (loop.gain) * fed;
    else if (! loop.echoMode)
        recording = input + Float4::fill (loop.gain) * fed;

    chain.guards.guardRecording (recording, ! frozen && loop.highFeedback);
    recorded.write (at.write, recording);
}

// The heads' reads: the free pair, or the synced head with the echo in echo mode.
MURMORA_ALWAYS_INLINE int ReverseDelayCore::playHeads (const Controls& values, const LoopSettings& loop, int count, const RunSines& sines,
                                                       RunSignal& heads, FreeHeads::Wraps& lastWraps) noexcept
{
    static_assert (kRunLength <= FreeHeads::kLongestRun, "a run must fit the heads' run");

    if (syncOn)
        return synced.playRun (recorded, echo, drift, freeHeads, sines.wobbleSines, count, values.fadeMs, loop.gain, loop.echoMode, heads.left,
                               heads.right);

    return freeHeads.playRun (recorded, drift, sines.wobbleSines, count, loop.dropsPlayed, heads.left, heads.right, lastWraps);
}

// The age tone: its filter sample by sample, then its saturator and the rest
// over the run. The wobble and the pan move on to where the run ends.
MURMORA_ALWAYS_INLINE void ReverseDelayCore::colour (int run, const RunSines& sines, RunSignal& heads, RunSignal& repeats) noexcept
{
    static_assert (kRunLength <= BiasedSaturator::kLongestRun, "a run must fit the saturator's run");
    RunSignal filtered, saturated;

    for (int j = 0; j < run; ++j)
    {
        const Float4 pair = chain.ageTone.filter (Float4::pair (heads.left[j], heads.right[j]));
        filtered.left[j] = pair.lane0();
        filtered.right[j] = pair.lane1();
    }

    drift.setWobblePhase (sines.wobblePhases[run - 1]);
    chain.stereoSpread.setPhase (sines.panPhases[run - 1]);

    chain.ageTone.saturateRun (filtered.left, filtered.right, saturated.left, saturated.right, run);
    chain.ageTone.finishRun (saturated.left, saturated.right, filtered.left, filtered.right, heads.left, heads.right, repeats.left, repeats.right, run);
}

// The frozen loop's limiter; or the input's peak and (above 90 % feedback)
// the repeat guard, with the limiter's gain relaxing back to unity out of a
// freeze (once there it stays).
template <bool frozen>
MURMORA_ALWAYS_INLINE void ReverseDelayCore::guardLevels (const LoopSettings& loop, const float* inLeft, const float* inRight,
                                                          int run, RunSignal& repeats) noexcept
{
    static_assert (kRunLength <= LevelGuards::kLongestRun, "a run must fit the guards' run");

    if constexpr (frozen)
    {
        chain.guards.releaseRepeats();

        for (int j = 0; j < run; ++j)
        {
            Float4 pair = Float4::pair (repeats.left[j], repeats.right[j]);
            chain.freeze.limit (pair);
            repeats.left[j] = pair.lane0();
            repeats.right[j] = pair.lane1();
        }
    }
    else
    {
        if (loop.highFeedback)
        {
            chain.guards.guardRepeatsRun (inLeft, inRight, repeats.left, repeats.right, run, loop.bypassShare);
        }
        else
        {
            // The repeats pass as they are: only the input's peak moves on.
            chain.guards.trackInputRun (inLeft, inRight, run);
            chain.guards.releaseRepeats();
        }

        if (! chain.freeze.isRelaxed())
            for (int j = 0; j < run; ++j)
                chain.freeze.relax();
    }
}

// The feedback saturator up to its DC blocker, and the stereo spread's panning.
MURMORA_ALWAYS_INLINE void ReverseDelayCore::shapeAndPan (const Controls& values, int run, const RunSines& sines, const RunSignal& repeats,
                                                          RunSignal& shaped, RunSignal& panned) noexcept
{
    chain.feedbackSaturator.shapeRun (repeats.left, repeats.right, shaped.left, shaped.right, run);
    chain.stereoSpread.panRun (repeats.left, repeats.right, values.spread, sines.panSines, panned.left, panned.right, run);
}

// Sample by sample: the recording with the previous sample's feedback (the
// first one's is done), this sample's feedback (bypassing the saturator
// progressively above 90 %) and echo, the stereo spread's bass, and the frozen
// output level or the declick. Returns true where a freeze release ends.
template <bool frozen>
MURMORA_ALWAYS_INLINE bool ReverseDelayCore::feedBackAndPlay (const LoopSettings& loop, const float* inLeft, const float* inRight,
                                                              float* outLeft, float* outRight, int run, LinePosition& at, const RunSignal& repeats,
                                                              const RunSignal& shaped, const RunSignal& panned) noexcept
{
    LinePosition echoed = echo.position;
    Float4 fed = chain.fedBack;
    bool releaseEnded = false;

    // The declick runs only where played stretches are dropped.
    if (! loop.dropsPlayed)
        chain.declick.cancel();

    for (int j = 0; j < run; ++j)
    {
        if (j > 0)
            record (Float4::pair (inLeft[j], inRight[j]), fed, loop, frozen, at);

        const Float4 repeat = Float4::pair (repeats.left[j], repeats.right[j]);
        fed = chain.feedbackSaturator.block (Float4::pair (shaped.left[j], shaped.right[j]));

        if (! frozen && loop.bypassShare > 0.0f)
            fed = fed + (Float4::fill (0.999f) * repeat - fed) * Float4::fill (0.96f) * Float4::fill (loop.bypassShare);

        if (loop.echoMode)
            echo.write (echoed.write, Float4::fill (chain.guards.echoGainFor (fed, loop.highFeedback)) * fed);

        echoed.write = nextIndex (echoed.write, echo.length());
        Float4 out = chain.stereoSpread.bass (Float4::pair (panned.left[j], panned.right[j]));

        if (frozen)
        {
            out = chain.freeze.frozenOutput (out);
            releaseEnded = chain.freeze.releaseEnds();
        }
        else if (loop.dropsPlayed)
        {
            chain.declick.apply (out);
        }

        at.write = nextIndex (at.write, recorded.length());
        outLeft[j] = out.lane0();
        outRight[j] = out.lane1();
    }

    // Each sample of the run recorded (and echoed in echo mode) one more.
    at.filled = std::min (at.filled + run, recorded.length());
    echoed.filled = loop.echoMode ? std::min (echoed.filled + run, echo.length() - 1) : 0;
    echo.position = echoed;
    chain.fedBack = fed;
    return releaseEnded;
}

// The chain over a run of samples with the same controls, in stages instead
// of sample by sample. Each sample's repeat goes through a long chain of
// dependent steps (line reads, tone filter, two saturators, guards), and the
// processor can overlap the chains of neighbouring samples only when each
// stage is short. A run of one sample is the chain of that sample, step by step.
//
// The stages hold as long as no read in the run needs a sample recorded after
// the run's first (the first sample is recorded before the heads read, the
// others in the last stage, once the feedback of the sample before is known),
// and no stretch is dropped before the run's last sample. The heads end the
// run before a sample that reads too close to the write position, and right
// after a pass end that drops a stretch; a freeze release ends on a run's
// last sample (the caller keeps runs that short).
template <bool frozen, bool single>
MURMORA_ALWAYS_INLINE int ReverseDelayCore::playRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                                     int longest, const Controls& values) noexcept
{
    const int count = single ? 1 : longest;
    RunSines sines;
    RunSignal heads, repeats, shaped, panned;
    FreeHeads::Wraps lastWraps;

    const LoopSettings loop = settle (values);
    takeSines (values, count, sines);
    LinePosition at = recorded.position;
    record (Float4::pair (inLeft[0], inRight[0]), chain.fedBack, loop, frozen, at);
    const int run = playHeads (values, loop, count, sines, heads, lastWraps);
    colour (run, sines, heads, repeats);
    guardLevels<frozen> (loop, inLeft, inRight, run, repeats);
    shapeAndPan (values, run, sines, repeats, shaped, panned);
    const bool releaseEnded = feedBackAndPlay<frozen> (loop, inLeft, inRight, outLeft, outRight, run, at, repeats, shaped, panned);
    recorded.position = at;

    // With no feedback every stretch a head has played is dropped, crossfading
    // out of this sample's output; the end of a freeze release drops the recording.
    if (lastWraps.any())
        dropPlayedStretches (lastWraps, { outLeft[run - 1], outRight[run - 1] });

    if (releaseEnded)
        dropRecording();

    return run;
}

// Each run of many samples a call of its own: a loop that took in the chain of
// both kinds of run would spill what each keeps in registers.
template <bool frozen>
MURMORA_BLOCK_LOOP int ReverseDelayCore::playSettledRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                                         int longest, const Controls& values) noexcept
{
    return playRun<frozen, false> (inLeft, inRight, outLeft, outRight, longest, values);
}

// The chain of one sample taken into the loop over the block's samples: no
// call, and no run's buffers set up again, for each sample.
MURMORA_BLOCK_LOOP void ReverseDelayCore::playGliding (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                                       int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const Controls values = controls.next();

        if (chain.freeze.isFrozen())
            playRun<true, true> (inLeft + i, inRight + i, outLeft + i, outRight + i, 1, values);
        else
            playRun<false, true> (inLeft + i, inRight + i, outLeft + i, outRight + i, 1, values);
    }
}

void ReverseDelayCore::processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    // While a control glides every sample has controls of its own: runs of
    // one, each the chain of that one sample.
    if (controls.isGliding())
    {
        playGliding (inLeft, inRight, outLeft, outRight, numSamples);
        return;
    }

    // Every ramp has arrived: each would hand out its target for the whole
    // block. A freeze release ends on a run's last sample.
    const Controls settled = controls.targets();

    for (int i = 0; i < numSamples;)
    {
        int longest = std::min (kRunLength, numSamples - i);

        if (chain.freeze.isReleasing())
            longest = std::min (longest, chain.freeze.getReleaseCountdown());

        i += chain.freeze.isFrozen() ? playSettledRun<true> (inLeft + i, inRight + i, outLeft + i, outRight + i, longest, settled)
                                     : playSettledRun<false> (inLeft + i, inRight + i, outLeft + i, outRight + i, longest, settled);
    }
}

} // namespace MURMORA_FORM
} // namespace murmora
