// Time phrases of questions with a pinned "now" (Monday 2026-12-14) under
// Sunday- and Monday-first calendars, horizons, refused counts, quoted text,
// the tidied question, and a window across a daylight-saving change.
#include "OstrelMarkdownKit/TimeScopeParser.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using platform::Calendar;
using platform::Instant;

// Checks how time phrases in a question become a scope of dates or a meeting count, or a horizon
// in days ahead. A question, a fixed "now" and a calendar go into parse, which returns the scope,
// the horizon, the matched phrases and the question with those phrases cut out. Most tests run
// tables of rows through one shared checker, and the calendar supplies both the time zone and the
// first weekday. Building "now" with the same calendar that parse receives keeps the local day
// known.
Instant at(const Calendar& calendar, int year, int month, int day, int hour = 12, int minute = 0) {
    return calendar.date(year, month, day, hour, minute).value();
}

// One row of a table: a question and what parse must return for it. An empty optional means that
// the value must be absent, not that it is unchecked; only stripped can be left unchecked. Phrases
// are spelt as in the question, including its capitals.
struct Case {
    const char* question;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<int64_t> lastN;
    std::optional<int64_t> horizon;
    std::vector<std::string> phrases;
    const char* stripped; // nullptr: not checked
};

void expectCase(const Case& c, Instant now, const Calendar& calendar) {
    SCOPED_TRACE(c.question);
    TimeScopeParser::Parse parse = TimeScopeParser::parse(c.question, now, calendar);
    EXPECT_EQ(parse.scope.dateFrom, c.from);
    EXPECT_EQ(parse.scope.dateTo, c.to);
    EXPECT_EQ(parse.scope.lastN, c.lastN);
    // Time phrases may set dates and the meeting count, so a value in one of these other fields
    // means that the parser reached beyond its part.
    EXPECT_FALSE(parse.scope.participant || parse.scope.meetingIDs || parse.scope.speaker || parse.scope.folder);
    EXPECT_EQ(parse.horizonDays, c.horizon);
    EXPECT_EQ(parse.matchedPhrases, c.phrases);
    // The guard is needed because a null pointer must not be compared as text.
    if (c.stripped != nullptr) {
        EXPECT_EQ(parse.strippedQuestion, c.stripped);
    }
}

const std::nullopt_t none = std::nullopt;

