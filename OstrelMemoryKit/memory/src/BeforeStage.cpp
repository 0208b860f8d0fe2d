/*
 * Converts the before stage's input and output to and from JSON, hashes the input, and turns a
 * decoded output into a BeforeCard. On the way in, memory files become BeforeEntityText values
 * inside a BeforeInput, whose canonical form swaps keys and display names for their model view
 * before hashing. On the way out, BeforeOutput::decode checks the version and the number of
 * openers, and card then turns the items into lines, reading each source tag with sources. The
 * JSON key names are shared by each writer and its reader, so they have to change together.
 */
#include "OstrelMemoryKit/Memory/BeforeStage.h"

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"
#include "OstrelPlatform/JsonRecords.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

using platform::Json;
using platform::JsonDecodingError;
namespace json = platform::json;
namespace text = platform::text;
using platform::records::arrayOf;

// ---- Input ------------------------------------------------------------------

std::optional<BeforeEntityText> BeforeEntityText::from(std::string_view memoryFile) {
    const auto parsed = MemoryFile::parse(memoryFile);
    // A text that MemoryFile cannot parse gives no entity; the caller decides what to do without
    // it.
    if (!parsed) return std::nullopt;
    return BeforeEntityText{parsed->meta.key, parsed->meta.title, parsed->engineText};
}

// Returns a changed copy and leaves this entity as it is. Key and display come from one ModelView,
// while the region text passes through untouched.
BeforeEntityText BeforeEntityText::forModel() const {
    const EntityKeys::ModelView view = EntityKeys::forModel(key, display);
    return BeforeEntityText{view.key, view.display, engineRegionText};
}

Json toJson(const BeforeEntityText& entity) {
    return Json{{"key", entity.key}, {"display", entity.display}, {"engine_region_text", entity.engineRegionText}};
}

BeforeEntityText beforeEntityTextFromJson(const Json& value) {
    json::requireObject(value);
    // Filled by position from three strings, so the order has to follow the declaration; two
    // swapped values would still compile.
    return BeforeEntityText{json::requiredString(value, "key"), json::requiredString(value, "display"),
                            json::requiredString(value, "engine_region_text")};
}

Json toJson(const BeforeLastSummary& summary) {
    return Json{{"title", summary.title}, {"date", summary.date}, {"summary", summary.summary}};
}

BeforeLastSummary beforeLastSummaryFromJson(const Json& value) {
    json::requireObject(value);
    return BeforeLastSummary{json::requiredString(value, "title"), json::requiredString(value, "date"),
                             json::requiredString(value, "summary")};
}

Json toJson(const BeforeInput& input) {
    // An absent thread or last summary is written as an explicit null and its key stays. canonical
    // hashes this object, so a renamed or dropped key changes what is hashed.
    return Json{
        {"version", input.version},
        {"hash", input.hash},
        {"people", arrayOf(input.people)},
        {"thread", input.thread ? toJson(*input.thread) : Json(nullptr)},
        {"open_follow_ups", arrayOf(input.openFollowUps)},
        {"last_summary", input.lastSummary ? toJson(*input.lastSummary) : Json(nullptr)},
        {"user_name", input.userName},
        {"today", input.today},
    };
}

BeforeInput beforeInputFromJson(const Json& value) {
    json::requireObject(value);
    // Braced initialisers run from left to right, so with several bad fields the first one in this
    // order is the one reported.
    BeforeInput input{
        .version = json::requiredInt(value, "version"),
        .hash = json::requiredString(value, "hash"),
        .people = platform::records::requiredArray<BeforeEntityText>(value, "people", beforeEntityTextFromJson),
        .thread = std::nullopt,
        .openFollowUps = platform::records::requiredArray<ConsolidateOpenFollowUp>(value, "open_follow_ups",
                                                                                   consolidateOpenFollowUpFromJson),
        .lastSummary = std::nullopt,
        .userName = json::requiredString(value, "user_name"),
        .today = json::requiredString(value, "today"),
    };
    // Filled in after the initialiser because the conversion may run just when json::member hands
    // back a value.
    if (const Json* thread = json::member(value, "thread")) input.thread = beforeEntityTextFromJson(*thread);
    if (const Json* summary = json::member(value, "last_summary"))
        input.lastSummary = beforeLastSummaryFromJson(*summary);
    return input;
}

// Works on a copy, so the input keeps its own keys and names. Follow-ups and the last summary go
// into the hash as they stand.
CanonicalInput::Hashed BeforeInput::canonical() const {
    BeforeInput copy = *this;
    // The reference matters: a loop by value would convert temporaries and leave the copy's people
    // unchanged.
    for (BeforeEntityText& person : copy.people) person = person.forModel();
    if (copy.thread) copy.thread = copy.thread->forModel();
    return CanonicalInput::hash(toJson(copy));
}

// ---- Output -----------------------------------------------------------------

Json toJson(const BeforeOutput& output) {
    Json object{
        {"version", output.version},
        {"who_and_when", output.whoAndWhen},
        {"not_sure", arrayOf(output.notSure)},
        {"you_owe", arrayOf(output.youOwe)},
        {"they_owe", arrayOf(output.theyOwe)},
        {"unanswered", arrayOf(output.unanswered)},
        {"changed_since", arrayOf(output.changedSince)},
        {"openers", arrayOf(output.openers)},
    };
    // These two keys appear just when set. A list that is set but empty is still written as an
    // empty array, which keeps it apart from an absent one.
    if (output.remember) object["remember"] = arrayOf(*output.remember);
    if (output.question) object["question"] = arrayOf(*output.question);
    return object;
}

