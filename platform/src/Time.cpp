// Calendars, pattern formatting and ISO 8601 over ICU. ICU objects are costly
// to build, so each thread keeps prototypes per zone and pattern and every
// operation works on its own clone (or, for formatters, on the thread's own
// instance), which keeps Calendar values free to share between threads.
#include "OstrelPlatform/Time.h"

#include "OstrelPlatform/Environment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/region.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace ostrel::platform {

namespace {

constexpr size_t kMaxCachedPrototypes = 64;

const icu::Locale& posixLocale() {
    static const icu::Locale locale("en_US_POSIX");
    return locale;
}

// The zone for an id, or nullptr when ICU does not know it.
std::unique_ptr<icu::TimeZone> knownZone(const std::string& id) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    if (zone == nullptr || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

bool isKnownZone(const std::string& id) {
    thread_local std::map<std::string, bool> known;
    if (id == "UTC") return true;
    auto found = known.find(id);
    if (found == known.end()) {
        if (known.size() >= kMaxCachedPrototypes) known.clear();
        found = known.emplace(id, knownZone(id) != nullptr).first;
    }
    return found->second;
}

// The locale name that governs dates, as POSIX orders the variables.
std::string timeLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (std::optional<std::string> value = env::get(variable); value && !value->empty()) return *value;
    }
    return "";
}

// The first weekday of the region a locale name such as "de_DE.UTF-8" or
// "nl_NL@euro" names. ICU's week data is keyed by region alone and answers
// the world's default (Monday) for a region it does not know, so the region
// is checked first and anything unknown keeps Sunday.
int firstWeekdayOfLocale(std::string name) {
    name.erase(std::min(name.find_first_of(".@"), name.size()));
    if (name.empty() || name == "C" || name == "POSIX") return 1;
    const icu::Locale locale(name.c_str());
    if (locale.isBogus() || *locale.getCountry() == '\0') return 1;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Region* region = icu::Region::getInstance(locale.getCountry(), status);
    if (U_FAILURE(status) || region == nullptr || region->getType() != URGN_TERRITORY) return 1;
    const icu::GregorianCalendar calendar(icu::Locale("und", region->getRegionCode()), status);
    if (U_FAILURE(status)) return 1;
    const UCalendarDaysOfWeek first = calendar.getFirstDayOfWeek(status);
    return U_FAILURE(status) ? 1 : static_cast<int>(first);
}

int validWeekday(int weekday) { return weekday >= 1 && weekday <= 7 ? weekday : 1; }

// A fresh lenient Gregorian calendar in the zone with the first weekday.
std::unique_ptr<icu::Calendar> makeCalendar(const std::string& zoneID, int firstWeekday) {
    thread_local std::map<std::pair<std::string, int>, std::unique_ptr<icu::Calendar>> prototypes;
    auto key = std::make_pair(zoneID, firstWeekday);
    auto found = prototypes.find(key);
    if (found == prototypes.end()) {
        if (prototypes.size() >= kMaxCachedPrototypes) prototypes.clear();
        std::unique_ptr<icu::TimeZone> zone = knownZone(zoneID);
        if (zone == nullptr) zone.reset(icu::TimeZone::getGMT()->clone());
        UErrorCode status = U_ZERO_ERROR;
        auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), posixLocale(), status);
        if (U_FAILURE(status)) throw std::runtime_error("Cannot create a calendar.");
        calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
        calendar->setLenient(true);
        // A wall time that occurs twice means its first occurrence, so a day
        // whose midnight repeats still starts at its earliest instant.
        calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        found = prototypes.emplace(std::move(key), std::move(calendar)).first;
    }
    return std::unique_ptr<icu::Calendar>(found->second->clone());
}

std::unique_ptr<icu::Calendar> calendarAt(const Calendar& calendar, Instant t) {
    auto icuCalendar = makeCalendar(calendar.timeZoneID(), calendar.firstWeekday());
    UErrorCode status = U_ZERO_ERROR;
    icuCalendar->setTime(t.seconds * 1000.0, status);
    return icuCalendar;
}

Instant instantOf(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar.getTime(status);
    return Instant{millis / 1000.0};
}

int fieldOf(const icu::Calendar& calendar, UCalendarDateFields field) {
    UErrorCode status = U_ZERO_ERROR;
    return calendar.get(field, status);
}

