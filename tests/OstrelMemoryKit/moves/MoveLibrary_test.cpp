/*
 * Checks how sidecars, stored records, corrections and transcript sources are joined into one
 * ordered list of resolved moves, and how that list is then queried. Small builders make the
 * sidecars and moves; the early tests use hand-picked data with exact results, while a seeded
 * random test holds the one-at-a-time walk to the output of the full resolve. Stored states come
 * from the lifecycle reducer and go through the record form before resolving, so a change in
 * either of those can fail tests here too.
 */
#include "OstrelMemoryKit/Moves/MoveLibrary.h"

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "MovesFixtures.h"
#include "OstrelMemoryKit/Moves/MoveStateRecord.h"
#include "OstrelMemoryKit/Moves/NextMoveFile.h"
#include "OstrelMemoryKit/Prepare/PrepareMapping.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using ostrel::testing::at;

// Gives each move one block with a single line whose id is "l", which is the id the edit in a
// later test and the claim links in the random test rely on.
PrepareMove prepareMove(std::string key, PrepareStance stance, std::vector<std::string> commitments = {}) {
    PrepareMove move;
    move.key = std::move(key);
    move.commitmentIDs = std::move(commitments);
    move.stance = stance;
    move.title = "Move " + move.key;
    move.blocks = {
        PrepareBlock{.id = "b", .label = "Goal", .lines = {PrepareLine{.id = "l", .text = "Do", .claimIDs = {}}}}};
    return move;
}

// Takes the preparation time as text and parses it with at(), so the expected order can be read
// straight off the literals in a test.
PrepareSidecar sidecar(std::string key, std::string date, const char* preparedAt, std::vector<PrepareMove> moves) {
    PrepareSidecar out;
    out.meetingKey = std::move(key);
    out.date = std::move(date);
    out.preparedAt = at(preparedAt);
    out.output.moves = std::move(moves);
    return out;
}

// Collects titles, not ids. A title is "Move " plus the key given to prepareMove, so an expected
// list can be written without knowing the ids that the mapping derives.
std::vector<std::string> ids(const std::vector<ResolvedMove>& moves) {
    std::vector<std::string> out;
    for (const ResolvedMove& move : moves) out.push_back(move.move.title);
    return out;
}

TEST(MoveLibrary, OrdersSidecarsAndStatedMovesFirst) {
    // The input is out of order on purpose. Dates sort newest first, then preparation times newest
    // first, then meeting keys ascending: m-d leads by its date although it was prepared earliest,
    // m-c at 11:00 beats the two at 10:00, and m-a goes before m-b on the key alone.
    const std::vector<PrepareSidecar> sidecars = {
        sidecar("m-b", "2026-03-04", "2026-03-04T10:00:00Z", {prepareMove("b1", PrepareStance::stated)}),
        sidecar("m-a", "2026-03-04", "2026-03-04T10:00:00Z", {prepareMove("a1", PrepareStance::stated)}),
        sidecar("m-c", "2026-03-04", "2026-03-04T11:00:00Z", {prepareMove("c1", PrepareStance::stated)}),
        sidecar("m-d", "2026-03-05", "2026-03-01T00:00:00Z",
                {prepareMove("d1", PrepareStance::suggested), prepareMove("d2", PrepareStance::suggested),
                 prepareMove("d3", PrepareStance::stated)}),
        sidecar("m-e", "2026-03-03", "2026-03-01T00:00:00Z", {}),
    };
    std::vector<std::string> asked;
    // Records the keys in the order they are asked for, which shows the sorted order of the
    // sidecars themselves, including m-e, which has no move to show it.
    const auto preparation = [&](const std::string& key) {
        asked.push_back(key);
        return key == "m-c" ? Preparation::paused : Preparation::ready;
    };
    const auto moves = MoveLibrary::resolve(sidecars, {}, {}, {}, preparation);
    EXPECT_EQ(asked, (std::vector<std::string>{"m-d", "m-c", "m-a", "m-b", "m-e"}));
    // Within a sidecar the stated moves come first and the others keep their order, so d1, d2, d3
    // becomes d3, d1, d2. The grouping stays inside one meeting: the suggested d1 still precedes
    // the stated c1 of an older one.
    EXPECT_EQ(ids(moves), (std::vector<std::string>{"Move d3", "Move d1", "Move d2", "Move c1", "Move a1", "Move b1"}));
    // Index 3 is the move from m-c, the meeting reported as paused. With no stored record its
    // state starts from that preparation, and a paused start logs no event.
    EXPECT_EQ(moves[3].state.preparation, Preparation::paused);
    EXPECT_TRUE(moves[3].state.events.empty());
    EXPECT_EQ(moves[0].state.preparation, Preparation::ready);
    EXPECT_EQ(moves[0].move.preparedAt, "2026-03-01T00:00:00Z");

    // The list must be emptied first, or the keys left from the run above would hide whether an
    // empty input asks for anything.
    asked.clear();
    EXPECT_TRUE(MoveLibrary::resolve({}, {}, {}, {}, preparation).empty());
    EXPECT_TRUE(asked.empty());
    // Without a preparation callback the moves count as ready, m-c's included.
    for (const ResolvedMove& move : MoveLibrary::resolve(sidecars, {}, {}, {}))
        EXPECT_EQ(move.state.preparation, Preparation::ready);
}

