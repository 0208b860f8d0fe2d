// Calendar days as "yyyy-MM-dd" texts: strict validation as real Gregorian
// days, their UTC midnight, whole-day distances, writing an instant as a day
// in a time zone, and the two short display forms (en_US_POSIX, UTC).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelPlatform/Time.h"

namespace ostrel {

struct ISODate {
    ISODate() = delete;

    struct Components {
        int year = 0;
        int month = 0;
        int day = 0;
        bool operator==(const Components&) const = default;
    };

    // Three "-"-separated pieces of 4, 2 and 2 ASCII digits naming a day of
    // the platform's Gregorian calendar in UTC; the day must read back as
    // itself (so 2025-02-30 and the skipped 1582-10-10 are refused). No signs.
    static std::optional<Components> parse(std::string_view text);
    // Exactly ten characters and parse() accepts it.
    static bool isValid(std::string_view text);
    // The day's 00:00:00 UTC.
    static std::optional<platform::Instant> date(std::string_view text);
    // Whole days from `from` to `to` (positive when `to` is later); absent when
    // either is not a day.
    static std::optional<int64_t> days(std::string_view from, std::string_view to);
    // The day `instant` falls on in `timeZone` (an Olson id or "UTC").
    static std::string string(platform::Instant instant, const std::string& timeZone);

    // "Thu Mar 5"; with a non-empty reference whose first four characters
    // differ from the date's, "Thu Mar 5, 2026". Not a day: the text itself.
    static std::string shortForm(std::string_view text);
    static std::string shortForm(std::string_view text, std::string_view relativeTo);
    // "Mar 5", or "Mar 5, 2026" under the same rule.
    static std::string monthDay(std::string_view text);
    static std::string monthDay(std::string_view text, std::string_view relativeTo);
};

} // namespace ostrel
