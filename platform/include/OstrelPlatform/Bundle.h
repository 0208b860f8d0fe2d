// The running program's own file and the property lists of application
// bundles (XML or binary Info.plist files), read leniently: anything that
// cannot be read simply gives nothing.
#pragma once

#include <optional>
#include <string>

namespace ostrel::platform::bundle {

// The file of the running program with symbolic links resolved
// (/proc/self/exe); nullopt when the system does not say.
std::optional<std::string> executablePath();

// The text under `key` in the top-level dictionary of the property list at
// `plistPath`. nullopt when the file is missing or unreadable, is not a
// property list, has no dictionary at its top, or holds no text under `key`.
std::optional<std::string> propertyListString(const std::string& plistPath, const std::string& key);

} // namespace ostrel::platform::bundle
