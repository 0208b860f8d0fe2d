/*
 * Builds the list of moves from prepared sidecars, stored records and corrections, and answers
 * questions about that list. Both resolve and forEach order the sidecars with inOrder, give each
 * move its state in statedMoves and pass it to MoveEvidence; resolve returns the full list, while
 * forEach hands over one move at a time and loads and drops sources as it goes. The filters below
 * them keep the order they are given, so head depends on the ordering done earlier.
 */
#include "OstrelMemoryKit/Moves/MoveLibrary.h"

#include <algorithm>
#include <set>
#include <utility>

#include "OstrelMemoryKit/Moves/MoveLifecycle.h"
#include "OstrelMemoryKit/Moves/NextMoveFile.h"
#include "OstrelMemoryKit/Prepare/PrepareMapping.h"

namespace ostrel {

// The meeting key is ignored. An empty PreparationOf is treated the same way by resolve and
// forEach.
MoveLibrary::PreparationOf MoveLibrary::readyForAll() {
    return [](const std::string&) { return Preparation::ready; };
}

namespace {

// Newest date first, then the latest preparation, then the meeting key in ascending order so that
// ties do not depend on input order. The pointers refer to the caller's vector, which must outlive
// them.
std::vector<const PrepareSidecar*> inOrder(const std::vector<PrepareSidecar>& sidecars) {
    std::vector<const PrepareSidecar*> ordered;
    ordered.reserve(sidecars.size());
    for (const PrepareSidecar& sidecar : sidecars) ordered.push_back(&sidecar);
    std::stable_sort(ordered.begin(), ordered.end(), [](const PrepareSidecar* a, const PrepareSidecar* b) {
        if (a->date != b->date) return a->date > b->date;
        if (a->preparedAt != b->preparedAt) return a->preparedAt > b->preparedAt;
        return a->meetingKey < b->meetingKey;
    });
    return ordered;
}

// One sidecar's moves with their states, in the order they are resolved.
std::vector<std::pair<PreparedMove, MoveState>> statedMoves(const PrepareSidecar& sidecar, Preparation answer,
                                                            const MoveLibrary::Records& records,
                                                            const MoveLibrary::CorrectionTable& corrections,
                                                            const MoveLibrary::Wanted& wanted) {
    // Gives the choice below an object to refer to when a move has no corrections, without
    // building a list each time.
    static const std::vector<MoveCorrection> none;
    std::vector<PreparedMove> moves =
        PrepareMapping::moves(sidecar.output, sidecar.meetingKey, sidecar.preparedAtString());
    // Stated moves go first; within the two groups the mapping's order is kept.
    std::stable_sort(moves.begin(), moves.end(), [](const PreparedMove& a, const PreparedMove& b) {
        return a.stance == Stance::stated && b.stance != Stance::stated;
    });
    std::vector<std::pair<PreparedMove, MoveState>> out;
    for (PreparedMove& move : moves) {
        // An empty filter lets everything through. It runs before any state is worked out and so
        // sees the move alone.
        if (wanted && !wanted(move)) continue;
        const auto record = records.find(move.id);
        // A stored record takes precedence over a fresh initial state, and corrections are then
        // replayed on top of either one.
        MoveState state = record != records.end() ? record->second.state(answer) : MoveLifecycle::initial(move, answer);
        const auto found = corrections.find(move.id);
        state = MoveLibrary::apply(found != corrections.end() ? found->second : none, std::move(state));
        // The move is given away here, so its id must not be needed after this line.
        out.emplace_back(std::move(move), std::move(state));
    }
    return out;
}

// Every meeting key resolving the move may look up: its own meeting's and
// those of the claims its claim pool is made from.
std::set<std::string> citedKeys(const PreparedMove& move, const MoveState& state) {
    // The move's own meeting is included even when no claim cites it, because MoveEvidence also
    // looks that source up.
    std::set<std::string> keys{move.sourceId};
    const auto add = [&](const std::vector<Claim>& claims) {
        for (const Claim& claim : claims)
            for (const EvidenceRef& ref : claim.refs) keys.insert(ref.sourceId);
    };
    add(move.claims);
    // All revisions count, not just the current one, because the claim pool draws on all of them.
    for (const Revision& revision : state.revisions) add(revision.claims);
    return keys;
}

} // namespace

std::vector<ResolvedMove> MoveLibrary::resolve(const std::vector<PrepareSidecar>& sidecars, const Records& records,
                                               const CorrectionTable& corrections, const MoveSources& sources,
                                               const PreparationOf& preparation) {
    std::vector<ResolvedMove> out;
    // Every move of a meeting cites the same transcript: map it once.
    MoveEvidence::TurnLookups lookups;
    for (const PrepareSidecar* sidecar : inOrder(sidecars)) {
        const Preparation answer = preparation ? preparation(sidecar->meetingKey) : Preparation::ready;
        for (const auto& [move, state] : statedMoves(*sidecar, answer, records, corrections, {}))
            out.push_back(MoveEvidence::resolve(move, state, sources, lookups));
    }
    return out;
}

// Visits the moves in the same order as resolve, but asks for a source when a move first needs it
// and drops it after the last sidecar that cites it. visit must be callable, while sourceOf,
// wanted and preparation may be empty.
void MoveLibrary::forEach(const std::vector<PrepareSidecar>& sidecars, const Records& records,
                          const CorrectionTable& corrections, const SourceOf& sourceOf, const Visit& visit,
                          const Wanted& wanted, const PreparationOf& preparation) {
    const std::vector<const PrepareSidecar*> ordered = inOrder(sidecars);
    // A first walk learns each key's last citing sidecar; the second makes
    // the moves again (they are pure) rather than holding them all.
    std::vector<Preparation> answers;
    // The answers are stored so that both walks work from the same ones and preparation is asked
    // once per sidecar.
    answers.reserve(ordered.size());
    std::map<std::string, size_t> lastUse;
    for (size_t i = 0; i < ordered.size(); ++i) {
        answers.push_back(preparation ? preparation(ordered[i]->meetingKey) : Preparation::ready);
        for (const auto& [move, state] : statedMoves(*ordered[i], answers[i], records, corrections, wanted))
            for (const std::string& key : citedKeys(move, state)) lastUse[key] = i;
    }

    // Turns the table round, from key to last sidecar into sidecar to the keys that can go after
    // it.
    std::vector<std::vector<std::string>> lastCitedBy(ordered.size());
    for (auto& [key, last] : lastUse) lastCitedBy[last].push_back(key);

    MoveSources held;
    // Remembers keys that brought no source as well, so a source that cannot be had is not asked
    // for again with each move.
    std::set<std::string> asked;
    MoveEvidence::TurnLookups lookups;
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (auto& [move, state] : statedMoves(*ordered[i], answers[i], records, corrections, wanted)) {
            for (const std::string& key : citedKeys(move, state)) {
                if (!asked.insert(key).second) continue;
                if (MoveSourceRef source = sourceOf ? sourceOf(key) : MoveSourceRef{})
                    held.insert_or_assign(key, std::move(source));
            }
            // A false answer ends the whole walk; sources still held are released with the local
            // variables.
            if (!visit(MoveEvidence::resolve(move, state, held, lookups))) return;
        }
        for (const std::string& key : lastCitedBy[i]) {
            const auto found = held.find(key);
            if (found == held.end()) continue;
            // The lookups are filed under the source's address, so they must go while the source
            // is still held. Otherwise a source loaded later at the same address could be matched
            // against old entries.
            lookups.forget(*found->second);
            held.erase(found);
        }
    }
}

