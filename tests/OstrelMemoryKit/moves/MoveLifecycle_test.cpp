/*
 * Runs the move state through its reducer, one action at a time, and checks the state that comes
 * back. A state holds a list of revisions with an index for the current one and, at times, one for
 * a waiting candidate; edits and conflicts are kept beside them by line id. The tests cover which
 * actions are refused, when a new revision takes over or waits, and how the event log grows and is
 * cut.
 */
#include "OstrelMemoryKit/Moves/MoveLifecycle.h"

#include <gtest/gtest.h>

#include "MovesFixtures.h"

namespace ostrel {
namespace {

using moves_fixtures::line;
using moves_fixtures::promptMove;

// The label is built from the id, so an event note such as "Label r2" tells which revision a step
// was about.
Revision revisionWith(std::string id, std::vector<MoveLine> lines, std::vector<Claim> claims = {}) {
    Revision revision;
    revision.id = id;
    revision.label = "Label " + id;
    revision.at = "t";
    revision.blocks = {MoveBlock{.id = "b1", .label = "Goal", .lines = std::move(lines)}};
    revision.claims = std::move(claims);
    return revision;
}

MoveState readyState() { return MoveLifecycle::initial(promptMove(), Preparation::ready); }

TEST(MoveLifecycle, InitialStateAndBaseRevision) {
    PreparedMove move = promptMove();
    // The move is given a claim so that the empty claims of the base revision mean something: the
    // revision copies title and blocks but not the claims.
    move.claims = {moves_fixtures::claim("k1", "m-1", {})};
    const Revision base = MoveLifecycle::baseRevision(move);
    EXPECT_EQ(base.id, "mv-0000abcd#prepared");
    EXPECT_EQ(base.label, "Prepared");
    EXPECT_EQ(base.at, move.preparedAt);
    EXPECT_TRUE(base.claims.empty());
    EXPECT_EQ(base.title, move.title);
    EXPECT_EQ(base.blocks, move.blocks);

    const MoveState ready = MoveLifecycle::initial(move, Preparation::ready);
    ASSERT_EQ(ready.events.size(), 1u);
    EXPECT_EQ(ready.events[0], (MoveEvent{.at = move.preparedAt, .kind = MoveEventKind::prepared, .note = {}}));
    EXPECT_EQ(ready.revisions, std::vector<Revision>{base});
    EXPECT_EQ(ready.current, 0);
    // Only a ready start logs a prepared event; the other three preparations begin with an empty
    // log.
    for (Preparation other : {Preparation::preparing, Preparation::failed, Preparation::paused})
        EXPECT_TRUE(MoveLifecycle::initial(move, other).events.empty());
}

TEST(MoveLifecycle, IneffectiveActionsReturnTheStateUntouched) {
    MoveState dismissed = readyState();
    dismissed.dismissed = true;
    // There is a single revision, so 7 is out of range. The candidate is set to the valid 0 so
    // that the bad current index alone can be the reason adopting is refused.
    MoveState badCurrent = readyState();
    badCurrent.current = 7;
    badCurrent.candidate = 0;
    MoveState negative = readyState();
    negative.current = -1;
    negative.candidate = 0;
    MoveState badCandidate = readyState();
    badCandidate.candidate = 9;
    struct Case {
        const char* name;
        MoveState state;
        MoveAction action;
    };
    const Case cases[] = {
        {"edit unknown line", readyState(), MoveAction::Edit{"nope", "x", "t"}},
        {"edit with current out of range", badCurrent, MoveAction::Edit{"l1", "x", "t"}},
        {"regenerate dismissed", dismissed, MoveAction::Regenerate{revisionWith("r2", {}), "t"}},
        {"adopt without candidate", readyState(), MoveAction::Adopt{"t"}},
        {"adopt with current out of range", badCurrent, MoveAction::Adopt{"t"}},
        {"adopt with negative current", negative, MoveAction::Adopt{"t"}},
        {"adopt with candidate out of range", badCandidate, MoveAction::Adopt{"t"}},
        {"keep mine without candidate", readyState(), MoveAction::KeepMine{"t"}},
    };
    // The whole state is compared, so a refused action may not even leave an event behind.
    for (const Case& c : cases) EXPECT_EQ(MoveLifecycle::reduce(c.state, c.action), c.state) << c.name;

    // A line only the candidate has cannot be edited.
    MoveState waiting =
        MoveLifecycle::reduce(readyState(), MoveAction::Revise{revisionWith("r2", {line("l9", "x")}), "t"});
    EXPECT_EQ(MoveLifecycle::reduce(waiting, MoveAction::Edit{"l9", "y", "t"}), waiting);
}

TEST(MoveLifecycle, EventLogIsCappedOnlyByEffectiveSteps) {
    MoveState state = readyState();
    // Starts above the limit of 200. A refused step returns all 250 untouched, while an effective
    // one appends to make 251 and keeps the newest 200, so "last" lands at index 198 and the new
    // event at 199.
    state.events.assign(250, MoveEvent{.at = "old", .kind = MoveEventKind::copied, .note = {}});
    state.events.back().at = "last";
    EXPECT_EQ(MoveLifecycle::reduce(state, MoveAction::KeepMine{"t"}).events.size(), 250u);
    const MoveState next = MoveLifecycle::reduce(state, MoveAction::Dismiss{"now"});
    ASSERT_EQ(next.events.size(), 200u);
    EXPECT_EQ(next.events[198].at, "last");
    EXPECT_EQ(next.events[199], (MoveEvent{.at = "now", .kind = MoveEventKind::dismissed, .note = {}}));

    // Exactly at the limit, adding one event must push one out, not grow the log to 201.
    state.events.resize(200);
    EXPECT_EQ(MoveLifecycle::reduce(state, MoveAction::Copied{"t"}).events.size(), 200u);
}

TEST(MoveLifecycle, EditStoresTrimmedTextAndClearsOnBaseText) {
    MoveState state = readyState();
    state = MoveLifecycle::reduce(state, MoveAction::Edit{"l1", "  Draft it today\n", "t1"});
    EXPECT_EQ(state.edits.at("l1"), "Draft it today");
    state.conflicts["l1"] = "newer";
    state = MoveLifecycle::reduce(state, MoveAction::Edit{"l1", "Other", "t2"});
    EXPECT_EQ(state.conflicts.at("l1"), "newer"); // setting a text keeps the conflict

    // Once trimmed, the text equals the line's own "Draft it", so the edit is removed instead of
    // stored, and its conflict goes with it. The step still counts as effective and is logged with
    // the line id as note.
    const MoveState cleared = MoveLifecycle::reduce(state, MoveAction::Edit{"l1", "  Draft it  ", "t3"});
    EXPECT_FALSE(cleared.edits.contains("l1"));
    EXPECT_FALSE(cleared.conflicts.contains("l1"));
    EXPECT_EQ(cleared.events.back(), (MoveEvent{.at = "t3", .kind = MoveEventKind::edited, .note = "l1"}));
    // Text that is blank after trimming also clears the edit; an empty override is not stored.
    EXPECT_FALSE(MoveLifecycle::reduce(state, MoveAction::Edit{"l1", " \n", "t4"}).edits.contains("l1"));
}

TEST(MoveLifecycle, RegenerateAndRevise) {
    const Revision r2 = revisionWith("r2", {line("l1", "New")});
    MoveState clean = readyState();
    // A leftover candidate is planted to show that a regeneration which takes over at once also
    // clears it.
    clean.candidate = 0;
    const MoveState regenerated = MoveLifecycle::reduce(clean, MoveAction::Regenerate{r2, "t"});
    EXPECT_EQ(regenerated.current, 1);
    EXPECT_EQ(regenerated.candidate, std::nullopt);
    EXPECT_EQ(regenerated.events.back().note, std::nullopt);

    // One edit is enough to change the outcome: the new revision is added as candidate 1, the
    // current one stays at 0 so the user's text is not displaced, and the event is marked
    // "waiting".
    MoveState edited = MoveLifecycle::reduce(readyState(), MoveAction::Edit{"l1", "Mine", "t"});
    const MoveState waiting = MoveLifecycle::reduce(edited, MoveAction::Regenerate{r2, "t"});
    EXPECT_EQ(waiting.current, 0);
    EXPECT_EQ(waiting.candidate, 1);
    EXPECT_EQ(waiting.events.back().note, "waiting");

    MoveState dismissed = readyState();
    dismissed.dismissed = true;
    // A dismissed move refuses Regenerate but accepts Revise. Without claims the revision waits
    // and the move stays dismissed; with at least one claim the move is brought back.
    const MoveState withoutClaims = MoveLifecycle::reduce(dismissed, MoveAction::Revise{r2, "t"});
    EXPECT_TRUE(withoutClaims.dismissed);
    EXPECT_EQ(withoutClaims.candidate, 1);
    EXPECT_EQ(withoutClaims.events.back().note, "Label r2");
    const Revision claimed = revisionWith("r3", {}, {moves_fixtures::claim("k", "m-1", {})});
    EXPECT_FALSE(MoveLifecycle::reduce(dismissed, MoveAction::Revise{claimed, "t"}).dismissed);
}

TEST(MoveLifecycle, AdoptRecordsConflictsOnlyWhereTheLineChanged) {
    MoveState state = readyState();
    // l1 same text in both, l2 changed, l3 only in the candidate, l4 edited
    // but missing from the candidate.
    state.revisions[0].blocks[0].lines.push_back(line("l4", "Gone"));
    // All four lines are edited, so the conflicts depend on the revisions alone: l1 reads the same
    // in both, l2 differs, l3 is new, and l4 has no new text to offer. The old conflict entry
    // shows that the map is rebuilt, not added to.
    state.edits = {{"l1", "e1"}, {"l2", "e2"}, {"l3", "e3"}, {"l4", "e4"}};
    state.conflicts = {{"old", "dropped"}};
    state.revisions.push_back(
        revisionWith("r2", {line("l1", "Draft it"), line("l2", "Send it now"), line("l3", "Extra")}));
    state.candidate = 1;
    const MoveState adopted = MoveLifecycle::reduce(state, MoveAction::Adopt{"t"});
    EXPECT_EQ(adopted.current, 1);
    EXPECT_EQ(adopted.candidate, std::nullopt);
    EXPECT_EQ(adopted.conflicts, (std::map<std::string, std::string>{{"l2", "Send it now"}, {"l3", "Extra"}}));
    // Adopting discards no edit, not even the one for l4, whose line is absent from the adopted
    // revision.
    EXPECT_EQ(adopted.edits, state.edits);
    EXPECT_EQ(adopted.events.back().note, "Label r2");
}

TEST(MoveLifecycle, NeverActionsAlwaysLog) {
    MoveState state = readyState();
    state = MoveLifecycle::reduce(state, MoveAction::Copied{"c1"});
    state = MoveLifecycle::reduce(state, MoveAction::CopyFailed{"c2"});
    // A failed copy changes the delivery but leaves the time of the last good copy.
    EXPECT_EQ(state.copiedAt, "c1");
    EXPECT_EQ(state.delivery, Delivery::copyFailed());
    state = MoveLifecycle::reduce(state, MoveAction::HandedOff{"Ana", "h"});
    EXPECT_EQ(state.delivery, Delivery::handedOff("Ana"));
    state = MoveLifecycle::reduce(state, MoveAction::MarkDone{DoneBy::evidence, "d"});
    EXPECT_EQ(state.events.back().note, "evidence");
    state = MoveLifecycle::reduce(state, MoveAction::Reopen{"r"});
    EXPECT_EQ(state.doneBy, std::nullopt);
    // The next four steps include a line without a conflict and a second dismissal of the same
    // move. They change little or nothing else, yet each one adds an event.
    const size_t before = state.events.size();
    state = MoveLifecycle::reduce(state, MoveAction::UseNewLine{"l1", "u"});
    state = MoveLifecycle::reduce(state, MoveAction::Dismiss{"x"});
    state = MoveLifecycle::reduce(state, MoveAction::Dismiss{"y"});
    state = MoveLifecycle::reduce(state, MoveAction::Pause{"p"});
    EXPECT_EQ(state.events.size(), before + 4);
    EXPECT_EQ(state.preparation, Preparation::paused);
    EXPECT_EQ(MoveLifecycle::reduce(state, MoveAction::Retry{"r"}).preparation, Preparation::preparing);
}

} // namespace
} // namespace ostrel
