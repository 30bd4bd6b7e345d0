#pragma once

#include "engine/EngineFrame.h"
#include "plugin/ParameterTable.h"

#include <array>

namespace murmora
{

// The engine parameter each table entry feeds, in table order. The octave
// mode and blend feed none: the editor turns them into the three octave levels.
struct EngineParameterField
{
    ParameterIndex index;
    float EngineParameters::* field;
};

inline constexpr std::array<EngineParameterField, std::size (engineParameterFields)> engineParameterTable {{
    { ParameterIndex::time, &EngineParameters::time },
    { ParameterIndex::feedback, &EngineParameters::feedback },
    { ParameterIndex::fade, &EngineParameters::fade },
    { ParameterIndex::age, &EngineParameters::age },
    { ParameterIndex::spread, &EngineParameters::spread },
    { ParameterIndex::mix, &EngineParameters::mix },
    { ParameterIndex::freeze, &EngineParameters::freeze },
    { ParameterIndex::sync, &EngineParameters::sync },
    { ParameterIndex::division, &EngineParameters::division },
    { ParameterIndex::dotted, &EngineParameters::dotted },
    { ParameterIndex::octaveLow, &EngineParameters::octaveLow },
    { ParameterIndex::octaveNormal, &EngineParameters::octaveNormal },
    { ParameterIndex::octaveHigh, &EngineParameters::octaveHigh },
    { ParameterIndex::ageMotion, &EngineParameters::ageMotion },
    { ParameterIndex::output, &EngineParameters::output },
}};

} // namespace murmora
