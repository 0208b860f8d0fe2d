/*
 * Stores a prepared output together with its header fields as one JSON document, and reads it
 * back. encode and sidecarFromJson both leave the header to sidecar_header and handle the output
 * themselves, so the two must agree on keys. Reading goes through prepareOutputFromJson, not
 * PrepareOutput::decode, so the version, date and placement checks aren't repeated here.
 */
#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"

#include <utility>

#include "OstrelMemoryKit/Foundations/SidecarHeader.h"

namespace ostrel {

using namespace platform::records;

// The base class is initialized before the member, so the message is built while key still holds
// its text.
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
    sidecar_header::put(object, sidecar, "preparedAt", &PrepareSidecar::preparedAt);
    object["output"] = toJson(sidecar.output);
    // Sorted keys make the text independent of the order in which they were put in above.
    return platform::writeJson(object, {.pretty = true, .sortedKeys = true, .escapeSlashes = false});
}

namespace {

PrepareSidecar sidecarFromJson(const Json& object) {
    json::requireObject(object);
    PrepareSidecar sidecar;
    sidecar_header::readMeeting(object, sidecar);
    sidecar_header::readRun(object, sidecar, "preparedAt", &PrepareSidecar::preparedAt);
    sidecar.output = requiredValue<PrepareOutput>(object, "output", prepareOutputFromJson);
    return sidecar;
}

} // namespace

PrepareSidecar PrepareSidecar::decode(std::string_view bytes) {
    PrepareSidecar sidecar;
    {
        const Json parsed = platform::parseJson(bytes);
        sidecar = guarded([&] { return sidecarFromJson(parsed); });
    }
    // Moving the schema out is fine because the throw abandons the sidecar.
    if (sidecar.schema != currentSchema) throw DecodeError::unsupportedSchema(std::move(sidecar.schema));
    return sidecar;
}

std::string PrepareSidecar::fileName(std::string_view meetingKey) {
    if (auto name = sidecar_header::fileName(meetingKey)) return *name;
    throw InvalidMeetingKey(std::string(meetingKey));
}

} // namespace ostrel
