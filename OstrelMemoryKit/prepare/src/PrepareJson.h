// The prepare area reads its records with the engine's shared JSON helpers.
#pragma once

#include "OstrelMemoryKit/Foundations/EngineJson.h"

namespace ostrel {
namespace prepare_json = engine_json;
} // namespace ostrel
