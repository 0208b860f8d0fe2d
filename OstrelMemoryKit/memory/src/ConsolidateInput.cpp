#include "OstrelMemoryKit/Memory/ConsolidateInput.h"

#include "JsonParts.h"
#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"

namespace ostrel {

using platform::Json;
namespace json = platform::json;
using memory_json::arrayOf;
using memory_json::putOptional;
using memory_json::requiredArray;
using memory_json::stringArray;

std::string_view rawValue(ConsolidateCandidate::Kind kind) {
    return kind == ConsolidateCandidate::Kind::decision ? "decision" : "open_question";
}

std::optional<ConsolidateCandidate::Kind> consolidateCandidateKindFromRawValue(std::string_view raw) {
    if (raw == "decision") return ConsolidateCandidate::Kind::decision;
    if (raw == "open_question") return ConsolidateCandidate::Kind::openQuestion;
    return std::nullopt;
}

Json toJson(const ConsolidateEntity& entity) {
    return Json{{"key", entity.key},
                {"kind", std::string(rawValue(entity.kind))},
                {"display", entity.display},
                {"aliases", stringArray(entity.aliases)}};
}

ConsolidateEntity consolidateEntityFromJson(const Json& value) {
    json::requireObject(value);
    const std::string rawKind = json::requiredString(value, "kind");
    const auto kind = landMemoryFactKindFromRawValue(rawKind);
    if (!kind) memory_json::unknownWord("kind", rawKind);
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
    if (candidate.kind) object["kind"] = std::string(rawValue(*candidate.kind));
    putOptional(object, "who", candidate.who);
    return object;
}

ConsolidateCandidate consolidateCandidateFromJson(const Json& value) {
    json::requireObject(value);
    std::optional<ConsolidateCandidate::Kind> kind;
    if (const auto rawKind = json::optionalString(value, "kind")) {
        kind = consolidateCandidateKindFromRawValue(*rawKind);
        if (!kind) memory_json::unknownWord("kind", *rawKind);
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
    return Json{
        {"version", input.version},
        {"hash", input.hash},
        {"entity", toJson(input.entity)},
        {"user_name", input.userName},
        {"candidates", arrayOf(input.candidates)},
        {"open_follow_ups", arrayOf(input.openFollowUps)},
        {"corrections", stringArray(input.corrections)},
        {"prior_not_sure", stringArray(input.priorNotSure)},
        {"today", input.today},
    };
}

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

CanonicalInput::Hashed ConsolidateInput::canonical() const {
    ConsolidateInput copy = *this;
    const EntityKeys::ModelView view = EntityKeys::forModel(copy.entity.key, copy.entity.display);
    copy.entity.key = view.key;
    copy.entity.display = view.display;
    return CanonicalInput::hash(toJson(copy));
}

} // namespace ostrel
