/*
 * Turns the model's JSON answer into a LandOutput and writes the same records back to JSON. The
 * word tables pair enumerators with their JSON spellings and serve both directions, so encoder and
 * decoder cannot drift apart. The FromJson functions check shape only: members, types and known
 * words. LandOutput::decode adds the rules on top of them, in the order version, notes, dates,
 * commentary, and the first one broken is thrown as a DecodeError. A caller that goes straight to
 * landOutputFromJson, as LandSidecar does, gets the shape check without those rules.
 */
#include "OstrelMemoryKit/Land/LandOutput.h"

#include <utility>

#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelMemoryKit/Land/LandNotesPolicy.h"
#include "OstrelPlatform/JsonRecords.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace json = platform::json;
using platform::Json;
using platform::JsonDecodingError;
using platform::records::arrayOf;
using platform::records::casesOf;
using platform::records::lookUp;
using platform::records::requiredArray;
using platform::records::strings;
using platform::records::wordFromJson;
using platform::records::wordOf;
using platform::records::WordTable;

// ---- Words ------------------------------------------------------------------

namespace {

// These words are the JSON format itself, and sidecars hold them too, so changing one changes what
// already written files are read against. The number in the type is the row count and has to grow
// with the enum.
constexpr WordTable<CommitmentDirection, 3> kDirections{{
    {CommitmentDirection::userOwes, "user_owes"},
    {CommitmentDirection::owedToUser, "owed_to_user"},
    {CommitmentDirection::other, "other"},
}};

// The third word is spelled with a hyphen, while the direction words use underscores; both
// spellings are part of the format.
constexpr WordTable<Certainty, 3> kCertainties{{
    {Certainty::recorded, "recorded"},
    {Certainty::read, "read"},
    {Certainty::calendarInferred, "calendar-inferred"},
}};

constexpr WordTable<LandResolution::Status, 2> kStatuses{{
    {LandResolution::Status::done, "done"},
    {LandResolution::Status::renegotiated, "renegotiated"},
}};

constexpr WordTable<LandMemoryFact::Kind, 2> kKinds{{
    {LandMemoryFact::Kind::person, "person"},
    {LandMemoryFact::Kind::thread, "thread"},
}};

} // namespace

std::string_view rawValue(CommitmentDirection direction) { return wordOf(kDirections, direction); }
std::optional<CommitmentDirection> landCommitmentDirectionFromRawValue(std::string_view raw) {
    return lookUp(kDirections, raw);
}
// The list is built from the table on the first call and kept for the life of the program, so the
// returned reference stays valid.
const std::vector<CommitmentDirection>& allLandCommitmentDirections() {
    static const std::vector<CommitmentDirection> cases = casesOf(kDirections);
    return cases;
}

std::string_view rawValue(Certainty certainty) { return wordOf(kCertainties, certainty); }
std::optional<Certainty> certaintyFromRawValue(std::string_view raw) { return lookUp(kCertainties, raw); }
const std::vector<Certainty>& allCertainties() {
    static const std::vector<Certainty> cases = casesOf(kCertainties);
    return cases;
}

std::string_view rawValue(LandResolution::Status status) { return wordOf(kStatuses, status); }
std::optional<LandResolution::Status> landResolutionStatusFromRawValue(std::string_view raw) {
    return lookUp(kStatuses, raw);
}
const std::vector<LandResolution::Status>& allLandResolutionStatuses() {
    static const std::vector<LandResolution::Status> cases = casesOf(kStatuses);
    return cases;
}

std::string_view rawValue(LandMemoryFact::Kind kind) { return wordOf(kKinds, kind); }
std::optional<LandMemoryFact::Kind> landMemoryFactKindFromRawValue(std::string_view raw) { return lookUp(kKinds, raw); }
const std::vector<LandMemoryFact::Kind>& allLandMemoryFactKinds() {
    static const std::vector<LandMemoryFact::Kind> cases = casesOf(kKinds);
    return cases;
}

// ---- JSON ---------------------------------------------------------------------

Json toJson(CommitmentDirection direction) { return std::string(rawValue(direction)); }
// Takes a bare word with no member name to report. The record decoders below call wordFromJson
// themselves so that they can pass the key they were reading.
CommitmentDirection landCommitmentDirectionFromJson(const Json& value) { return wordFromJson(kDirections, value, ""); }
Json toJson(Certainty certainty) { return std::string(rawValue(certainty)); }
Certainty certaintyFromJson(const Json& value) { return wordFromJson(kCertainties, value, ""); }

