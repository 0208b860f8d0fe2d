// The JSON value type without the JSON library: a header that only declares
// functions taking or returning JSON includes this one, and its sources
// include OstrelPlatform/Json.h, so files that never touch JSON do not compile
// the whole library.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace ostrel::platform {

using Json = nlohmann::json;

} // namespace ostrel::platform
