// The keys every stage sidecar opens with: its schema, the meeting it records
// (key, content fingerprint, transcript path, title, date) and the run (its
// stamp, route, model, recipe version and input hash). Each sidecar keeps its
// own flat fields and names its stamp's key; these write and read them alike,
// in the order the sidecars read them, so a file with two faults reports the
// same one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelPlatform/JsonRecords.h"

namespace ostrel::sidecar_header {

// The stamp through records::instantText, which refuses one its reader would.
template <class Sidecar>
void put(platform::Json& out, const Sidecar& sidecar, const char* stampKey, platform::Instant Sidecar::*stamp) {
    out["schema"] = sidecar.schema;
    out["meetingKey"] = sidecar.meetingKey;
    out["contentFingerprint"] = sidecar.contentFingerprint;
    out["relativePath"] = sidecar.relativePath;
    out["title"] = sidecar.title;
    out["date"] = sidecar.date;
    out[stampKey] = platform::records::instantText(sidecar.*stamp, stampKey);
    out["route"] = sidecar.route;
    out["model"] = sidecar.model;
    out["recipeVersion"] = sidecar.recipeVersion;
    out["inputHash"] = sidecar.inputHash;
}

// "schema" through "date".
template <class Sidecar>
void readMeeting(const platform::Json& object, Sidecar& sidecar) {
    namespace json = platform::json;
    sidecar.schema = json::requiredString(object, "schema");
    sidecar.meetingKey = json::requiredString(object, "meetingKey");
    sidecar.contentFingerprint = json::requiredString(object, "contentFingerprint");
    sidecar.relativePath = json::requiredString(object, "relativePath");
    sidecar.title = json::requiredString(object, "title");
    sidecar.date = json::requiredString(object, "date");
}

// The stamp through "inputHash".
template <class Sidecar>
void readRun(const platform::Json& object, Sidecar& sidecar, std::string_view stampKey,
             platform::Instant Sidecar::*stamp) {
    namespace json = platform::json;
    sidecar.*stamp = platform::records::requiredInstant(object, stampKey);
    sidecar.route = json::requiredString(object, "route");
    sidecar.model = json::requiredString(object, "model");
    sidecar.recipeVersion = json::requiredString(object, "recipeVersion");
    sidecar.inputHash = json::requiredString(object, "inputHash");
}

// The meeting key and ".json", only for a key MeetingKey::isStorable accepts;
// absent otherwise, and each sidecar throws its own error.
inline std::optional<std::string> fileName(std::string_view meetingKey) {
    if (!MeetingKey::isStorable(meetingKey)) return std::nullopt;
    return std::string(meetingKey) + ".json";
}

} // namespace ostrel::sidecar_header
