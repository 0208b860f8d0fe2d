// The ordered resolved moves of one transcripts folder from what was stored
// (prepare sidecars, move state records, the corrections typed into next-move
// files, the transcripts), and the questions asked of such a list. Pure: it
// reads no file and writes nothing.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OstrelMemoryKit/Land/FollowUpRow.h"
#include "OstrelMemoryKit/Moves/MoveCorrections.h"
#include "OstrelMemoryKit/Moves/MoveEvidence.h"
#include "OstrelMemoryKit/Moves/MoveStateRecord.h"
#include "OstrelMemoryKit/Moves/ResolvedMove.h"
#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"

namespace ostrel {

struct MoveLibrary {
    MoveLibrary() = delete;

    using Records = std::map<std::string, MoveStateRecord>;                     // move id -> record
    using CorrectionTable = std::map<std::string, std::vector<MoveCorrection>>; // move id -> corrections
    using PreparationOf = std::function<Preparation(const std::string& meetingKey)>;

    // Answers ready for every meeting.
    static PreparationOf readyForAll();

    // Sidecars newest day first, then latest preparation, then smaller key;
    // within one, stated moves before suggested ones. `preparation` is asked
    // once per sidecar, in that order, before its moves are built (also when
    // it has none), and never when there are no sidecars. Corrections are
    // applied in memory, without events.
    static std::vector<ResolvedMove> resolve(const std::vector<PrepareSidecar>& sidecars, const Records& records,
                                             const CorrectionTable& corrections, const MoveSources& sources,
                                             const PreparationOf& preparation = readyForAll());

    // A meeting key's source when it is first needed, or none.
    using SourceOf = std::function<MoveSourceRef(const std::string& meetingKey)>;
    // Which prepared moves to resolve; every one when empty.
    using Wanted = std::function<bool(const PreparedMove& move)>;
    // Takes each resolved move; false ends the walk.
    using Visit = std::function<bool(ResolvedMove&& move)>;

    // resolve, handing over one move at a time and holding only the sources
    // still to be cited: each meeting key is asked of `sourceOf` at most
    // once, when the first move citing it (as its meeting or in a claim of
    // its move or revisions) is resolved, and its source is let go after the
    // last such move. The moves `wanted` picks come in resolve's order, each
    // as resolve makes it with every source `sourceOf` gives; the others are
    // passed over unresolved. `preparation` is asked as by resolve.
    static void forEach(const std::vector<PrepareSidecar>& sidecars, const Records& records,
                        const CorrectionTable& corrections, const SourceOf& sourceOf, const Visit& visit,
                        const Wanted& wanted = {}, const PreparationOf& preparation = readyForAll());

    // The corrections of every text that parses as a next-move file, under
    // the move id each names, in text order and then line order.
    static CorrectionTable corrections(const std::vector<std::string>& fileTexts);

    // done: obligation done, doneBy you unless set; discard: dismissed;
    // restore: open, no doneBy, not dismissed. Corrections for other moves
    // are skipped.
    static MoveState apply(const std::vector<MoveCorrection>& corrections, MoveState state);

    static std::vector<ResolvedMove> all(const std::vector<ResolvedMove>& moves); // not dismissed
    static bool isOpen(const ResolvedMove& move);                                 // not dismissed, open
    static std::vector<ResolvedMove> open(const std::vector<ResolvedMove>& moves);
    // The first open stated move, else the first open move.
    static std::optional<ResolvedMove> head(const std::vector<ResolvedMove>& moves);
    // Meeting key -> move ids, dismissed moves included.
    static std::map<std::string, std::vector<std::string>> byMeeting(const std::vector<ResolvedMove>& moves);
    // Every commitment id a shown move serves, with the ids of the same
    // commitment said again (a row's recurrence).
    static std::set<std::string> servedCommitmentIDs(const std::vector<ResolvedMove>& moves,
                                                     const std::vector<FollowUpRow>& rows);
};

} // namespace ostrel
