// Fuzzes the key-press log reader: any bytes must read without crashing, every
// summary must write back as one line that reads back equal, and the
// statistics must account for every summary read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OstrelCore/KeyPressLog.h"
#include "OstrelPlatform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::KeyPressLog;
    using ostrel::KeyPressSummary;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<KeyPressSummary> summaries = KeyPressLog::parse(bytes);
    for (const KeyPressSummary& summary : summaries) {
        std::string line = ostrel::platform::writeJson(summary.toJson());
        std::vector<KeyPressSummary> again = KeyPressLog::parse(line);
        if (again.size() != 1 || !(again[0] == summary)) std::abort();
    }
    int64_t accounted = 0;
    for (const KeyPressLog::AppStats& app : KeyPressLog::stats(summaries)) {
        accounted += app.presses;
        for (const auto& [outcome, count] : app.outcomes) accounted -= count;
        if (app.inserted > app.presses || app.offered > app.presses) std::abort();
        ostrel::platform::writeJson(app.toJson());
    }
    if (accounted != 0) std::abort();
    return 0;
}
