// The moves area reads its records with the engine's shared JSON helpers.
#pragma once

#include "OstrelMemoryKit/Foundations/EngineJson.h"

namespace ostrel {
namespace moves_json = engine_json;
} // namespace ostrel