TEST(TimeScopeParser, ScopesWithSundayFirstWeeks) {
    // Weeks start on Sunday here. The 14th is a Monday, so "this week" runs from the 13th to the
    // 19th and "last week" from the 6th to the 12th.
    Calendar calendar("UTC", 1);
    Instant now = at(calendar, 2026, 12, 14);
    // Counted phrases end today and include it: "past 3 days" starts on the 12th, and "past 1
    // week" is the seven days from the 8th, whereas "past week" is the previous calendar week.
    // Months are counted by the calendar: three months back from 14 December is 14 September, and
    // the range starts the day after, on the 15th, where 90 days would start on the 16th. Phrases
    // of different kinds add up, so a meeting count and a week can both be set.
    const std::vector<Case> cases = {
        {"what did we decide last week?", "2026-12-06", "2026-12-12", none, none, {"last week"}, "what did we decide?"},
        {"this week", "2026-12-13", "2026-12-19", none, none, {"this week"}, ""},
        {"past 3 days", "2026-12-12", "2026-12-14", none, none, {"past 3 days"}, ""},
        {"last 2 weeks", "2026-12-01", "2026-12-14", none, none, {"last 2 weeks"}, ""},
        {"last 3 months", "2026-09-15", "2026-12-14", none, none, {"last 3 months"}, ""},
        {"past 1 week", "2026-12-08", "2026-12-14", none, none, {"past 1 week"}, ""},
        {"past week", "2026-12-06", "2026-12-12", none, none, {"past week"}, ""},
        {"this month", "2026-12-01", "2026-12-31", none, none, {"this month"}, ""},
        {"past month", "2026-11-01", "2026-11-30", none, none, {"past month"}, ""},
        {"last year", "2025-01-01", "2025-12-31", none, none, {"last year"}, ""},
        {"the last 3 meetings", none, none, 3, none, {"the last 3 meetings"}, ""},
        {"the last three meetings", none, none, 3, none, {"the last three meetings"}, ""},
        {"recap the last meeting", none, none, 1, none, {"the last meeting"}, "recap"},
        {"yesterday and today", "2026-12-14", "2026-12-13", none, none, {"yesterday", "today"}, "and"},
        {"the last 3 meetings from last week",
         "2026-12-06",
         "2026-12-12",
         3,
         none,
         {"the last 3 meetings", "last week"},
         "from"},
        {"since yesterday", "2026-12-13", "2026-12-13", none, none, {"yesterday"}, "since"},
        {"since 2026-02-30", "2026-02-30", none, none, none, {"since 2026-02-30"}, ""},
        {"since march", "2026-03-01", none, none, none, {"since march"}, ""},
        {"SINCE MARCH", "2026-03-01", none, none, none, {"SINCE MARCH"}, ""},
        {"in december", "2026-12-01", "2026-12-31", none, none, {"in december"}, ""},
        {"in march 2024", "2024-03-01", "2024-03-31", none, none, {"in march 2024"}, ""},
        {"what shipped in may?", "2026-05-01", "2026-05-31", none, none, {"in may"}, "what shipped?"},
        {"what happened this past week", "2026-12-06", "2026-12-12", none, none, {"past week"}, "what happened this"},
        {"what happened in the past two weeks?",
         "2026-12-01",
         "2026-12-14",
         none,
         none,
         {"past two weeks"},
         "what happened in the?"},
        {"Last week's notes", "2026-12-06", "2026-12-12", none, none, {"Last week's"}, "notes"},
        {"Last week\u2019s notes", "2026-12-06", "2026-12-12", none, none, {"Last week\u2019s"}, "notes"},
        {"Today: what changed?", "2026-12-14", "2026-12-14", none, none, {"Today"}, "what changed?"},
        {"What did we decide last week about pricing?",
         "2026-12-06",
         "2026-12-12",
         none,
         none,
         {"last week"},
         "What did we decide about pricing?"},
        {"Last week, what did the group decide?",
         "2026-12-06",
         "2026-12-12",
         none,
         none,
         {"Last week"},
         "what did the group decide?"},
        {"What happened today?", "2026-12-14", "2026-12-14", none, none, {"today"}, "What happened?"},
    };
    // The stripped text shows the tidying: the blank before a question mark goes, and so does a
    // comma or colon left at the start. A possessive ending belongs to the phrase, with a straight
    // or a curly apostrophe. Words outside the matched phrase stay, which is why "the" or "from"
    // can be left over.
    for (const Case& c : cases) expectCase(c, now, calendar);
}

TEST(TimeScopeParser, WeeksFollowTheCalendarsFirstWeekday) {
    Calendar monday("UTC", 2);
    Instant now = at(monday, 2026, 12, 14);
    // Only calendar weeks move with the first weekday. "past 1 week" still starts on the 8th,
    // while the end of this week is now the 20th, 6 days ahead instead of the 5 of a Sunday-first
    // week.
    const std::vector<Case> cases = {
        {"this week", "2026-12-14", "2026-12-20", none, none, {"this week"}, ""},
        {"last week", "2026-12-07", "2026-12-13", none, none, {"last week"}, ""},
        {"past 1 week", "2026-12-08", "2026-12-14", none, none, {"past 1 week"}, ""},
        {"by the end of this week", none, none, none, 6, {"by the end of this week"}, ""},
    };
    for (const Case& c : cases) expectCase(c, now, monday);
}

