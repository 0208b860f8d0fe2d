// From what the prepare stage produced to the prepared-move model the moves
// side works on: each move of an output becomes a PreparedMove with a stable
// id, the meeting as its source and the preparation time as text; and a
// prepared move's content becomes a Revision. Pure functions; none fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Prepare/PrepareOutput.h"
#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"
#include "OstrelMemoryKit/Prepare/PreparedMove.h"
#include "OstrelMemoryKit/Prepare/Revision.h"

namespace ostrel {

struct PrepareMapping {
    PrepareMapping() = delete;

    // The sidecar's output under its meeting key, every move stamped with
    // PrepareSidecar::stamp of its preparedAt. The key is not checked.
    static std::vector<PreparedMove> moves(const PrepareSidecar& sidecar);

    // One prepared move per move of the output, in order; the version and
    // not-sure list play no part.
    static std::vector<PreparedMove> moves(const PrepareOutput& output, std::string_view meetingKey,
                                           std::string_view preparedAt);

    // The id is MoveID::make over the meeting key, the commitment ids, the kind
    // and the move's key (which reaches the result only so). Empty recipients
    // and empty invite time citations become absent; every claim gets one
    // reference to the meeting with its turn ids, both flags false.
    static PreparedMove move(const PrepareMove& move, std::string_view meetingKey, std::string_view preparedAt);

    // The move's title, recipients, due, invite, blocks, open items and claims
    // under the given id, label, time and reason; its hedge, idea and e-mail
    // have no place in a revision.
    static Revision revision(const PreparedMove& move, std::string id, std::string label, std::string at,
                             std::optional<Revision::Reason> reason);

    // By word: each prepare case has the model case of the same word.
    static MoveKind kind(PrepareMoveKind kind);
    static Stance stance(PrepareStance stance);
    static ClaimRole role(PrepareClaimRole role);
};

} // namespace ostrel
