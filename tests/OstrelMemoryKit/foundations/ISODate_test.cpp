// Tests of "yyyy-MM-dd" days: strict parsing, distances, zones and the two
// display forms.
#include "OstrelMemoryKit/Foundations/ISODate.h"

#include <gtest/gtest.h>

#include <string>

#include "OstrelPlatform/Time.h"

namespace ostrel {
namespace {

// Parsing is strict: a row passes only if the text gives exactly the expected year, month and day,
// or no value at all. Leap years count, so 29 February is a day in 2024 and none in 2025.
TEST(ISODateTest, Parse) {
    using C = ISODate::Components;
    struct Case {
        const char* text;
        std::optional<C> expected;
    };
    const Case cases[] = {
        {"2024-02-29", C{2024, 2, 29}},
        {"2025-03-05", C{2025, 3, 5}},
        {"1582-10-15", C{1582, 10, 15}},
        {"2025-02-29", std::nullopt},
        {"2025-02-30", std::nullopt},
        {"2025-04-31", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-00-10", std::nullopt},
        {"2025-01-00", std::nullopt},
        {"2025-1-05", std::nullopt},
        {"25-01-05", std::nullopt},
        {"2025/01/05", std::nullopt},
        {"2025-01-05T10:00", std::nullopt},
        {"2025-01-05 ", std::nullopt},
        {"", std::nullopt},
        // Signs and other scripts' digits read as numbers but are no days.
        {"+025-01-05", std::nullopt},
        {"2025-+1-05", std::nullopt},
        {"-025-01-05", std::nullopt},
        {"\uFF12\uFF10\uFF12\uFF15-01-05", std::nullopt},
        // Days the calendar skipped when it moved to the Gregorian rule would
        // otherwise come back as other days.
        {"1582-10-10", std::nullopt},
        {"1582-10-14", std::nullopt},
        // Earlier days follow the platform calendar (Julian before 1582).
        {"1582-10-04", C{1582, 10, 4}},
        {"1500-02-29", C{1500, 2, 29}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ISODate::parse(c.text), c.expected) << c.text;
        // isValid must agree with parse on every row, so a caller may test with one and read with
        // the other.
        EXPECT_EQ(ISODate::isValid(c.text), c.expected.has_value()) << c.text;
    }
}

TEST(ISODateTest, DateAndDays) {
    // A day stands for its midnight in UTC.
    EXPECT_EQ(ISODate::date("2026-03-05"), platform::parseISO8601("2026-03-05T00:00:00Z"));
    // A day past the month's end gives no value; it does not roll over into March.
    EXPECT_FALSE(ISODate::date("2026-02-30"));
    // The distance runs from the first day to the second, so it is negative when the second is
    // earlier.
    EXPECT_EQ(ISODate::days("2025-03-01", "2025-02-27"), -2);
    EXPECT_EQ(ISODate::days("2025-03-01", "2025-03-01"), 0);
    // 31 days to 31 January, 28 to 28 February and one more make 60.
    EXPECT_EQ(ISODate::days("2024-12-31", "2025-03-01"), 60);
    EXPECT_EQ(ISODate::days("2025-03-29", "2025-04-01"), 3); // across a daylight-saving change elsewhere
    // One unreadable end, first or second, is enough to leave the distance without a value.
    EXPECT_FALSE(ISODate::days("2025-03-01", "soon"));
    EXPECT_FALSE(ISODate::days("", "2025-03-01"));
}

TEST(ISODateTest, StringInAZone) {
    // Half an hour before midnight in UTC, so that a small offset is enough to change the day.
    const platform::Instant late = *platform::parseISO8601("2026-03-05T23:30:00Z");
    EXPECT_EQ(ISODate::string(late, "UTC"), "2026-03-05");
    // The sign in Etc names is reversed: GMT-2 is two hours ahead of UTC, where it is already
    // 01:30 on the 6th.
    EXPECT_EQ(ISODate::string(late, "Etc/GMT-2"), "2026-03-06");
    // Eight hours behind UTC in early March, so 15:30 on the same day.
    EXPECT_EQ(ISODate::string(late, "America/Los_Angeles"), "2026-03-05");
}

TEST(ISODateTest, DisplayForms) {
    struct Case {
        const char* text;
        const char* reference;
        const char* shortForm;
        const char* monthDay;
    };
    // The year is shown only when the reference begins with other characters than the day's year:
    // 2025 against 2026 adds it, an empty reference does not. Text that is no day comes back
    // unchanged.
    const Case cases[] = {
        {"2026-03-05", "", "Thu Mar 5", "Mar 5"},
        {"2026-03-05", "2026-01-01", "Thu Mar 5", "Mar 5"},
        {"2026-03-05", "2025-12-31", "Thu Mar 5, 2026", "Mar 5, 2026"},
        {"2026-03-05", "2026", "Thu Mar 5", "Mar 5"}, // only the first four characters count
        {"2026-03-05", "garbage", "Thu Mar 5, 2026", "Mar 5, 2026"},
        {"not a date", "2025-12-31", "not a date", "not a date"},
        {"2026-02-30", "", "2026-02-30", "2026-02-30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ISODate::shortForm(c.text, c.reference), c.shortForm) << c.text << " / " << c.reference;
        EXPECT_EQ(ISODate::monthDay(c.text, c.reference), c.monthDay) << c.text << " / " << c.reference;
    }
    // Leaving the reference out works like an empty one.
    EXPECT_EQ(ISODate::shortForm("2026-03-05"), "Thu Mar 5");
    EXPECT_EQ(ISODate::monthDay("2026-03-05"), "Mar 5");
    EXPECT_EQ(ISODate::shortForm("not a date"), "not a date");
}

} // namespace
} // namespace ostrel