TEST(TimeScopeParser, Horizons) {
    Calendar calendar("UTC", 1);
    Instant now = at(calendar, 2026, 12, 14);
    // A horizon is the number of days from today to the end of the phrase: the month ends on the
    // 31st, so 31 - 14 gives 17. The month rows agree with calendar steps from 14 December, 31
    // days to 14 January and 31 + 31 + 28 = 90 to 14 March. With two horizons in one question the
    // longer wins, so "tomorrow and next week" gives 7.
    const std::vector<Case> cases = {
        {"next 365 days", none, none, none, 365, {"next 365 days"}, ""},
        {"what is due next week", none, none, none, 7, {"next week"}, "what is due"},
        {"this coming week", none, none, none, 7, {"this coming week"}, ""},
        {"plans over the next two weeks", none, none, none, 14, {"over the next two weeks"}, "plans"},
        {"next month", none, none, none, 31, {"next month"}, ""},
        {"next 3 months", none, none, none, 90, {"next 3 months"}, ""},
        {"by tomorrow", none, none, none, 1, {"by tomorrow"}, ""},
        // The "this week" inside is part of the accepted horizon phrase.
        {"by the end of this week", none, none, none, 5, {"by the end of this week"}, ""},
        {"until end of month", none, none, none, 17, {"until end of month"}, ""},
        {"tomorrow and next week", none, none, none, 7, {"tomorrow", "next week"}, "and"},
        // Phrases are listed in question order, not in the order found.
        {"yesterday and by tomorrow", "2026-12-13", "2026-12-13", none, 1, {"yesterday", "by tomorrow"}, "and"},
    };
    for (const Case& c : cases) expectCase(c, now, calendar);
}

TEST(TimeScopeParser, EndOfPeriodOnItsLastDayIsOneDay) {
    Calendar calendar("UTC", 1);
    // 19 December is a Saturday, the last day of a Sunday-first week. The distance to the end is 0
    // days there, and the horizon is raised to 1.
    expectCase({"by the end of this week", none, none, none, 1, {"by the end of this week"}, ""},
               at(calendar, 2026, 12, 19), calendar);
    expectCase({"until end of month", none, none, none, 1, {"until end of month"}, ""}, at(calendar, 2026, 12, 31),
               calendar);
}

TEST(TimeScopeParser, MonthsLaterThanNowMeanLastYear) {
    Calendar calendar("UTC", 1);
    // Seen from March 2026, December has not come yet, so the phrase means December 2025. The
    // current month is not later than now: the December "now" of the other tables keeps "in
    // december" in 2026.
    expectCase({"in december", "2025-12-01", "2025-12-31", none, none, {"in december"}, ""}, at(calendar, 2026, 3, 5),
               calendar);
}

TEST(TimeScopeParser, RefusedCountsStayInTheQuestion) {
    Calendar calendar("UTC", 1);
    Instant now = at(calendar, 2026, 12, 14);
    // Each of these looks like a phrase but fails on its count or its wording: a zero, no number
    // at all, 400 days, or an opening "within". "one" is missing from the number words used for
    // looking back, and the last entry writes its 3 as an Arabic-Indic digit, which is not
    // accepted as a number.
    for (const char* question : {"last one meeting", "last 0 meetings", "last meetings", "past 400 days", "next 0 days",
                                 "within two weeks", "past \u0663 days"}) {
        SCOPED_TRACE(question);
        TimeScopeParser::Parse parse = TimeScopeParser::parse(question, now, calendar);
        EXPECT_TRUE(parse.scope.isAll());
        EXPECT_TRUE(parse.matchedPhrases.empty());
        EXPECT_EQ(parse.horizonDays, std::nullopt);
        EXPECT_EQ(parse.strippedQuestion, question);
    }
}

TEST(TimeScopeParser, QuestionWithoutPhraseComesBackUntouched) {
    Calendar calendar("UTC", 1);
    // The doubled blanks, the line break and the blank before the question mark must all survive.
    // Tidying belongs to cutting out a phrase, so with no match the text comes back as it was.
    const std::string question = "  what   about\n pricing ?  ";
    TimeScopeParser::Parse parse = TimeScopeParser::parse(question, at(calendar, 2026, 12, 14), calendar);
    EXPECT_EQ(parse, (TimeScopeParser::Parse{AnswerScope::all(), question, {}, std::nullopt}));
}

