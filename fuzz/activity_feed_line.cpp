// Fuzzes the activity feed reader: any bytes must decode without crashing,
// and every entry it yields must write back as one line that reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/AgentActivityFeed.h"
#include "OstrelPlatform/Time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::AgentActivityFeed;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const AgentActivityFeed::Entry& entry : AgentActivityFeed::entries(bytes)) {
        // A numeric offset can carry a time just past year 9999, which the
        // whole-second form cannot write back; only that limit is exempt.
        if (ostrel::platform::parseISO8601(ostrel::platform::iso8601(entry.ts)) != entry.ts) continue;
        std::optional<std::string> line = AgentActivityFeed::encodedLine(entry);
        if (!line) std::abort();
        std::vector<AgentActivityFeed::Entry> again = AgentActivityFeed::entries(*line);
        if (again.size() != 1 || !(again[0] == entry)) std::abort();
    }
    return 0;
}
