/*
 * Converts the consolidate stage's output and its parts to and from JSON, and decodes raw bytes
 * into a checked ConsolidateOutput. The FromJson functions check structure and known words, but
 * take dates as plain strings. ConsolidateOutput::decode runs them first and then checks the
 * version and the dates, so code that calls consolidateOutputFromJson directly goes without those
 * checks. SourcedText and its two functions also serve the before stage.
 */
#include "OstrelMemoryKit/Memory/ConsolidateOutput.h"

#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

using platform::Json;
namespace json = platform::json;

namespace {

using platform::json::putOptional;
using platform::records::arrayOf;
using platform::records::requiredArray;
using platform::records::strings;

// Takes a whole string, so a day followed by other text is judged as one value.
bool isDay(const std::string& text) { return ISODate::isValid(text); }

} // namespace

Json toJson(const SourcedText& item) { return Json{{"text", item.text}, {"sources", strings(item.sources)}}; }

// Sources are kept as written, without a look at their form; BeforeOutput::sources takes the tags
// apart later.
SourcedText sourcedTextFromJson(const Json& value) {
    json::requireObject(value);
    return SourcedText{
        .text = json::requiredString(value, "text"),
        .sources = json::requiredStringArray(value, "sources"),
    };
}

namespace {

// Used in both directions, so a word is spelled in one place. The count has to grow with a new
// direction.
constexpr platform::records::WordTable<ConsolidateOpen::Direction, 4> kDirections{{
    {ConsolidateOpen::Direction::userOwes, "user_owes"},
    {ConsolidateOpen::Direction::owedToUser, "owed_to_user"},
    {ConsolidateOpen::Direction::question, "question"},
    {ConsolidateOpen::Direction::other, "other"},
}};

} // namespace

std::string_view rawValue(ConsolidateOpen::Direction direction) {
    return platform::records::wordOf(kDirections, direction);
}

// Empty for an unknown word; "other" is a word of its own and not a fallback for the rest.
std::optional<ConsolidateOpen::Direction> consolidateOpenDirectionFromRawValue(std::string_view raw) {
    return platform::records::lookUp(kDirections, raw);
}

Json toJson(const ConsolidateDecision& decision) {
    Json object{{"text", decision.text}, {"by", decision.by}, {"sources", strings(decision.sources)}};
    putOptional(object, "date", decision.date);
    return object;
}

// A missing date is fine. One that is present is taken as it is, and decode judges it.
ConsolidateDecision consolidateDecisionFromJson(const Json& value) {
    json::requireObject(value);
    return ConsolidateDecision{
        .text = json::requiredString(value, "text"),
        .by = json::requiredString(value, "by"),
        .date = json::optionalString(value, "date"),
        .sources = json::requiredStringArray(value, "sources"),
    };
}

Json toJson(const ConsolidateOpen& item) {
    Json object{
        {"text", item.text}, {"direction", std::string(rawValue(item.direction))}, {"sources", strings(item.sources)}};
    putOptional(object, "due", item.due);
    putOptional(object, "follow_up_id", item.followUpID);
    return object;
}

ConsolidateOpen consolidateOpenFromJson(const Json& value) {
    json::requireObject(value);
    const std::string raw = json::requiredString(value, "direction");
    const auto direction = consolidateOpenDirectionFromRawValue(raw);
    // Must not return, since direction is dereferenced below. For a word such as "later" the
    // message names both the word and the field.
    if (!direction) platform::records::corrupted("unknown direction '" + raw + "'", "direction");
    return ConsolidateOpen{
        .text = json::requiredString(value, "text"),
        .direction = *direction,
        .due = json::optionalString(value, "due"),
        .followUpID = json::optionalString(value, "follow_up_id"),
        .sources = json::requiredStringArray(value, "sources"),
    };
}

Json toJson(const ConsolidateOutput& output) {
    return Json{
        {"version", output.version},          {"kind", std::string(rawValue(output.kind))},
        {"who", arrayOf(output.who)},         {"what_this_is", arrayOf(output.whatThisIs)},
        {"through_line", output.throughLine}, {"decisions", arrayOf(output.decisions)},
        {"open", arrayOf(output.open)},       {"not_sure", strings(output.notSure)},
    };
}

// The kind is settled first because the initialiser needs a value, so an unknown kind is reported
// before any other missing field.
ConsolidateOutput consolidateOutputFromJson(const Json& value) {
    json::requireObject(value);
    const std::string rawKind = json::requiredString(value, "kind");
    const auto kind = landMemoryFactKindFromRawValue(rawKind);
    if (!kind) platform::records::corrupted("unknown kind '" + rawKind + "'", "kind");
    return ConsolidateOutput{
        .version = json::requiredInt(value, "version"),
        .kind = *kind,
        .who = requiredArray<SourcedText>(value, "who", sourcedTextFromJson),
        .whatThisIs = requiredArray<SourcedText>(value, "what_this_is", sourcedTextFromJson),
        .throughLine = json::requiredString(value, "through_line"),
        .decisions = requiredArray<ConsolidateDecision>(value, "decisions", consolidateDecisionFromJson),
        .open = requiredArray<ConsolidateOpen>(value, "open", consolidateOpenFromJson),
        .notSure = json::requiredStringArray(value, "not_sure"),
    };
}

ConsolidateOutput ConsolidateOutput::decode(std::string_view bytes) {
    // Declared outside the try so that the checks below can run after it. Their more exact errors
    // are then not caught here and replaced by notJSON.
    ConsolidateOutput output;
    try {
        const Json parsed = platform::parseJson(bytes);
        output = consolidateOutputFromJson(parsed);
    } catch (const std::exception&) {
        // Covers more than broken syntax: well-formed JSON with a missing field or an unknown
        // direction also ends up as notJSON, and the detail of the first error is lost.
        // BeforeOutput::decode keeps it.
        throw LandOutput::DecodeError::notJSON();
    }
    // Just version 1 is accepted, while BeforeOutput takes 1 and 2. The test comes after the full
    // read, so another version with a different shape fails as notJSON first.
    if (output.version != 1) throw LandOutput::DecodeError::unsupportedVersion(output.version);
    // An absent date passes, but an empty string is a value and has to pass isDay too. The first
    // bad one ends the decoding, and the error carries the field and the text.
    for (const ConsolidateDecision& decision : output.decisions)
        if (decision.date && !isDay(*decision.date))
            throw LandOutput::DecodeError::invalidDate("decisions.date", *decision.date);
    // Runs after the decisions, so with a bad date in both lists the decision's is the one
    // reported.
    for (const ConsolidateOpen& item : output.open)
        if (item.due && !isDay(*item.due)) throw LandOutput::DecodeError::invalidDate("open.due", *item.due);
    return output;
}

} // namespace ostrel
