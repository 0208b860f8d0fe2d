// Ask context reading: the statement, the view's material and scope, the
// scope test of one meeting, the recent window's days, and whole reads that
// take their material from the request or from the view.
#include "OstrelAnswerKit/AskContext.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Checks how a question asked inside the app gets its context: a sentence saying where the user
// is, and the ids of the meetings to answer from. The view input is first folded into a context;
// the statement, base scope and material are derived from that context, with the admit, folder and
// day functions tested on their own. The fixture at the end runs whole reads, where names in the
// request pick the material and the view supplies it otherwise. This helper and the next build
// meetings and views with fixed dates, so no result depends on the clock.
AskMeeting meeting(const std::string& id, const std::string& date, const std::string& folder = "",
                   std::vector<std::string> participants = {}, const std::string& title = "Sync") {
    return AskMeeting(id, title, date, "", std::move(participants), folder);
}

// The default day is a Wednesday whose recent window starts on 2024-05-02, which the material
// tests below rely on when they choose dates just inside and outside it.
AskViewContext view(AskPlace place, const std::string& today = "2024-05-15") {
    return AskViewContext{.place = place, .today = today};
}

TEST(AskContextTest, Statements) {
    struct Case {
        const char* name;
        AskViewContext context;
        std::optional<std::string> title;
        const char* statement;
    };
    AskViewContext meetingPage = view(AskPlace::meeting);
    meetingPage.meetingDate = "2024-03-04";
    meetingPage.filters = std::vector<std::string>{"Sales", "Q2"};
    AskViewContext oneSelected = view(AskPlace::meetings);
    oneSelected.selectedMeetingIDs = std::vector<std::string>{"a"};
    // The copy must come before the push, so that the first context keeps one id for the singular
    // wording.
    AskViewContext twoSelected = oneSelected;
    twoSelected.selectedMeetingIDs->push_back("b");
    AskViewContext folder = view(AskPlace::meetings);
    folder.folder = "Sales/Weekly";
    AskViewContext unfiled = view(AskPlace::meetings);
    unfiled.folder = "Unfiled";
    AskViewContext emptyFilters = view(AskPlace::followups);
    // A filter list that is present but empty must read like no list at all, without a "Filters:"
    // sentence.
    emptyFilters.filters = std::vector<std::string>{};
    AskViewContext badDate = view(AskPlace::meeting);
    badDate.meetingDate = "2024/03/04";
    // A missing title becomes "this meeting", while an empty one is quoted as it is. A date that
    // cannot be read is printed unchanged instead of being dropped, so 2024/03/04 shows in full
    // where 2024-03-04 would show as Mar 4.
    const Case cases[] = {
        {"meeting page", meetingPage, "Budget review",
         "The user is on the meeting page for 'Budget review' (Mar 4). Answer from it first. Filters: Sales, "
         "Q2."},
        {"call without title", view(AskPlace::call), std::nullopt,
         "The user is on the call page for 'this meeting'. Answer from it first."},
        {"empty title", view(AskPlace::meeting), "", "The user is on the meeting page for ''. Answer from it first."},
        {"unreadable date", badDate, "X",
         "The user is on the meeting page for 'X' (2024/03/04). Answer from it first."},
        {"one selected", oneSelected, std::nullopt, "The user has 1 meeting selected in Meetings. Answer from those."},
        {"two selected", twoSelected, std::nullopt, "The user has 2 meetings selected in Meetings. Answer from those."},
        {"folder", folder, std::nullopt,
         "The user is on the Sales/Weekly folder in Meetings. Prefer the last two weeks."},
        {"unfiled", unfiled, std::nullopt, "The user is on the Unfiled folder in Meetings. Prefer the last two weeks."},
        {"recent", view(AskPlace::recent), std::nullopt, "The user is on Recent. Prefer the last two weeks."},
        {"meetings", view(AskPlace::meetings), std::nullopt, "The user is on Meetings. Prefer the last two weeks."},
        {"empty filters", emptyFilters, std::nullopt, "The user is on Follow-ups. Prefer the last two weeks."},
        {"skills", view(AskPlace::actions), std::nullopt, "The user is on Skills. Prefer the last two weeks."},
    };
    for (const Case& c : cases) EXPECT_EQ(AskContext::statement(c.context, c.title), c.statement) << c.name;
}

