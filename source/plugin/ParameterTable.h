#pragma once

// The parameter table lives with the engine, which reads it.
#include "engine/ParameterTable.h"
