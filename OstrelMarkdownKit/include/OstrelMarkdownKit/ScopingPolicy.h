// The window of whole calendar days, ending today, that an answer looks back
// over: 14 days by default, 7 to 30 when derived from a horizon, and widened
// step by step (with a note saying why) when too few meetings fall into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OstrelMarkdownKit/AnswerScope.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct ScopingPolicy {
    ScopingPolicy() = delete;

    static constexpr int64_t defaultLookbackDays = 14;
    static constexpr int64_t minimumLookbackDays = 7;
    static constexpr int64_t maximumLookbackDays = 30;

    struct Window {
        std::string from;                   // first day, "yyyy-MM-dd"
        std::string to;                     // last day (today), "yyyy-MM-dd"
        int64_t days = 1;                   // length in calendar days, both ends included
        std::optional<int64_t> widenedFrom; // after widening: the length first widened from
        std::optional<std::string> note;    // after widening: why, for the user

        // dateFrom = from, dateTo = to, nothing else.
        AnswerScope scope() const;
        bool operator==(const Window&) const = default;
    };

    // 14 without a horizon, else the horizon clamped to 7...30.
    static int64_t lookbackDays(std::optional<int64_t> horizonDays);
    // The window of lookbackDays(horizonDays) days ending on the day of `now`.
    static Window windowForHorizon(std::optional<int64_t> horizonDays, platform::Instant now,
                                   const platform::Calendar& calendar);
    // The window of max(days, 1) days ending on the day of `now`, carrying
    // `widenedFrom` and `note` unchanged.
    static Window windowOfDays(int64_t days, platform::Instant now, const platform::Calendar& calendar,
                               std::optional<int64_t> widenedFrom = std::nullopt,
                               std::optional<std::string> note = std::nullopt);
    // The window at the next step longer than `window`, when fewer than
    // `thinBelow` meetings were found in it; nothing when it is not thin or no
    // step is longer.
    static std::optional<Window> widen(const Window& window, int64_t scannedCount, int64_t thinBelow,
                                       std::vector<int64_t> steps, platform::Instant now,
                                       const platform::Calendar& calendar);
};

} // namespace ostrel
