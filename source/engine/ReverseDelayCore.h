#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/Transcendentals.h"
#include "engine/TapeColour.h"

#include <vector>

namespace murmora
{

// Records the input into a long circular line and plays recent stretches of it
// backwards. Free mode: two heads half a chunk apart under quarter-sine windows,
// the repeats fed back into the recorded line. Synced mode: one head locked to
// the beat grid playing the previous half division backwards, the repeats taken
// from a forward echo line. FREEZE closes the loop at near-unity gain.
class ReverseDelayCore
{
public:
    void prepare (double rate, int maximumBlockSize);
    void reset() noexcept;
    void syncSwitchReset() noexcept;

    void setControlsImmediately (float timeMs, float feedback, float fadeMs, float age, float spread, bool freeze) noexcept;
    void setControlTargets (float timeMs, float feedback, float fadeMs, float age, float spread) noexcept;

    void setSyncOn (bool on) noexcept { syncOn = on; }
    bool isSyncOn() const noexcept { return syncOn; }
    void setBeatPosition (double beats) noexcept { beatPosition = beats; }
    void setBeatsPerSample (double beats) noexcept;

    // Half a synced division in beats, once per block while synced. A changed
    // value starts the crossfade between the old and the new segment grid.
    void setHalfDivision (double halfDivisionBeats) noexcept;
    void clearHalfDivision() noexcept { halfDivisionSet = false; }

    // The FREEZE switch as read once per block.
    void setFreezeSwitch (bool on) noexcept;

    StereoSample process (float inL, float inR) noexcept;

    // process() over a block: reads the input, writes the repeats elsewhere.
    void processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    // Loop gain for a smoothed feedback amount.
    static float loopGain (float feedback, bool frozen) noexcept;

    // Share of a chunk over which a free head fades in and out.
    static double fadeFractionFor (double chunkSamples, float fadeMs, double rate) noexcept;

    // Quarter-sine windows of the two free heads at their phases (0..1) of
    // their passes: sin(phase (pi/2) / q) fading in, sin((1 - phase) (pi/2) / q)
    // fading out, 1 in between.
    MURMORA_ALWAYS_INLINE static void headWindows (double phase0, double phase1, double fadeFraction, float& window0, float& window1) noexcept
    {
        const double q = fadeFraction;
        const bool in0 = phase0 < q, out0 = ! in0 && phase0 > 1.0 - q;
        const bool in1 = phase1 < q, out1 = ! in1 && phase1 > 1.0 - q;
        window0 = window1 = 1.0f;

        if (! (in0 || out0 || in1 || out1))
            return;

        const double a0 = in0 ? phase0 * (kPi / 2.0) / q : (out0 ? (1.0 - phase0) * (kPi / 2.0) / q : 0.0);
        const double a1 = in1 ? phase1 * (kPi / 2.0) / q : (out1 ? (1.0 - phase1) * (kPi / 2.0) / q : 0.0);
        double s0 = 0.0, s1 = 0.0;
        sin2 (a0, a1, s0, s1);

        if (in0 || out0)
            window0 = static_cast<float> (s0);
        if (in1 || out1)
            window1 = static_cast<float> (s1);
    }

    static float headWindow (double phase, double fadeFraction) noexcept
    {
        float w = 1.0f, unused = 1.0f;
        headWindows (phase, 0.5, fadeFraction, w, unused);
        return w;
    }

    // Views for tests.
    int getLineLength() const noexcept { return lineLength; }
    int getFilledCount() const noexcept { return filledCount; }
    int getEchoFilledCount() const noexcept { return echoFilledCount; }
    double getChunkPhase() const noexcept { return chunkPhase; }
    bool isFrozen() const noexcept { return frozen; }
    int getFreezeReleaseCountdown() const noexcept { return freezeReleaseCountdown; }
    int getFreezeFadeLength() const noexcept { return freezeFadeLength; }
    int getDeclickLength() const noexcept { return declickLength; }
    double getHalfDivision() const noexcept { return halfDivision; }
    double getPreviousHalfDivision() const noexcept { return previousHalfDivision; }
    int getDivisionFadeCountdown() const noexcept { return divisionFadeCountdown; }
    int getDivisionFadeLength() const noexcept { return divisionFadeLength; }
    const TapeColour& getColour() const noexcept { return colour; }

    // A recorded sample, `age` samples before the one most recently written
    // (0 = the newest). Reads the raw line, valid or not.
    float recordedSample (int channel, int age) const noexcept;

private:
    // The five smoothed controls of one sample.
    struct Controls
    {
        float timeMs, feedback, fadeMs, age, spread;
    };

    Controls nextControls() noexcept;

    // One sample of the chain; inlined into processBlock.
    StereoSample step (float inL, float inR, const Controls& controls) noexcept;

    struct Pair
    {
        float left, right;
    };

