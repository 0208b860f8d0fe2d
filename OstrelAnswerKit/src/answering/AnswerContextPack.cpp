// Canonical JSON, hash, estimate and JSON form of context packs.
#include "OstrelAnswerKit/AnswerContextPack.h"

#include "OstrelAnswerKit/ContextBudget.h"
#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

namespace json = platform::json;

// A context pack bundles meetings with a version and a hash of both, so that a stored pack can be
// checked against its content later. The constructor computes the hash from the meeting list
// before moving the list into the pack, which needs hash to be declared ahead of meetings in the
// class. Hashing and token estimation share canonicalJSON, so both see the same text. Reading a
// pack back keeps the stored hash as it is, and hashMatchesContent compares it with a fresh one.
AnswerContextPack::AnswerContextPack(std::vector<Meeting> meetingList, int64_t packVersion)
    : version(packVersion), hash(computeHash(packVersion, meetingList)), meetings(std::move(meetingList)) {}

platform::Json toJson(const AnswerContextPack::Turn& turn) {
    return platform::Json{{"speaker", turn.speaker}, {"text", turn.text}};
}

// Absent notes and action items are left out rather than written as null, while a present but
// empty value is written. The two cases therefore give different canonical text and different
// hashes.
platform::Json toJson(const AnswerContextPack::Meeting& meeting) {
    platform::Json turns = platform::Json::array();
    for (const auto& turn : meeting.turns) turns.push_back(toJson(turn));
    platform::Json object{{"id", meeting.id},
                          {"title", meeting.title},
                          {"date", meeting.date},
                          {"participants", meeting.participants},
                          {"turns", std::move(turns)}};
    if (meeting.notes) object["notes"] = *meeting.notes;
    if (meeting.actionItems) object["actionItems"] = *meeting.actionItems;
    return object;
}

AnswerContextPack::Turn contextPackTurnFromJson(const platform::Json& value) {
    json::requireObject(value);
    return {json::requiredString(value, "speaker"), json::requiredString(value, "text")};
}

AnswerContextPack::Meeting contextPackMeetingFromJson(const platform::Json& value) {
    json::requireObject(value);
    AnswerContextPack::Meeting meeting;
    meeting.id = json::requiredString(value, "id");
    meeting.title = json::requiredString(value, "title");
    meeting.date = json::requiredString(value, "date");
    meeting.participants = json::requiredStringArray(value, "participants");
    meeting.turns = json::decodeArray<AnswerContextPack::Turn>(json::requiredMember(value, "turns"),
                                                               contextPackTurnFromJson, "turns");
    meeting.notes = json::optionalString(value, "notes");
    meeting.actionItems = json::optionalStringArray(value, "actionItems");
    return meeting;
}

// The hash cannot be part of the text it is computed from, so the body holds only the version and
// the meetings. Order counts: the same meetings in another order, or turns swapped within one,
// give another text.
std::string AnswerContextPack::canonicalJSON(int64_t version, const std::vector<Meeting>& meetings) {
    platform::Json list = platform::Json::array();
    // The namespace is spelled out because the member toJson hides the free functions of that name
    // inside this class.
    for (const Meeting& meeting : meetings) list.push_back(ostrel::toJson(meeting));
    platform::Json body{{"meetings", std::move(list)}, {"version", version}};
    try {
        // Changing these write options changes the text, so packs hashed earlier would no longer
        // match their stored hash.
        return platform::writeJson(body, platform::JsonWriteOptions{false, true, false});
    } catch (const platform::JsonEncodingError&) {
        // An encoding failure ends here as an empty text, which computeHash and estimatedTokens
        // then take as their input; neither sees an exception.
        return "";
    }
}

std::string AnswerContextPack::computeHash(int64_t version, const std::vector<Meeting>& meetings) {
    return platform::sha256Hex(canonicalJSON(version, meetings));
}

// Estimates from the canonical text, so the JSON's keys and punctuation count too. The text is
// built anew on each call.
int64_t AnswerContextPack::estimatedTokens() const {
    return ContextBudget::estimateTokens(canonicalJSON(version, meetings));
}

bool AnswerContextPack::hashMatchesContent() const { return computeHash(version, meetings) == hash; }

platform::Json AnswerContextPack::toJson() const {
    platform::Json list = platform::Json::array();
    for (const Meeting& meeting : meetings) list.push_back(ostrel::toJson(meeting));
    return platform::Json{{"version", version}, {"hash", hash}, {"meetings", std::move(list)}};
}

AnswerContextPack AnswerContextPack::fromJson(const platform::Json& value) {
    json::requireObject(value);
    AnswerContextPack pack;
    pack.version = json::requiredInt(value, "version");
    // Taken as stored, not recomputed. If a title was edited in the JSON afterwards, the pack
    // still loads and hashMatchesContent returns false.
    pack.hash = json::requiredString(value, "hash");
    pack.meetings =
        json::decodeArray<Meeting>(json::requiredMember(value, "meetings"), contextPackMeetingFromJson, "meetings");
    return pack;
}

} // namespace ostrel
