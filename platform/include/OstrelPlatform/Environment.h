// The process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform::env {

// nullopt when unset; a set-but-empty variable gives "".
std::optional<std::string> get(std::string_view name);

} // namespace ostrel::platform::env