TEST(MoveLibrary, RecordsAndCorrectionsShapeTheState) {
    const PrepareSidecar one =
        sidecar("m-1", "2026-03-04", "2026-03-04T10:00:00Z", {prepareMove("k", PrepareStance::stated)});
    // The move id is derived by the mapping, so the test takes it from there to key the record and
    // the corrections the same way resolve looks them up.
    const PreparedMove prepared = PrepareMapping::moves(one)[0];
    // The stored state is ready, edited on line "l" and done by evidence. Each of these meets
    // something different in resolve: the callback's preparation, the line text and a done
    // correction.
    MoveState stored = MoveLifecycle::initial(prepared, Preparation::ready);
    stored = MoveLifecycle::reduce(stored, MoveAction::Edit{"l", "Do it now", "t"});
    stored = MoveLifecycle::reduce(stored, MoveAction::MarkDone{DoneBy::evidence, "t"});
    // The record under "mv-other" belongs to no move in the sidecar; it must neither add a move
    // nor disturb the one that is there.
    const MoveLibrary::Records records{{prepared.id, MoveStateRecord::fromState(stored, "m-1")},
                                       {"mv-other", MoveStateRecord{}}};
    const MoveLibrary::CorrectionTable corrections{
        {prepared.id, {MoveCorrection::done(prepared.id, "2026-03-05"), MoveCorrection::discard("mv-elsewhere")}}};
    const auto moves =
        MoveLibrary::resolve({one}, records, corrections, {}, [](const std::string&) { return Preparation::failed; });
    ASSERT_EQ(moves.size(), 1u);
    // Preparation comes from the callback and replaces the stored ready, while the events are the
    // stored ones unchanged: applying a correction logs nothing. The done correction also leaves
    // the earlier evidence mark in place instead of turning it into DoneBy::you.
    EXPECT_EQ(moves[0].state.preparation, Preparation::failed);
    EXPECT_EQ(moves[0].state.events, stored.events);
    EXPECT_EQ(moves[0].state.doneBy, DoneBy::evidence);
    EXPECT_EQ(moves[0].lines()[0].text, "Do it now");
}

TEST(MoveLibrary, ApplyingCorrections) {
    MoveState state;
    state.moveId = "mv-1";
    const auto discard = MoveCorrection::discard("mv-1");
    const auto restore = MoveCorrection::restore("mv-1");
    const auto done = MoveCorrection::done("mv-1", "2026-03-05");

    // Corrections are applied in list order, so a later one can undo an earlier one: discard then
    // restore ends not dismissed, and the same pair the other way round ends dismissed.
    const MoveState reopened = MoveLibrary::apply({discard, restore}, state);
    EXPECT_FALSE(reopened.dismissed);
    EXPECT_EQ(reopened.obligation, Obligation::open);
    // The done at the front does not survive what follows it: the result is dismissed, with the
    // obligation open and nobody named as having done it.
    const MoveState dropped = MoveLibrary::apply({done, restore, discard}, state);
    EXPECT_TRUE(dropped.dismissed);
    EXPECT_EQ(dropped.obligation, Obligation::open);
    EXPECT_EQ(dropped.doneBy, std::nullopt);
    EXPECT_EQ(MoveLibrary::apply({done}, state).doneBy, DoneBy::you);
    // A done correction fills in DoneBy::you only where no one is recorded yet; an existing
    // evidence mark is kept.
    MoveState byEvidence = state;
    byEvidence.doneBy = DoneBy::evidence;
    EXPECT_EQ(MoveLibrary::apply({done}, byEvidence).doneBy, DoneBy::evidence);
    // A correction naming another move is skipped, so the state compares equal as a whole.
    EXPECT_EQ(MoveLibrary::apply({MoveCorrection::discard("mv-2")}, state), state);
    EXPECT_TRUE(MoveLibrary::apply({done}, state).events.empty());
}