    // Line reads as seen at a sample whose newest recorded index is `newest`
    // with `filled` valid samples; `lowerAge` receives the age of the lower
    // neighbour read (1 or more for the echo line, 0 or more for the main line).
    MURMORA_ALWAYS_INLINE Pair readLine (double position, int newest, int filled, int& lowerAge) const noexcept;
    MURMORA_ALWAYS_INLINE Pair readEcho (double delaySamples, int newest, int filled, int& lowerAge) const noexcept;
    MURMORA_ALWAYS_INLINE Pair readSynced (double halfDivisionBeats, double drift, float fade, double beat,
                                           int newest, int filled, int& lowerAge) const noexcept;
    // Pieces of one sample's chain that step() and the runs share.
    MURMORA_ALWAYS_INLINE static void guardPair (float& gain, float& left, float& right, float ceiling, float release) noexcept;
    MURMORA_ALWAYS_INLINE static void bypassSaturator (float& left, float& right, float colouredL, float colouredR, float share) noexcept;
    MURMORA_ALWAYS_INLINE void storeEcho (int index, float& gain, float left, float right, bool highFeedback) noexcept;
    MURMORA_ALWAYS_INLINE void declick (StereoSample& out, int& countdown) const noexcept;
    MURMORA_ALWAYS_INLINE void startHeads (int newest, int* start, int* length) const noexcept;
    MURMORA_ALWAYS_INLINE double advanceChunk (double phase, bool* wrapped) const noexcept;
    MURMORA_ALWAYS_INLINE Pair readSyncedWithEcho (double drift, float fade, double beat, int newest, int filled,
                                                   int echoNewest, int echoFilled, int& fadeCountdown, float loopGain,
                                                   bool echoMode, int& nearest, int& echoNearest) const noexcept;
    void silenceRegion (int start, int length) noexcept;
    void updateChunkTerms (float t, float fade) noexcept;
    void updateDriftTerms (float age) noexcept;
    MURMORA_ALWAYS_INLINE void advanceDrift (int& countdown, LcgRandom& random, float& target, float& value) const noexcept;
    void updateLoopGain (float feedback) noexcept;

    // Up to kRunLength samples of the settled, unfrozen chain worked in passes
    // (see the .cpp); returns how many samples it took, 0 when the first one
    // must go through step().
    MURMORA_ALWAYS_INLINE int runSettled (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                    int count, const Controls& controls) noexcept;
    static constexpr int kRunLength = 32;

    MURMORA_ALWAYS_INLINE int planAndReadFreeHeads (int count, double chunk, float ageCube, bool clearMode, const double* sines,
                                                    float* headL, float* headR, float* panSine,
                                                    int* silencedStart, int* silencedLength, bool* silenceAtEnd) noexcept;
    MURMORA_ALWAYS_INLINE int readFreeHeads (const double* positions0, const double* positions1,
                                             const float* windows0, const float* windows1,
                                             int count, float* headL, float* headR) const noexcept;
    void dropRecording() noexcept;

    double sampleRate = 44100.0;

    // Interleaved stereo lines: element 2n is left, 2n + 1 right.
    std::vector<float> line;
    std::vector<float> echo;
    int lineLength = 0;
    int writeIndex = 0;
    int filledCount = 0;
    int echoLength = 0;
    int echoWriteIndex = 0;
    int echoFilledCount = 0;

    double chunkPhase = 0.0;
    int headStart[2] {};
    int headLength[2] {};
    bool headStarted[2] {};

    bool syncOn = false;
    bool halfDivisionSet = false;
    double beatPosition = 0.0;
    double beatsPerSample = 120.0 / (44100.0 * 60.0);
    double halfDivision = 0.5;
    double previousHalfDivision = 0.5;
    int divisionFadeLength = 1;
    int divisionFadeCountdown = 0;

    LinearRamp timeMs, feedbackAmount, fadeMs, ageAmount, spreadAmount;

    float feedbackL = 0.0f, feedbackR = 0.0f;
    float writeGuardGain = 1.0f, echoGuardGain = 1.0f, guardRelease = 0.0f;
    float inputPeak = 0.0f, inputPeakDecay = 0.0f;
    float repeatGuardGain = 1.0f;
    float freezeLimiterGain = 1.0f, freezeAttack = 0.0f, freezeRelease = 0.0f, freezeRelaxStep = 0.0f;

    TapeColour colour;

    float heldL = 0.0f, heldR = 0.0f;
    int declickCountdown = 0;
    int declickLength = 1;
    bool frozen = false;
    bool freezeSwitch = false;
    int freezeFadeLength = 1;
    int freezeReleaseCountdown = 0;

    float driftValue = 0.0f, driftTarget = 0.0f;
    int driftCountdown = 1;
    double wobblePhase = 0.0;
    LcgRandom randomState { kDriftSeed };

    // Values that only move when a control moves.
    float cachedFeedback = -1.0f;
    float cachedGain = 0.0f, cachedFrozenGain = 0.94f;
    float cachedTime = -1.0f, cachedFade = -1.0f;
    double chunkLength = 1.0, chunkStep = 1.0, fadeFraction = 0.5;
    int chunkCeiling = 1;
    float cachedAge = -1.0f;
    float cachedCube = 0.0f;
    float driftStep = 3.5e-5f;
    double wobbleIncrement = 0.0;

    static constexpr std::uint32_t kDriftSeed = 1949411773u;
};

} // namespace murmora
