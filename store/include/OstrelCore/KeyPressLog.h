// The application's content-free log of global-key presses
// ("key-presses.jsonl", one JSON object per line): the line record, a lenient
// reader and the per-application statistics.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/JsonFwd.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct KeyPressSummary {
    std::string bundleID;
    std::optional<std::string> kind;
    std::string outcome;
    std::optional<std::string> path;
    bool partialRead = false;
    std::optional<double> toMark;
    std::optional<double> toMeetingNamed;
    std::optional<double> toFirstDraft;
    std::optional<double> toInserted;
    platform::Instant at;
    std::optional<std::string> source;
    std::optional<bool> offered;

    // `at` as "yyyy-MM-ddTHH:mm:ssZ"; absent optionals left out.
    platform::Json toJson() const;
    // `at` must be an internet date-time without fractional seconds ("Z" or a
    // numeric offset). Throws platform::JsonDecodingError.
    static KeyPressSummary fromJson(const platform::Json& value);

    bool operator==(const KeyPressSummary&) const = default;
};

struct KeyPressLog {
    KeyPressLog() = delete;

    struct AppStats {
        std::string bundleID;
        int64_t presses = 0;
        int64_t inserted = 0;
        std::optional<double> medianToMeetingNamed;
        std::optional<double> medianToFirstDraft;
        std::map<std::string, int64_t> outcomes;
        std::map<std::string, int64_t> sources;
        int64_t offered = 0;
        int64_t pulled = 0;

        // Absent medians left out; every other key always written.
        platform::Json toJson() const;
        static AppStats fromJson(const platform::Json& value);

        bool operator==(const AppStats&) const = default;
    };

    static constexpr const char* fileName = "key-presses.jsonl";

    // <support>/key-presses.jsonl.
    static std::string url(const std::string& support);
    // The summaries in file order. Never fails: an unreadable file reads as
    // empty, and a line that does not decode is skipped.
    static std::vector<KeyPressSummary> read(const std::string& url);
    // The same over the bytes of a log already read.
    static std::vector<KeyPressSummary> parse(std::string_view contents);
    // One per bundle id: most presses first, equal counts by bundle id.
    static std::vector<AppStats> stats(const std::vector<KeyPressSummary>& summaries);
    // nullopt for no values; the mean of the middle two for an even count.
    static std::optional<double> median(std::vector<double> values);
};

} // namespace ostrel
