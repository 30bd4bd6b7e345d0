/*
 * Builds the engine parameter set the header calls the heaviest: a default-constructed
 * EngineParameters with sync, division, feedback, age, spread, age motion and all three octave
 * levels overridden.
 */
#include "EngineSettings.h"

namespace murmora::test
{

EngineParameters heaviestParameters() noexcept
{
    EngineParameters p;
    p[ParameterIndex::sync] = 1.0f;
    p[ParameterIndex::division] = 3.0f;
    p[ParameterIndex::feedback] = 95.0f;
    p[ParameterIndex::age] = 100.0f;
    p[ParameterIndex::spread] = 100.0f;
    p[ParameterIndex::ageMotion] = 100.0f;
    p[ParameterIndex::octaveLow] = 100.0f;
    p[ParameterIndex::octaveNormal] = 100.0f;
    p[ParameterIndex::octaveHigh] = 100.0f;
    return p;
}

} // namespace murmora::test