void add(icu::Calendar& calendar, UCalendarDateFields field, int amount) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.add(field, amount, status);
}

void toStartOfDay(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

// The calendar's thread-local formatter for a pattern, nullptr for a pattern
// ICU refuses. Parsing is strict: no lenient field values.
icu::SimpleDateFormat* formatterFor(std::string_view pattern, const Calendar& calendar) {
    using Key = std::tuple<std::string, std::string, int>;
    thread_local std::map<Key, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    Key key(std::string(pattern), calendar.timeZoneID(), calendar.firstWeekday());
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        if (formatters.size() >= kMaxCachedPrototypes) formatters.clear();
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
            posixLocale(), status);
        if (U_FAILURE(status)) formatter.reset();
        if (formatter != nullptr) {
            formatter->adoptCalendar(makeCalendar(calendar.timeZoneID(), calendar.firstWeekday()).release());
            formatter->setLenient(false);
        }
        found = formatters.emplace(std::move(key), std::move(formatter)).first;
    }
    return found->second.get();
}

// ---- Proleptic Gregorian day arithmetic for ISO 8601 (ICU is only needed
// before the Gregorian reform, where the calendar is Julian) ----

constexpr int64_t kGregorianReformSeconds = -12219292800; // 1582-10-15T00:00:00Z
constexpr double kMaxAbsSeconds = 1.8e14;                 // within ICU's range

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

bool isLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

bool readDigits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

Instant now() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Instant{std::chrono::duration<double>(sinceEpoch).count()};
}

Calendar::Calendar(std::string timeZoneID, int firstWeekday)
    : zone_(isKnownZone(timeZoneID) ? std::move(timeZoneID) : std::string("UTC")),
      firstWeekday_(validWeekday(firstWeekday)) {}

Calendar Calendar::current() {
    // Detected afresh each time (ICU's default zone is fixed at first use),
    // so a changed TZ takes effect.
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    std::string id = "UTC";
    if (host != nullptr && *host != icu::TimeZone::getUnknown()) {
        icu::UnicodeString hostID;
        host->getID(hostID);
        id.clear();
        hostID.toUTF8String(id);
    }
    return Calendar(std::move(id), firstWeekdayOfLocale(timeLocaleName()));
}

DateComponents Calendar::components(Instant t) const {
    auto calendar = calendarAt(*this, t);
    DateComponents out;
    out.year = fieldOf(*calendar, UCAL_YEAR);
    out.month = fieldOf(*calendar, UCAL_MONTH) + 1;
    out.day = fieldOf(*calendar, UCAL_DATE);
    out.hour = fieldOf(*calendar, UCAL_HOUR_OF_DAY);
    out.minute = fieldOf(*calendar, UCAL_MINUTE);
    out.second = fieldOf(*calendar, UCAL_SECOND);
    out.weekday = fieldOf(*calendar, UCAL_DAY_OF_WEEK);
    return out;
}

std::optional<Instant> Calendar::date(int year, int month, int day, int hour, int minute, int second) const {
    if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return std::nullopt;
    // In UTC, from the year after the Gregorian reform on, a date is plain
    // day arithmetic, as ICU's calendar gives it there: callers that date
    // every transcript of a folder need no calendar for each.
    if (zone_ == "UTC" && year >= 1583 && year <= 9999) {
        if (static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month))) return std::nullopt;
        const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
        return Instant{static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second)};
    }
    auto calendar = makeCalendar(zone_, firstWeekday_);
    calendar->clear();
    calendar->set(year, month - 1, 1);
    UErrorCode status = U_ZERO_ERROR;
    const int lastDay = calendar->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status) || day > lastDay) return std::nullopt;
    // Validated by hand rather than through a non-lenient calendar, which
    // would also refuse a wall time skipped by a daylight-saving change;
    // such a time resolves with the offset in force before the change.
    calendar->set(UCAL_DATE, day);
    calendar->set(UCAL_HOUR_OF_DAY, hour);
    calendar->set(UCAL_MINUTE, minute);
    calendar->set(UCAL_SECOND, second);
    const UDate millis = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Instant{millis / 1000.0};
}

