/*
 * Converts the consolidate stage's input and its parts to and from JSON, and hashes the input in
 * its canonical form. Each part has its own pair of functions, and the pair for ConsolidateInput
 * calls them for its entity, candidates and follow-ups. Words for kinds are checked while reading,
 * so a value that has been read holds a known kind or, for a candidate, possibly none. canonical
 * puts the model view of the entity's key and display in place before it hashes the same JSON that
 * toJson writes.
 */
#include "OstrelMemoryKit/Memory/ConsolidateInput.h"

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

using platform::Json;
namespace json = platform::json;
using platform::json::putOptional;
using platform::records::arrayOf;
using platform::records::requiredArray;
using platform::records::strings;

namespace {

// One table serves writing and reading, so the two cannot drift apart. A new kind needs an entry
// here and a larger count.
constexpr platform::records::WordTable<ConsolidateCandidate::Kind, 2> kCandidateKinds{{
    {ConsolidateCandidate::Kind::decision, "decision"},
    {ConsolidateCandidate::Kind::openQuestion, "open_question"},
}};

} // namespace

std::string_view rawValue(ConsolidateCandidate::Kind kind) { return platform::records::wordOf(kCandidateKinds, kind); }

// An unknown word gives an empty result, not an error; consolidateCandidateFromJson turns it into
// one.
std::optional<ConsolidateCandidate::Kind> consolidateCandidateKindFromRawValue(std::string_view raw) {
    return platform::records::lookUp(kCandidateKinds, raw);
}

Json toJson(const ConsolidateEntity& entity) {
    return Json{{"key", entity.key},
                {"kind", std::string(rawValue(entity.kind))},
                {"display", entity.display},
                {"aliases", strings(entity.aliases)}};
}

// The kind is read and checked before the other fields, so a bad kind is reported ahead of a
// missing key or display.
ConsolidateEntity consolidateEntityFromJson(const Json& value) {
    json::requireObject(value);
    const std::string rawKind = json::requiredString(value, "kind");
    const auto kind = landMemoryFactKindFromRawValue(rawKind);
    // The dereference of kind below relies on this call not returning.
    if (!kind) platform::records::corrupted("unknown kind '" + rawKind + "'", "kind");
    return ConsolidateEntity{
        .key = json::requiredString(value, "key"),
        .kind = *kind,
        .display = json::requiredString(value, "display"),
        .aliases = json::requiredStringArray(value, "aliases"),
    };
}

Json toJson(const ConsolidateCandidate& candidate) {
    Json object{{"fact", candidate.fact},
                {"quote", candidate.quote},
                {"meeting_title", candidate.meetingTitle},
                {"date", candidate.date},
                {"certainty", toJson(candidate.certainty)}};
    // The key is left out when there is no kind, which the reader accepts as absent.
    if (candidate.kind) object["kind"] = std::string(rawValue(*candidate.kind));
    putOptional(object, "who", candidate.who);
    return object;
}

ConsolidateCandidate consolidateCandidateFromJson(const Json& value) {
    json::requireObject(value);
    // There are three outcomes: no kind in the JSON leaves this empty, "decision" or
    // "open_question" sets it, and any other word is reported as corrupted instead of being
    // treated as absent.
    std::optional<ConsolidateCandidate::Kind> kind;
    if (const auto rawKind = json::optionalString(value, "kind")) {
        kind = consolidateCandidateKindFromRawValue(*rawKind);
        if (!kind) platform::records::corrupted("unknown kind '" + *rawKind + "'", "kind");
    }
    return ConsolidateCandidate{
        .fact = json::requiredString(value, "fact"),
        .quote = json::requiredString(value, "quote"),
        .meetingTitle = json::requiredString(value, "meeting_title"),
        .date = json::requiredString(value, "date"),
        .certainty = certaintyFromJson(json::requiredMember(value, "certainty")),
        .kind = kind,
        .who = json::optionalString(value, "who"),
    };
}

Json toJson(const ConsolidateOpenFollowUp& followUp) {
    Json object{{"id", followUp.id},     {"direction", followUp.direction}, {"who", followUp.who},
                {"what", followUp.what}, {"said", followUp.said},           {"source", followUp.source}};
    putOptional(object, "due", followUp.due);
    return object;
}

// Also used by beforeInputFromJson, so a change here affects both stages. The direction stays a
// plain string, unlike the one in ConsolidateOpen, and due and said are not checked as dates here.
ConsolidateOpenFollowUp consolidateOpenFollowUpFromJson(const Json& value) {
    json::requireObject(value);
    return ConsolidateOpenFollowUp{
        .id = json::requiredString(value, "id"),
        .direction = json::requiredString(value, "direction"),
        .who = json::requiredString(value, "who"),
        .what = json::requiredString(value, "what"),
        .due = json::optionalString(value, "due"),
        .said = json::requiredString(value, "said"),
        .source = json::requiredString(value, "source"),
    };
}

Json toJson(const ConsolidateInput& input) {
    // canonical hashes this object, so a change to its keys or to the form of its values changes
    // what is hashed.
    return Json{
        {"version", input.version},
        {"hash", input.hash},
        {"entity", toJson(input.entity)},
        {"user_name", input.userName},
        {"candidates", arrayOf(input.candidates)},
        {"open_follow_ups", arrayOf(input.openFollowUps)},
        {"corrections", strings(input.corrections)},
        {"prior_not_sure", strings(input.priorNotSure)},
        {"today", input.today},
    };
}

// Every field is required at this level, and empty lists have to be present as arrays. The parts
// are read by their own functions, so a fault in one candidate fails the whole input.
ConsolidateInput consolidateInputFromJson(const Json& value) {
    json::requireObject(value);
    return ConsolidateInput{
        .version = json::requiredInt(value, "version"),
        .hash = json::requiredString(value, "hash"),
        .entity = consolidateEntityFromJson(json::requiredMember(value, "entity")),
        .userName = json::requiredString(value, "user_name"),
        .candidates = requiredArray<ConsolidateCandidate>(value, "candidates", consolidateCandidateFromJson),
        .openFollowUps =
            requiredArray<ConsolidateOpenFollowUp>(value, "open_follow_ups", consolidateOpenFollowUpFromJson),
        .corrections = json::requiredStringArray(value, "corrections"),
        .priorNotSure = json::requiredStringArray(value, "prior_not_sure"),
        .today = json::requiredString(value, "today"),
    };
}

// Works on a copy and replaces just the entity's key and display. Its kind and aliases, the
// candidates and the follow-ups are hashed as they stand.
CanonicalInput::Hashed ConsolidateInput::canonical() const {
    ConsolidateInput copy = *this;
    const EntityKeys::ModelView view = EntityKeys::forModel(copy.entity.key, copy.entity.display);
    copy.entity.key = view.key;
    copy.entity.display = view.display;
    return CanonicalInput::hash(toJson(copy));
}

} // namespace ostrel