MoveLibrary::CorrectionTable MoveLibrary::corrections(const std::vector<std::string>& fileTexts) {
    CorrectionTable table;
    for (const std::string& text : fileTexts) {
        const auto parsed = NextMoveFile::parse(text);
        // A text that does not parse adds nothing and does not stop the others.
        if (!parsed) continue;
        // Corrections are filed under the id they name. Their order follows the texts and then the
        // lines, and apply relies on it because later ones override.
        for (const MoveCorrection& correction : parsed->corrections) table[correction.id()].push_back(correction);
    }
    return table;
}

MoveState MoveLibrary::apply(const std::vector<MoveCorrection>& corrections, MoveState state) {
    for (const MoveCorrection& correction : corrections) {
        if (correction.id() != state.moveId) continue;
        // Done and discard touch separate fields, so a discarded move that is then marked done
        // stays dismissed. Restore is the one that resets both.
        if (std::holds_alternative<MoveCorrection::Done>(correction.value)) {
            state.obligation = Obligation::done;
            // An existing doneBy is kept; a correction claims the completion just when nobody is
            // recorded yet.
            if (!state.doneBy) state.doneBy = DoneBy::you;
        } else if (std::holds_alternative<MoveCorrection::Discard>(correction.value)) {
            state.dismissed = true;
        } else {
            state.obligation = Obligation::open;
            state.doneBy.reset();
            state.dismissed = false;
        }
    }
    return state;
}

