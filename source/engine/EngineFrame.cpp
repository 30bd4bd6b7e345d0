/*
 * Cleans each block's parameters and host samples, derives the block's controls, and runs the
 * delay core, octave voices, tape motion, attack shaper and output stage in place over slices of a
 * wet buffer. The per-block controls are the delay time (free or from tempo, division and dotted),
 * the beat position and the normalised octave levels. prepare sizes that buffer, and process does
 * nothing until it has. A start of the transport resets every unit and snaps the controls. A thin
 * adapter exposes the frame through EngineFrameOfForm, and in the narrow build the Engine
 * constructor chooses between the wide and narrow frames.
 */
#include "engine/EngineFrame.h"

#include "engine/InputGuard.h"

#include <algorithm>

namespace murmora
{
inline namespace MURMORA_FORM
{

namespace
{
    // A NaN fails the first test and gives 0, values at or above 5 give 5, and the rest truncate,
    // so 2.7 gives 2.
    int divisionIndex (float division) noexcept
    {
        if (! (division >= 0.0f))
            return 0;
        if (division >= 5.0f)
            return 5;
        return static_cast<int> (division);
    }

    double dottedFactor (float dotted) noexcept
    {
        return dotted >= 0.5f ? 1.5 : 1.0;
    }

    // A value that is not a finite number is replaced by the parameter's default.
    EngineParameters sanitised (const EngineParameters& in) noexcept
    {
        const EngineParameters defaults;
        EngineParameters out = in;
        for (std::size_t i = 0; i < out.values.size(); ++i)
            if (! std::isfinite (out.values[i]))
                out.values[i] = defaults.values[i];
        return out;
    }

    // The sync switch counts as on from 0.5; otherwise the free time parameter is used unchanged.
    float delayTimeFor (const EngineParameters& p, const HostTransport& transport) noexcept
    {
        return p[ParameterIndex::sync] >= 0.5f ? static_cast<float> (EngineFrame::syncedTimeMs (p, transport)) : p[ParameterIndex::time];
    }
}

double EngineFrame::divisionBeats (int index) noexcept
{
    // Out-of-range indices clamp to the table's ends instead of reading past it.
    return divisions[(std::size_t) std::clamp (index, 0, numDivisions - 1)].beats;
}

double EngineFrame::effectiveTempo (const HostTransport& transport) noexcept
{
    if (transport.hasTempo && std::isfinite (transport.tempoBpm) && transport.tempoBpm > 0.0)
        return std::clamp (transport.tempoBpm, 20.0, 400.0);

    return 120.0;
}

// For a one-beat division at 120 BPM this gives 60000 / 120 * 1 = 500 ms, or 750 ms dotted, before
// the 18..18000 ms clamp.
double EngineFrame::syncedTimeMs (const EngineParameters& parameters, const HostTransport& transport) noexcept
{
    const double tempo = effectiveTempo (transport);
    const double ms = 60000.0 / tempo * divisions[(std::size_t) divisionIndex (parameters[ParameterIndex::division])].beats
                      * dottedFactor (parameters[ParameterIndex::dotted]);
    return std::clamp (ms, 18.0, 18000.0);
}

// Percent parameters become 0..1 fractions here. Fade goes through in its own units, and freeze is
// on from 0.5.
void EngineFrame::applyImmediately (const EngineParameters& p, float delayTimeMs) noexcept
{
    core.setControlsImmediately (delayTimeMs, p[ParameterIndex::feedback] * 0.01f, p[ParameterIndex::fade], p[ParameterIndex::age] * 0.01f,
                                 p[ParameterIndex::spread] * 0.01f, p[ParameterIndex::freeze] >= 0.5f);
    attackShaper.setFromFade (p[ParameterIndex::fade], true);
    outputStage.reset (p[ParameterIndex::mix] * 0.01f, OutputStage::gainForDecibels (p[ParameterIndex::output]));
}

void EngineFrame::prepare (double sampleRate, int maximumBlockSize, const EngineParameters& rawParameters)
{
    const EngineParameters p = sanitised (rawParameters);

    // Anything below 8 kHz (or not a number) runs at 8 kHz; the top is capped
    // only so that an absurd rate cannot ask for unbounded memory.
    engineRate = sampleRate >= 8000.0 ? std::min (sampleRate, 768000.0) : 8000.0;
    // The host's real rate is kept apart from the clamped engine rate, because the output stage
    // and the beat clock count host samples.
    hostRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : engineRate;
    const int blockSize = std::max (maximumBlockSize, 0);
    // The slice is at least 1, so the wet buffers are never empty after prepare; process relies on
    // that to tell whether prepare has run.
    const size_t slice = static_cast<size_t> (std::clamp (blockSize, 1, 4096));
    wetLeft.assign (slice, 0.0f);
    wetRight.assign (slice, 0.0f);

    core.prepare (engineRate, blockSize);

    beatClock = 0.0;
    wasPlaying = false;

    octaveVoices.prepare (engineRate, std::max (blockSize, 1));
    tapeMotion.prepare (engineRate, std::max (blockSize, 1));
    attackShaper.prepare (engineRate);
    outputStage.prepare (hostRate, p[ParameterIndex::mix] * 0.01f, OutputStage::gainForDecibels (p[ParameterIndex::output]));

    // No transport exists yet, so a synced time here uses the 120 BPM fallback.
    applyImmediately (p, delayTimeFor (p, HostTransport {}));
}

void EngineFrame::process (float* left, float* right, int numSamples,
                           const EngineParameters& rawParameters, const HostTransport& transport) noexcept
{
    // Nothing is processed before the first prepare: the buffer stays as it is.
    if (wetLeft.empty())
        return;

    const ScopedFlushDenormals flushDenormals;

    const EngineParameters p = sanitised (rawParameters);
    // A null channel makes n zero, so the slice loop never runs and nothing is written.
    const int n = (left != nullptr && right != nullptr) ? std::max (numSamples, 0) : 0;

    // Bad samples from the host are mended in place before anything hears
    // them, so the dry path, the tape and every filter state stay finite.
    if (n > 0)
    {
        guardInputBlock (left, n);
        guardInputBlock (right, n);
    }

    // Per-block control.
    const bool sync = p[ParameterIndex::sync] >= 0.5f;
    const float delayTime = delayTimeFor (p, transport);
    const float feedback = p[ParameterIndex::feedback] * 0.01f;
    const bool freeze = p[ParameterIndex::freeze] >= 0.5f;

    const double tempo = effectiveTempo (transport);
    const bool playing = transport.isPlaying;
    const bool hasBeat = transport.hasBeatPosition && std::isfinite (transport.beatPosition);

    // Only the not-playing to playing edge resets the units. Applying the controls right after
    // means the first block starts from these values rather than ramping from stale ones.
    if (playing && ! wasPlaying)
    {
        core.reset();
        octaveVoices.reset();
        tapeMotion.reset();
        attackShaper.reset();
        applyImmediately (p, delayTime);
    }
    wasPlaying = playing;

    // While the host plays and reports a finite position, that position leads; otherwise the
    // engine's own clock carries on from the last block.
    const double blockStart = (playing && hasBeat) ? transport.beatPosition : beatClock;
    const int division = divisionIndex (p[ParameterIndex::division]);
    const double dotted = dottedFactor (p[ParameterIndex::dotted]);

    // The comparison reads the core's old sync state, so it must come before setSyncOn.
    if (sync != core.isSyncOn())
        core.syncSwitchReset();
    core.setSyncOn (sync);
    core.setBeatPosition (blockStart);
    // At 120 BPM and 48 kHz this is 120 / 2,880,000, about 4.17e-5 beats per sample.
    core.setBeatsPerSample (tempo / (engineRate * 60.0));

    if (sync)
        core.setHalfDivision (std::max (divisions[(std::size_t) division].beats * dotted * 0.5, 0.001));
    else
        core.clearHalfDivision();

    // n counts host samples, hence hostRate: 512 samples at 48 kHz and 120 BPM advance the clock
    // by about 0.0213 beats.
    beatClock = blockStart + static_cast<double> (n) * tempo / (hostRate * 60.0);

    core.setControlTargets (delayTime, feedback, p[ParameterIndex::fade], p[ParameterIndex::age] * 0.01f, p[ParameterIndex::spread] * 0.01f);
    core.setFreezeSwitch (freeze);

    const float high = std::clamp (p[ParameterIndex::octaveHigh] * 0.01f, 0.0f, 1.0f);
    const float normal = std::clamp (p[ParameterIndex::octaveNormal] * 0.01f, 0.0f, 1.0f);
    const float low = std::clamp (p[ParameterIndex::octaveLow] * 0.01f, 0.0f, 1.0f);
    // If the summed squares stay at or below 1, the levels pass unchanged. With all three at 100%
    // they are divided by sqrt 3, giving about 0.577 each.
    const float norm = std::sqrt (std::max (1.0f, normal * normal + high * high + low * low));
    octaveVoices.setLevelTargets (normal / norm, high / norm, low / norm);

    tapeMotion.setMotionTarget (std::clamp (p[ParameterIndex::ageMotion] * 0.01f, 0.0f, 1.0f));

    outputStage.setMixTarget (p[ParameterIndex::mix] * 0.01f);
    attackShaper.setFromFade (p[ParameterIndex::fade], false);
    outputStage.setGainTarget (OutputStage::gainForDecibels (p[ParameterIndex::output]));

    // The output stage gets this flag for every slice of the block.
    const bool highFeedback = feedback > CoreControls::highFeedbackThreshold;

    // The chain over slices of at most the prepared length: the core's
    // repeats into the wet buffer, then the wet-only units over the slice, then
    // the output stage mixing them with the dry input, in place. Every unit
    // sees the same samples in the same order as a sample-by-sample chain.
    const int slice = static_cast<int> (wetLeft.size());
    float* wetL = wetLeft.data();
    float* wetR = wetRight.data();

    // With a 4096 slice, a 10000-sample block runs as 4096, 4096 and 1808.
    for (int start = 0; start < n; start += slice)
    {
        const int count = std::min (slice, n - start);
        float* dryL = left + start;
        float* dryR = right + start;

        core.processBlock (dryL, dryR, wetL, wetR, count);
        octaveVoices.processBlock (wetL, wetR, count);
        tapeMotion.processBlock (wetL, wetR, count);

        attackShaper.processBlock (wetL, wetR, count);
        outputStage.processBlock (wetL, wetR, dryL, dryR, count, highFeedback);
    }
}

} // namespace MURMORA_FORM
} // namespace murmora