BeforeOutput beforeOutputFromJson(const Json& value) {
    using platform::records::optionalArray;
    using platform::records::requiredArray;
    json::requireObject(value);
    // Eight fields are required; remember and question may be missing, so an output without them
    // still decodes.
    return BeforeOutput{
        .version = json::requiredInt(value, "version"),
        .whoAndWhen = json::requiredString(value, "who_and_when"),
        .notSure = requiredArray<SourcedText>(value, "not_sure", sourcedTextFromJson),
        .youOwe = requiredArray<SourcedText>(value, "you_owe", sourcedTextFromJson),
        .theyOwe = requiredArray<SourcedText>(value, "they_owe", sourcedTextFromJson),
        .unanswered = requiredArray<SourcedText>(value, "unanswered", sourcedTextFromJson),
        .changedSince = requiredArray<SourcedText>(value, "changed_since", sourcedTextFromJson),
        .openers = requiredArray<SourcedText>(value, "openers", sourcedTextFromJson),
        .remember = optionalArray<SourcedText>(value, "remember", sourcedTextFromJson),
        .question = optionalArray<SourcedText>(value, "question", sourcedTextFromJson),
    };
}

// Failures to read the bytes, a version other than 1 or 2, and a wrong number of openers all reach
// the caller as JsonDecodingError.
BeforeOutput BeforeOutput::decode(std::string_view bytes) {
    BeforeOutput output;
    try {
        const Json parsed = platform::parseJson(bytes);
        output = beforeOutputFromJson(parsed);
    } catch (const JsonDecodingError&) {
        // Passed on unchanged, so its own kind and message are kept and not wrapped by the clause
        // below.
        throw;
    } catch (const std::exception& error) {
        // Whatever else the reader trips over is still unreadable input.
        throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "", error.what());
    }
    if (output.version != 1 && output.version != 2)
        throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "",
                                "before output version " + std::to_string(output.version));
    // Exactly three, counted before card drops openers without words, so a finished card can hold
    // fewer.
    if (output.openers.size() != 3)
        throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "", "before output needs three openers");
    return output;
}

// Reads tags such as "[Weekly, 2026-02-23]" into a title and a date. Tags without both brackets
// are skipped, so the result can be shorter than the input.
std::vector<MemoryRegionParser::Source> BeforeOutput::sources(const std::vector<std::string>& tags) {
    std::vector<MemoryRegionParser::Source> out;
    for (const std::string& tag : tags) {
        const std::string_view trimmed = text::trimBlanks(tag);
        // The size test comes first: front and back need a character, and size - 2 below would
        // wrap for anything shorter.
        if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') continue;
        const std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
        // Searching from the end keeps commas in the title: "[Plan, Budget, 2026-02-23]" gives the
        // title "Plan, Budget".
        const size_t comma = inner.rfind(", ");
        if (comma != std::string_view::npos && ISODate::isValid(inner.substr(comma + 2))) {
            out.push_back({std::string(inner.substr(0, comma)), std::string(inner.substr(comma + 2))});
            continue;
        }
        // Without a valid date after the last comma the whole inside is the title and the date
        // stays empty. "[]" adds nothing.
        if (!inner.empty()) out.push_back({std::string(inner), ""});
    }
    return out;
}

BeforeCard BeforeOutput::card(std::string_view title, platform::Instant forDate, const std::vector<std::string>& people,
                              const std::optional<std::string>& thread, std::string_view writer,
                              platform::Instant at) const {
    using Kind = BeforeCard::Kind;
    BeforeCard result{
        .title = std::string(title),
        .forDate = forDate,
        .people = people,
        .thread = thread,
        .whoAndWhen = std::string(text::trimWhitespaceAndNewlines(whoAndWhen)),
        .lines = {},
        .writer = std::string(writer),
        .writtenAt = at,
    };
    static const std::vector<SourcedText> none;
    auto add = [&](const std::vector<SourcedText>& items, Kind kind, Certainty certainty) {
        for (const SourcedText& item : items) {
            const std::string_view words = text::trimWhitespaceAndNewlines(item.text);
            if (words.empty()) continue;
            std::vector<MemoryRegionParser::Source> cited = sources(item.sources);
            // A statement needs at least one readable source to reach the card; openers are
            // exempt. An item whose tags are all malformed is dropped like one with no tags.
            if (cited.empty() && kind != Kind::opener) continue;
            result.lines.push_back(BeforeCard::Line{
                .kind = kind, .text = std::string(words), .sources = std::move(cited), .certainty = certainty});
        }
    };
    // The order of these calls is the order on the card, because BeforeFile::regionContent keeps
    // it within a kind. Under remember, the unsure items come first and are the one group marked
    // as read.
    add(notSure, Kind::remember, Certainty::read);
    // value_or makes a temporary that lives until add returns, which is enough because add copies
    // the words into the lines.
    add(remember.value_or(none), Kind::remember, Certainty::recorded);
    add(youOwe, Kind::youOwe, Certainty::recorded);
    add(theyOwe, Kind::theyOwe, Certainty::recorded);
    add(unanswered, Kind::question, Certainty::recorded);
    // Shares its kind with the unanswered items, so both lists end up under one heading,
    // unanswered first.
    add(question.value_or(none), Kind::question, Certainty::recorded);
    add(changedSince, Kind::changed, Certainty::recorded);
    add(openers, Kind::opener, Certainty::recorded);
    return result;
}

} // namespace ostrel