Json toJson(const LandNoteTopic& topic) { return Json{{"topic", topic.topic}, {"bullets", strings(topic.bullets)}}; }
LandNoteTopic landNoteTopicFromJson(const Json& value) {
    return LandNoteTopic{
        .topic = json::requiredString(value, "topic"),
        .bullets = json::requiredStringArray(value, "bullets"),
    };
}

Json toJson(const LandDecision& decision) {
    return Json{{"text", decision.text}, {"quote", decision.quote}, {"speaker", decision.speaker}};
}
LandDecision landDecisionFromJson(const Json& value) {
    return LandDecision{
        .text = json::requiredString(value, "text"),
        .quote = json::requiredString(value, "quote"),
        .speaker = json::requiredString(value, "speaker"),
    };
}

Json toJson(const LandOpenQuestion& question) { return Json{{"text", question.text}, {"quote", question.quote}}; }
LandOpenQuestion landOpenQuestionFromJson(const Json& value) {
    return LandOpenQuestion{
        .text = json::requiredString(value, "text"),
        .quote = json::requiredString(value, "quote"),
    };
}

// The direction and certainty go out as their table words. What was said about the date (due_raw)
// and the resolved date (due) are separate members, and only the second may be absent.
Json toJson(const LandCommitment& commitment) {
    Json out{
        {"direction", toJson(commitment.direction)},
        {"who", commitment.who},
        {"who_key", commitment.whoKey},
        {"what", commitment.what},
        {"quote", commitment.quote},
        {"speaker", commitment.speaker},
        {"due_raw", commitment.dueRaw},
        {"certainty", toJson(commitment.certainty)},
    };
    // Added after the braces because due is optional, while the eight members above are written
    // for every commitment.
    json::putOptional(out, "due", commitment.due);
    return out;
}
// Reads due as plain text without looking at its form; checkDates does that later, and only on the
// path through LandOutput::decode.
LandCommitment landCommitmentFromJson(const Json& value) {
    return LandCommitment{
        .direction = wordFromJson(kDirections, json::requiredMember(value, "direction"), "direction"),
        .who = json::requiredString(value, "who"),
        .whoKey = json::requiredString(value, "who_key"),
        .what = json::requiredString(value, "what"),
        .quote = json::requiredString(value, "quote"),
        .speaker = json::requiredString(value, "speaker"),
        .dueRaw = json::requiredString(value, "due_raw"),
        .due = json::optionalString(value, "due"),
        .certainty = wordFromJson(kCertainties, json::requiredMember(value, "certainty"), "certainty"),
    };
}

// Status has no toJson overload of its own, so its word is copied into a string here; the fact
// encoder below does the same for its kind.
Json toJson(const LandResolution& resolution) {
    Json out{
        {"id", resolution.id},
        {"status", std::string(rawValue(resolution.status))},
        {"quote", resolution.quote},
    };
    json::putOptional(out, "new_due", resolution.newDue);
    return out;
}
// new_due may be absent with either status: nothing here ties a renegotiated resolution to a new
// date.
LandResolution landResolutionFromJson(const Json& value) {
    return LandResolution{
        .id = json::requiredString(value, "id"),
        .status = wordFromJson(kStatuses, json::requiredMember(value, "status"), "status"),
        .quote = json::requiredString(value, "quote"),
        .newDue = json::optionalString(value, "new_due"),
    };
}

Json toJson(const LandMemoryFact& fact) {
    return Json{
        {"entity_key", fact.entityKey}, {"kind", std::string(rawValue(fact.kind))}, {"fact", fact.fact},
        {"quote", fact.quote},          {"certainty", toJson(fact.certainty)},
    };
}
LandMemoryFact landMemoryFactFromJson(const Json& value) {
    return LandMemoryFact{
        .entityKey = json::requiredString(value, "entity_key"),
        .kind = wordFromJson(kKinds, json::requiredMember(value, "kind"), "kind"),
        .fact = json::requiredString(value, "fact"),
        .quote = json::requiredString(value, "quote"),
        .certainty = wordFromJson(kCertainties, json::requiredMember(value, "certainty"), "certainty"),
    };
}

// Writes all ten members even when a list is empty. That matters for reading back, because
// landOutputFromJson requires each of them except notes.
Json toJson(const LandOutput& output) {
    return Json{
        {"version", output.version},
        {"summary", output.summary},
        {"notes", arrayOf(output.notes)},
        {"decisions", arrayOf(output.decisions)},
        {"open_questions", arrayOf(output.openQuestions)},
        {"commitments", arrayOf(output.commitments)},
        {"resolutions", arrayOf(output.resolutions)},
        {"memory", arrayOf(output.memory)},
        {"unresolved_speakers", strings(output.unresolvedSpeakers)},
        {"not_sure", strings(output.notSure)},
    };
}

