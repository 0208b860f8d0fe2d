// English time phrases in a question: backward-looking ones ("last week",
// "the last 3 meetings", "since march") become an answer scope, forward-looking
// ones ("next week", "by tomorrow") a horizon in days, and the question comes
// back without them. Text between double quotes is never read as a phrase.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OstrelMarkdownKit/AnswerScope.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct TimeScopeParser {
    TimeScopeParser() = delete;

    struct Parse {
        AnswerScope scope;                       // AnswerScope::all() when nothing was recognised
        std::string strippedQuestion;            // phrases removed, spacing tidied
        std::vector<std::string> matchedPhrases; // as written, in order of position
        std::optional<int64_t> horizonDays;      // the largest horizon, at least 1
        bool operator==(const Parse&) const = default;
    };

    // "january" ... "december".
    static const std::vector<std::string>& monthNames();
    // The month names joined with "|".
    static const std::string& monthAlt();
    // Counts of backward-looking phrases: "two" ... "ten" (no "one").
    static const std::unordered_map<std::string, int64_t>& spelled();
    // Counts of forward-looking phrases: "one" ... "twelve".
    static const std::unordered_map<std::string, int64_t>& horizonSpelled();

    // Every calendar step, date text and week boundary comes from `calendar`
    // (its zone and first weekday). Never fails.
    static Parse parse(std::string_view question, platform::Instant now, const platform::Calendar& calendar);

    // The moment's day as "yyyy-MM-dd" in the calendar's zone.
    static std::string dateString(platform::Instant moment, const platform::Calendar& calendar);
};

} // namespace ostrel
