// Look-back windows: bounds, day arithmetic in the calendar's zone, and the
// step-by-step widening with its note.
#include "OstrelMarkdownKit/ScopingPolicy.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using platform::Calendar;
using platform::Instant;

// Checks how a look-back length becomes a date window and how that window grows when it holds too
// few meetings. An optional horizon is clamped to a day count, the count and a fixed "now" give
// the window's from and to dates, and widen takes such a window back in and returns a longer one
// or nothing. Expected dates are literals, so the fixed instant and the named zone are what keep
// them valid on another day or machine.
TEST(ScopingPolicy, LookbackIsClampedToSevenThroughThirty) {
    // A missing horizon gives the default 14, but a negative one is clamped like any small number:
    // -4 gives 7.
    const std::vector<std::pair<std::optional<int64_t>, int64_t>> cases = {
        {std::nullopt, 14}, {1, 7}, {7, 7}, {12, 12}, {30, 30}, {90, 30}, {-4, 7}};
    for (const auto& [horizon, days] : cases) {
        EXPECT_EQ(ScopingPolicy::lookbackDays(horizon), days) << horizon.value_or(-999);
    }
}

TEST(ScopingPolicy, WindowsEndToday) {
    Calendar calendar("UTC", 1);
    Instant now = calendar.date(2025, 3, 14, 18, 45).value();
    // Both end days count, so N days start N - 1 days back: 14 days ending on the 14th start on
    // the 1st. Counts below 1 are raised to 1.
    const std::vector<std::tuple<int64_t, std::string, int64_t>> cases = {
        {1, "2025-03-14", 1}, {14, "2025-03-01", 14}, {0, "2025-03-14", 1}, {-5, "2025-03-14", 1}};
    for (const auto& [days, from, length] : cases) {
        ScopingPolicy::Window window = ScopingPolicy::windowOfDays(days, now, calendar);
        EXPECT_EQ(window, (ScopingPolicy::Window{from, "2025-03-14", length, std::nullopt, std::nullopt})) << days;
    }
    ScopingPolicy::Window carried = ScopingPolicy::windowOfDays(3, now, calendar, 2, std::string("why"));
    EXPECT_EQ(carried.widenedFrom, 2);
    EXPECT_EQ(carried.note, "why");

    EXPECT_EQ(ScopingPolicy::windowForHorizon(std::nullopt, now, calendar),
              (ScopingPolicy::Window{"2025-03-01", "2025-03-14", 14, std::nullopt, std::nullopt}));
    EXPECT_EQ(ScopingPolicy::windowForHorizon(3, now, calendar).days, 7);
    EXPECT_EQ(ScopingPolicy::windowForHorizon(3, now, calendar).from, "2025-03-08");
}

TEST(ScopingPolicy, WindowAcrossDaylightSavingStartsOnTheRightDay) {
    // Berlin leaves summer time on 2026-10-25: 13 days of 86400 seconds back
    // from late on 2026-11-05 would land on the 24th, 13 calendar days on the 23rd.
    Calendar calendar("Europe/Berlin", 2);
    // The late hour matters: the extra hour of 25 October moves 23:30 past midnight only this
    // close to the day's end. At noon, counting seconds would also give the 23rd.
    Instant now = calendar.date(2026, 11, 5, 23, 30).value();
    ScopingPolicy::Window window = ScopingPolicy::windowOfDays(14, now, calendar);
    EXPECT_EQ(window.from, "2026-10-23");
    EXPECT_EQ(window.to, "2026-11-05");
}

TEST(ScopingPolicy, WidenMovesToTheNextLargerStep) {
    Calendar calendar("UTC", 1);
    Instant now = calendar.date(2025, 3, 14, 9).value();
    ScopingPolicy::Window start = ScopingPolicy::windowOfDays(14, now, calendar);

    // The steps are deliberately unsorted: the smallest one above 14 is wanted, not the first in
    // the list.
    auto first = ScopingPolicy::widen(start, 2, 3, {30, 21}, now, calendar);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->days, 21);
    EXPECT_EQ(first->from, "2025-02-22");
    EXPECT_EQ(first->widenedFrom, 14);
    EXPECT_EQ(first->note, "Widened to 21 days \u2014 only 2 meetings in the last 14");

    // Widening the result again keeps widenedFrom at the original 14, while the note names 21, the
    // window that was just found thin.
    auto second = ScopingPolicy::widen(*first, 2, 3, {30, 21}, now, calendar);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->days, 30);
    EXPECT_EQ(second->widenedFrom, 14);
    EXPECT_EQ(second->note, "Widened to 30 days \u2014 only 2 meetings in the last 21");

    EXPECT_EQ(ScopingPolicy::widen(start, 1, 3, {21}, now, calendar)->note,
              "Widened to 21 days \u2014 only 1 meeting in the last 14");
    EXPECT_EQ(ScopingPolicy::widen(start, 0, 3, {21}, now, calendar)->note,
              "Widened to 21 days \u2014 only 0 meetings in the last 14");
}

TEST(ScopingPolicy, WidenGivesNothingWhenNotThinOrNotPossible) {
    Calendar calendar("UTC", 1);
    Instant now = calendar.date(2025, 3, 14, 9).value();
    ScopingPolicy::Window start = ScopingPolicy::windowOfDays(14, now, calendar);
    // A count equal to the minimum is enough; widening needs fewer.
    EXPECT_FALSE(ScopingPolicy::widen(start, 3, 3, {21}, now, calendar));    // not thin
    EXPECT_FALSE(ScopingPolicy::widen(start, 1, 3, {}, now, calendar));      // no steps
    EXPECT_FALSE(ScopingPolicy::widen(start, 1, 3, {7, 14}, now, calendar)); // none longer
}

TEST(ScopingPolicy, WindowScopeSetsOnlyTheDates) {
    Calendar calendar("UTC", 1);
    ScopingPolicy::Window window = ScopingPolicy::windowOfDays(7, calendar.date(2025, 3, 14).value(), calendar);
    AnswerScope expected;
    expected.dateFrom = "2025-03-08";
    expected.dateTo = "2025-03-14";
    EXPECT_EQ(window.scope(), expected);

    AnswerScope question;
    question.dateFrom = "2025-03-10";
    question.participant = "Dana";
    question.lastN = 4;
    // Fields already set on the question win and the window fills the gaps, so from stays the 10th
    // and to becomes the 14th.
    AnswerScope merged = question.merging(window.scope());
    EXPECT_EQ(merged.dateFrom, "2025-03-10");
    EXPECT_EQ(merged.dateTo, "2025-03-14");
    EXPECT_EQ(merged.participant, "Dana");
    EXPECT_EQ(merged.lastN, 4);
}

} // namespace
} // namespace ostrel
