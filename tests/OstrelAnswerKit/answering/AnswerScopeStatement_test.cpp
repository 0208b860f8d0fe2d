// The scope statement's clauses, joins and singular/plural forms.
#include "OstrelAnswerKit/AnswerScopeStatement.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Input = AnswerScopeStatement::Input;

// Pins the one-line text that tells a reader how many meetings an answer drew on and under which
// limits. This helper fills the four count fields of an Input. The first test checks the count
// clause built from those fields alone; the second adds time phrases, scope fields or policy
// values and checks the clauses joined on with a middle dot. In the expected lines, the ending
// about the whole library gives way once a filter is set, while a policy note is simply added
// after it.
Input counts(int64_t packed, int64_t matched, int64_t scanned, bool browsing = false) {
    Input input;
    input.packed = packed;
    input.totalMatched = matched;
    input.scanned = scanned;
    input.browsing = browsing;
    return input;
}

TEST(AnswerScopeStatementTest, CountClauses) {
    struct Case {
        Input input;
        const char* line;
    };
    // Equal packed and matched counts collapse to one number, so 1 of 1 reads "1 matching
    // meeting", but 0 of 1 keeps both numbers and the plural. With no match the scanned count is
    // used instead: 0, 0, 40 gives "0 of 40".
    const Case cases[] = {
        {counts(5, 12, 40), "5 of 12 matching meetings across your library, newest first"},
        {counts(1, 1, 40), "1 matching meeting across your library, newest first"},
        {counts(0, 1, 40), "0 of 1 matching meetings across your library, newest first"},
        {counts(3, 3, 40), "3 matching meetings across your library, newest first"},
        {counts(0, 0, 40), "0 of 40 meetings in scope matched across your library, newest first"},
        {counts(0, 0, 0), "0 meetings in scope"},
        {counts(1, 1, 9, true), "1 meeting in scope across your library, newest first"},
        {counts(7, 7, 9, true), "7 meetings in scope across your library, newest first"},
    };
    for (const Case& c : cases) EXPECT_EQ(AnswerScopeStatement::line(c.input), c.line);
}

TEST(AnswerScopeStatementTest, WindowAndFilters) {
    Input phrases = counts(5, 12, 40);
    phrases.timePhrases = {"last week", "this month"};
    EXPECT_EQ(AnswerScopeStatement::line(phrases), "5 of 12 matching meetings \u00b7 last week, this month");

    Input participant = counts(0, 0, 0);
    participant.scope.participant = "Mirel";
    EXPECT_EQ(AnswerScopeStatement::line(participant), "0 meetings in scope \u00b7 with Mirel");

    Input browsing = counts(7, 7, 9, true);
    browsing.scope.lastN = 5;
    // Just the last folder part is shown, and the trailing slash adds no empty part:
    // Clients/Harbor/ gives "in Harbor".
    browsing.scope.folder = "Clients/Harbor/";
    EXPECT_EQ(AnswerScopeStatement::line(browsing), "7 meetings in scope \u00b7 the last 5 \u00b7 in Harbor");

    Input policy = counts(2, 2, 9);
    policy.policyWindowDays = 14;
    policy.scope.meetingIDs = std::set<std::string>{"x"};
    EXPECT_EQ(AnswerScopeStatement::line(policy), "2 matching meetings \u00b7 the past 14 days \u00b7 this meeting");

    // A window of 0 days adds no clause, and neither does an end date without a start date.
    Input noWindow = counts(2, 2, 9);
    noWindow.policyWindowDays = 0;
    noWindow.scope.dateTo = "2026-03-01";
    EXPECT_EQ(AnswerScopeStatement::line(noWindow), "2 matching meetings");

    Input range = counts(2, 2, 9);
    range.scope.dateFrom = "2026-03-01";
    EXPECT_EQ(AnswerScopeStatement::line(range), "2 matching meetings \u00b7 since 2026-03-01");
    range.scope.dateTo = "2026-03-09";
    EXPECT_EQ(AnswerScopeStatement::line(range), "2 matching meetings \u00b7 2026-03-01 to 2026-03-09");

    Input note = counts(5, 12, 40);
    note.policyNote = "newest 30 days first";
    EXPECT_EQ(AnswerScopeStatement::line(note),
              "5 of 12 matching meetings across your library, newest first \u00b7 newest 30 days first");
}

} // namespace
} // namespace ostrel