TEST(AskContextTest, FoldingTheViewInput) {
    struct Case {
        const char* name;
        AskViewInput input;
        AskViewContext context;
    };
    // An open meeting beats a call, and a call beats the tab. Folder and selection survive only on
    // the Meetings tab with neither open: the first row sets both and the expected context has
    // neither, while its filters are kept. An empty selection leaves the field unset rather than
    // holding an empty list, and the settings tab falls back to Recent.
    const Case cases[] = {
        {"meeting page wins",
         AskViewInput{.tab = AskTab::meetings,
                      .meeting = AskViewInput::Meeting{"m", "2024-05-01"},
                      .call = AskViewInput::Call{"c", "2024-05-02"},
                      .folder = "Ops",
                      .selection = {"x"},
                      .filters = {"Q2"},
                      .today = "2024-05-15"},
         AskViewContext{.place = AskPlace::meeting,
                        .meetingID = "m",
                        .meetingDate = "2024-05-01",
                        .filters = std::vector<std::string>{"Q2"},
                        .today = "2024-05-15"}},
        {"call without meeting",
         AskViewInput{.tab = AskTab::recent, .call = AskViewInput::Call{std::nullopt, "2024-05-02"}, .today = "t"},
         AskViewContext{.place = AskPlace::call, .meetingDate = "2024-05-02", .today = "t"}},
        {"meetings tab", AskViewInput{.tab = AskTab::meetings, .folder = "Ops", .selection = {"a", "b"}, .today = "t"},
         AskViewContext{.place = AskPlace::meetings,
                        .folder = "Ops",
                        .selectedMeetingIDs = std::vector<std::string>{"a", "b"},
                        .today = "t"}},
        {"meetings tab without selection", AskViewInput{.tab = AskTab::meetings, .today = "t"},
         AskViewContext{.place = AskPlace::meetings, .today = "t"}},
        {"settings", AskViewInput{.tab = AskTab::settings, .folder = "Ops", .selection = {"a"}, .today = "t"},
         AskViewContext{.place = AskPlace::recent, .today = "t"}},
        {"follow-ups", AskViewInput{.tab = AskTab::followups, .today = "t"},
         AskViewContext{.place = AskPlace::followups, .today = "t"}},
        {"skills", AskViewInput{.tab = AskTab::actions, .today = "t"},
         AskViewContext{.place = AskPlace::actions, .today = "t"}},
    };
    // Whole contexts are compared, so a field carried over by mistake fails the row as surely as a
    // wrong place does.
    for (const Case& c : cases) EXPECT_EQ(AskContext::context(c.input), c.context) << c.name;
}

TEST(AskContextTest, ViewMaterial) {
    // Two meetings in the window (from 2024-05-02), eight older, one in the future.
    std::vector<AskMeeting> pool{meeting("future", "2024-06-01"), meeting("w1", "2024-05-14", "Ops"),
                                 meeting("w2", "2024-05-02")};
    // One digit is appended after the zero, so the loop must stop at 9 or below to give valid
    // dates. The eight dates run from 2024-04-01 to 2024-04-08, all before the window.
    for (int i = 1; i <= 8; ++i) pool.push_back(meeting("old" + std::to_string(i), "2024-04-0" + std::to_string(i)));
    const std::vector<std::string> series{"s1", "m", "s2"};

    AskViewContext page = view(AskPlace::meeting);
    page.meetingID = "m";
    // The open meeting moves to the front and is not repeated from the series, which otherwise
    // keeps its order. Its id need not be in the pool.
    EXPECT_EQ(AskContext::material(page, pool, AnswerScope::all(), series),
              (std::vector<std::string>{"m", "s1", "s2"}));
    EXPECT_EQ(AskContext::material(view(AskPlace::call), pool, AnswerScope::all(), series), series);

    AskViewContext selected = view(AskPlace::meetings);
    // The selection acts as a filter on the pool, not as an order: the unknown id drops out and
    // the later date comes first. A future meeting stays, because the user picked it.
    selected.selectedMeetingIDs = std::vector<std::string>{"old1", "future", "gone"};
    EXPECT_EQ(AskContext::material(selected, pool, AnswerScope::all(), {}),
              (std::vector<std::string>{"future", "old1"}));

    AnswerScope scope;
    // A start date in the scope replaces the recent window. The future meeting is then admitted,
    // and no older meeting is added.
    scope.dateFrom = "2024-05-01";
    EXPECT_EQ(AskContext::material(view(AskPlace::recent), pool, scope, {}),
              (std::vector<std::string>{"future", "w1", "w2"}));

    // The window holds two meetings, so the newest one before it fills the third place. The future
    // meeting is left out of both the window and the fill.
    EXPECT_EQ(AskContext::material(view(AskPlace::recent), pool, AnswerScope::all(), {}),
              (std::vector<std::string>{"w1", "w2", "old8"}));
    // With these two the window holds four, so no older meeting is added. They go to the end of
    // the pool, which shows that the newest-first order comes from the dates and not from pool
    // position.
    pool.push_back(meeting("w3", "2024-05-10"));
    pool.push_back(meeting("w4", "2024-05-15"));
    EXPECT_EQ(AskContext::material(view(AskPlace::recent), pool, AnswerScope::all(), {}),
              (std::vector<std::string>{"w4", "w1", "w3", "w2"}));

    AskViewContext unfiled = view(AskPlace::meetings);
    unfiled.folder = "Unfiled";
    EXPECT_EQ(AskContext::material(unfiled, pool, AnswerScope::all(), {}),
              (std::vector<std::string>{"w4", "w3", "w2"}));
    AskViewContext ops = view(AskPlace::meetings);
    // Folder names match without regard to case. The result stays at one meeting because the older
    // meetings are unfiled, so they cannot fill up a folder's material.
    ops.folder = "ops";
    EXPECT_EQ(AskContext::material(ops, pool, AnswerScope::all(), {}), (std::vector<std::string>{"w1"}));
}