std::vector<ResolvedMove> MoveLibrary::all(const std::vector<ResolvedMove>& moves) {
    std::vector<ResolvedMove> out;
    // Done moves stay in the list; being dismissed is what removes a move.
    for (const ResolvedMove& move : moves)
        if (!move.state.dismissed) out.push_back(move);
    return out;
}

bool MoveLibrary::isOpen(const ResolvedMove& move) {
    return !move.state.dismissed && move.state.obligation == Obligation::open;
}

std::vector<ResolvedMove> MoveLibrary::open(const std::vector<ResolvedMove>& moves) {
    std::vector<ResolvedMove> out;
    for (const ResolvedMove& move : moves)
        if (isOpen(move)) out.push_back(move);
    return out;
}

// The first open stated move wins over open moves ahead of it. With A open but not stated, B
// stated but dismissed and C stated and open, the result is C; without C it would be A.
std::optional<ResolvedMove> MoveLibrary::head(const std::vector<ResolvedMove>& moves) {
    const ResolvedMove* firstOpen = nullptr;
    for (const ResolvedMove& move : moves) {
        if (!isOpen(move)) continue;
        if (move.move.stance == Stance::stated) return move;
        if (!firstOpen) firstOpen = &move;
    }
    if (firstOpen) return *firstOpen;
    return std::nullopt;
}

// Dismissed moves are included, and the ids under a meeting keep the order of the input.
std::map<std::string, std::vector<std::string>> MoveLibrary::byMeeting(const std::vector<ResolvedMove>& moves) {
    std::map<std::string, std::vector<std::string>> out;
    for (const ResolvedMove& move : moves) out[move.move.sourceId].push_back(move.move.id);
    return out;
}

std::set<std::string> MoveLibrary::servedCommitmentIDs(const std::vector<ResolvedMove>& moves,
                                                       const std::vector<FollowUpRow>& rows) {
    std::set<std::string> out;
    for (const ResolvedMove& move : moves) {
        // A dismissed move serves nothing, but one that is done still counts.
        if (move.state.dismissed) continue;
        for (const std::string& id : move.move.commitmentIds) {
            // The id is added even when no row carries it.
            out.insert(id);
            for (const FollowUpRow& row : rows) {
                // A commitment may name a row directly or be one member of a recurring row. Either
                // way the whole series is added: with members r1, r2 and r3, a move for r2 serves
                // all three.
                if (row.id == id) {
                    if (row.recurrence)
                        out.insert(row.recurrence->memberIDs.begin(), row.recurrence->memberIDs.end());
                    else
                        out.insert(row.id);
                } else if (row.recurrence &&
                           std::find(row.recurrence->memberIDs.begin(), row.recurrence->memberIDs.end(), id) !=
                               row.recurrence->memberIDs.end()) {
                    out.insert(row.recurrence->memberIDs.begin(), row.recurrence->memberIDs.end());
                }
            }
        }
    }
    return out;
}

} // namespace ostrel
