#pragma once

#include "engine/AgeDrift.h"
#include "engine/AgeTone.h"
#include "engine/CoreControls.h"
#include "engine/Declick.h"
#include "engine/FeedbackSaturator.h"
#include "engine/FreeHeads.h"
#include "engine/FreezeControl.h"
#include "engine/LevelGuards.h"
#include "engine/StereoSpread.h"
#include "engine/SyncedHead.h"
#include "engine/TapeLines.h"

namespace murmora
{
inline namespace MURMORA_FORM
{

// Records the input into a long circular line and plays recent stretches of it
// backwards. Free mode: two heads half a chunk apart under quarter-sine windows,
// the repeats fed back into the recorded line. Synced mode: one head locked to
// the beat grid playing the previous half division backwards, the repeats taken
// from a forward echo line. FREEZE closes the loop at near-unity gain.
//
// The chain of one sample: the recording (input plus the loop's feedback,
// guarded); the drift of the read positions and the heads (free or synced);
// the age tone; the input's peak and the repeat guard (or the frozen loop's
// limiter); the feedback saturator and the echo; the stereo spread; the frozen
// output level or the declick; the heads' pass ends (dropping played stretches
// when there is no feedback); the freeze release. Samples go through it in
// runs that share their controls, a stage at a time (see playRun).
class ReverseDelayCore
{
public:
    void prepare (double rate, int maximumBlockSize);
    void reset() noexcept;
    void syncSwitchReset() noexcept;

    void setControlsImmediately (float timeMs, float feedback, float fadeMs, float age, float spread, bool freeze) noexcept
    {
        controls.setImmediately ({ timeMs, feedback, fadeMs, age, spread });
        chain.freeze.setImmediately (freeze);
    }

    void setControlTargets (float timeMs, float feedback, float fadeMs, float age, float spread) noexcept
    {
        controls.setTargets ({ timeMs, feedback, fadeMs, age, spread });
    }

    void setSyncOn (bool on) noexcept { syncOn = on; }
    bool isSyncOn() const noexcept { return syncOn; }
    void setBeatPosition (double beats) noexcept { synced.setBeatPosition (beats); }
    void setBeatsPerSample (double beats) noexcept { synced.setBeatsPerSample (beats); }

    // Half a synced division in beats, once per block while synced. A changed
    // value starts the crossfade between the old and the new segment grid.
    void setHalfDivision (double halfDivisionBeats) noexcept { synced.setHalfDivision (halfDivisionBeats); }
    void clearHalfDivision() noexcept { synced.clearHalfDivision(); }

    // The FREEZE switch as read once per block.
    void setFreezeSwitch (bool on) noexcept { chain.freeze.setSwitch (on); }

    // One sample (a block of one).
    StereoSample process (float inL, float inR) noexcept;

    // A block: reads the input, writes the repeats elsewhere.
    void processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    // Loop gain for a smoothed feedback amount.
    static float loopGain (float feedback, bool frozen) noexcept { return CoreControls::loopGain (feedback, frozen); }

    // Views for tests.
    int getLineLength() const noexcept { return recorded.length(); }
    int getFilledCount() const noexcept { return recorded.position.filled; }
    int getEchoFilledCount() const noexcept { return echo.position.filled; }
    double getChunkPhase() const noexcept { return freeHeads.getPhase(); }
    bool isFrozen() const noexcept { return chain.freeze.isFrozen(); }
    int getFreezeReleaseCountdown() const noexcept { return chain.freeze.getReleaseCountdown(); }
    int getFreezeFadeLength() const noexcept { return chain.freeze.getFadeLength(); }
    int getDeclickLength() const noexcept { return chain.declick.getLength(); }
    double getHalfDivision() const noexcept { return synced.getHalfDivision(); }
    double getPreviousHalfDivision() const noexcept { return synced.getPreviousHalfDivision(); }
    int getDivisionFadeCountdown() const noexcept { return synced.getFadeCountdown(); }
    int getDivisionFadeLength() const noexcept { return synced.getFadeLength(); }
    const AgeTone& getAgeTone() const noexcept { return chain.ageTone; }

    // A recorded sample, `age` samples before the one most recently written
    // (0 = the newest). Reads the raw line, valid or not.
    float recordedSample (int channel, int age) const noexcept
    {
        return recorded.sampleAt (channel, recorded.position.write - 1, age);
    }

private:
    using Controls = CoreControls::Values;

    // What the controls of a run decide for the whole chain.
    struct LoopSettings
    {
        float gain;          // the loop gain
        bool highFeedback;   // above 90 %: the guards are on
        float bypassShare;   // how far into the last ten percent: the saturator's bypass
        bool echoMode;       // synced and not frozen: the repeats come from the echo line
        bool dropsPlayed;    // no feedback: every stretch is heard once
    };

    // The chain's units after the heads, each moved on in place by the stages
    // of a run (a unit added to the chain belongs here).
    struct Chain
    {
        LevelGuards guards;
        AgeTone ageTone;
        FreezeControl freeze;
        FeedbackSaturator feedbackSaturator;
        StereoSpread stereoSpread;
        Declick declick;
        Float4 fedBack = Float4::fill (0.0f); // the previous sample's feedback (lanes: left, right)
    };

    static constexpr int kRunLength = 64;
    static constexpr int kPadded = kRunLength + 3; // four samples at a time

    // What a run hands from stage to stage: each sample's sines, and the
    // repeats as each stage leaves them (each its own, so that a run of one
    // keeps them in registers).
    struct RunSines
    {
        alignas (32) double wobblePhases[kPadded], wobbleSines[kPadded], panArguments[kPadded], panPhases[kRunLength];
        alignas (16) float panSines[kPadded];
    };

    struct RunSignal
    {
        alignas (16) float left[kRunLength], right[kRunLength];
    };

    // The chain over a run of up to `longest` (at most kRunLength, at least
    // one) samples with the same controls, frozen or not all through; returns
    // how many samples it took. `single`: a run of one sample, known as such
    // when compiled, so that every stage folds to that sample's step.
    template <bool frozen, bool single>
    int playRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 int longest, const Controls& controls) noexcept;

    // Runs of many samples with the settled controls, and runs of one while a
    // control glides, each sample with the controls' next values.
    template <bool frozen>
    int playSettledRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int longest, const Controls& controls) noexcept;
    void playGliding (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    // The stages of a run, in their order.
    LoopSettings settle (const Controls& controls) noexcept;
    void takeSines (const Controls& controls, int count, RunSines& sines) noexcept;
    void record (Float4 input, Float4 fed, const LoopSettings& loop, bool frozen, LinePosition& at) noexcept;
    int playHeads (const Controls& controls, const LoopSettings& loop, int count, const RunSines& sines, RunSignal& heads,
                   FreeHeads::Wraps& lastWraps) noexcept;
    void colour (int run, const RunSines& sines, RunSignal& heads, RunSignal& repeats) noexcept;
    template <bool frozen>
    void guardLevels (const LoopSettings& loop, const float* inLeft, const float* inRight, int run, RunSignal& repeats) noexcept;
    void shapeAndPan (const Controls& controls, int run, const RunSines& sines, const RunSignal& repeats, RunSignal& shaped,
                      RunSignal& panned) noexcept;
    template <bool frozen>
    bool feedBackAndPlay (const LoopSettings& loop, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                          int run, LinePosition& at, const RunSignal& repeats, const RunSignal& shaped, const RunSignal& panned) noexcept;

    void dropPlayedStretches (const FreeHeads::Wraps& wraps, StereoSample out) noexcept;
    // The recording forgotten and every state of the loop cleared (not the
    // write positions, the pan oscillator, the drift or the synced grid).
    void clearLoop() noexcept;
    // The end of a freeze release: unfrozen, the recording dropped.
    void dropRecording() noexcept;

    double sampleRate = 44100.0;

    RecordedLine recorded;
    EchoLine echo;
    FreeHeads freeHeads;
    SyncedHead synced;
    bool syncOn = false;
    AgeDrift drift;

    CoreControls controls;
    Chain chain;
};

} // namespace MURMORA_FORM
} // namespace murmora
