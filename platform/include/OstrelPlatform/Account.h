// The current account as the password database describes it.
#pragma once

#include <string>

namespace ostrel::platform {

// The account's full name: the GECOS field up to its first ",", else the
// login name, else "" (no entry for the current user).
std::string accountFullName();

} // namespace ostrel::platform
