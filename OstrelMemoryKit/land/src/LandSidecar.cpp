/*
 * Writes a LandSidecar as pretty JSON with sorted keys, reads it back, and turns a meeting key
 * into a file name. The header members go through sidecar_header, which is told that landedAt is
 * this record's time member, while participants and output are handled here.
 */
#include "OstrelMemoryKit/Land/LandSidecar.h"

#include <utility>

#include "OstrelMemoryKit/Foundations/SidecarHeader.h"

namespace ostrel {

namespace json = platform::json;
using platform::Json;

// The base class is built first, so the message still sees the key before it is moved into the
// member.
LandSidecar::InvalidMeetingKey::InvalidMeetingKey(std::string key)
    : std::invalid_argument("not a storable meeting key: " + key), key(std::move(key)) {}

std::string LandSidecar::encode(const LandSidecar& sidecar) {
    Json object = Json::object();
    sidecar_header::put(object, sidecar, "landedAt", &LandSidecar::landedAt);
    object["participants"] = platform::records::strings(sidecar.participants);
    object["output"] = toJson(sidecar.output);
    return platform::writeJson(object, {.pretty = true, .sortedKeys = true, .escapeSlashes = false});
}

namespace {

LandSidecar readSidecar(const Json& object) {
    json::requireObject(object);
    LandSidecar sidecar;
    sidecar_header::readMeeting(object, sidecar);
    sidecar.participants = json::requiredStringArray(object, "participants");
    sidecar_header::readRun(object, sidecar, "landedAt", &LandSidecar::landedAt);
    // Checks shape only: the version, notes, date and commentary rules of LandOutput::decode are
    // not applied again to a stored output.
    sidecar.output = landOutputFromJson(json::requiredMember(object, "output"));
    return sidecar;
}

} // namespace

LandSidecar LandSidecar::decode(std::string_view bytes) {
    const Json parsed = platform::parseJson(bytes);
    return platform::records::guarded([&] { return readSidecar(parsed); });
}

std::string LandSidecar::fileName(std::string_view meetingKey) {
    if (auto name = sidecar_header::fileName(meetingKey)) return *name;
    throw InvalidMeetingKey(std::string(meetingKey));
}

} // namespace ostrel