// ASCII questions without one of the phrases' words skip the patterns: each
// kind of phrase, spelt with only its own such word, is still found, and as
// the patterns find it (a blank beyond ASCII at the end sends it through them).
TEST(TimeScopeParser, EveryKindOfPhraseIsFoundInASCIIQuestions) {
    Calendar calendar("UTC", 1);
    const Instant now = at(calendar, 2026, 12, 14);
    for (const char* question :
         {"over the Next 3 days", "the upcoming month", "by the END of the month", "by tomorrow", "the past 3 meetings",
          "the last meeting", "PAST 2 weeks", "this year", "yesterday's notes", "today", "since 2026-01-05",
          "since march", "in June 2025", "what shipped in may"}) {
        const TimeScopeParser::Parse plain = TimeScopeParser::parse(question, now, calendar);
        // The stripped questions are not compared below, since the two inputs already differ at
        // their ends.
        const TimeScopeParser::Parse viaPatterns =
            TimeScopeParser::parse(std::string(question) + " \u00a0", now, calendar);
        // Without this check the comparisons would also pass if both routes found nothing.
        EXPECT_FALSE(plain.matchedPhrases.empty()) << question;
        EXPECT_EQ(plain.matchedPhrases, viaPatterns.matchedPhrases) << question;
        EXPECT_EQ(plain.scope, viaPatterns.scope) << question;
        EXPECT_EQ(plain.horizonDays, viaPatterns.horizonDays) << question;
    }
}

TEST(TimeScopeParser, QuotedTextIsNeverAPhrase) {
    Calendar calendar("UTC", 1);
    Instant now = at(calendar, 2026, 12, 14);
    // Three quoting styles protect their content: straight marks, curly marks, and the low opening
    // mark closed by a raised one.
    for (const char* question : {"who said \"last week\" first?", "who said \u201Clast week\u201D first?",
                                 "who said \u201Elast week\u201C first?"}) {
        SCOPED_TRACE(question);
        TimeScopeParser::Parse parse = TimeScopeParser::parse(question, now, calendar);
        EXPECT_TRUE(parse.matchedPhrases.empty());
        EXPECT_EQ(parse.strippedQuestion, question);
    }
    // Quoted words stay in the stripped question, and a phrase outside the quotes is still found
    // and cut.
    const std::vector<Case> cases = {
        {"\"today\" or yesterday", "2026-12-13", "2026-12-13", none, none, {"yesterday"}, "\"today\" or"},
        // A lone opening quote protects nothing.
        {"notes from \"last week", "2026-12-06", "2026-12-12", none, none, {"last week"}, "notes from \""},
        // Three marks: only the first pair protects.
        {"\"last week\" today \" x", "2026-12-14", "2026-12-14", none, none, {"today"}, "\"last week\" \" x"},
    };
    for (const Case& c : cases) expectCase(c, now, calendar);
}

TEST(TimeScopeParser, DaysAreCountedInTheCalendarsZoneAcrossDaylightSaving) {
    // New York leaves daylight saving on 2026-11-01. Late on 2026-11-05 a
    // 14-day look-back must still start on 2026-10-23, and "today" is the
    // local day although it is already the 6th in UTC.
    Calendar calendar("America/New_York", 1);
    // 23:30 in New York is 04:30 UTC on the 6th, so a parser working in UTC would give the wrong
    // "today". The 5th is a Thursday in the week that starts on 1 November, which puts "last week"
    // at 25 to 31 October.
    Instant now = at(calendar, 2026, 11, 5, 23, 30);
    expectCase({"past 14 days", "2026-10-23", "2026-11-05", none, none, {"past 14 days"}, ""}, now, calendar);
    expectCase({"today", "2026-11-05", "2026-11-05", none, none, {"today"}, ""}, now, calendar);
    expectCase({"last week", "2026-10-25", "2026-10-31", none, none, {"last week"}, ""}, now, calendar);
    EXPECT_EQ(TimeScopeParser::dateString(now, calendar), "2026-11-05");
    EXPECT_EQ(TimeScopeParser::dateString(now, Calendar::utc()), "2026-11-06");
}

TEST(TimeScopeParser, WordTables) {
    EXPECT_EQ(TimeScopeParser::monthNames().size(), 12u);
    EXPECT_EQ(TimeScopeParser::monthAlt().substr(0, 17), "january|february|");
    // The two tables differ on "one": looking back leaves it out, so "last one meeting" is
    // refused, while horizons accept it.
    EXPECT_EQ(TimeScopeParser::spelled().count("one"), 0u);
    EXPECT_EQ(TimeScopeParser::spelled().at("ten"), 10);
    EXPECT_EQ(TimeScopeParser::horizonSpelled().at("one"), 1);
    EXPECT_EQ(TimeScopeParser::horizonSpelled().at("twelve"), 12);
}

} // namespace
} // namespace ostrel
