#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"

#include <utility>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

using namespace platform::records;

PrepareSidecar::InvalidMeetingKey::InvalidMeetingKey(std::string key)
    : std::invalid_argument("not a storable meeting key: " + key), key(std::move(key)) {}

PrepareSidecar::DecodeError::DecodeError(Case errorCase)
    : std::runtime_error("unsupportedSchema"), errorCase(errorCase) {}

PrepareSidecar::DecodeError PrepareSidecar::DecodeError::unsupportedSchema(std::string schema) {
    DecodeError error(Case::unsupportedSchema);
    error.schema = std::move(schema);
    return error;
}

std::string PrepareSidecar::stamp(platform::Instant instant) { return platform::iso8601(instant); }

std::optional<platform::Instant> PrepareSidecar::parseStamp(std::string_view text) {
    return platform::parseISO8601(text);
}

std::string PrepareSidecar::encode(const PrepareSidecar& sidecar) {
    Json object = Json::object();
    object["schema"] = sidecar.schema;
    object["meetingKey"] = sidecar.meetingKey;
    object["contentFingerprint"] = sidecar.contentFingerprint;
    object["relativePath"] = sidecar.relativePath;
    object["title"] = sidecar.title;
    object["date"] = sidecar.date;
    object["preparedAt"] = platform::records::instantText(sidecar.preparedAt, "preparedAt");
    object["route"] = sidecar.route;
    object["model"] = sidecar.model;
    object["recipeVersion"] = sidecar.recipeVersion;
    object["inputHash"] = sidecar.inputHash;
    object["output"] = toJson(sidecar.output);
    return platform::writeJson(object, {.pretty = true, .sortedKeys = true, .escapeSlashes = false});
}

namespace {

PrepareSidecar sidecarFromJson(const Json& object) {
    json::requireObject(object);
    return PrepareSidecar{
        .schema = json::requiredString(object, "schema"),
        .meetingKey = json::requiredString(object, "meetingKey"),
        .contentFingerprint = json::requiredString(object, "contentFingerprint"),
        .relativePath = json::requiredString(object, "relativePath"),
        .title = json::requiredString(object, "title"),
        .date = json::requiredString(object, "date"),
        .preparedAt = platform::records::requiredInstant(object, "preparedAt"),
        .route = json::requiredString(object, "route"),
        .model = json::requiredString(object, "model"),
        .recipeVersion = json::requiredString(object, "recipeVersion"),
        .inputHash = json::requiredString(object, "inputHash"),
        .output = requiredValue<PrepareOutput>(object, "output", prepareOutputFromJson),
    };
}

} // namespace

PrepareSidecar PrepareSidecar::decode(std::string_view bytes) {
    PrepareSidecar sidecar;
    {
        const Json parsed = platform::parseJson(bytes);
        try {
            sidecar = sidecarFromJson(parsed);
        } catch (const JsonDecodingError&) {
            throw;
        } catch (const Json::exception& error) {
            // The typed helpers check kinds before they read, so this is a
            // guard: callers see one error type whatever the bytes were.
            throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "", error.what());
        }
    }
    if (sidecar.schema != currentSchema) throw DecodeError::unsupportedSchema(std::move(sidecar.schema));
    return sidecar;
}

std::string PrepareSidecar::fileName(std::string_view meetingKey) {
    if (!MeetingKey::isStorable(meetingKey)) throw InvalidMeetingKey(std::string(meetingKey));
    return std::string(meetingKey) + ".json";
}

} // namespace ostrel