TEST(MoveLibrary, CollectsCorrectionsFromNextMoveFiles) {
    // The front matter is left unclosed here, because each file adds its own move line and the
    // closing dashes.
    const std::string head =
        "---\nsource: Ostrel Next Move\nkind: prompt\nstance: stated\nstate: open\n"
        "updated: 2026-03-04T12:00:00Z\n";
    // The first file belongs to mv-1 but discards mv-2: entries are grouped by the id on the
    // correction line, not by the file's own move. The second file has no front matter, so its
    // discard of mv-1 must not show up in the table.
    const std::vector<std::string> files = {
        head + "move: mv-1\n---\n\n## Corrections\n- discard: mv-2\n- done: mv-1 on 2026-03-05\n",
        "not a next-move file\n## Corrections\n- discard: mv-1\n",
        head + "move: mv-2\n---\n\n## Corrections\n- restore: mv-2\n",
    };
    const auto table = MoveLibrary::corrections(files);
    // The discard comes from the first file and the restore from the third. File order must be
    // kept, since applying them the other way round would leave the move dismissed.
    EXPECT_EQ(table.at("mv-2"),
              (std::vector<MoveCorrection>{MoveCorrection::discard("mv-2"), MoveCorrection::restore("mv-2")}));
    EXPECT_EQ(table.at("mv-1"), std::vector<MoveCorrection>{MoveCorrection::done("mv-1", "2026-03-05")});
    EXPECT_TRUE(MoveLibrary::corrections({"x", "---\n---\n"}).empty());
}

