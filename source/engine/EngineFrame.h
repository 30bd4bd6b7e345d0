#pragma once

#include "engine/EnginePrimitives.h"
#include "engine/OctaveVoices.h"
#include "engine/OutputStage.h"
#include "engine/RepeatAttackShaper.h"
#include "engine/ReverseDelayCore.h"
#include "engine/TapeMotion.h"
#include "engine/Engine.h"

#include <vector>

namespace murmora
{
inline namespace MURMORA_FORM
{

// The audio-thread half of the processor: prepares the units and runs the
// per-sample chain core -> octave voices -> tape motion -> attack shaper ->
// output stage, in place, over a stereo block.
class EngineFrame
{
public:
    // All memory is allocated here and nowhere else.
    void prepare (double sampleRate, int maximumBlockSize, const EngineParameters& parameters);

    // Overwrites left/right with the output. numSamples may be 0 and may exceed
    // the prepared maximum without any out-of-bounds access.
    void process (float* left, float* right, int numSamples,
                  const EngineParameters& parameters, const HostTransport& transport) noexcept;

    // The synced delay time in ms for a division index, dotted switch and host tempo.
    static double syncedTimeMs (const EngineParameters& parameters, const HostTransport& transport) noexcept;

    // Read-only views for tests and tools.
    double getEngineRate() const noexcept { return engineRate; }
    double getBeatClock() const noexcept { return beatClock; }
    const ReverseDelayCore& getCore() const noexcept { return core; }
    const TapeMotion& getTapeMotion() const noexcept { return tapeMotion; }

    // Tempo the engine uses for a transport: the host's, clamped to 20..400 BPM,
    // or 120 when the host gives none (or a non-finite or non-positive one).
    static double effectiveTempo (const HostTransport& transport) noexcept;

    // Length in quarter-note beats of a division index (0 = 1/32 ... 5 = 1 bar).
    static double divisionBeats (int index) noexcept;

private:
    // The core's controls, the voices' and shaper's states and the output
    // stage straight to this block's values (prepare and transport start).
    void applyImmediately (const EngineParameters& parameters, float delayTimeMs) noexcept;

    double engineRate = 44100.0;
    double hostRate = 44100.0;
    double beatClock = 0.0;
    bool wasPlaying = false;

    ReverseDelayCore core;
    OctaveVoices octaveVoices;
    TapeMotion tapeMotion;
    RepeatAttackShaper attackShaper;
    OutputStage outputStage;

    // The wet signal of the block in progress, between the units (allocated at
    // prepare; longer blocks go through in slices of this length).
    std::vector<float> wetLeft, wetRight;
};

} // namespace MURMORA_FORM
} // namespace murmora
