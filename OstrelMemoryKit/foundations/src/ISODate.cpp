// "yyyy-MM-dd" days over the platform calendar in UTC. Every call builds its
// own calendar value, so nothing is shared between threads.
#include "OstrelMemoryKit/Foundations/ISODate.h"

#include <cmath>

#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

std::optional<int> asciiNumber(std::string_view piece) {
    int value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string displayForm(std::string_view input, std::string_view relativeTo, std::string_view pattern,
                        bool withReference) {
    const std::optional<platform::Instant> day = ISODate::date(input);
    if (!day) return std::string(input);
    std::string full(pattern);
    if (withReference && !relativeTo.empty() && text::graphemePrefix(relativeTo, 4) != text::graphemePrefix(input, 4)) {
        full += ", yyyy";
    }
    return platform::formatDate(*day, full, platform::Calendar::utc());
}

} // namespace

std::optional<ISODate::Components> ISODate::parse(std::string_view input) {
    const std::vector<std::string> pieces = text::split(input, "-");
    if (pieces.size() != 3 || pieces[0].size() != 4 || pieces[1].size() != 2 || pieces[2].size() != 2) {
        return std::nullopt;
    }
    // ASCII digits only: a sign ("+025") or another script's digits would read
    // as a number but is no day a user or model meant to write.
    const auto year = asciiNumber(pieces[0]);
    const auto month = asciiNumber(pieces[1]);
    const auto day = asciiNumber(pieces[2]);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    const platform::Calendar calendar = platform::Calendar::utc();
    const std::optional<platform::Instant> instant = calendar.date(*year, *month, *day);
    if (!instant) return std::nullopt;
    // The calendar moves days it does not have (those skipped in October
    // 1582) without complaint; reading the day back catches that.
    if (calendar.components(*instant).day != *day) return std::nullopt;
    return Components{*year, *month, *day};
}

bool ISODate::isValid(std::string_view input) { return text::graphemeCount(input) == 10 && parse(input).has_value(); }

std::optional<platform::Instant> ISODate::date(std::string_view input) {
    const std::optional<Components> parts = parse(input);
    if (!parts) return std::nullopt;
    return platform::Calendar::utc().date(parts->year, parts->month, parts->day);
}

std::optional<int64_t> ISODate::days(std::string_view from, std::string_view to) {
    const auto start = date(from);
    const auto end = date(to);
    if (!start || !end) return std::nullopt;
    return static_cast<int64_t>(std::round(end->secondsSince(*start) / 86400.0));
}

std::string ISODate::string(platform::Instant instant, const std::string& timeZone) {
    return platform::formatDate(instant, "yyyy-MM-dd", platform::Calendar(timeZone));
}

std::string ISODate::shortForm(std::string_view input) { return displayForm(input, "", "EEE MMM d", false); }

std::string ISODate::shortForm(std::string_view input, std::string_view relativeTo) {
    return displayForm(input, relativeTo, "EEE MMM d", true);
}

std::string ISODate::monthDay(std::string_view input) { return displayForm(input, "", "MMM d", false); }

std::string ISODate::monthDay(std::string_view input, std::string_view relativeTo) {
    return displayForm(input, relativeTo, "MMM d", true);
}

} // namespace ostrel
