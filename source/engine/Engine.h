#pragma once

#include "engine/ParameterTable.h"

#include <array>
#include <cstddef>
#include <memory>

// What a host hands the engine for each block, and the engine it plays: the
// same for every form the engine is built in (Lanes.h), so these live outside
// the forms' namespaces.

namespace murmora
{

// Plain parameter values for one block, indexed like the parameter table, in
// each parameter's own units (ms, percent, dB, 0/1 for switches, the choice
// index for division); each starts at the table's default. The octave mode and
// blend reach the engine only as the three octave levels the editor sets.
struct EngineParameters
{
    std::array<float, numParameters> values = defaults();

    constexpr float operator[] (ParameterIndex index) const noexcept { return values[static_cast<std::size_t> (index)]; }
    constexpr float& operator[] (ParameterIndex index) noexcept { return values[static_cast<std::size_t> (index)]; }

    static constexpr std::array<float, numParameters> defaults() noexcept
    {
        std::array<float, numParameters> result {};
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = parameterSpecs[i].defaultValue;
        return result;
    }
};

// What the host's play head told us for this block. Each field is only
// meaningful when its flag is set; the frame applies the clamps itself.
struct HostTransport
{
    bool hasTempo = false;
    double tempoBpm = 120.0;
    bool hasBeatPosition = false;
    double beatPosition = 0.0;
    bool isPlaying = false;
};

// The calls a host makes on an engine frame of any form.
class EngineFrameOfForm
{
public:
    virtual ~EngineFrameOfForm() = default;
    virtual void prepare (double sampleRate, int maximumBlockSize, const EngineParameters& parameters) = 0;
    virtual void process (float* left, float* right, int numSamples, const EngineParameters& parameters,
                          const HostTransport& transport) noexcept = 0;
};

// An engine frame of each form (the wide one only where it is built).
std::unique_ptr<EngineFrameOfForm> makeNarrowEngineFrame();
std::unique_ptr<EngineFrameOfForm> makeWideEngineFrame();

// The engine a host plays: the wide form where the processor has AVX2 and
// the build has the wide form, the narrow one everywhere else, or the narrow
// one on request (to check it where the wide one would run).
class Engine
{
public:
    enum class Form
    {
        forThisProcessor,
        narrow
    };

    // Makes the frame of the form.
    explicit Engine (Form form = Form::forThisProcessor);

    // All the frame's memory is allocated here and nowhere else.
    void prepare (double sampleRate, int maximumBlockSize, const EngineParameters& parameters)
    {
        frame->prepare (sampleRate, maximumBlockSize, parameters);
    }

    void process (float* left, float* right, int numSamples, const EngineParameters& parameters, const HostTransport& transport) noexcept
    {
        frame->process (left, right, numSamples, parameters, transport);
    }

private:
    std::unique_ptr<EngineFrameOfForm> frame;
};

} // namespace murmora