// Random folders of meetings whose moves cite their own transcript and,
// through stored revisions, other meetings' transcripts: resolving one move
// at a time with sources asked for on demand gives what resolving all of
// them over every source gives, each key is asked for at most once, and a
// walk picking moves or stopping early sees the same moves up to there.
TEST(MoveLibrary, OneMoveAtATimeGivesWhatResolveGives) {
    using namespace moves_fixtures;
    // The seed is fixed, so the round number printed by a failing assertion can be reached again
    // by running the same build.
    std::mt19937 random(20261217);
    // Zero is answered without drawing, as a modulo by zero is undefined. The result is then 0,
    // which is still no valid index into an empty list, so callers that index must check for
    // emptiness first.
    const auto pick = [&](size_t n) { return n == 0 ? size_t{0} : random() % n; };
    const std::vector<std::string> keys = {"m-0", "m-1", "m-2", "m-3", "m-4"};
    size_t cited = 0;
    size_t resolvedMoves = 0;
    for (int round = 0; round < 300; ++round) {
        std::map<std::string, std::vector<std::string>> texts;
        MoveSources sources;
        for (const std::string& key : keys) {
            std::vector<std::string>& list = texts[key];
            // Up to eight turns share six possible texts, so repeated texts within one transcript
            // are common and a turn cannot be told by its text alone.
            for (size_t i = 0, n = pick(9); i < n; ++i) list.push_back("turn number " + std::to_string(pick(6)));
            // About one meeting in five gets no source, yet its texts stay known to turnId, so
            // some well-formed citations point to a transcript that cannot be supplied.
            if (pick(5) > 0) sources.emplace(key, source(key, list));
        }
        // A cited turn id at, beside or away from its text's place, or none of its form.
        const auto turnId = [&](const std::string& key) {
            const std::vector<std::string>& list = texts[key];
            if (list.empty() || pick(8) == 0) return std::string("t001-zzzzzz");
            // The position can run up to two places past the last turn, and the text is drawn
            // separately, so the two often disagree.
            return TranscriptTurnID::make(pick(list.size() + 2), list[pick(list.size())]);
        };
        std::vector<PrepareSidecar> sidecars;
        for (size_t i = 0, n = pick(7); i < n; ++i) {
            // The same key can be drawn twice in a round, giving two sidecars for one meeting.
            // Move keys restart at k0 in each, so moves with equal ids have to be reckoned with
            // below.
            const std::string key = keys[pick(keys.size())];
            std::vector<PrepareMove> moves;
            for (size_t m = 0, count = pick(4); m < count; ++m) {
                PrepareMove move =
                    prepareMove("k" + std::to_string(m), pick(2) ? PrepareStance::stated : PrepareStance::suggested);
                for (size_t c = 0, claims = pick(4); c < claims; ++c) {
                    move.claims.push_back(PrepareClaim{
                        .id = "c" + std::to_string(c), .gist = "g", .turnIDs = {turnId(key), turnId(key)}});
                    move.blocks[0].lines[0].claimIDs.push_back("c" + std::to_string(c));
                }
                moves.push_back(std::move(move));
            }
            sidecars.push_back(sidecar(key, pick(2) ? "2026-03-04" : "2026-03-03",
                                       pick(2) ? "2026-03-04T10:00:00Z" : "2026-03-04T11:00:00Z", std::move(moves)));
        }
        MoveLibrary::Records records;
        for (const PrepareSidecar& one : sidecars)
            for (const PreparedMove& prepared : PrepareMapping::moves(one)) {
                // About half of the moves stay without a record and resolve from the sidecar
                // alone.
                if (pick(2) == 0) continue;
                MoveState state = MoveLifecycle::initial(prepared, Preparation::ready);
                // The revision cites a meeting drawn afresh, so resolving one sidecar can need the
                // source of another, or of one with no sidecar at all.
                const std::string other = keys[pick(keys.size())];
                Revision revision{.id = "r1", .label = "Refreshed", .at = "2026-03-05T10:00:00Z"};
                revision.blocks = {MoveBlock{.id = "b", .label = "Goal", .lines = {line("l", "Do", {"x"})}}};
                revision.claims = {claim("x", other, {turnId(other)})};
                state.revisions.push_back(revision);
                // The initial state has one revision and a second was just added, so 0 and 1 are
                // valid and 2 is out of range. Both ways of resolving must treat that bad index
                // alike.
                state.current = static_cast<int64_t>(pick(3));
                records.insert_or_assign(prepared.id, MoveStateRecord::fromState(state, one.meetingKey));
            }

        const std::vector<ResolvedMove> expected = MoveLibrary::resolve(sidecars, records, {}, sources);
        std::map<std::string, int> asked;
        // Counts the requests per key and answers an empty reference for a meeting without a
        // source, the on-demand counterpart of a key absent from the sources map.
        const MoveLibrary::SourceOf sourceOf = [&](const std::string& key) -> MoveSourceRef {
            ++asked[key];
            const auto found = sources.find(key);
            if (found == sources.end()) return MoveSourceRef{};
            // Every other round the sources come with their hashes, as the reader's do.
            if (round % 2 == 0) return MoveSourceRef(*found->second);
            std::vector<std::string_view> views;
            for (const MoveTurn& turn : found->second->turns) views.push_back(turn.text);
            return MoveSourceRef(*found->second, TranscriptTurnID::Hashes::of(views));
        };
        std::vector<ResolvedMove> got;
        MoveLibrary::forEach(sidecars, records, {}, sourceOf, [&](ResolvedMove&& move) {
            got.push_back(std::move(move));
            return true;
        });
        ASSERT_EQ(got, expected) << "round " << round;
        // This has to be checked before the walks below, which use the same counter and raise it
        // further.
        for (const auto& [key, times] : asked) ASSERT_EQ(times, 1) << key << " in round " << round;
        resolvedMoves += expected.size();
        for (const ResolvedMove& move : expected) cited += move.exchanges.size();

        // With nothing resolved, expected[pick(0)] would read past the end, and so would the range
        // built from stopAt.
        if (expected.empty()) continue;
        const std::string id = expected[pick(expected.size())].move.id;
        std::vector<ResolvedMove> picked;
        MoveLibrary::forEach(
            sidecars, records, {}, sourceOf,
            [&](ResolvedMove&& move) {
                picked.push_back(std::move(move));
                // The predicate sees the prepared move before it is resolved. Several moves may
                // carry the chosen id, so the expected side is a list as well.
                return true;
            },
            [&](const PreparedMove& move) { return move.id == id; });
        std::vector<ResolvedMove> carrying;
        for (const ResolvedMove& move : expected)
            if (move.move.id == id) carrying.push_back(move);
        ASSERT_EQ(picked, carrying) << "round " << round;
        const size_t stopAt = pick(expected.size());
        std::vector<ResolvedMove> first;
        MoveLibrary::forEach(sidecars, records, {}, sourceOf, [&](ResolvedMove&& move) {
            first.push_back(std::move(move));
            // Returning false ends the walk after the move just handed over, so stopAt + 1 moves
            // arrive: with stopAt 0 the first push makes the size 1, 1 <= 0 is false, and one move
            // is kept.
            return first.size() <= stopAt;
        });
        ASSERT_EQ(first,
                  std::vector<ResolvedMove>(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(stopAt) + 1));
    }
    // Keeps the random test from passing on empty data: if a change to the generator left hardly
    // any moves or cited exchanges, the comparisons above would prove little.
    EXPECT_GT(resolvedMoves, 500u);
    EXPECT_GT(cited, 500u);
}

