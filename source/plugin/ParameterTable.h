#pragma once

// The parameter table lives with the engine, which reads it; only the
// engine's own include of this name is left.
#include "engine/ParameterTable.h"
