/*
 * Converts a move's state to and from JSON, and its enum values to and from the words stored
 * there. The word tables serve both directions, so a value is written and read by the same row.
 * `encode` leaves most members to `putLifecycle`, while `decode` reads them one by one, using the
 * readers for deliveries and events. The two must therefore agree on every key.
 */
#include "OstrelMemoryKit/Moves/MoveState.h"

#include "MoveStateJson.h"

namespace ostrel {

using namespace platform::records;
using moves_state_json::doneByWords;
using moves_state_json::obligationWords;

namespace {

// These words are the stored form: changing one leaves states already saved with the old word
// unreadable. A new enumerator needs a row here and a higher count in the type.
constexpr WordTable<Preparation, 4> preparationWords{{
    {Preparation::preparing, "preparing"},
    {Preparation::ready, "ready"},
    {Preparation::failed, "failed"},
    {Preparation::paused, "paused"},
}};
// The word is not always the enumerator's name: `copyFailed` is stored as "copy-failed" and
// `usedNewLine` as "used-new-line".
constexpr WordTable<MoveEventKind, 17> eventKindWords{{
    {MoveEventKind::prepared, "prepared"},
    {MoveEventKind::edited, "edited"},
    {MoveEventKind::copied, "copied"},
    {MoveEventKind::regenerated, "regenerated"},
    {MoveEventKind::revised, "revised"},
    {MoveEventKind::adopted, "adopted"},
    {MoveEventKind::kept, "kept"},
    {MoveEventKind::dismissed, "dismissed"},
    {MoveEventKind::restored, "restored"},
    {MoveEventKind::done, "done"},
    {MoveEventKind::reopened, "reopened"},
    {MoveEventKind::failed, "failed"},
    {MoveEventKind::paused, "paused"},
    {MoveEventKind::retried, "retried"},
    {MoveEventKind::copyFailed, "copy-failed"},
    {MoveEventKind::usedNewLine, "used-new-line"},
    {MoveEventKind::handedOff, "handed-off"},
}};

} // namespace

std::string_view rawValue(Preparation value) { return wordOf(preparationWords, value); }
std::optional<Preparation> preparationFromRawValue(std::string_view raw) { return lookUp(preparationWords, raw); }
const std::vector<Preparation>& allPreparations() {
    // Built from the table on first use and then reused, so callers can hold the reference. The
    // other lists of cases below work the same way.
    static const std::vector<Preparation> all = casesOf(preparationWords);
    return all;
}
// This table and the one for `DoneBy` come from `moves_state_json`, not from the tables above.
std::string_view rawValue(Obligation value) { return wordOf(obligationWords, value); }
std::optional<Obligation> obligationFromRawValue(std::string_view raw) { return lookUp(obligationWords, raw); }
const std::vector<Obligation>& allObligations() {
    static const std::vector<Obligation> all = casesOf(obligationWords);
    return all;
}
std::string_view rawValue(DoneBy value) { return wordOf(doneByWords, value); }
std::optional<DoneBy> doneByFromRawValue(std::string_view raw) { return lookUp(doneByWords, raw); }
const std::vector<DoneBy>& allDoneBys() {
    static const std::vector<DoneBy> all = casesOf(doneByWords);
    return all;
}
std::string_view rawValue(MoveEventKind value) { return wordOf(eventKindWords, value); }
std::optional<MoveEventKind> moveEventKindFromRawValue(std::string_view raw) { return lookUp(eventKindWords, raw); }
const std::vector<MoveEventKind>& allMoveEventKinds() {
    static const std::vector<MoveEventKind> all = casesOf(eventKindWords);
    return all;
}

// Most deliveries are a bare word. Only a hand-off carries data, so it alone becomes an object, as
// in {"kind": "handed-off", "to": "x"}.
Json toJson(const Delivery& delivery) {
    if (std::holds_alternative<Delivery::Copied>(delivery.value)) return "copied";
    if (std::holds_alternative<Delivery::CopyFailed>(delivery.value)) return "copy-failed";
    if (const auto* handed = std::get_if<Delivery::HandedOff>(&delivery.value)) {
        Json out = Json::object();
        out["kind"] = "handed-off";
        out["to"] = handed->to;
        return out;
    }
    // Reached by whatever alternative was not tested above, so a new one needs its own branch or
    // it would be stored as "none".
    return "none";
}

Delivery deliveryFromJson(const Json& value) {
    // The bare word "handed-off" is refused here, because it would lack the recipient.
    if (value.is_string()) {
        const std::string word = value.get<std::string>();
        if (word == "none") return Delivery::none();
        if (word == "copied") return Delivery::copied();
        if (word == "copy-failed") return Delivery::copyFailed();
        corrupted("unknown delivery " + word);
    }
    // Not a string: read it as the object form, whatever it is.
    const std::string kind = json::requiredString(value, "kind");
    // The object form serves hand-offs only, so {"kind": "copied"} is refused although the bare
    // word "copied" is accepted.
    if (kind != "handed-off") corrupted("unknown delivery " + kind);
    return Delivery::handedOff(json::requiredString(value, "to"));
}

Json toJson(const MoveEvent& event) {
    Json out = Json::object();
    out["at"] = event.at;
    out["kind"] = std::string(rawValue(event.kind));
    // The field is `note` but the stored key is "detail"; `moveEventFromJson` has to use the same
    // key.
    json::putOptional(out, "detail", event.note);
    return out;
}

MoveEvent moveEventFromJson(const Json& value) {
    json::requireObject(value);
    MoveEvent event;
    event.at = json::requiredString(value, "at");
    event.kind = requiredWord(eventKindWords, value, "kind");
    event.note = json::optionalString(value, "detail");
    return event;
}

std::string MoveState::encode(const MoveState& state) {
    Json out = Json::object();
    out["moveId"] = state.moveId;
    out["preparation"] = std::string(rawValue(state.preparation));
    // Has to supply the remaining members that `decode` requires, such as revisions, edits and
    // events.
    moves_state_json::putLifecycle(out, state);
    // Sorted keys make the output independent of the order in which members were put in.
    return platform::writeJson(out, {.pretty = true, .sortedKeys = true, .escapeSlashes = false});
}

MoveState MoveState::decode(std::string_view bytes) {
    const Json root = platform::parseJson(bytes);
    json::requireObject(root);
    MoveState state;
    state.moveId = json::requiredString(root, "moveId");
    state.preparation = requiredWord(preparationWords, root, "preparation");
    state.revisions = listOf<Revision>(json::requiredMember(root, "revisions"), "revisions", revisionFromJson);
    // Read as a plain integer; `applyAction` tests it against the revisions before using it to
    // reach one.
    state.current = json::requiredInt(root, "current");
    // Along with `copiedAt` and `doneBy`, one of the three members of the state that may be
    // absent.
    state.candidate = json::optionalInt(root, "candidate");
    // Edits and conflicts both map a line id to text, and both must be present even when empty.
    state.edits = stringTable(json::requiredMember(root, "edits"), "edits");
    state.conflicts = stringTable(json::requiredMember(root, "conflicts"), "conflicts");
    const Json& delivery = json::requiredMember(root, "delivery");
    state.delivery = below("delivery", [&] { return deliveryFromJson(delivery); });
    state.copiedAt = json::optionalString(root, "copiedAt");
    state.obligation = requiredWord(obligationWords, root, "obligation");
    state.doneBy = optionalWord(doneByWords, root, "doneBy");
    state.dismissed = json::requiredBool(root, "dismissed");
    // Order carries meaning: `reduce` appends new events and drops old ones from the front. The
    // cap is not applied here, so an overlong log is trimmed by the next effective action.
    state.events = listOf<MoveEvent>(json::requiredMember(root, "events"), "events", moveEventFromJson);
    return state;
}

} // namespace ostrel
