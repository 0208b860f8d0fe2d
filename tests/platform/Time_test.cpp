// Calendar arithmetic in pinned zones (daylight-saving changes, month ends,
// first weekdays), pattern formatting and strict parsing, and ISO 8601.
#include "OstrelPlatform/Time.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ScopedEnv.h"

using namespace ostrel::platform;
using ostrel::testing::ScopedEnv;

namespace {

// Checks calendar arithmetic, date formatting and date parsing against instants worked out by
// hand. Expected values are mostly written as UTC text and turned into instants by utc(), so the
// calendar tests lean on parseISO8601, which has tests of its own further down. Most cases run in
// a fixed New York calendar, where daylight saving moves the offset, or in UTC, where it cannot.
// The tests of the current calendar change the process environment instead, through scope guards
// that must outlive the calls they steer.
const Calendar newYork("America/New_York");

// A text that fails to parse is recorded as a failure and yields a default Instant, so the calling
// test carries on rather than reading an empty optional.
Instant utc(const char* text) {
    const std::optional<Instant> parsed = parseISO8601(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Instant{});
}

// Sets TZ for one scope and puts the previous value back.
class ScopedTZ {
public:
    explicit ScopedTZ(const char* value) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable changes.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", value, 1);
    }
    // A variable that was unset is removed again rather than set to an empty text, which the C
    // library does not treat as the same thing.
    ~ScopedTZ() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
    }

private:
    // Empty when TZ was not set on entry.
    std::optional<std::string> previous_;
};

} // namespace

TEST(Calendar, ZonesAndComponents) {
    const Instant t = utc("2026-12-15T03:30:07Z");
    // New York is five hours behind in December, so 03:30:07Z is 22:30:07 on the day before. The
    // last field is the weekday counted from Sunday as 1: Monday is 2 here, and the same instant
    // is Tuesday, 3, in UTC.
    EXPECT_EQ(newYork.components(t), (DateComponents{2026, 12, 14, 22, 30, 7, 2}));
    EXPECT_EQ(Calendar::utc().components(t), (DateComponents{2026, 12, 15, 3, 30, 7, 3}));
    // The offset belongs to the instant, not to the zone alone: five hours behind in January, four
    // in July.
    EXPECT_EQ(newYork.secondsFromGMT(utc("2026-01-10T12:00:00Z")), -5 * 3600);
    EXPECT_EQ(newYork.secondsFromGMT(utc("2026-07-10T12:00:00Z")), -4 * 3600);
    // 19800 is five and a half hours, so offsets cannot be kept as whole hours.
    EXPECT_EQ(Calendar("Asia/Kolkata").secondsFromGMT(t), 19800);

    // An unknown zone name does not fail; the calendar falls back to UTC and reports that as its
    // ID.
    const Calendar unknown("Nowhere/Atlantis");
    EXPECT_EQ(unknown.timeZoneID(), "UTC");
    EXPECT_EQ(unknown.components(t), Calendar::utc().components(t));
}

TEST(Calendar, CurrentFollowsTZ) {
    ScopedTZ tz("America/New_York");
    // LC_ALL and LC_TIME outrank LANG, so both are cleared to let LANG decide. C.UTF-8 names no
    // region, which gives Sunday as the first weekday.
    ScopedEnv all("LC_ALL", std::nullopt), time("LC_TIME", std::nullopt), lang("LANG", "C.UTF-8");
    const Calendar current = Calendar::current();
    EXPECT_EQ(current.timeZoneID(), "America/New_York");
    EXPECT_EQ(current.firstWeekday(), 1);
}

