/*
 * Turns the prepare stage's input into JSON and back, and derives the hash kept for it. Writers
 * and readers come in matching pairs for a turn, the meeting, a commitment and the whole input;
 * the outer ones call the inner ones, so a key changed on one side must change on the other.
 * canonical() hashes the same JSON form that toJson builds, which ties the hash to these key
 * names. No state is kept between calls.
 */
#include "OstrelMemoryKit/Prepare/PrepareInput.h"

#include <utility>

#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

using namespace platform::records;

// The id is the caller's and is moved in; the other nine fields are copied, so the landed
// commitment stays as it was.
PrepareCommitment PrepareCommitment::make(std::string id, const LandCommitment& commitment) {
    return PrepareCommitment{
        .id = std::move(id),
        .direction = commitment.direction,
        .who = commitment.who,
        .whoKey = commitment.whoKey,
        .what = commitment.what,
        .quote = commitment.quote,
        .speaker = commitment.speaker,
        .dueRaw = commitment.dueRaw,
        .due = commitment.due,
        .certainty = commitment.certainty,
    };
}

// The JSON passed on includes the `hash` field as it stands in this object. Sidecars keep the
// resulting hash as inputHash, so a new key or a changed value form in the writers below can stop
// stored hashes from matching the same input.
CanonicalInput::Hashed PrepareInput::canonical() const { return CanonicalInput::hash(toJson(*this)); }

Json toJson(const PrepareTurn& turn) { return Json{{"id", turn.id}, {"speaker", turn.speaker}, {"text", turn.text}}; }
PrepareTurn prepareTurnFromJson(const Json& value) {
    return PrepareTurn{
        .id = json::requiredString(value, "id"),
        .speaker = json::requiredString(value, "speaker"),
        .text = json::requiredString(value, "text"),
    };
}

Json toJson(const PrepareInputMeeting& meeting) {
    Json out = Json::object();
    out["title"] = meeting.title;
    out["date"] = meeting.date;
    out["participants"] = strings(meeting.participants);
    out["remote_label_count"] = meeting.remoteLabelCount;
    out["turns"] = arrayOf(meeting.turns);
    return out;
}
PrepareInputMeeting prepareInputMeetingFromJson(const Json& value) {
    return PrepareInputMeeting{
        .title = json::requiredString(value, "title"),
        .date = json::requiredString(value, "date"),
        .participants = requiredStrings(value, "participants"),
        .remoteLabelCount = json::requiredInt(value, "remote_label_count"),
        .turns = requiredList<PrepareTurn>(value, "turns", prepareTurnFromJson),
    };
}

Json toJson(const PrepareCommitment& commitment) {
    Json out = Json::object();
    out["id"] = commitment.id;
    out["direction"] = toJson(commitment.direction);
    out["who"] = commitment.who;
    out["who_key"] = commitment.whoKey;
    out["what"] = commitment.what;
    out["quote"] = commitment.quote;
    out["speaker"] = commitment.speaker;
    out["due_raw"] = commitment.dueRaw;
    // An absent due date is written as null rather than left out, so a commitment has the same ten
    // keys either way. Prepared moves do the opposite and omit absent optionals.
    out["due"] = commitment.due ? Json(*commitment.due) : Json(nullptr);
    out["certainty"] = toJson(commitment.certainty);
    return out;
}
// `due` is the one field that may be absent. A commitment without a date still needs "due_raw" as
// a string.
PrepareCommitment prepareCommitmentFromJson(const Json& value) {
    return PrepareCommitment{
        .id = json::requiredString(value, "id"),
        .direction = requiredValue<CommitmentDirection>(value, "direction", landCommitmentDirectionFromJson),
        .who = json::requiredString(value, "who"),
        .whoKey = json::requiredString(value, "who_key"),
        .what = json::requiredString(value, "what"),
        .quote = json::requiredString(value, "quote"),
        .speaker = json::requiredString(value, "speaker"),
        .dueRaw = json::requiredString(value, "due_raw"),
        .due = json::optionalString(value, "due"),
        .certainty = requiredValue<Certainty>(value, "certainty", certaintyFromJson),
    };
}

Json toJson(const PrepareInput& input) {
    Json out = Json::object();
    out["version"] = input.version;
    out["hash"] = input.hash;
    out["meeting"] = toJson(input.meeting);
    out["commitments"] = arrayOf(input.commitments);
    out["decisions"] = arrayOf(input.decisions);
    out["open_questions"] = arrayOf(input.openQuestions);
    out["user_name"] = input.userName;
    out["today"] = input.today;
    out["corrections"] = strings(input.corrections);
    out["chunked"] = input.chunked;
    return out;
}
PrepareInput prepareInputFromJson(const Json& value) {
    // Runs before any key is looked up, so an array or a bare string is refused as a whole.
    json::requireObject(value);
    // Braced initialisers run in the order written: if "version" and "today" are both missing,
    // "version" is the one reported. The hash is taken as stored, not recomputed.
    return PrepareInput{
        .version = json::requiredInt(value, "version"),
        .hash = json::requiredString(value, "hash"),
        .meeting = requiredValue<PrepareInputMeeting>(value, "meeting", prepareInputMeetingFromJson),
        .commitments = requiredList<PrepareCommitment>(value, "commitments", prepareCommitmentFromJson),
        .decisions = requiredList<LandDecision>(value, "decisions", landDecisionFromJson),
        .openQuestions = requiredList<LandOpenQuestion>(value, "open_questions", landOpenQuestionFromJson),
        .userName = json::requiredString(value, "user_name"),
        .today = json::requiredString(value, "today"),
        .corrections = requiredStrings(value, "corrections"),
        .chunked = json::requiredBool(value, "chunked"),
    };
}

} // namespace ostrel
