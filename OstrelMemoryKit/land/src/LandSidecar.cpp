#include "OstrelMemoryKit/Land/LandSidecar.h"

#include <utility>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

namespace json = platform::json;
using platform::Json;
using platform::JsonDecodingError;

LandSidecar::InvalidMeetingKey::InvalidMeetingKey(std::string key)
    : std::invalid_argument("not a storable meeting key: " + key), key(std::move(key)) {}

std::string LandSidecar::encode(const LandSidecar& sidecar) {
    Json participants = Json::array();
    for (const std::string& participant : sidecar.participants) participants.push_back(participant);
    const Json object{
        {"schema", sidecar.schema},
        {"meetingKey", sidecar.meetingKey},
        {"contentFingerprint", sidecar.contentFingerprint},
        {"relativePath", sidecar.relativePath},
        {"title", sidecar.title},
        {"date", sidecar.date},
        {"participants", std::move(participants)},
        {"landedAt", platform::records::instantText(sidecar.landedAt, "landedAt")},
        {"route", sidecar.route},
        {"model", sidecar.model},
        {"recipeVersion", sidecar.recipeVersion},
        {"inputHash", sidecar.inputHash},
        {"output", toJson(sidecar.output)},
    };
    return platform::writeJson(object, {.pretty = true, .sortedKeys = true, .escapeSlashes = false});
}

namespace {

LandSidecar readSidecar(const Json& object) {
    json::requireObject(object);
    return LandSidecar{
        .schema = json::requiredString(object, "schema"),
        .meetingKey = json::requiredString(object, "meetingKey"),
        .contentFingerprint = json::requiredString(object, "contentFingerprint"),
        .relativePath = json::requiredString(object, "relativePath"),
        .title = json::requiredString(object, "title"),
        .date = json::requiredString(object, "date"),
        .participants = json::requiredStringArray(object, "participants"),
        .landedAt = platform::records::requiredInstant(object, "landedAt"),
        .route = json::requiredString(object, "route"),
        .model = json::requiredString(object, "model"),
        .recipeVersion = json::requiredString(object, "recipeVersion"),
        .inputHash = json::requiredString(object, "inputHash"),
        .output = landOutputFromJson(json::requiredMember(object, "output")),
    };
}

} // namespace

LandSidecar LandSidecar::decode(std::string_view bytes) {
    const Json parsed = platform::parseJson(bytes);
    try {
        return readSidecar(parsed);
    } catch (const JsonDecodingError&) {
        throw;
    } catch (const Json::exception& error) {
        // The typed helpers check kinds before they read, so this is a guard:
        // callers see one error type whatever the bytes were.
        throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "", error.what());
    }
}

std::string LandSidecar::fileName(std::string_view meetingKey) {
    if (!MeetingKey::isStorable(meetingKey)) throw InvalidMeetingKey(std::string(meetingKey));
    return std::string(meetingKey) + ".json";
}

} // namespace ostrel
