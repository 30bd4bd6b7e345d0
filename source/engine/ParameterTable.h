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

// The tempo divisions, in the order of the division parameter's choices: the
// name a host shows for each and its length in quarter-note beats. Every other
// place that shows a division derives its text from these names.
struct Division
{
    const char* name;
    double beats;
};

constexpr int numDivisions = 6;

inline constexpr std::array<Division, numDivisions> divisions {{
    { "1/32", 0.125 }, { "1/16", 0.25 }, { "1/8", 0.5 }, { "1/4", 1.0 }, { "1/2", 2.0 }, { "1 Bar", 4.0 },
}};

constexpr std::array<const char*, 6> divisionChoices() noexcept
{
    static_assert (numDivisions == 6, "a choice list holds six names");
    std::array<const char*, 6> names {};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = divisions[i].name;
    return names;
}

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

// Every parameter's identity, range and default in one place: the plug-in
// builds its parameters from it, the engine, the presets, the editor, the
// renderer and the tests read it.
inline constexpr std::array<ParameterSpec, numParameters> parameterSpecs {{
    { "time",         "Time",          ParameterKind::continuous, 50.0f, 4000.0f, 0.1f,  0.35f, 500.0f, "ms", 0, {} },
    { "feedback",     "Feedback",      ParameterKind::continuous, 0.0f,  100.0f,  0.01f, 1.0f,  35.0f,  "%",  0, {} },
    { "fade",         "Fade",          ParameterKind::continuous, 2.0f,  250.0f,  0.1f,  0.45f, 40.0f,  "ms", 0, {} },
    { "age",          "Age",           ParameterKind::continuous, 0.0f,  100.0f,  0.01f, 1.0f,  25.0f,  "%",  0, {} },
    { "spread",       "Spread",        ParameterKind::continuous, 0.0f,  100.0f,  0.01f, 1.0f,  35.0f,  "%",  0, {} },
    { "mix",          "Mix",           ParameterKind::continuous, 0.0f,  100.0f,  0.01f, 1.0f,  50.0f,  "%",  0, {} },
    { "freeze",       "Freeze",        ParameterKind::toggle,     0.0f,  1.0f,    1.0f,  1.0f,  0.0f,   "",   0, {} },
    { "sync",         "Sync",          ParameterKind::toggle,     0.0f,  1.0f,    1.0f,  1.0f,  0.0f,   "",   0, {} },
    { "division",     "Division",      ParameterKind::choice,     0.0f,  5.0f,    1.0f,  1.0f,  2.0f,   "",
      numDivisions, divisionChoices() },
    { "dotted",       "Dotted",        ParameterKind::toggle,     0.0f,  1.0f,    1.0f,  1.0f,  0.0f,   "",   0, {} },
    { "octaveMode",   "Octave",        ParameterKind::choice,     0.0f,  2.0f,    1.0f,  1.0f,  0.0f,   "",
      3, { "Off", "Oct Up", "Oct Down" } },
    { "octaveBlend",  "Octave Blend",  ParameterKind::continuous, 0.0f,  100.0f,  0.01f, 1.0f,  100.0f, "%",  0, {} },
    { "octaveLow",    "Octave Low",    ParameterKind::continuous, 0.0f,  100.0f,  0.01f, 1.0f,  0.0f,   "%",  0, {} },
    { "octaveNormal", "Octave Normal", ParameterKind::continuous, 0.0f,  100.0f,  0.01f, 1.0f,  100.0f, "%",  0, {} },
    { "octaveHigh",   "Octave High",   ParameterKind::continuous, 0.0f,  100.0f,  0.01f, 1.0f,  0.0f,   "%",  0, {} },
    { "ageMotion",    "Old",           ParameterKind::continuous, 0.0f,  100.0f,  0.01f, 1.0f,  0.0f,   "%",  0, {} },
    { "output",       "Output",        ParameterKind::continuous, -60.0f, 6.0f,   0.01f, 1.0f,  0.0f,   "dB", 0, {} },
}};

constexpr const ParameterSpec& specOf (ParameterIndex index) noexcept
{
    return parameterSpecs[static_cast<std::size_t> (index)];
}

constexpr const char* idOf (ParameterIndex index) noexcept { return specOf (index).id; }

// Version hint carried by every parameter ID.
constexpr int parameterVersionHint = 1;

} // namespace murmora
