/*
 * Checks how a move, its state and its sources are resolved into what is shown: numbered claims,
 * stretches of cited turns, an evidence standing and the changes between revisions. Claims are
 * numbered by where the move cites them, their turn ids are located in the source, and the
 * resulting stretches grow by context and merge. Most expected positions are zero-based indexes
 * into the source, while an index into an exchange's turns counts from the start of its stretch.
 */
#include "OstrelMemoryKit/Moves/MoveEvidence.h"

#include <gtest/gtest.h>

#include <limits>

#include "MovesFixtures.h"

namespace ostrel {
namespace {

using moves_fixtures::claim;
using moves_fixtures::line;
using moves_fixtures::promptMove;
using moves_fixtures::source;
using moves_fixtures::turnTexts;

// Maps the turns of an exchange back to their indexes in the source. The exchange must come from
// that source, because the lookup result is dereferenced unchecked.
std::vector<int64_t> positions(const ResolvedExchange& exchange, const MoveSource& src) {
    std::vector<int64_t> out;
    for (const ResolvedTurn& turn : exchange.turns) out.push_back(static_cast<int64_t>(*src.turnIndex(turn.id)));
    return out;
}

TEST(MoveEvidence, NumbersClaimsInInviteLineAndOpenItemOrder) {
    PreparedMove move = promptMove();
    // Listed out of order on purpose: the invite cites A, the line B and the open item C, which
    // gives 1, 2 and 3. R is cited only by a revision's reason and gets no number, so three claims
    // remain.
    move.claims = {claim("B", "m-1", {}), claim("A", "m-1", {}), claim("C", "m-1", {}), claim("R", "m-1", {})};
    move.invite = Invite{.title = "Call", .date = "2026-03-11", .cites = {.date = {"A"}}};
    move.blocks[0].lines[0].claimIds = {"B", "zz", "B"};
    move.unresolved = {Unresolved{.id = "u1", .text = "Who?", .claimIds = {"C"}}};
    MoveState state = MoveLifecycle::initial(move, Preparation::ready);
    state.revisions[0].reason = Revision::Reason{.text = "why", .claimIds = {"R"}};
    const ResolvedMove resolved = MoveEvidence::resolve(move, state, {});
    ASSERT_EQ(resolved.claims.size(), 3u);
    EXPECT_EQ(resolved.claims[0].id(), "A");
    EXPECT_EQ(resolved.claims[1].id(), "B");
    EXPECT_EQ(resolved.claims[2].n, 3);
    // The unknown id zz yields no anchor and the repeated B yields two, while the claim ids
    // themselves are kept exactly as written.
    EXPECT_EQ(resolved.blocks[0].lines[0].anchors, (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(resolved.blocks[0].lines[0].claimIds, (std::vector<std::string>{"B", "zz", "B"}));
    EXPECT_EQ(resolved.unresolved[0].anchors, std::vector<int64_t>{3});
    EXPECT_EQ(resolved.candidate, std::nullopt);
    EXPECT_EQ(resolved.changes, std::nullopt);
    EXPECT_EQ(resolved.source, std::nullopt);
    // The claims point to m-1 but no sources are given; an absent source does not count as stale.
    EXPECT_EQ(resolved.evidence, EvidenceStanding::verified);
}

TEST(MoveEvidence, IndexesThatNameNoRevisionShowTheBaseWithEdits) {
    const PreparedMove move = promptMove();
    MoveState state = MoveLifecycle::initial(move, Preparation::ready);
    Revision other = MoveLifecycle::baseRevision(move);
    other.id = "r2";
    other.blocks[0].lines[0].text = "Changed";
    state.revisions.push_back(other);
    state.edits = {{"l2", "Mine"}};
    const int64_t big = std::numeric_limits<int64_t>::max();
    const int64_t small = std::numeric_limits<int64_t>::min();
    struct Case {
        int64_t current;
        std::optional<int64_t> candidate;
        size_t revisions;
    };
    // Covers indexes below zero, past the end and at both limits of int64_t. In the second case
    // the list is cut to one revision, so 5 and 1 both miss. In the last two the current index is
    // good and only the candidate is not: 2 is one past the end of two revisions.
    const Case cases[] = {{-1, std::nullopt, 2}, {5, 1, 1}, {big, big, 2}, {small, small, 2}, {0, -1, 2}, {0, 2, 2}};
    for (const Case& c : cases) {
        MoveState damaged = state;
        damaged.revisions.resize(c.revisions);
        damaged.current = c.current;
        damaged.candidate = c.candidate;
        const ResolvedMove resolved = MoveEvidence::resolve(move, damaged, {});
        if (c.current == 0) {
            EXPECT_EQ(resolved.revision, damaged.revisions[0]);
        } else {
            EXPECT_EQ(resolved.revision, MoveLifecycle::baseRevision(move)) << c.current;
        }
        EXPECT_EQ(resolved.candidate, std::nullopt) << c.current;
        EXPECT_EQ(resolved.changes, std::nullopt) << c.current;
        // The edit is tied to line id l2, so it still applies when the base revision stands in for
        // the one the index failed to name.
        EXPECT_EQ(resolved.lines()[1].text, "Mine");
        EXPECT_TRUE(resolved.lines()[1].edited);
        // The reducer treats the same indexes as naming nothing.
        EXPECT_EQ(MoveLifecycle::reduce(damaged, MoveAction::Adopt{"t"}), damaged);
    }

    MoveState empty = state;
    empty.revisions.clear();
    EXPECT_EQ(MoveEvidence::resolve(move, empty, {}).revision, MoveLifecycle::baseRevision(move));

    MoveState waiting = state;
    // Index 0 does name a revision, so a change list exists, but it is empty. That differs from
    // the nullopt above, which means there is no candidate to compare with.
    waiting.candidate = 0;
    const ResolvedMove same = MoveEvidence::resolve(move, waiting, {});
    ASSERT_TRUE(same.changes.has_value());
    EXPECT_TRUE(same.changes->empty());
}

TEST(MoveEvidence, ContextGrowsAcrossSmallGapsOnly) {
    struct Case {
        std::optional<double> before;
        bool grows;
    };
    // The cited turn 5 is at 185, so the gaps before it are 85, 90 and 91: 90 still grows and 91
    // does not. A missing time does not stop the growth.
    const Case cases[] = {{100.0, true}, {95.0, true}, {94.0, false}, {std::nullopt, true}};
    for (const Case& c : cases) {
        const MoveSource src = source("m-1", turnTexts(8), {0, 0, 0, 0, c.before, 185.0, 186.0, 500.0});
        const auto [first, last] = MoveEvidence::withContext(src, 5, 5);
        EXPECT_EQ(first, c.grows ? 4 : 5) << (c.before ? *c.before : -1);
        // The next turn is 1 after the cited one and is taken in; the one after that is 314 later
        // and stays out.
        EXPECT_EQ(last, 6);
    }
    // The stretch already covers the whole source, so growth must stop at both ends and not give
    // -1 or 3.
    const MoveSource plain = source("m-1", turnTexts(3));
    EXPECT_EQ(MoveEvidence::withContext(plain, 0, 2), (std::pair<int64_t, int64_t>{0, 2}));
}

TEST(MoveEvidence, MergesOverlappingStretchesWithEqualFlags) {
    const MoveSource src = source("m-1", turnTexts(12), std::vector<std::optional<double>>(12, 0.0));
    // With all times 0 every stretch grows one turn each side.
    const auto ids = [&](std::vector<int> at) {
        std::vector<std::string> out;
        for (int i : at) out.push_back(src.turns[static_cast<size_t>(i)].id);
        return out;
    };
    const MoveSources sources{{"m-1", src}};
    const auto overlap =
        MoveEvidence::exchanges({claim("a", "m-1", ids({3, 5})), claim("b", "m-1", ids({5, 8}))}, sources);
    ASSERT_EQ(overlap.size(), 1u);
    EXPECT_EQ(positions(overlap[0], src), (std::vector<int64_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(overlap[0].claimIds, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(overlap[0].turns[3].claimIds, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(overlap[0].turns[0].cited);

    // The stretches 2-4 and 5-7 are neighbours but share no turn, so they stay two.
    const auto touching = MoveEvidence::exchanges({claim("a", "m-1", ids({3})), claim("b", "m-1", ids({6}))}, sources);
    ASSERT_EQ(touching.size(), 2u);
    EXPECT_EQ(touching[0].key, "m-1:" + src.turns[2].id + "-" + src.turns[4].id);

    // Both claims cite the same turn, but the second is flagged earlier, which keeps them apart.
    // Their keys are equal, so a key alone does not tell two exchanges apart.
    const auto flags =
        MoveEvidence::exchanges({claim("a", "m-1", ids({3})), claim("b", "m-1", ids({3}), true)}, sources);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].key, flags[1].key);
    EXPECT_EQ(flags[0].anchors, std::vector<int64_t>{1});
    EXPECT_TRUE(flags[1].earlier);
}

TEST(MoveEvidence, StaleMovedAndMissingTurnIds) {
    const std::vector<std::string> texts = turnTexts(10);
    const MoveSource src = source("m-1", texts, std::vector<std::optional<double>>(10, 1000.0 * 0));
    const MoveSources sources{{"m-1", src}};
    PreparedMove move = promptMove();
    // Names a position that exists, with the hash of words that are not there, so the id is stale
    // and not missing.
    const std::string stale7 = TranscriptTurnID::make(7, "words said before an edit");
    move.claims = {claim("k", "m-1", {src.turns[3].id, stale7})};
    // The line has to cite the claim, because only cited claims are numbered and resolved.
    move.blocks[0].lines[0].claimIds = {"k"};
    ResolvedMove resolved = MoveEvidence::resolve(move, MoveLifecycle::initial(move, Preparation::ready), sources);
    EXPECT_EQ(resolved.evidence, EvidenceStanding::stale);
    ASSERT_EQ(resolved.exchanges.size(), 1u);
    // Positions 3 and 7 grow to 2-8. The changed turn 7 is therefore at index 5 and the cited turn
    // 3 at index 1.
    EXPECT_EQ(positions(resolved.exchanges[0], src), (std::vector<int64_t>{2, 3, 4, 5, 6, 7, 8}));
    const ResolvedTurn& seventh = resolved.exchanges[0].turns[5];
    EXPECT_TRUE(seventh.changed);
    EXPECT_FALSE(seventh.cited);
    EXPECT_TRUE(resolved.exchanges[0].turns[1].cited);
    EXPECT_EQ(resolved.source, src);

    // Text now at position 6 under an id that says position 2: cited there.
    move.claims = {claim("k", "m-1", {TranscriptTurnID::make(1, texts[6])})};
    resolved = MoveEvidence::resolve(move, MoveLifecycle::initial(move, Preparation::ready), sources);
    EXPECT_EQ(resolved.evidence, EvidenceStanding::verified);
    ASSERT_EQ(resolved.exchanges.size(), 1u);
    // The stretch is 5-7, so the moved turn is the middle one. A text found elsewhere counts as
    // verified.
    EXPECT_TRUE(resolved.exchanges[0].turns[1].cited);
    EXPECT_EQ(resolved.exchanges[0].turns[1].id, src.turns[6].id);

    // One id is well formed but matches no turn, the other is malformed. Both make the evidence
    // stale and, with no position found, leave no exchange.
    move.claims = {claim("k", "m-1", {"t999-abcdef", "garbage"})};
    resolved = MoveEvidence::resolve(move, MoveLifecycle::initial(move, Preparation::ready), sources);
    EXPECT_EQ(resolved.evidence, EvidenceStanding::stale);
    EXPECT_TRUE(resolved.exchanges.empty());

    move.claims = {claim("k", "elsewhere", {"t001-abcdef"})};
    resolved = MoveEvidence::resolve(move, MoveLifecycle::initial(move, Preparation::ready), sources);
    EXPECT_EQ(resolved.evidence, EvidenceStanding::verified);
    EXPECT_TRUE(resolved.exchanges.empty());
    EXPECT_EQ(MoveEvidence::exchange("k", resolved), std::nullopt);
}

TEST(MoveEvidence, DiffsLinesOpenItemsAndTheInviteTime) {
    Revision old;
    old.blocks = {
        MoveBlock{.id = "b", .label = "Goal", .lines = {line("l1", "one"), line("l2", "two"), line("l1", "dup")}}};
    old.unresolved = {Unresolved{.id = "u1", .text = "a"}, Unresolved{.id = "u2", .text = "b"}};
    old.invite = Invite{.title = "Call", .date = "2026-03-04", .time = "14:30"};
    EXPECT_TRUE(MoveEvidence::diffRevisions(old, old).empty());

    Revision retitled = old;
    retitled.invite->title = "Other";
    retitled.invite->with = {"Ana"};
    // Only the date and time of an invite are compared, so a new title or guest is not reported as
    // a change.
    EXPECT_TRUE(MoveEvidence::diffRevisions(old, retitled).empty());

    Revision retimed = old;
    retimed.invite->time = "15:00";
    EXPECT_EQ(MoveEvidence::diffRevisions(old, retimed),
              (std::vector<LineChange>{
                  {"invite.when", "When", LineChange::Kind::changed, "Wed Mar 4, 14:30", "Wed Mar 4, 15:00"}}));

    Revision next;
    next.blocks = {MoveBlock{.id = "b", .label = "Plan", .lines = {line("l3", "three"), line("l1", "one!")}}};
    next.unresolved = {Unresolved{.id = "u1", .text = "a2"}, Unresolved{.id = "u3", .text = "c"}};
    // The invite comes first, then lines in the order of the new revision, then lines that are
    // gone, and open items follow the same pattern. A removed line keeps its old label, Goal, and
    // the others take the new one, Plan. The second l1 in the old revision is ignored: "one" is
    // compared and "dup" gives no entry.
    const std::vector<LineChange> expected = {
        {"invite.when", "When", LineChange::Kind::removed, "Wed Mar 4, 14:30", std::nullopt},
        {"l3", "Plan", LineChange::Kind::added, std::nullopt, "three"},
        {"l1", "Plan", LineChange::Kind::changed, "one", "one!"},
        {"l2", "Goal", LineChange::Kind::removed, "two", std::nullopt},
        {"u1", "Not decided yet", LineChange::Kind::changed, "a", "a2"},
        {"u3", "Not decided yet", LineChange::Kind::added, std::nullopt, "c"},
        {"u2", "Not decided yet", LineChange::Kind::removed, "b", std::nullopt},
    };
    EXPECT_EQ(MoveEvidence::diffRevisions(old, next), expected);
}

TEST(MoveEvidence, ClaimPoolTakesTheLastRevisionsClaim) {
    PreparedMove move = promptMove();
    move.claims = {claim("k", "m-1", {})};
    Revision r;
    r.claims = {claim("k", "m-2", {})};
    const auto pool = MoveEvidence::claimPool(move, {r});
    // The move and the revision both define k, and the revision's version replaces the move's.
    EXPECT_EQ(pool.at("k").refs[0].sourceId, "m-2");
    EXPECT_EQ(rawValue(EvidenceStanding::stale), "stale");
    // Raw values are matched with their case, so a capital letter makes the value unknown.
    EXPECT_EQ(evidenceStandingFromRawValue("Stale"), std::nullopt);
    EXPECT_EQ(lineChangeKindFromRawValue("removed"), LineChange::Kind::removed);
}

} // namespace
} // namespace ostrel
