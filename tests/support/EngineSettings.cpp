#include "EngineSettings.h"

namespace murmora::test
{

EngineParameters heaviestParameters() noexcept
{
    EngineParameters p;
    p.sync = 1.0f;
    p.division = 3.0f;
    p.feedback = 95.0f;
    p.age = 100.0f;
    p.spread = 100.0f;
    p.ageMotion = 100.0f;
    p.octaveLow = 100.0f;
    p.octaveNormal = 100.0f;
    p.octaveHigh = 100.0f;
    return p;
}

} // namespace murmora::test