// 1 is Sunday, 2 Monday and 7 Saturday. Encoding and modifier do not matter, so
// de_AT.ISO-8859-1@euro counts as Austria. A locale without a region, with an unknown or numeric
// one, or with no locale form at all gives Sunday.
TEST(Calendar, CurrentWeekStartsOnTheFirstDayOfTheLocalesRegion) {
    // Most of these locales are not installed here; the region alone decides.
    const std::vector<std::pair<std::string, int>> rows = {
        {"de_DE.UTF-8", 2},
        {"fr_FR", 2},
        {"en_GB.UTF-8", 2},
        {"nl_NL@euro", 2},
        {"de_AT.ISO-8859-1@euro", 2},
        {"en_US.UTF-8", 1},
        {"en_US", 1},
        {"pt_BR.UTF-8", 1},
        {"fa_IR.UTF-8", 7},
        {"C", 1},
        {"C.UTF-8", 1},
        {"POSIX", 1},
        {"de", 1},
        {"en_ZZ.UTF-8", 1},
        {"xx_QQ", 1},
        {"es_419", 1},
        {"../../etc/passwd", 1},
        {"_", 1},
    };
    ScopedEnv all("LC_ALL", std::nullopt), time("LC_TIME", std::nullopt);
    for (const auto& [locale, weekday] : rows) {
        // The guard lives for one row, so each call to Calendar::current() has to read the
        // environment afresh; a result kept from the first row would fail at the first row
        // expecting another day.
        ScopedEnv lang("LANG", locale);
        EXPECT_EQ(Calendar::current().firstWeekday(), weekday) << locale;
    }
}

