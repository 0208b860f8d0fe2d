/*
 * Turns a move's state into a stored JSON record and back. fromState copies the state field by
 * field, adds the schema tag and source id and leaves out the preparation, which the caller must
 * hand back to state(). encode and decode carry the record to and from text, and fileName gives
 * the name for a move id or refuses it. Events are cut to the newest eventCap both when a record
 * is made from a state and when one is decoded, while encode writes what the record holds.
 */
#include "OstrelMemoryKit/Moves/MoveStateRecord.h"

#include "MoveStateJson.h"
#include "OstrelMemoryKit/Prepare/Revision.h"

namespace ostrel {

using namespace platform::records;
using moves_state_json::doneByWords;
using moves_state_json::obligationWords;

namespace {

std::vector<MoveEvent> newest(std::vector<MoveEvent> events) {
    // The list is taken to run oldest first, so the surplus goes from the front: with a cap of 3
    // and five events, 5 - 3 = 2 are erased and the last three stay in order. Without the size
    // check the unsigned subtraction would wrap on a shorter list.
    if (events.size() > MoveStateRecord::eventCap)
        events.erase(events.begin(),
                     events.begin() + static_cast<std::ptrdiff_t>(events.size() - MoveStateRecord::eventCap));
    return events;
}

} // namespace

// The base class is built before the members, so the message copies `found` before it is moved
// from.
MoveStateRecord::DecodeError::DecodeError(Case errorCase, std::string found)
    : std::runtime_error("unsupportedSchema(" + found + ")"), errorCase(errorCase), found(std::move(found)) {}

MoveStateRecord::DecodeError MoveStateRecord::DecodeError::unsupportedSchema(std::string found) {
    return DecodeError(Case::unsupportedSchema, std::move(found));
}

MoveStateRecord MoveStateRecord::fromState(const MoveState& state, std::string sourceId) {
    return MoveStateRecord{
        .schema = std::string(schemaTag),
        .moveId = state.moveId,
        .sourceId = std::move(sourceId),
        .revisions = state.revisions,
        .current = state.current,
        .candidate = state.candidate,
        .edits = state.edits,
        .conflicts = state.conflicts,
        .delivery = state.delivery,
        .copiedAt = state.copiedAt,
        .obligation = state.obligation,
        .doneBy = state.doneBy,
        .dismissed = state.dismissed,
        .events = newest(state.events),
    };
}

MoveState MoveStateRecord::state(Preparation preparation) const {
    return MoveState{
        .moveId = moveId,
        .preparation = preparation,
        .revisions = revisions,
        .current = current,
        .candidate = candidate,
        .edits = edits,
        .conflicts = conflicts,
        .delivery = delivery,
        .copiedAt = copiedAt,
        .obligation = obligation,
        .doneBy = doneBy,
        .dismissed = dismissed,
        .events = events,
    };
}

std::string MoveStateRecord::encode(const MoveStateRecord& record) {
    Json out = Json::object();
    out["schema"] = record.schema;
    out["moveId"] = record.moveId;
    out["sourceId"] = record.sourceId;
    moves_state_json::putLifecycle(out, record);
    return platform::writeJson(out, {.pretty = true, .sortedKeys = true, .escapeSlashes = false});
}

MoveStateRecord MoveStateRecord::decode(std::string_view bytes) {
    const Json root = platform::parseJson(bytes);
    json::requireObject(root);
    MoveStateRecord record;
    // Field order, so the first failing key in that order is the one reported.
    record.schema = json::optionalString(root, "schema").value_or(std::string(schemaTag));
    record.moveId = json::requiredString(root, "moveId");
    record.sourceId = json::optionalString(root, "sourceId").value_or("");
    // Only moveId, revisions and current must be present; the other keys fall back to a default or
    // stay absent.
    record.revisions = listOf<Revision>(json::requiredMember(root, "revisions"), "revisions", revisionFromJson);
    record.current = json::requiredInt(root, "current");
    record.candidate = json::optionalInt(root, "candidate");
    if (const Json* edits = json::member(root, "edits")) record.edits = stringTable(*edits, "edits");
    if (const Json* conflicts = json::member(root, "conflicts"))
        record.conflicts = stringTable(*conflicts, "conflicts");
    if (const Json* delivery = json::member(root, "delivery"))
        record.delivery = below("delivery", [&] { return deliveryFromJson(*delivery); });
    record.copiedAt = json::optionalString(root, "copiedAt");
    record.obligation = optionalWord(obligationWords, root, "obligation").value_or(Obligation::open);
    record.doneBy = optionalWord(doneByWords, root, "doneBy");
    record.dismissed = json::optionalBool(root, "dismissed").value_or(false);
    if (const Json* events = json::member(root, "events"))
        record.events = newest(listOf<MoveEvent>(*events, "events", moveEventFromJson));
    // Checked last, so a record with both a foreign schema and a missing moveId reports the
    // missing key. A record without a schema was given schemaTag above and passes.
    if (record.schema != schemaTag) throw DecodeError::unsupportedSchema(record.schema);
    return record;
}

std::optional<std::string> MoveStateRecord::fileName(std::string_view moveId) {
    if (!MoveID::isPlausible(moveId)) return std::nullopt;
    // The length 3 is spelled out because a view made from the bare literal would end at the NUL
    // and leave it out of the search. An id such as "a/b" gets no name, since the slash would make
    // it a path.
    if (moveId.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return std::nullopt;
    return std::string(moveId) + ".json";
}

} // namespace ostrel