ResolvedMove listed(std::string id, Stance stance, bool dismissed, Obligation obligation,
                    std::vector<std::string> commitments = {}, std::string meeting = "m-1") {
    ResolvedMove move;
    move.move.id = std::move(id);
    move.move.sourceId = std::move(meeting);
    move.move.stance = stance;
    move.move.commitmentIds = std::move(commitments);
    move.state.dismissed = dismissed;
    move.state.obligation = obligation;
    return move;
}

TEST(MoveLibrary, Queries) {
    // One move for each case that matters: mv-a is dismissed though stated and open, mv-b is only
    // suggested, mv-c is done, and mv-d is both stated and open.
    const std::vector<ResolvedMove> moves = {
        listed("mv-a", Stance::stated, true, Obligation::open, {"c-gone"}),
        listed("mv-b", Stance::suggested, false, Obligation::open, {"c-1"}, "m-2"),
        listed("mv-c", Stance::stated, false, Obligation::done, {"c-2"}),
        listed("mv-d", Stance::stated, false, Obligation::open, {}, "m-2"),
    };
    // Dismissed moves are left out, which drops mv-a; open also drops the done mv-c, leaving mv-b
    // and mv-d.
    EXPECT_EQ(MoveLibrary::all(moves).size(), 3u);
    EXPECT_EQ(MoveLibrary::open(moves).size(), 2u);
    // A stated open move wins over a suggested one that stands earlier in the list. Without mv-d
    // the suggested mv-b is taken, and with just the dismissed and the done move there is no head.
    EXPECT_EQ(MoveLibrary::head(moves)->move.id, "mv-d");
    EXPECT_EQ(MoveLibrary::head({moves[0], moves[1], moves[2]})->move.id, "mv-b");
    EXPECT_EQ(MoveLibrary::head({moves[0], moves[2]}), std::nullopt);
    // Unlike the queries above, grouping by meeting keeps dismissed and done moves, in list order.
    EXPECT_EQ(MoveLibrary::byMeeting(moves),
              (std::map<std::string, std::vector<std::string>>{{"m-1", {"mv-a", "mv-c"}}, {"m-2", {"mv-b", "mv-d"}}}));

    const std::vector<FollowUpRow> rows = {
        FollowUpRow{
            .id = "c-9",
            .recurrence =
                FollowUpRow::Recurrence{.count = 3, .firstSaid = "2026-01-01", .memberIDs = {"c-9", "c-1", "c-8"}}},
        FollowUpRow{.id = "c-2"},
        FollowUpRow{.id = "c-gone", .recurrence = FollowUpRow::Recurrence{.count = 2, .memberIDs = {"c-gone", "c-7"}}},
    };
    // A commitment cited by a move that is not dismissed serves the other members of its recurring
    // row too: c-1 brings in c-8 and c-9. The done mv-c still serves c-2, whereas c-gone is cited
    // by the dismissed mv-a alone, so neither it nor c-7 appears.
    EXPECT_EQ(MoveLibrary::servedCommitmentIDs(moves, rows), (std::set<std::string>{"c-1", "c-2", "c-8", "c-9"}));
}

} // namespace
} // namespace ostrel