namespace murmora
{

namespace
{
    // Declared outside the inline form namespace, so EngineFrame here resolves to the frame of the
    // form this file is built as.
    class FrameOfThisForm final : public EngineFrameOfForm
    {
    public:
        void prepare (double sampleRate, int maximumBlockSize, const EngineParameters& parameters) override
        {
            frame.prepare (sampleRate, maximumBlockSize, parameters);
        }

        void process (float* left, float* right, int numSamples, const EngineParameters& parameters,
                      const HostTransport& transport) noexcept override
        {
            frame.process (left, right, numSamples, parameters, transport);
        }

    private:
        EngineFrame frame;
    };
} // namespace

#if defined(MURMORA_WIDE_FORM)
// A wide build defines only this maker; the Engine constructor comes from the narrow build.
std::unique_ptr<EngineFrameOfForm> makeWideEngineFrame()
{
    return std::make_unique<FrameOfThisForm>();
}
#else
std::unique_ptr<EngineFrameOfForm> makeNarrowEngineFrame()
{
    return std::make_unique<FrameOfThisForm>();
}

Engine::Engine (Form form)
{
 #if defined(MURMORA_HAS_WIDE_FORM)
    // The wide frame needs the build to have it, the caller to leave the choice to the processor,
    // and processorRunsWideForm to agree. Any other case falls through to the narrow frame.
    if (form == Form::forThisProcessor && processorRunsWideForm())
    {
        frame = makeWideEngineFrame();
        return;
    }
 #else
    (void) form;
 #endif
    frame = makeNarrowEngineFrame();
}
#endif

} // namespace murmora
