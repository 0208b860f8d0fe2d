// Reading the process environment.
#include "OstrelPlatform/Environment.h"

#include <cstdlib>

namespace ostrel::platform::env {

// Looks up one variable, copying the name to null-terminate it; unset gives nullopt, set but empty
// an empty string.
std::optional<std::string> get(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

} // namespace ostrel::platform::env
