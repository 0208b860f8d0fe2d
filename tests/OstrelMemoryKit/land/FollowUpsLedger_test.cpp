// Follow-up rows (status, recurrence, lastTouched) and the ledger's queries.
#include "OstrelMemoryKit/Land/FollowUpsLedger.h"

#include <gtest/gtest.h>

#include "LandTestSupport.h"

namespace ostrel {
namespace {

using land_test::ids;

// The text is built from the person key, so "name:mirel" gives "w-name:mirel". Due, status and the
// source fields keep their defaults, and a test that needs other values sets them on the returned
// row.
FollowUpRow row(std::string id, std::string whoKey, CommitmentDirection direction = CommitmentDirection::userOwes) {
    return {.id = std::move(id),
            .direction = direction,
            .what = "w-" + whoKey,
            .who = "Who",
            .whoKey = whoKey,
            .said = "2025-03-01"};
}

// Overloads the imported helper for the stage's follow-up type. The element type picks the
// version, so results of open and of openRows can be compared the same way.
std::vector<std::string> ids(const std::vector<LandOpenFollowUp>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// One matching row in every section, another person's row in each as well.
FollowUpsLedger fullLedger() {
    // The pointers taken below refer to this local ledger and are used just inside this function,
    // so returning the ledger by value leaves nothing dangling.
    FollowUpsLedger ledger;
    std::vector<FollowUpRow>* sections[] = {&ledger.youOweLate, &ledger.youOweLive, &ledger.owedLate, &ledger.owedLive,
                                            &ledger.changed,    &ledger.closed,     &ledger.notSure,  &ledger.older};
    // Runs parallel to the section pointers: a name at index i labels the rows of section i. A new
    // section needs an entry in both arrays and a higher loop bound.
    const char* names[] = {"yoLate", "yoLive", "owLate", "owLive", "changed", "closed", "notSure", "older"};
    for (size_t i = 0; i < 8; ++i) {
        // Mirel's row goes in before Venna's in each section, and the two-person expectation below
        // relies on that order.
        sections[i]->push_back(row(names[i], "name:mirel"));
        sections[i]->push_back(row(std::string(names[i]) + "-other", "name:venna"));
    }
    return ledger;
}

TEST(FollowUpRowTest, DefaultsAndDerivedValues) {
    const FollowUpRow plain{.id = "c-00000001", .said = "2025-03-01"};
    EXPECT_EQ(plain.direction, CommitmentDirection::userOwes);
    EXPECT_EQ(plain.certainty, Certainty::recorded);
    // The status is a variant, so the expected alternative is wrapped in Status to compare like
    // with like.
    EXPECT_EQ(plain.status, FollowUpRow::Status(FollowUpRow::Live{}));
    EXPECT_FALSE(plain.recurrence);
    EXPECT_FALSE(plain.important);
    // Without a renegotiation, the day the promise was said is the last touch.
    EXPECT_EQ(plain.lastTouched(), "2025-03-01");
    EXPECT_EQ(FollowUpRow::markedByYou, "marked by you");

    FollowUpRow moved = plain;
    moved.status = FollowUpRow::Renegotiated{.sourceTitle = "Weekly", .sourceDate = "2025-03-10"};
    // The later of the two days counts: the renegotiation on 10 March beats the promise said on 1
    // March.
    EXPECT_EQ(moved.lastTouched(), "2025-03-10");
    moved.said = "2025-03-12";
    // Now the said day, 12 March, is the later one, so the renegotiation on 10 March no longer
    // decides.
    EXPECT_EQ(moved.lastTouched(), "2025-03-12");
    // A done status carries a day too, but only a renegotiation touches the row.
    moved.status = FollowUpRow::Done{.confirmedOn = "2025-04-01"};
    EXPECT_EQ(moved.lastTouched(), "2025-03-12");
}

TEST(FollowUpRowTest, StatusEqualityComparesCaseAndPayload) {
    using S = FollowUpRow::Status;
    // The same alternative with another payload is another status: 3 days late is not 4 days late.
    EXPECT_NE(S(FollowUpRow::Late{3}), S(FollowUpRow::Late{4}));
    EXPECT_EQ(S(FollowUpRow::Late{3}), S(FollowUpRow::Late{3}));
    EXPECT_NE(S(FollowUpRow::Live{}), S(FollowUpRow::NotSure{}));
    EXPECT_NE(S(FollowUpRow::Renegotiated{.from = "2025-03-01"}),
              S(FollowUpRow::Renegotiated{.from = "2025-03-01", .to = "2025-03-05"}));
    // The two differ in the second field alone, the quote, which is enough to make them unequal.
    EXPECT_NE(S(FollowUpRow::Done{"2025-03-01", "", "x"}), S(FollowUpRow::Done{"2025-03-01", "q", "x"}));
    // Pins the order of the alternatives from Late at 0 to NotSure at 4. Reordering the variant
    // changes these indexes.
    EXPECT_EQ(S(FollowUpRow::Late{}).index(), 0u);
    EXPECT_EQ(S(FollowUpRow::NotSure{}).index(), 4u);

    const FollowUpRow::Recurrence a{2, "2025-01-01", {"c-2", "c-1"}};
    // The ids are an ordered list, so the same two ids swapped make a different recurrence.
    EXPECT_NE(a, (FollowUpRow::Recurrence{2, "2025-01-01", {"c-1", "c-2"}}));
    FollowUpRow left{.id = "c-1", .recurrence = a};
    FollowUpRow right = left;
    EXPECT_EQ(left, right);
    // Changes the copy's optional in place. A count of 3 against 2 must reach the row's own
    // equality.
    right.recurrence->count = 3;
    EXPECT_NE(left, right);
}

TEST(FollowUpsLedgerTest, IsEmptyLooksOnlyAtSections) {
    FollowUpsLedger ledger;
    EXPECT_TRUE(ledger.isEmpty());
    // The meeting count, pinned ids and day describe the ledger without adding a row, so it still
    // counts as empty.
    ledger.meetingsRead = 4;
    ledger.pinnedIDs = {"c-00000001", "c-00000002"};
    ledger.today = "2025-03-01";
    EXPECT_TRUE(ledger.isEmpty());
    // A row in the older section is enough to make the ledger non-empty, even though open does not
    // offer that section.
    ledger.older.push_back(row("c-1", "name:mirel"));
    EXPECT_FALSE(ledger.isEmpty());
    EXPECT_EQ(FollowUpsLedger{}, FollowUpsLedger());
}

TEST(FollowUpsLedgerTest, OpenOffersLateRowsFirstAndNeverClosedOrDoubtful) {
    const FollowUpsLedger ledger = fullLedger();
    // The limit of 100 exceeds the matches, so this shows the full order: late rows of both
    // directions, then live ones, then changed. Closed, doubtful and older rows are missing.
    EXPECT_EQ(ids(ledger.open({"name:mirel"}, 100)),
              (std::vector<std::string>{"yoLate", "owLate", "yoLive", "owLive", "changed"}));
    // The limit applies after the late-first ordering, so the second place goes to a late row owed
    // to the user and not to yoLive.
    EXPECT_EQ(ids(ledger.open({"name:mirel"}, 2)), (std::vector<std::string>{"yoLate", "owLate"}));
    // With two keys, both people's rows of one section come before the next section. The third
    // place therefore goes to owLate and the limit drops owLate-other.
    EXPECT_EQ(ids(ledger.open({"name:mirel", "name:venna"}, 3)),
              (std::vector<std::string>{"yoLate", "yoLate-other", "owLate"}));
}

TEST(FollowUpsLedgerTest, OpenRowsKeepsTheLedgerOrder) {
    const FollowUpsLedger ledger = fullLedger();
    // No limit is set. Unlike open, this keeps the user's late and live rows together before those
    // owed to the user.
    EXPECT_EQ(ids(ledger.openRows({"name:mirel"}, std::nullopt, false)),
              (std::vector<std::string>{"yoLate", "yoLive", "owLate", "owLive", "changed"}));
    // The last argument adds the older section at the end, while closed and doubtful rows stay
    // out.
    EXPECT_EQ(ids(ledger.openRows({"name:mirel"}, std::nullopt, true)),
              (std::vector<std::string>{"yoLate", "yoLive", "owLate", "owLive", "changed", "older"}));
    // The same limit of 2 gives yoLate and yoLive here, where open gives the two late rows.
    EXPECT_EQ(ids(ledger.openRows({"name:mirel"}, 2, true)), (std::vector<std::string>{"yoLate", "yoLive"}));
}

TEST(FollowUpsLedgerTest, NothingMatchesWithoutKeysALimitOrAnExactKey) {
    const FollowUpsLedger ledger = fullLedger();
    struct Case {
        const char* name;
        std::set<std::string> keys;
        int64_t limit;
    };
    // A zero or negative limit yields nothing and does not mean unlimited. Keys are compared
    // exactly, so a capital letter or a trailing blank is enough to miss.
    const Case cases[] = {
        {"no keys", {}, 10},
        {"limit 0", {"name:mirel"}, 0},
        {"negative limit", {"name:mirel"}, -3},
        {"case differs", {"name:Mirel"}, 10},
        {"blank differs", {"name:mirel "}, 10},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ledger.open(c.keys, c.limit).empty()) << c.name;
        // Older rows are included, so the emptiness comes from the keys or the limit and not from
        // a skipped section.
        EXPECT_TRUE(ledger.openRows(c.keys, c.limit, true).empty()) << c.name;
    }
    // An empty key set matches nobody, even when no limit is given.
    EXPECT_TRUE(ledger.openRows({}, std::nullopt, true).empty());
}

TEST(FollowUpsLedgerTest, OpenConvertsARowToAStageFollowUp) {
    FollowUpsLedger ledger;
    FollowUpRow owed = row("c-0000000a", "email:mirel@x.org", CommitmentDirection::owedToUser);
    owed.who = "Mirel Valdt";
    owed.what = "review the contract";
    ledger.owedLive.push_back(owed);
    // This row keeps the default direction and has a due day, so the two rows together cover both
    // direction strings and both states of due.
    FollowUpRow due = row("c-0000000b", "email:mirel@x.org");
    due.due = "2025-03-05";
    ledger.changed.push_back(due);

    const auto offered = ledger.open({"email:mirel@x.org"}, 5);
    // Stops the test here on a wrong size, because the lines below index into the result.
    ASSERT_EQ(offered.size(), 2u);
    // The direction enum becomes the string the stage uses, and a missing due day stays empty. The
    // live row comes first because open reads the changed section last.
    EXPECT_EQ(offered[0], (LandOpenFollowUp{.id = "c-0000000a",
                                            .direction = "owed_to_user",
                                            .who = "Mirel Valdt",
                                            .what = "review the contract",
                                            .due = std::nullopt}));
    EXPECT_EQ(offered[1].direction, "user_owes");
    EXPECT_EQ(offered[1].due, "2025-03-05");
}

} // namespace
} // namespace ostrel
