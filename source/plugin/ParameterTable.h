#pragma once

#include <array>
#include <cstddef>

namespace murmora
{

// Index of each parameter, in the order the host sees them.
enum class ParameterIndex : int
{
    time, feedback, fade, age, spread, mix, freeze, sync, division, dotted,
    octaveMode, octaveBlend, octaveLow, octaveNormal, octaveHigh, ageMotion, output,
    count
};

constexpr int numParameters = static_cast<int> (ParameterIndex::count);

enum class ParameterKind { continuous, toggle, choice };

struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float minimum;
    float maximum;
    float step;
    float skew;
    float defaultValue;   // plain value: ms, %, dB, 0/1, or a choice index
    const char* unit;
    int numChoices;
    std::array<const char*, 6> choices;
};

// Every parameter's identity, range and default in one place.
extern const std::array<ParameterSpec, numParameters> parameterSpecs;

inline const ParameterSpec& specOf (ParameterIndex index) noexcept
{
    return parameterSpecs[static_cast<std::size_t> (index)];
}

inline const char* idOf (ParameterIndex index) noexcept { return specOf (index).id; }

// Version hint carried by every parameter ID.
constexpr int parameterVersionHint = 1;

} // namespace murmora
