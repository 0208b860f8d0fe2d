// The keys a move's state and its stored record write alike.
#pragma once

#include "MovesJson.h"
#include "OstrelMemoryKit/Moves/MoveState.h"
#include "OstrelMemoryKit/Prepare/Revision.h"

namespace ostrel::moves_state_json {

// Revisions through events, as both encoders write them; `Fields` is a
// MoveState or a MoveStateRecord.
template <class Fields>
void putLifecycle(platform::Json& out, const Fields& from) {
    using namespace moves_json;
    platform::Json revisions = platform::Json::array();
    for (const Revision& revision : from.revisions) revisions.push_back(toJson(revision));
    out["revisions"] = std::move(revisions);
    out["current"] = from.current;
    json::putOptional(out, "candidate", from.candidate);
    out["edits"] = stringTableJson(from.edits);
    out["conflicts"] = stringTableJson(from.conflicts);
    out["delivery"] = toJson(from.delivery);
    json::putOptional(out, "copiedAt", from.copiedAt);
    out["obligation"] = std::string(rawValue(from.obligation));
    if (from.doneBy) out["doneBy"] = std::string(rawValue(*from.doneBy));
    out["dismissed"] = from.dismissed;
    platform::Json events = platform::Json::array();
    for (const MoveEvent& event : from.events) events.push_back(toJson(event));
    out["events"] = std::move(events);
}

} // namespace ostrel::moves_state_json