// Reads the whole answer, with notes as the one optional list: an object without that member
// decodes to an output with no topics, while a missing decisions or memory list is an error.
LandOutput landOutputFromJson(const Json& value) {
    // Turns down an array or a bare value before a member is looked up in it.
    json::requireObject(value);
    // Every element is read in place by reference: copying an unknown value
    // would recurse through however deep the model nested it.
    std::vector<LandNoteTopic> notes;
    if (const Json* list = json::member(value, "notes"))
        notes = json::decodeArray<LandNoteTopic>(*list, landNoteTopicFromJson, "notes");
    // Initializers run in the order written, so the first bad member decides which error leaves
    // here. The version only has to be an integer at this point; that it equals 1 is checked by
    // LandOutput::decode.
    return LandOutput{
        .version = json::requiredInt(value, "version"),
        .summary = json::requiredString(value, "summary"),
        .notes = std::move(notes),
        .decisions = requiredArray<LandDecision>(value, "decisions", landDecisionFromJson),
        .openQuestions = requiredArray<LandOpenQuestion>(value, "open_questions", landOpenQuestionFromJson),
        .commitments = requiredArray<LandCommitment>(value, "commitments", landCommitmentFromJson),
        .resolutions = requiredArray<LandResolution>(value, "resolutions", landResolutionFromJson),
        .memory = requiredArray<LandMemoryFact>(value, "memory", landMemoryFactFromJson),
        .unresolvedSpeakers = json::requiredStringArray(value, "unresolved_speakers"),
        .notSure = json::requiredStringArray(value, "not_sure"),
    };
}

// ---- Decode errors --------------------------------------------------------------

LandOutput::DecodeError::DecodeError(Case errorCase)
    : std::runtime_error(std::string(caseName(errorCase))), errorCase(errorCase) {}

// The number is kept in the version field alone. The message passed to runtime_error is just the
// case name, so a log that needs the number must read the field.
LandOutput::DecodeError LandOutput::DecodeError::unsupportedVersion(int64_t version) {
    DecodeError error(Case::unsupportedVersion);
    error.version = version;
    return error;
}

// The field is a dotted path such as "commitments.due", without the position in the list; the
// value is the refused text as the model gave it.
LandOutput::DecodeError LandOutput::DecodeError::invalidDate(std::string field, std::string value) {
    DecodeError error(Case::invalidDate);
    error.field = std::move(field);
    error.value = std::move(value);
    return error;
}

LandOutput::DecodeError LandOutput::DecodeError::notJSON() { return DecodeError(Case::notJSON); }
LandOutput::DecodeError LandOutput::DecodeError::invalidNotes() { return DecodeError(Case::invalidNotes); }
LandOutput::DecodeError LandOutput::DecodeError::notesCommentary() { return DecodeError(Case::notesCommentary); }

