// Random identifiers in the standard 8-4-4-4-12 form, for names that must be
// unique per run (request ids, file names).
#pragma once

#include <string>

namespace ostrel::platform {

// A version-4 (random) UUID in upper-case hexadecimal, such as
// "3F2504E0-4F89-41D3-9A0C-0305E82C3301", from the kernel's random source.
// Throws std::runtime_error when no random bytes can be had.
std::string randomUUID();

} // namespace ostrel::platform
