// Follow-ups on screen: time order, person groups, status pills and labels.
#include "OstrelMemoryKit/Land/FollowUpsPresentation.h"

#include <gtest/gtest.h>

#include "LandTestSupport.h"

namespace ostrel {
namespace {

using land_test::ids;
using land_test::today;

using P = FollowUpsPresentation;
using Pill = P::StatusPill;

// The rows share one person, so the tests for grouping and avatars overwrite name and key
// themselves. Status takes any of its alternatives directly.
FollowUpRow row(std::string id, FollowUpRow::Status status = FollowUpRow::Live{},
                std::optional<std::string> due = std::nullopt, std::string said = "2026-03-01") {
    return {.id = std::move(id),
            .who = "Mirel",
            .whoKey = "name:mirel",
            .said = std::move(said),
            .due = std::move(due),
            .status = std::move(status)};
}

TEST(FollowUpsPresentationTest, ByTime) {
    // Undated and said last of the open rows, so without the important flag it would come at the
    // end of them.
    FollowUpRow pinned = row("pinned", FollowUpRow::Live{}, std::nullopt, "2026-03-09");
    pinned.important = true;
    // An important row that is done gets no lead: it has to sort among the done rows by its day.
    FollowUpRow importantDone = row("importantDone", FollowUpRow::Done{"2026-03-02", "", "x"});
    importantDone.important = true;
    const std::vector<FollowUpRow> rows{
        row("doneEarly", FollowUpRow::Done{"2026-03-01", "", "x"}),
        row("undatedLate", FollowUpRow::Live{}, std::nullopt, "2026-03-05"),
        importantDone,
        row("dueLater", FollowUpRow::Live{}, "2026-03-20"),
        row("doneLate", FollowUpRow::Done{"2026-03-08", "", "x"}),
        row("lateNoDue", FollowUpRow::Late{2}),
        row("undatedEarly", FollowUpRow::NotSure{}, std::nullopt, "2026-02-01"),
        row("late", FollowUpRow::Late{5}, "2026-03-05"),
        row("dueSooner", FollowUpRow::Renegotiated{}, "2026-03-12"),
        pinned,
    };
    // The important open row leads. Late rows follow, with the dated one before the undated one,
    // then rows by due day, 12 before 20 March. Undated rows run from the oldest said day, and
    // done rows close the list from 8 down to 1 March.
    EXPECT_EQ(ids(P::byTime(rows)),
              (std::vector<std::string>{"pinned", "late", "lateNoDue", "dueSooner", "dueLater", "undatedEarly",
                                        "undatedLate", "doneLate", "importantDone", "doneEarly"}));
}

TEST(FollowUpsPresentationTest, ByPerson) {
    FollowUpRow lower = row("a");
    lower.who = "mirel";
    // With a blank key the rows have to be grouped by name, and the two spellings differ in case.
    lower.whoKey = "";
    FollowUpRow upper = row("b", FollowUpRow::Live{}, std::nullopt, "2026-03-02");
    upper.who = "Mirel";
    upper.whoKey = "";
    auto groups = P::byPerson({lower, upper});
    ASSERT_EQ(groups.size(), 1u);
    // The lower-cased name stands in for the missing key, which is what brings both rows into one
    // group.
    EXPECT_EQ(groups[0].whoKey, "mirel");
    // The capitalised spelling is preferred for the heading, even though it comes from the second
    // row.
    EXPECT_EQ(groups[0].who, "Mirel");
    EXPECT_EQ(ids(groups[0].rows), (std::vector<std::string>{"a", "b"}));

    // Two open rows against three: the larger group leads; done rows don't count.
    std::vector<FollowUpRow> rows;
    for (const char* id : {"v1", "v2"}) {
        rows.push_back(row(id));
        rows.back().whoKey = "name:venna";
        rows.back().who = "venna";
    }
    for (const char* id : {"m1", "m2", "m3"}) rows.push_back(row(id));
    // Gives this group four rows against three, so ordering by total size would put it first.
    for (const char* id : {"d1", "d2"}) {
        rows.push_back(row(id, FollowUpRow::Done{"2026-03-01", "", "x"}));
        rows.back().whoKey = "name:venna";
        rows.back().who = "\u00E9va"; // lower-case, not ASCII
    }
    groups = P::byPerson(rows);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].whoKey, "name:mirel");
    EXPECT_EQ(groups[0].openCount(), 3);
    // The two done rows stay in the group but are not counted, so its open count is 2 and it comes
    // second.
    EXPECT_EQ(groups[1].openCount(), 2);
    EXPECT_EQ(groups[1].rows.size(), 4u);
    EXPECT_EQ(groups[1].who, "venna"); // nobody capitalised: the first row's
}