Instant Calendar::startOfDay(Instant t) const {
    auto calendar = calendarAt(*this, t);
    toStartOfDay(*calendar);
    return instantOf(*calendar);
}

Instant Calendar::addingDays(Instant t, int days) const {
    auto calendar = calendarAt(*this, t);
    add(*calendar, UCAL_DATE, days);
    return instantOf(*calendar);
}

Instant Calendar::addingWeeks(Instant t, int weeks) const {
    auto calendar = calendarAt(*this, t);
    add(*calendar, UCAL_WEEK_OF_YEAR, weeks);
    return instantOf(*calendar);
}

Instant Calendar::addingMonths(Instant t, int months) const {
    auto calendar = calendarAt(*this, t);
    add(*calendar, UCAL_MONTH, months);
    return instantOf(*calendar);
}

Instant Calendar::addingYears(Instant t, int years) const {
    auto calendar = calendarAt(*this, t);
    add(*calendar, UCAL_YEAR, years);
    return instantOf(*calendar);
}

DateInterval Calendar::dayInterval(Instant t) const {
    auto calendar = calendarAt(*this, t);
    toStartOfDay(*calendar);
    const Instant start = instantOf(*calendar);
    add(*calendar, UCAL_DATE, 1);
    toStartOfDay(*calendar);
    return DateInterval{start, instantOf(*calendar)};
}

DateInterval Calendar::weekInterval(Instant t) const {
    auto calendar = calendarAt(*this, t);
    const int back = (fieldOf(*calendar, UCAL_DAY_OF_WEEK) - firstWeekday_ + 7) % 7;
    toStartOfDay(*calendar);
    add(*calendar, UCAL_DATE, -back);
    toStartOfDay(*calendar);
    const Instant start = instantOf(*calendar);
    add(*calendar, UCAL_DATE, 7);
    toStartOfDay(*calendar);
    return DateInterval{start, instantOf(*calendar)};
}

DateInterval Calendar::monthInterval(Instant t) const {
    auto calendar = calendarAt(*this, t);
    calendar->set(UCAL_DATE, 1);
    toStartOfDay(*calendar);
    const Instant start = instantOf(*calendar);
    add(*calendar, UCAL_MONTH, 1);
    toStartOfDay(*calendar);
    return DateInterval{start, instantOf(*calendar)};
}

DateInterval Calendar::yearInterval(Instant t) const {
    auto calendar = calendarAt(*this, t);
    calendar->set(UCAL_DAY_OF_YEAR, 1);
    toStartOfDay(*calendar);
    const Instant start = instantOf(*calendar);
    add(*calendar, UCAL_YEAR, 1);
    calendar->set(UCAL_DAY_OF_YEAR, 1);
    toStartOfDay(*calendar);
    return DateInterval{start, instantOf(*calendar)};
}

int Calendar::daysBetween(Instant from, Instant to) const {
    // Local Julian day numbers count calendar days whatever the day lengths.
    auto calendar = calendarAt(*this, from);
    const int fromDay = fieldOf(*calendar, UCAL_JULIAN_DAY);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(to.seconds * 1000.0, status);
    return fieldOf(*calendar, UCAL_JULIAN_DAY) - fromDay;
}

int Calendar::secondsFromGMT(Instant t) const {
    auto calendar = calendarAt(*this, t);
    return (fieldOf(*calendar, UCAL_ZONE_OFFSET) + fieldOf(*calendar, UCAL_DST_OFFSET)) / 1000;
}

