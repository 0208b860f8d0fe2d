// Fuzzes the key's refusal rules: the input's lines are a URL, a bundle id,
// a role and person-list entries. A host is never empty, is lower-case, and
// has neither a trailing dot nor (unless the URL doubled it) a leading
// "www."; reasons never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/KeyExclusions.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace text = ostrel::platform::text;
    using ostrel::KeyExclusions;
    const std::string input = text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> lines = text::split(input, "\n");
    while (lines.size() < 3) lines.emplace_back();
    const std::string& url = lines[0];

    if (std::optional<std::string> host = KeyExclusions::host(url)) {
        if (host->empty() || text::lowercased(*host) != *host || host->back() == '.') std::abort();
        if (text::startsWith(*host, "www.") && text::lowercased(url).find("www.www.") == std::string::npos)
            std::abort();
    }
    const KeyExclusions::Target target{lines[1], url, lines[2], std::nullopt};
    const std::vector<std::string> personList(lines.begin() + 3, lines.end());
    std::optional<KeyExclusions::Reason> reason = KeyExclusions::reason(target, personList, "com.ostrel.app");
    if (lines[2] == KeyExclusions::secureRole && reason != KeyExclusions::Reason::secureField) std::abort();
    KeyExclusions::reason(KeyExclusions::Target{url}, {url}, std::nullopt);
    return 0;
}