TEST(FollowUpsPresentationTest, StatusPills) {
    struct Case {
        const char* name;
        FollowUpRow row;
        P::Pill pill;
        std::string text;
    };
    // No due day was understood, but the spoken words are kept, and the pill shows them without
    // "Due" in front.
    FollowUpRow spoken = row("s");
    spoken.dueRaw = "after the offsite";
    FollowUpRow movedSpoken = row("ms", FollowUpRow::Renegotiated{});
    movedSpoken.dueRaw = "Friday";
    // Covers the fallbacks in turn: a relative word for today and tomorrow, weekday and date after
    // that, the year when it is not the current one, and unreadable text as it stands. Moved rows
    // use the new day, then the spoken words, then "no date".
    const Case cases[] = {
        {"due today", row("a", FollowUpRow::Live{}, today), Pill::Due{"today"}, "Due today"},
        {"due tomorrow", row("b", FollowUpRow::Live{}, "2026-03-11"), Pill::Due{"tomorrow"}, "Due tomorrow"},
        {"due later", row("c", FollowUpRow::Live{}, "2026-03-20"), Pill::Due{"Fri Mar 20"}, "Due Fri Mar 20"},
        {"due next year", row("c2", FollowUpRow::Live{}, "2027-01-04"), Pill::Due{"Mon Jan 4, 2027"},
         "Due Mon Jan 4, 2027"},
        {"due unreadable", row("c3", FollowUpRow::Live{}, "soon"), Pill::Due{"soon"}, "Due soon"},
        {"spoken due", spoken, Pill::SaidAs{"after the offsite"}, "after the offsite"},
        {"no date", row("d"), Pill::NoDate{}, "No date"},
        {"not sure like live", row("e", FollowUpRow::NotSure{}, "2026-03-11"), Pill::Due{"tomorrow"}, "Due tomorrow"},
        {"late", row("f", FollowUpRow::Late{3}), Pill::Late{"3 days late"}, "3 days late"},
        {"done", row("g", FollowUpRow::Done{}), Pill::Done{}, "Done"},
        {"moved to a day", row("h", FollowUpRow::Renegotiated{std::nullopt, today, "", ""}), Pill::Moved{"today"},
         "Moved \u00B7 today"},
        {"moved from words", movedSpoken, Pill::Moved{"Friday"}, "Moved \u00B7 Friday"},
        {"moved nowhere", row("i", FollowUpRow::Renegotiated{}), Pill::Moved{"no date"}, "Moved \u00B7 no date"},
    };
    // The pill and its text are checked separately, since the Due pill holds "today" and the word
    // "Due" is added by the text function.
    for (const Case& c : cases) {
        EXPECT_EQ(P::statusPill(c.row, today), c.pill) << c.name;
        EXPECT_EQ(P::text(P::statusPill(c.row, today)), c.text) << c.name;
    }
    // The same words in another kind of pill are not equal, so the comparison takes the kind into
    // account.
    EXPECT_NE(P::Pill(Pill::Due{"x"}), P::Pill(Pill::SaidAs{"x"}));
    // One day takes the singular, and zero takes the plural.
    EXPECT_EQ(P::lateBy(1), "1 day late");
    EXPECT_EQ(P::lateBy(0), "0 days late");
    // Yesterday gets no relative word and is shown like any other date.
    EXPECT_EQ(P::dueLabel("2026-03-09", today), "Mon Mar 9");
    // When today cannot be read, the due day is returned unformatted, since neither its distance
    // nor the current year is known.
    EXPECT_EQ(P::dueLabel("2026-03-11", "never"), "2026-03-11");
}