// The constructor calls this to build the base class message, before the error's own members
// exist, so it must work from its argument alone.
std::string_view LandOutput::DecodeError::caseName(Case errorCase) {
    switch (errorCase) {
        case Case::unsupportedVersion: return "unsupportedVersion";
        case Case::invalidDate: return "invalidDate";
        case Case::notJSON: return "notJSON";
        case Case::invalidNotes: return "invalidNotes";
        case Case::notesCommentary: return "notesCommentary";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can still warn when a new case has no name.
    return "unknown";
}

// ---- Decoding --------------------------------------------------------------------

namespace {

// The topic and bullet maximums repeat what LandNotesPolicy::prompt asks of the model, so the two
// have to change together. Otherwise answers that follow the prompt could be refused, or longer
// ones let in. Lengths are counted in graphemes, not bytes.
constexpr size_t kMaxTopics = 3;
constexpr size_t kMaxTopicLength = 120;
constexpr size_t kMinBullets = 1;
constexpr size_t kMaxBullets = 3;
constexpr size_t kMaxBulletLength = 500;

// Parses and decodes in one step. Since the catch covers both, notJSON also stands for well-formed
// JSON of the wrong shape, such as a missing member or an unknown direction word.
LandOutput readOutput(std::string_view bytes) {
    try {
        // Parsing and destruction are iterative in nlohmann-json, so deep
        // nesting costs memory, not stack; the decoders only read in place.
        const Json parsed = platform::parseJson(bytes);
        return landOutputFromJson(parsed);
    } catch (const std::exception&) {
        // The decoder's own error is dropped: the model gets asked again
        // whatever the reason.
        throw LandOutput::DecodeError::notJSON();
    }
}

// Compares the whole topic, ignoring case: "DECISIONS" is refused, "Decisions on pricing" is not.
// The caller must trim first, or a trailing blank would hide a match.
bool isForbiddenHeading(std::string_view trimmedTopic) {
    const std::string folded = platform::text::caseFolded(trimmedTopic);
    return folded == "decisions" || folded == "key moments";
}

// Holds the notes to the limits above and throws at the first breach. An empty list passes, as the
// loop has nothing to look at; three topics pass and a fourth is refused.
void checkNotes(const std::vector<LandNoteTopic>& notes) {
    namespace text = platform::text;
    if (notes.size() > kMaxTopics) throw LandOutput::DecodeError::invalidNotes();
    for (const LandNoteTopic& topic : notes) {
        const std::string_view trimmed = text::trimWhitespaceAndNewlines(topic.topic);
        // The topic is measured after trimming, so 120 graphemes with blanks around them still
        // pass.
        if (trimmed.empty() || text::graphemeCount(trimmed) > kMaxTopicLength || isForbiddenHeading(trimmed))
            throw LandOutput::DecodeError::invalidNotes();
        // A topic with no bullets is as invalid as one with four.
        if (topic.bullets.size() < kMinBullets || topic.bullets.size() > kMaxBullets)
            throw LandOutput::DecodeError::invalidNotes();
        for (const std::string& bullet : topic.bullets) {
            // Trimming serves only the emptiness test here; the length is that of the untrimmed
            // bullet. One of 499 graphemes with two trailing blanks counts 501 and is refused.
            if (text::trimWhitespaceAndNewlines(bullet).empty() || text::graphemeCount(bullet) > kMaxBulletLength)
                throw LandOutput::DecodeError::invalidNotes();
        }
    }
}

// A day written like 2025-03-04 has ten characters. The count is tested first, so 2025-3-4 (eight)
// or 2025-03-04T10:00 (sixteen) is turned down without asking the parser.
bool isDay(const std::string& value) {
    return platform::text::graphemeCount(value) == 10 && ISODate::parse(value).has_value();
}

// An absent date is fine; a present one must be a day. Commitments go first, so with a bad date in
// both lists the commitment's is the one reported.
void checkDates(const LandOutput& output) {
    for (const LandCommitment& commitment : output.commitments)
        if (commitment.due && !isDay(*commitment.due))
            throw LandOutput::DecodeError::invalidDate("commitments.due", *commitment.due);
    for (const LandResolution& resolution : output.resolutions)
        if (resolution.newDue && !isDay(*resolution.newDue))
            throw LandOutput::DecodeError::invalidDate("resolutions.new_due", *resolution.newDue);
}

// Prose the model wrote for readers; quotes, speakers, keys, raw due words,
// resolutions and unresolved labels are the meeting's own words and stay out.
bool hasCommentary(const LandOutput& output) {
    // Each string is matched by itself. containsCommentary also answers true when the regex engine
    // gives up on a text, so such an output is refused rather than let through.
    const auto found = [](const std::string& text) { return LandNotesPolicy::containsCommentary(text); };
    if (found(output.summary)) return true;
    for (const LandNoteTopic& topic : output.notes) {
        if (found(topic.topic)) return true;
        for (const std::string& bullet : topic.bullets)
            if (found(bullet)) return true;
    }
    for (const std::string& item : output.notSure)
        if (found(item)) return true;
    for (const LandDecision& decision : output.decisions)
        if (found(decision.text)) return true;
    for (const LandOpenQuestion& question : output.openQuestions)
        if (found(question.text)) return true;
    // Both the deed and the person's name count as the model's prose. "Speaker 2 is sending the
    // deck" as the deed matches the numbered speaker pattern, while "Speaker 2 sends the deck"
    // does not.
    for (const LandCommitment& commitment : output.commitments)
        if (found(commitment.what) || found(commitment.who)) return true;
    for (const LandMemoryFact& fact : output.memory)
        if (found(fact.fact)) return true;
    return false;
}

} // namespace

// Returns an output only when all the rules hold; otherwise throws a DecodeError, and no partly
// checked output gets out.
LandOutput LandOutput::decode(std::string_view bytes) {
    LandOutput output = readOutput(bytes);
    // The shape has been read by now, so a version 2 answer with all the expected members is
    // reported as unsupportedVersion, but one lacking "memory" has already failed as notJSON.
    if (output.version != 1) throw DecodeError::unsupportedVersion(output.version);
    checkNotes(output.notes);
    checkDates(output);
    // Runs last because it puts a regex over every prose string; the cheaper checks above spare
    // that work for outputs that fail anyway.
    if (hasCommentary(output)) throw DecodeError::notesCommentary();
    return output;
}

} // namespace ostrel