std::string formatDate(Instant t, std::string_view pattern, const Calendar& calendar) {
    icu::SimpleDateFormat* formatter = formatterFor(pattern, calendar);
    if (formatter == nullptr) return "";
    icu::UnicodeString text;
    formatter->format(t.seconds * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<Instant> parseDate(std::string_view text, std::string_view pattern, const Calendar& calendar) {
    icu::SimpleDateFormat* formatter = formatterFor(pattern, calendar);
    if (formatter == nullptr) return std::nullopt;
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate millis = formatter->parse(input, position);
    // A successful parse may stop early ("2026-03-05x"): the rest must be empty.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return Instant{millis / 1000.0};
}

std::optional<Instant> parseDayStart(std::string_view text, const Calendar& calendar) {
    int year = 0, month = 0, day = 0;
    if (text.size() != 10 || !readDigits(text, 0, 4, year) || text[4] != '-' || !readDigits(text, 5, 2, month) ||
        text[7] != '-' || !readDigits(text, 8, 2, day) || year < 1)
        return std::nullopt;
    // Not a non-lenient parse: that refuses the 00:00 a daylight-saving
    // change skips, and with it the whole day.
    std::optional<Instant> midnight = calendar.date(year, month, day);
    if (!midnight) return std::nullopt;
    const Instant start = calendar.startOfDay(*midnight);
    // A day the zone leaves out altogether has no start of its own.
    const DateComponents found = calendar.components(start);
    if (found.year != year || found.month != month || found.day != day) return std::nullopt;
    return start;
}

std::string iso8601(Instant t) {
    double seconds = std::isnan(t.seconds) ? 0 : std::floor(t.seconds);
    if (seconds > kMaxAbsSeconds) seconds = kMaxAbsSeconds;
    if (seconds < -kMaxAbsSeconds) seconds = -kMaxAbsSeconds;
    const auto whole = static_cast<int64_t>(seconds);

    int64_t year = 0;
    unsigned month = 0, day = 0;
    int64_t secondOfDay = 0;
    if (whole >= kGregorianReformSeconds) {
        int64_t days = whole / 86400;
        secondOfDay = whole % 86400;
        if (secondOfDay < 0) {
            secondOfDay += 86400;
            --days;
        }
        civilFromDays(days, year, month, day);
    } else {
        auto calendar = calendarAt(Calendar::utc(), Instant{seconds});
        year = fieldOf(*calendar, UCAL_EXTENDED_YEAR);
        month = static_cast<unsigned>(fieldOf(*calendar, UCAL_MONTH) + 1);
        day = static_cast<unsigned>(fieldOf(*calendar, UCAL_DATE));
        secondOfDay = fieldOf(*calendar, UCAL_HOUR_OF_DAY) * 3600 + fieldOf(*calendar, UCAL_MINUTE) * 60 +
                      fieldOf(*calendar, UCAL_SECOND);
    }
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month,
                  day, static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return buffer;
}

std::optional<std::string> readableISO8601(Instant t) {
    std::string text = iso8601(t);
    if (!std::isfinite(t.seconds) || !parseISO8601(text)) return std::nullopt;
    return text;
}

std::optional<Instant> parseISO8601(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss then Z, ±hh:mm or ±hhmm.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 20 || !readDigits(text, 0, 4, year) || text[4] != '-' || !readDigits(text, 5, 2, month) ||
        text[7] != '-' || !readDigits(text, 8, 2, day) || text[10] != 'T' || !readDigits(text, 11, 2, hour) ||
        text[13] != ':' || !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    int offsetSeconds = 0;
    const std::string_view zone = text.substr(19);
    if (zone != "Z") {
        if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
        int offsetHours = 0, offsetMinutes = 0;
        const bool colon = zone.size() == 6 && zone[3] == ':';
        if (!(colon || zone.size() == 5) || !readDigits(zone, 1, 2, offsetHours) ||
            !readDigits(zone, colon ? 4 : 3, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (zone[0] == '-' ? -1 : 1);
    }

    int64_t utcSeconds = 0;
    if (std::make_tuple(year, month, day) >= std::make_tuple(1582, 10, 15)) {
        if (static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month))) return std::nullopt;
        utcSeconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400;
    } else {
        // Before the reform the calendar is Julian; a date that does not
        // come back unchanged does not exist there.
        auto calendar = makeCalendar("UTC", 1);
        calendar->clear();
        calendar->set(UCAL_EXTENDED_YEAR, year);
        calendar->set(UCAL_MONTH, month - 1);
        calendar->set(UCAL_DATE, day);
        const Instant midnight = instantOf(*calendar);
        if (fieldOf(*calendar, UCAL_EXTENDED_YEAR) != year || fieldOf(*calendar, UCAL_MONTH) != month - 1 ||
            fieldOf(*calendar, UCAL_DATE) != day)
            return std::nullopt;
        utcSeconds = static_cast<int64_t>(midnight.seconds);
    }
    utcSeconds += hour * 3600 + minute * 60 + second - offsetSeconds;
    return Instant{static_cast<double>(utcSeconds)};
}

} // namespace ostrel::platform