TEST(FollowUpsPresentationTest, Labels) {
    FollowUpRow r = row("a");
    r.who = "Mirel Valdt";
    // The row has the default direction, in which the user owes, so the counterpart is the person
    // the promise goes to.
    EXPECT_EQ(P::counterpart(r), "to Mirel Valdt");
    EXPECT_EQ(P::directionLabel(r), "You owe");
    // Every direction but the user's own takes the labels for something owed to the user, and this
    // value shows that.
    r.direction = CommitmentDirection::other;
    EXPECT_EQ(P::counterpart(r), "from Mirel Valdt");
    EXPECT_EQ(P::directionLabel(r), "Owed to you");
    r.status = FollowUpRow::NotSure{};
    // A doubtful row gets no direction label, whatever direction it holds.
    EXPECT_EQ(P::directionLabel(r), std::nullopt);

    r.sourceTitle = "Pricing sync";
    r.sourceDate = "2025-12-30";
    // The source day has no weekday, and its year is shown because it is not the current one.
    EXPECT_EQ(P::sourceLabel(r, today), "Pricing sync \u00B7 Dec 30, 2025");
    EXPECT_EQ(P::recurrenceLabel(r, today), std::nullopt);
    // The ids are empty on purpose: the label needs the count and the first day alone.
    r.recurrence = FollowUpRow::Recurrence{3, "2026-02-01", {}};
    EXPECT_EQ(P::recurrenceLabel(r, today), "Came up 3 times since Feb 1");

    // An exact "Me" becomes "You", while lower-case "me" is left as it is. A blank speaker gives
    // no label at all.
    const std::pair<std::string, std::optional<std::string>> speakers[] = {
        {"", std::nullopt}, {"Me", "You"}, {"me", "me"}, {"Venna", "Venna"}};
    for (const auto& [speaker, label] : speakers) {
        r.speaker = speaker;
        EXPECT_EQ(P::speakerLabel(r), label) << speaker;
    }
}

TEST(FollowUpsPresentationTest, ShowsAvatar) {
    // Key and name must both point to a person. A blank or generic key fails beside a real name,
    // and "Speaker 2" fails beside a real email key. A one-letter name is enough.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"name:mirel", "Mirel", true},         {"", "Mirel", false},         {"name:someone", "Mirel", false},
        {"email:x@y.org", "Speaker 2", false}, {"email:x@y.org", "X", true}, {"name:speaker 4", "Someone", false},
    };
    for (const auto& [key, who, shows] : cases) {
        FollowUpRow r = row("a");
        r.whoKey = key;
        r.who = who;
        EXPECT_EQ(P::showsAvatar(r), shows) << key << " / " << who;
    }
}

TEST(FollowUpsPresentationTest, LedgerViews) {
    FollowUpsLedger ledger;
    ledger.youOweLate = {row("yl", FollowUpRow::Late{1})};
    ledger.youOweLive = {row("yv")};
    ledger.owedLate = {row("ol", FollowUpRow::Late{2}), row("ol2", FollowUpRow::Late{3})};
    ledger.owedLive = {row("ov")};
    ledger.changed = {row("ch", FollowUpRow::Renegotiated{})};
    ledger.closed = {row("cl", FollowUpRow::Done{})};
    ledger.notSure = {row("ns", FollowUpRow::NotSure{})};
    ledger.older = {row("old")};
    // Runs through the sections in ledger order and leaves out doubtful, closed and older rows.
    EXPECT_EQ(ids(P::openRows(ledger)), (std::vector<std::string>{"yl", "yv", "ol", "ol2", "ov", "ch"}));
    // Adds the doubtful rows and then the closed ones at the end. The older section is still left
    // out.
    EXPECT_EQ(ids(P::allRows(ledger)), (std::vector<std::string>{"yl", "yv", "ol", "ol2", "ov", "ch", "ns", "cl"}));
    // One late row owed by the user and two owed to the user make 3.
    EXPECT_EQ(P::lateCount(ledger), 3);
    // A doubtful row counts as open when asked on its own, although the list of open rows above
    // does not contain it.
    EXPECT_TRUE(P::isOpen(ledger.notSure[0]));
    EXPECT_TRUE(P::isOpen(ledger.changed[0]));
    EXPECT_FALSE(P::isOpen(ledger.closed[0]));
    EXPECT_TRUE(P::isLate(ledger.owedLate[0]));
    EXPECT_TRUE(P::isDone(ledger.closed[0]));
}

} // namespace
} // namespace ostrel
