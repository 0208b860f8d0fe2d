// Time over ICU calendars and formatters (g++ 12's <chrono> has no zone
// database): instants, a Gregorian calendar with a zone and first weekday,
// calendar arithmetic, pattern formatting (en_US_POSIX) and ISO 8601.
//
// "Now" and the zone are always parameters, so callers and tests pin them.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// A moment: seconds since 1970-01-01T00:00:00Z (fractions allowed).
struct Instant {
    double seconds = 0;
    auto operator<=>(const Instant&) const = default;
    Instant advanced(double by) const { return Instant{seconds + by}; }
    double secondsSince(Instant other) const { return seconds - other.seconds; }
};

// The current moment of the system clock.
Instant now();

struct DateInterval {
    Instant start;
    Instant end; // exclusive
    bool operator==(const DateInterval&) const = default;
    bool contains(Instant t) const { return t >= start && t < end; }
};

struct DateComponents {
    int year = 0, month = 0, day = 0; // month 1...12
    int hour = 0, minute = 0, second = 0;
    int weekday = 0; // 1 = Sunday ... 7 = Saturday
    bool operator==(const DateComponents&) const = default;
};

// A Gregorian calendar in one zone. Copyable value; each operation builds its
// own ICU calendar, so values are safe to share between threads.
class Calendar {
public:
    // `timeZoneID` is an Olson id ("Europe/Berlin") or "UTC"; an unknown id
    // behaves as UTC. `firstWeekday`: 1 = Sunday, 2 = Monday, ...
    explicit Calendar(std::string timeZoneID = "UTC", int firstWeekday = 1);
    // The host's zone (TZ, else the system setting) and the first weekday of
    // the user's region: the region of the locale that LC_ALL, else LC_TIME,
    // else LANG names (an empty variable counts as unset), looked up in ICU's
    // region data, so the locale need not be installed. Sunday for "C",
    // "POSIX", no locale at all, or one without a known region.
    static Calendar current();
    static Calendar utc() { return Calendar("UTC", 1); }

    const std::string& timeZoneID() const { return zone_; }
    int firstWeekday() const { return firstWeekday_; }
    Calendar withFirstWeekday(int weekday) const { return Calendar(zone_, weekday); }

    DateComponents components(Instant t) const;
    // nullopt when the components are out of range (month 13, Feb 30).
    std::optional<Instant> date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;
    Instant startOfDay(Instant t) const;
    // Calendar arithmetic keeping wall-clock time; month and year addition
    // pin the day (Mar 31 - 1 month = Feb 28/29).
    Instant addingDays(Instant t, int days) const;
    Instant addingWeeks(Instant t, int weeks) const;
    Instant addingMonths(Instant t, int months) const;
    Instant addingYears(Instant t, int years) const;
    DateInterval dayInterval(Instant t) const;
    DateInterval weekInterval(Instant t) const; // starts on firstWeekday
    DateInterval monthInterval(Instant t) const;
    DateInterval yearInterval(Instant t) const;
    // Whole calendar days from the day of `from` to the day of `to`.
    int daysBetween(Instant from, Instant to) const;
    // Offset from UTC in seconds at that moment.
    int secondsFromGMT(Instant t) const;

    bool operator==(const Calendar&) const = default;

private:
    std::string zone_;
    int firstWeekday_ = 1;
};

// Pattern formatting with ICU's SimpleDateFormat and the en_US_POSIX locale in
// the calendar's zone ("yyyy-MM-dd", "MMM d, yyyy", "MMM d", "EEEE", ...).
std::string formatDate(Instant t, std::string_view pattern, const Calendar& calendar);
// Strict parse: the whole text must be consumed ("2026-03-05x" fails) and the
// fields must be real (non-lenient).
std::optional<Instant> parseDate(std::string_view text, std::string_view pattern, const Calendar& calendar);
// The start of the day a "yyyy-MM-dd" text names in `calendar`: four, two
// and two ASCII digits, a real day (year 1 or later), checked by hand as
// Calendar::date checks it, so a day whose midnight the zone skips is
// accepted and starts when its first hour does. nullopt for anything else.
std::optional<Instant> parseDayStart(std::string_view text, const Calendar& calendar);

// "2026-12-15T21:04:05Z": UTC, whole seconds (fractions truncated toward the past).
std::string iso8601(Instant t);
// Accepts "yyyy-MM-ddTHH:mm:ssZ" or a numeric offset ("+02:00", "+0200");
// refuses fractional seconds and anything else.
std::optional<Instant> parseISO8601(std::string_view text);
// iso8601 of an instant that parseISO8601 reads back; absent for one that is
// not finite or lies outside the years 0000 to 9999 in UTC, which a writer of
// a file its own reader must read never writes.
std::optional<std::string> readableISO8601(Instant t);

} // namespace ostrel::platform