TEST(Calendar, CurrentTakesTheLocaleFromLCAllThenLCTimeThenLang) {
    const std::optional<std::string> unset;
    struct Row {
        std::optional<std::string> all, time, lang;
        int weekday;
    };
    // The first variable that is set and not empty decides alone. "C" counts as set: in the third
    // row it hides the German LANG and the week starts on Sunday.
    const std::vector<Row> rows = {
        {"en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", 1},
        {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", 2},
        {"C", unset, "de_DE.UTF-8", 1},
        {"", "de_DE.UTF-8", "en_US.UTF-8", 2}, // an empty variable counts as unset
        {unset, "en_US.UTF-8", "de_DE.UTF-8", 1},
        {unset, "", "fr_FR", 2},
        {"", "", "en_GB.UTF-8", 2},
        {"", "", "", 1},
        {unset, unset, unset, 1},
    };
    for (const Row& row : rows) {
        ScopedEnv all("LC_ALL", row.all), time("LC_TIME", row.time), lang("LANG", row.lang);
        EXPECT_EQ(Calendar::current().firstWeekday(), row.weekday)
            << row.all.value_or("(unset)") << " / " << row.time.value_or("(unset)") << " / "
            << row.lang.value_or("(unset)");
    }
}

// UTC dates are worked out without ICU's calendar from 1583 on; another name
// of the same zone still goes through it, and the two must agree everywhere,
// refusals included, and at the edges where the shortcut hands over.
TEST(Calendar, UTCDatesAgreeWithTheCalendarOfTheSameZone) {
    const Calendar plain = Calendar::utc();
    const Calendar viaICU("Etc/UTC");
    // An unknown zone would fall back to UTC, and the loop would then compare the plain calendar
    // with itself and prove nothing. The test stops here in that case.
    ASSERT_EQ(viaICU.timeZoneID(), "Etc/UTC");
    struct Row {
        int year, month, day, hour, minute, second;
    };
    // The rows cover both sides of the 1583 handover, centuries with a leap day (1600, 2000) and
    // without (1700, 1900), the second where a signed 32-bit count overflows (2038), the step to a
    // five-digit year, and days that do not exist.
    std::vector<Row> rows = {
        {1582, 10, 15, 0, 0, 0}, {1582, 12, 31, 23, 59, 59}, {1583, 1, 1, 0, 0, 0},      {1600, 2, 29, 0, 0, 0},
        {1700, 2, 29, 0, 0, 0},  {1900, 2, 29, 0, 0, 0},     {1969, 12, 31, 23, 59, 59}, {1970, 1, 1, 0, 0, 0},
        {2000, 2, 29, 12, 0, 0}, {2024, 2, 29, 13, 14, 15},  {2026, 2, 29, 0, 0, 0},     {2026, 4, 31, 0, 0, 0},
        {2026, 12, 31, 0, 0, 0}, {2038, 1, 19, 3, 14, 8},    {9999, 12, 31, 23, 59, 59}, {10000, 1, 1, 0, 0, 0},
        {2026, 1, 32, 0, 0, 0},  {2026, 6, 0, 0, 0, 0},
    };
    // Every day of a leap and a common year, and the first of each month across centuries.
    for (int year : {2023, 2024}) {
        for (int month = 1; month <= 12; ++month) {
            // Days run to 31 in every month, so dates such as 30 February are included and both
            // calendars must refuse them.
            for (int day = 1; day <= 31; ++day) rows.push_back({year, month, day, 0, 0, 0});
        }
    }
    // A step of 37 shares no factor with 4 or 100, so the years fall on every place in the leap
    // cycle: 1620 has a 29 February, 1657 has not.
    for (int year = 1583; year <= 9999; year += 37) {
        for (int month = 1; month <= 12; ++month) rows.push_back({year, month, 1, 6, 30, 0});
        rows.push_back({year, 2, 29, 0, 0, 0});
    }
    for (const Row& r : rows) {
        // The results are optionals, and two empty ones are equal, so a refusal by just one of the
        // calendars fails here.
        EXPECT_EQ(plain.date(r.year, r.month, r.day, r.hour, r.minute, r.second),
                  viaICU.date(r.year, r.month, r.day, r.hour, r.minute, r.second))
            << r.year << "-" << r.month << "-" << r.day << " " << r.hour << ":" << r.minute << ":" << r.second;
    }
    // Agreement alone would not show a mistake common to both calendars, so one accepted and one
    // refused date are pinned to known answers.
    EXPECT_EQ(plain.date(2024, 2, 29, 13, 14, 15), utc("2024-02-29T13:14:15Z"));
    EXPECT_EQ(plain.date(2026, 2, 29), std::nullopt);
}

TEST(Calendar, DateRefusesImpossibleComponents) {
    // Left-out time fields mean midnight in the calendar's zone, which is 05:00Z in winter.
    EXPECT_EQ(newYork.date(2026, 3, 5), utc("2026-03-05T05:00:00Z"));
    EXPECT_EQ(newYork.date(2024, 2, 29, 13, 14, 15), utc("2024-02-29T18:14:15Z"));
    // A day past the end of the month is refused, not carried over into 1 March.
    EXPECT_EQ(newYork.date(2026, 2, 29), std::nullopt);
    EXPECT_EQ(newYork.date(2026, 2, 30), std::nullopt);
    EXPECT_EQ(newYork.date(2026, 4, 31), std::nullopt);
    EXPECT_EQ(newYork.date(2026, 13, 1), std::nullopt);
    EXPECT_EQ(newYork.date(2026, 0, 1), std::nullopt);
    EXPECT_EQ(newYork.date(2026, 1, 0), std::nullopt);
    // Hour 24 is not taken as midnight of the next day.
    EXPECT_EQ(newYork.date(2026, 1, 1, 24), std::nullopt);
    EXPECT_EQ(newYork.date(2026, 1, 1, 0, 60), std::nullopt);
    // 02:30 does not exist on the spring-forward day; it reads as 03:30 EDT.
    EXPECT_EQ(newYork.date(2026, 3, 8, 2, 30), utc("2026-03-08T07:30:00Z"));
    // 01:30 happens twice on the fall-back day; the first (EDT) is meant.
    EXPECT_EQ(newYork.date(2026, 11, 1, 1, 30), utc("2026-11-01T05:30:00Z"));
}

TEST(Calendar, AddingKeepsWallTimeAcrossDaylightSaving) {
    const Instant saturdayNine = newYork.date(2026, 3, 7, 9).value();
    // 09:00 on Saturday is 14:00Z, but 09:00 on Sunday, after the clocks went forward, is 13:00Z.
    // Adding 86400 seconds would land on 10:00 instead.
    const Instant sundayNine = newYork.addingDays(saturdayNine, 1);
    EXPECT_EQ(sundayNine, utc("2026-03-08T13:00:00Z"));
    EXPECT_EQ(sundayNine.secondsSince(saturdayNine), 23 * 3600);
    EXPECT_EQ(newYork.addingDays(sundayNine, -1), saturdayNine);
    // date() gives an optional here, and an empty one never equals an Instant, so a refused date
    // would fail the check too.
    EXPECT_EQ(newYork.addingWeeks(saturdayNine, 1), newYork.date(2026, 3, 14, 9));
    // Autumn: the day of the change has 25 hours.
    EXPECT_EQ(newYork.addingDays(newYork.date(2026, 10, 31, 9).value(), 1), utc("2026-11-01T14:00:00Z"));
}

TEST(Calendar, MonthAndYearAdditionPinTheDay) {
    const Calendar cal = Calendar::utc();
    // February has no 31st, so the day is cut to the month's last: the 28th in 2026, the 29th in
    // 2024 on the next line.
    EXPECT_EQ(cal.addingMonths(cal.date(2026, 3, 31, 10).value(), -1), cal.date(2026, 2, 28, 10));
    EXPECT_EQ(cal.addingMonths(cal.date(2024, 3, 31, 10).value(), -1), cal.date(2024, 2, 29, 10));
    EXPECT_EQ(cal.addingMonths(cal.date(2026, 1, 31).value(), 1), cal.date(2026, 2, 28));
    EXPECT_EQ(cal.addingMonths(cal.date(2026, 11, 15).value(), 3), cal.date(2027, 2, 15));
    EXPECT_EQ(cal.addingYears(cal.date(2024, 2, 29).value(), 1), cal.date(2025, 2, 28));
    // The target is the day the clocks change, and wall time still holds: 14:00Z in February
    // becomes 13:00Z in March.
    EXPECT_EQ(newYork.addingMonths(newYork.date(2026, 2, 8, 9).value(), 1), newYork.date(2026, 3, 8, 9));
}

TEST(Calendar, DayAndWeekIntervals) {
    const Instant sundayAfternoon = newYork.date(2026, 3, 8, 15).value();
    // This midnight comes before the 02:00 change and so has the winter offset, although the
    // afternoon asked about has the summer one. The next midnight is at 04:00Z, which makes the
    // day 23 hours long.
    EXPECT_EQ(newYork.startOfDay(sundayAfternoon), utc("2026-03-08T05:00:00Z"));
    EXPECT_EQ(newYork.dayInterval(sundayAfternoon),
              (DateInterval{utc("2026-03-08T05:00:00Z"), utc("2026-03-09T04:00:00Z")}));

    const Instant monday = newYork.date(2026, 12, 14, 10).value();
    EXPECT_EQ(newYork.components(monday).weekday, 2);
    EXPECT_EQ(newYork.weekInterval(monday),
              (DateInterval{newYork.date(2026, 12, 13).value(), newYork.date(2026, 12, 20).value()}));
    // withFirstWeekday returns another calendar; newYork keeps its Sunday start, as the checks on
    // the Sunday below rely on.
    const Calendar mondayFirst = newYork.withFirstWeekday(2);
    EXPECT_EQ(mondayFirst.weekInterval(monday),
              (DateInterval{newYork.date(2026, 12, 14).value(), newYork.date(2026, 12, 21).value()}));
    // A Sunday belongs to the week before when weeks start on Monday.
    const Instant sunday = newYork.date(2026, 12, 13, 23, 59).value();
    EXPECT_EQ(mondayFirst.weekInterval(sunday).start, newYork.date(2026, 12, 7).value());
    EXPECT_EQ(newYork.weekInterval(sunday).start, newYork.date(2026, 12, 13).value());
    // The week holding the spring-forward day is an hour short.
    const DateInterval dstWeek = newYork.weekInterval(sundayAfternoon);
    EXPECT_EQ(dstWeek.end.secondsSince(dstWeek.start), 7 * 86400 - 3600);
    EXPECT_TRUE(dstWeek.contains(sundayAfternoon));
    // Intervals exclude their end, so an instant at midnight between two weeks belongs to the
    // later one only.
    EXPECT_FALSE(dstWeek.contains(dstWeek.end));
}

TEST(Calendar, MonthAndYearIntervals) {
    const Calendar cal = Calendar::utc();
    EXPECT_EQ(cal.monthInterval(cal.date(2024, 2, 17, 8).value()),
              (DateInterval{cal.date(2024, 2, 1).value(), cal.date(2024, 3, 1).value()}));
    // The last second of December is still inside the month, and the end moves on into January of
    // the next year.
    EXPECT_EQ(cal.monthInterval(cal.date(2026, 12, 31, 23, 59, 59).value()),
              (DateInterval{cal.date(2026, 12, 1).value(), cal.date(2027, 1, 1).value()}));
    // The July instant has the summer offset while both ends of the year have the winter one, so
    // the offset of the instant cannot be reused for them.
    EXPECT_EQ(newYork.yearInterval(newYork.date(2026, 7, 4, 12).value()),
              (DateInterval{newYork.date(2026, 1, 1).value(), newYork.date(2027, 1, 1).value()}));
}

TEST(Calendar, DaysBetweenCountsCalendarDays) {
    // Only 40 minutes pass, but midnight lies between them, so the count is 1. Dividing elapsed
    // seconds by 86400 would give 0.
    EXPECT_EQ(newYork.daysBetween(newYork.date(2026, 3, 7, 23, 30).value(), newYork.date(2026, 3, 8, 0, 10).value()),
              1);
    EXPECT_EQ(newYork.daysBetween(newYork.date(2026, 3, 8, 23).value(), newYork.date(2026, 3, 7, 1).value()), -1);
    // Twenty-nine and a half days pass, because of the earlier hour and the lost one, yet the
    // dates are 30 apart.
    EXPECT_EQ(newYork.daysBetween(newYork.date(2026, 3, 1, 12).value(), newYork.date(2026, 3, 31, 1).value()), 30);
    EXPECT_EQ(newYork.daysBetween(newYork.date(2026, 3, 1, 1).value(), newYork.date(2026, 3, 1, 23).value()), 0);
    // 03:00Z is still the previous day in New York.
    EXPECT_EQ(newYork.daysBetween(utc("2026-12-14T12:00:00Z"), utc("2026-12-15T03:00:00Z")), 0);
    EXPECT_EQ(Calendar::utc().daysBetween(utc("2026-12-14T12:00:00Z"), utc("2026-12-15T03:00:00Z")), 1);
}

TEST(DateFormat, PatternsInTheCalendarsZone) {
    const Instant t = utc("2026-12-15T03:00:00Z"); // Monday evening in New York
    struct Case {
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {"yyyy-MM-dd", "2026-12-14"},
        {"MMM d, yyyy", "Dec 14, 2026"},
        {"MMM d", "Dec 14"},
        {"EEEE", "Monday"},
        {"yyyy-MM-dd'T'HH:mm:ss", "2026-12-14T22:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatDate(t, c.pattern, newYork), c.expected) << c.pattern;
    EXPECT_EQ(formatDate(t, "yyyy-MM-dd", Calendar::utc()), "2026-12-15");
    // A single d is not padded, so the fourth is "4", while dd in the other patterns keeps two
    // digits.
    EXPECT_EQ(formatDate(utc("2026-03-04T00:00:00Z"), "MMM d, yyyy", Calendar::utc()), "Mar 4, 2026");
}

TEST(DateFormat, StrictParse) {
    // A pattern without a time gives midnight in the calendar passed in, so the same text is
    // 05:00Z for New York and 00:00Z for UTC.
    EXPECT_EQ(parseDate("2026-03-05", "yyyy-MM-dd", newYork), utc("2026-03-05T05:00:00Z"));
    EXPECT_EQ(parseDate("2026-03-05", "yyyy-MM-dd", Calendar::utc()), utc("2026-03-05T00:00:00Z"));
    EXPECT_EQ(parseDate("2026-12-14T22:00:00", "yyyy-MM-dd'T'HH:mm:ss", newYork), utc("2026-12-15T03:00:00Z"));
    // The pattern must match the whole text, so extra characters at either end are refused, as are
    // other separators and dates that do not exist.
    for (const char* bad : {"2026-03-05x", "2026-02-30", "2026-13-01", "", "x2026-03-05", "2026/03/05"})
        EXPECT_EQ(parseDate(bad, "yyyy-MM-dd", newYork), std::nullopt) << bad;
}

TEST(ISO8601, FormatsUTCWholeSeconds) {
    EXPECT_EQ(iso8601(Instant{1797368645}), "2026-12-15T21:04:05Z");
    EXPECT_EQ(iso8601(Instant{1797368645.999}), "2026-12-15T21:04:05Z");
    EXPECT_EQ(iso8601(Instant{0}), "1970-01-01T00:00:00Z");
    // Fractions round down, not towards zero: half a second before 1970 is still 23:59:59 of the
    // day before.
    EXPECT_EQ(iso8601(Instant{-0.5}), "1969-12-31T23:59:59Z");
    EXPECT_EQ(iso8601(Instant{951782400}), "2000-02-29T00:00:00Z");
    // Before the Gregorian reform dates are Julian, as in the platform's calendar.
    EXPECT_EQ(iso8601(Instant{-62135769600}), "0001-01-01T00:00:00Z");
}

TEST(ISO8601, ParsesZAndNumericOffsets) {
    // The offset is taken away from the written time: 02:34:05+05:30 on the 16th is 21:04:05Z on
    // the 15th.
    const Instant expected{1797368645};
    for (const char* text :
         {"2026-12-15T21:04:05Z", "2026-12-15T23:04:05+02:00", "2026-12-15T23:04:05+0200", "2026-12-15T16:04:05-05:00",
          "2026-12-15T16:04:05-0500", "2026-12-15T21:04:05+00:00", "2026-12-16T02:34:05+05:30"})
        EXPECT_EQ(parseISO8601(text), expected) << text;
    // The parser follows the Julian calendar for early dates just as the formatter does. Gregorian
    // rules carried back would give a value two days later, -62135596800.
    EXPECT_EQ(parseISO8601("0001-01-01T00:00:00Z"), Instant{-62135769600});
    EXPECT_EQ(parseISO8601("2024-02-29T00:00:00Z"), Instant{1709164800});

    // The zone is required, T and Z must be capitals, and an offset needs two-digit hours and
    // minutes. Fractions, outer blanks, hour 24 and second 60 are refused as well.
    for (const char* bad :
         {"2026-12-15T21:04:05.123Z", "2026-12-15T21:04:05Z ", " 2026-12-15T21:04:05Z", "2026-12-15T21:04:05",
          "2026-12-15 21:04:05Z", "2026-12-15t21:04:05Z", "2026-12-15T21:04:05z", "2026-12-15T21:04:05+02",
          "2026-12-15T21:04:05+2:00", "2026-12-15T21:04:05+02:0", "2026-02-30T00:00:00Z", "2026-13-01T00:00:00Z",
          "2026-12-15T24:00:00Z", "2026-12-15T21:60:00Z", "2026-12-15T21:04:60Z", "26-12-15T21:04:05Z", "2026-12-15",
          ""})
        EXPECT_EQ(parseISO8601(bad), std::nullopt) << bad;
}

TEST(ISO8601, RoundTrip) {
    // Only whole seconds can survive the trip, since iso8601 drops fractions. The last two values
    // are neighbours across the calendar reform: midnight on 15 October 1582 and the second before
    // it, which is written as 4 October.
    for (double seconds : {0.0, 1797368645.0, -1.0, 951782400.0, 4102444799.0, -12219292800.0, -12219292801.0})
        EXPECT_EQ(parseISO8601(iso8601(Instant{seconds})), Instant{seconds}) << seconds;
}
