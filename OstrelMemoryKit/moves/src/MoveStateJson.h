// The keys a move's state and its stored record write alike.
#pragma once

#include "OstrelMemoryKit/Moves/MoveState.h"
#include "OstrelMemoryKit/Prepare/Revision.h"
#include "OstrelPlatform/JsonRecords.h"

namespace ostrel::moves_state_json {

// The words both the state and its record read back.
inline constexpr platform::records::WordTable<Obligation, 2> obligationWords{
    {{Obligation::open, "open"}, {Obligation::done, "done"}}};
inline constexpr platform::records::WordTable<DoneBy, 2> doneByWords{
    {{DoneBy::you, "you"}, {DoneBy::evidence, "evidence"}}};

// Revisions through events, as both encoders write them; `Fields` is a
// MoveState or a MoveStateRecord.
template <class Fields>
void putLifecycle(platform::Json& out, const Fields& from) {
    using namespace platform::records;
    out["revisions"] = arrayOf(from.revisions);
    out["current"] = from.current;
    json::putOptional(out, "candidate", from.candidate);
    out["edits"] = stringTableJson(from.edits);
    out["conflicts"] = stringTableJson(from.conflicts);
    out["delivery"] = toJson(from.delivery);
    json::putOptional(out, "copiedAt", from.copiedAt);
    out["obligation"] = std::string(rawValue(from.obligation));
    if (from.doneBy) out["doneBy"] = std::string(rawValue(*from.doneBy));
    out["dismissed"] = from.dismissed;
    out["events"] = arrayOf(from.events);
}

} // namespace ostrel::moves_state_json
