#pragma once

#include "engine/Engine.h"

namespace murmora::test
{

// The heaviest realistic settings: synced at 1/4, feedback 95, AGE, SPREAD,
// OLD and every octave voice at 100.
EngineParameters heaviestParameters() noexcept;

} // namespace murmora::test