TEST(AskContextTest, BaseScopes) {
    AskViewContext page = view(AskPlace::meeting);
    page.meetingID = "m";
    EXPECT_EQ(AskContext::baseScope(page, {"s"}).meetingIDs, (std::set<std::string>{"m", "s"}));
    EXPECT_EQ(AskContext::baseScope(view(AskPlace::call), {"s"}).meetingIDs, (std::set<std::string>{"s"}));
    // With no ids to go on, the scope must be open rather than an empty id set, since an empty set
    // admits no meeting at all, as the scope test below shows.
    EXPECT_TRUE(AskContext::baseScope(view(AskPlace::call), {}).isAll());
    AskViewContext selected = view(AskPlace::meetings);
    selected.selectedMeetingIDs = std::vector<std::string>{"a", "b"};
    // Set together with a selection to show that the selection wins and the folder does not reach
    // the scope.
    selected.folder = "Ops";
    AnswerScope fromSelection = AskContext::baseScope(selected, {});
    EXPECT_EQ(fromSelection.meetingIDs, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(fromSelection.folder, std::nullopt);
    AskViewContext folder = view(AskPlace::meetings);
    folder.folder = "Ops";
    EXPECT_EQ(AskContext::baseScope(folder, {}).folder, "Ops");
    // "Unfiled" stands for the absence of a folder and is not passed on as a folder name.
    folder.folder = "Unfiled";
    EXPECT_TRUE(AskContext::baseScope(folder, {}).isAll());
}

TEST(AskContextTest, ScopeTest) {
    AskMeeting m = meeting("id", "2024-05-10", "Sales/Renewals/EMEA", {"Orvane Valdt", "M\u00edrel Brenk"});
    struct Case {
        const char* name;
        AnswerScope scope;
        bool admitted;
    };
    // Takes a function that edits a fresh scope and returns the result, so that each table row can
    // set one field in a single expression.
    auto with = [](auto set) {
        AnswerScope scope;
        set(scope);
        return scope;
    };
    // An unset field does not restrict, and neither do an empty participant or empty dates, but an
    // empty id set rejects everything. Participants match on part of a name with case and accents
    // folded. A folder must be an unbroken run of path parts: renewals/emea lies inside
    // Sales/Renewals/EMEA, while Sales/EMEA skips a part. The start date itself is included. A
    // count limit cannot be judged from one meeting, so lastN has no effect here.
    const Case cases[] = {
        {"all", AnswerScope::all(), true},
        {"id in set", with([](AnswerScope& s) { s.meetingIDs = std::set<std::string>{"id"}; }), true},
        {"id not in set", with([](AnswerScope& s) { s.meetingIDs = std::set<std::string>{}; }), false},
        {"participant folded", with([](AnswerScope& s) { s.participant = "mirel"; }), true},
        {"participant absent", with([](AnswerScope& s) { s.participant = "Tova"; }), false},
        {"empty participant", with([](AnswerScope& s) { s.participant = ""; }), true},
        {"folder run", with([](AnswerScope& s) { s.folder = "renewals/emea"; }), true},
        {"folder not a run", with([](AnswerScope& s) { s.folder = "Sales/EMEA"; }), false},
        {"unfiled", with([](AnswerScope& s) { s.folder = "Unfiled"; }), false},
        {"from", with([](AnswerScope& s) { s.dateFrom = "2024-05-10"; }), true},
        {"from later", with([](AnswerScope& s) { s.dateFrom = "2024-05-11"; }), false},
        {"to earlier", with([](AnswerScope& s) { s.dateTo = "2024-05-09"; }), false},
        {"empty dates", with([](AnswerScope& s) { s.dateFrom = s.dateTo = ""; }), true},
        {"lastN ignored", with([](AnswerScope& s) { s.lastN = 0; }), true},
    };
    for (const Case& c : cases) EXPECT_EQ(AskContext::admits(c.scope, m), c.admitted) << c.name;

    AskMeeting unfiled = meeting("u", "2024-05-10");
    EXPECT_TRUE(AskContext::admits(with([](AnswerScope& s) { s.folder = "Unfiled"; }), unfiled));
    EXPECT_FALSE(AskContext::admits(with([](AnswerScope& s) { s.folder = "Sales"; }), unfiled));
    // No folder and an empty folder both mean no restriction, whereas "Unfiled" matches just the
    // meetings whose own folder is empty.
    EXPECT_TRUE(AskContext::inFolder(unfiled, std::nullopt));
    EXPECT_TRUE(AskContext::inFolder(unfiled, ""));
    EXPECT_TRUE(AskContext::inFolder(unfiled, "Unfiled"));
    EXPECT_FALSE(AskContext::inFolder(m, "Unfiled"));
    EXPECT_TRUE(AskContext::inFolder(m, "Sales"));
}

TEST(AskContextTest, ApplyCutsToLastN) {
    std::vector<AskMeeting> five;
    for (int i = 1; i <= 5; ++i) five.push_back(meeting(std::to_string(i), "2024-05-0" + std::to_string(i)));
    auto ids = [](const std::vector<AskMeeting>& meetings) {
        std::vector<std::string> out;
        for (const AskMeeting& m : meetings) out.push_back(m.id);
        return out;
    };
    AnswerScope two;
    two.lastN = 2;
    // The cut takes the first entries in the order given. The list runs oldest first and the two
    // oldest come back, so the caller has to sort before calling.
    EXPECT_EQ(ids(AskContext::apply(two, five)), (std::vector<std::string>{"1", "2"}));
    // Filtering comes before the cut: the start date removes the first meeting, and the limit of
    // two then takes 2 and 3. Cutting first would leave only 2.
    two.dateFrom = "2024-05-02";
    EXPECT_EQ(ids(AskContext::apply(two, five)), (std::vector<std::string>{"2", "3"}));
    AnswerScope none;
    // Zero and negative limits both give an empty list; neither is read as "no limit".
    none.lastN = 0;
    EXPECT_TRUE(AskContext::apply(none, five).empty());
    none.lastN = -3;
    EXPECT_TRUE(AskContext::apply(none, five).empty());
    EXPECT_EQ(AskContext::apply(AnswerScope::all(), five), five);
}

TEST(AskContextTest, DayTexts) {
    struct Case {
        const char* day;
        const char* since;
        const char* shortDate;
    };
    // In the readable rows, the span from since to day holds ten weekdays, both ends included.
    // From Wednesday May 15 that reaches back to May 2; from Saturday May 18 the ten are May 6 to
    // 17. Single digits and doubled hyphens are still read. Slashes, missing parts and days that
    // do not exist, such as February 30 in 2025, come back unchanged from both functions.
    const Case cases[] = {
        {"2024-05-15", "2024-05-02", "May 15"}, // Wednesday
        {"2024-05-18", "2024-05-06", "May 18"}, // Saturday
        {"2024-05-13", "2024-04-30", "May 13"}, // Monday
        {"2024-03-04", "2024-02-20", "Mar 4"},
        {"2024-1-2", "2023-12-20", "Jan 2"},
        {"2024--01--02", "2023-12-20", "Jan 2"},
        {"2024/03/04", "2024/03/04", "2024/03/04"},
        {"2024-13-40", "2024-13-40", "2024-13-40"},
        {"2025-02-30", "2025-02-30", "2025-02-30"},
        {"2024-02-29", "2024-02-16", "Feb 29"},
        {"2024-05", "2024-05", "2024-05"},
        {"x-y-z", "x-y-z", "x-y-z"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AskContext::recentSince(c.day), c.since) << c.day;
        EXPECT_EQ(AskContext::shortDate(c.day), c.shortDate) << c.day;
    }
    platform::Calendar berlin("Europe/Berlin");
    // Berlin is two hours ahead of UTC in May, so 23:30 on the 15th is already 01:30 on the 16th
    // there. The day text depends on the calendar passed in.
    platform::Instant lateEvening = *platform::Calendar::utc().date(2024, 5, 15, 23, 30);
    EXPECT_EQ(AskContext::day(lateEvening, platform::Calendar::utc()), "2024-05-15");
    EXPECT_EQ(AskContext::day(lateEvening, berlin), "2024-05-16");
}

// Shares one pool, clock and calendar among the whole-read tests. Members are initialized in
// declaration order, so the calendar has to stay above the instant computed from it.
class AskContextReadTest : public ::testing::Test {
protected:
    const platform::Calendar calendar{"UTC", 1};
    const platform::Instant now = *calendar.date(2024, 5, 15, 10);
    // The same two people attend each meeting, so a person's name alone cannot narrow the pool.
    // The two meetings with the same title differ in date, one before and one after the fixed day.
    std::vector<AskMeeting> pool{
        meeting("retro-future", "2024-06-01", "", {"Venna Brenk", "Orvane Valdt"}, "Retro"),
        meeting("retro", "2024-05-10", "", {"Venna Brenk", "Orvane Valdt"}, "Retro"),
        meeting("sync", "2024-05-14", "", {"Venna Brenk", "Orvane Valdt"}, "Sync"),
        meeting("older", "2024-04-01", "", {"Venna Brenk", "Orvane Valdt"}, "Planning"),
    };

    AskRead read(const std::string& ask, const AskViewContext& context = view(AskPlace::recent)) {
        return AskContext::read(ask, context, pool, AnswerScope::all(), {}, "Venna Brenk", std::nullopt, now, calendar);
    }
};

TEST_F(AskContextReadTest, MaterialFromTheView) {
    const std::vector<std::string> recent{"sync", "retro"};
    AskRead plain = read("what did we decide?");
    EXPECT_EQ(plain.command, std::nullopt);
    EXPECT_EQ(plain.request, "what did we decide?");
    // The window from 2024-05-02 holds two meetings, and the older one fills the third place. The
    // future meeting is left out.
    EXPECT_EQ(plain.material, (std::vector<std::string>{"sync", "retro", "older"}));
    EXPECT_FALSE(plain.named());
    EXPECT_EQ(plain.saidBack(), std::nullopt);
    EXPECT_EQ(plain.statement, "The user is on Recent. Prefer the last two weeks.");

    // The command is found after leading blanks and is stored in lower case without its slash.
    // Nothing remains as a request, so the material is the same as for a plain question.
    AskRead onlyCommand = read("  /Prep  ");
    EXPECT_EQ(onlyCommand.command, "prep");
    EXPECT_EQ(onlyCommand.request, "");
    EXPECT_EQ(onlyCommand.material, plain.material);

    // Words that name no person, title or topic do not count as unmatched, so the view still
    // supplies the material.
    AskRead nothingRead = read("/prep what happened");
    EXPECT_EQ(nothingRead.command, "prep");
    EXPECT_EQ(nothingRead.request, "what happened");
    EXPECT_EQ(nothingRead.material, plain.material);
    EXPECT_TRUE(nothingRead.unmatched.empty());
    EXPECT_EQ(nothingRead.person, std::nullopt);
}

TEST_F(AskContextReadTest, MaterialFromTheRequest) {
    // The person comes first in the phrases although the title is written first. Both must hold:
    // the person attends all four meetings, and the title leaves only one of those not in the
    // future.
    AskRead retros = read("/prep the retros with Orvane");
    EXPECT_EQ(retros.command, "prep");
    EXPECT_EQ(retros.phrases, (std::vector<std::string>{"Orvane", "the retros"}));
    // The meeting dated after today is never read for the request.
    EXPECT_EQ(retros.material, std::vector<std::string>{"retro"});
    EXPECT_EQ(retros.person, "Orvane Valdt");
    EXPECT_TRUE(retros.named());

    // Once the request names something that is not on file, the material stays empty instead of
    // falling back to the view, and the reply says what was not found.
    AskRead unmatched = read("/prep kickoffs on the Lisbon launch");
    EXPECT_TRUE(unmatched.material.empty());
    EXPECT_EQ(unmatched.unmatched, (std::vector<std::string>{"kickoffs", "Lisbon"}));
    EXPECT_EQ(unmatched.saidBack(), "No meetings on file match kickoffs or Lisbon.");

    // Filled by hand to test the joining alone: commas between the names, and "or" without a comma
    // before the last.
    AskRead saidBack;
    saidBack.unmatched = {"Lisbon", "Q3", "hiring"};
    EXPECT_EQ(saidBack.saidBack(), "No meetings on file match Lisbon, Q3 or hiring.");
}

} // namespace
} // namespace ostrel
