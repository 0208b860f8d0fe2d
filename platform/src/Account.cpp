// getpwuid_r with a buffer that grows until the entry fits.
#include "OstrelPlatform/Account.h"

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace ostrel::platform {

// Returns the current user's full name, taken from the account's comment field up to its first
// comma, else the login name, or an empty string when the lookup fails.
std::string accountFullName() {
    std::vector<char> buffer(1024);
    struct passwd entry {};
    struct passwd* found = nullptr;
    for (;;) {
        int status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // Doubling stops at 1 MiB; an ERANGE at that size counts as a failed lookup.
        if (status == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0 || found == nullptr) return "";
        break;
    }
    std::string gecos = entry.pw_gecos != nullptr ? entry.pw_gecos : "";
    std::string name = gecos.substr(0, gecos.find(','));
    if (!name.empty()) return name;
    return entry.pw_name != nullptr ? entry.pw_name : "";
}

} // namespace ostrel::platform
