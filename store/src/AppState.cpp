// App-state bus locations and the snapshot's JSON form.
#include "OstrelCore/AppState.h"

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Paths.h"
#include "StoreJson_internal.h"

namespace ostrel {

namespace json = platform::json;
using platform::Json;

// Names the places and the text form through which a state snapshot passes between processes. A
// request id goes out with the notification, and the same id picks the snapshot file inside the
// state directory, so both ends must build the path from the same support directory. The encoder
// and the strict decoder are two handwritten lists over one set of keys, and decoding text runs
// through parsing, then the key checks. Nothing here reads or writes a file.
const std::string& OstrelAppStateBus::requestNotification() {
    static const std::string name = "com.ostrel.app.state-request";
    return name;
}

std::string OstrelAppStateBus::stateDirectory(const std::string& supportDirectory) {
    return platform::path::join(supportDirectory, "state");
}

// Goes through stateDirectory so that the folder name is spelled in one place. With "/s" as the
// support directory and "42" as the id, the result is "/s/state/state-42.json".
std::string OstrelAppStateBus::snapshotURL(const std::string& supportDirectory, const std::string& requestId) {
    return platform::path::join(stateDirectory(supportDirectory),
                                std::string(snapshotFilePrefix) + requestId + ".json");
}

namespace {

using platform::json::putOptional;

} // namespace

// Keys and kinds must match fromJson one for one: a required key left out here makes the decoder
// throw, and an optional one left out is silently lost. A new field therefore needs a line in both
// methods.
Json AppStateSnapshot::toJson() const {
    Json object = Json::object();
    object["schemaVersion"] = schemaVersion;
    object["generatedAt"] = generatedAt;
    object["appVersion"] = appVersion;
    object["bundlePath"] = bundlePath;
    object["recordingState"] = recordingState;
    putOptional(object, "activeMeetingTitle", activeMeetingTitle);
    object["liveTranscriptEnabled"] = liveTranscriptEnabled;
    object["appearance"] = appearance;
    object["outputBasePath"] = outputBasePath;
    object["transcriptCount"] = transcriptCount;
    putOptional(object, "selectedTranscriptPath", selectedTranscriptPath);
    putOptional(object, "selectedFolder", selectedFolder);
    object["route"] = route;
    putOptional(object, "toast", toast);
    putOptional(object, "finishingCount", finishingCount);
    putOptional(object, "conferenceDetected", conferenceDetected);
    putOptional(object, "scheduledEnd", scheduledEnd);
    putOptional(object, "autoStopArmed", autoStopArmed);
    putOptional(object, "meetingLikelyActive", meetingLikelyActive);
    putOptional(object, "settingsSection", settingsSection);
    putOptional(object, "place", place);
    putOptional(object, "perf", perf);
    putOptional(object, "engineRecipes", engineRecipes);
    putOptional(object, "calendarFixture", calendarFixture);
    putOptional(object, "webBuild", webBuild);
    putOptional(object, "pill", pill);
    return object;
}

// Fills a local snapshot key by key, so the first bad key throws and the caller gets no
// half-filled value. The helper chosen for each key decides whether absence is an error, and it
// has to agree with whether the field is std::optional.
AppStateSnapshot AppStateSnapshot::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "AppStateSnapshot");
    AppStateSnapshot s;
    s.schemaVersion = json::requiredInt(object, "schemaVersion");
    s.generatedAt = json::requiredString(object, "generatedAt");
    s.appVersion = json::requiredString(object, "appVersion");
    s.bundlePath = json::requiredString(object, "bundlePath");
    s.recordingState = json::requiredString(object, "recordingState");
    s.activeMeetingTitle = json::optionalString(object, "activeMeetingTitle");
    s.liveTranscriptEnabled = json::requiredBool(object, "liveTranscriptEnabled");
    s.appearance = json::requiredString(object, "appearance");
    s.outputBasePath = json::requiredString(object, "outputBasePath");
    s.transcriptCount = json::requiredInt(object, "transcriptCount");
    s.selectedTranscriptPath = json::optionalString(object, "selectedTranscriptPath");
    s.selectedFolder = json::optionalString(object, "selectedFolder");
    s.route = json::requiredString(object, "route");
    s.toast = json::optionalString(object, "toast");
    s.finishingCount = json::optionalInt(object, "finishingCount");
    s.conferenceDetected = json::optionalString(object, "conferenceDetected");
    s.scheduledEnd = json::optionalString(object, "scheduledEnd");
    s.autoStopArmed = json::optionalBool(object, "autoStopArmed");
    s.meetingLikelyActive = json::optionalBool(object, "meetingLikelyActive");
    s.settingsSection = json::optionalString(object, "settingsSection");
    s.place = json::optionalString(object, "place");
    // The last argument reads each value of the dictionary: perf takes numbers through
    // finiteNumber, while engineRecipes and pill below take texts through asString.
    s.perf = store_json::optionalDictionary<double>(object, "perf", store_json::finiteNumber);
    s.engineRecipes = store_json::optionalDictionary<std::string>(object, "engineRecipes", json::asString);
    s.calendarFixture = json::optionalBool(object, "calendarFixture");
    s.webBuild = json::optionalString(object, "webBuild");
    s.pill = store_json::optionalDictionary<std::string>(object, "pill", json::asString);
    return s;
}

// Text that parses but is not an object gets past parseJson and is left to requireObject in
// fromJson.
AppStateSnapshot AppStateSnapshot::decode(std::string_view text) { return fromJson(platform::parseJson(text)); }

} // namespace ostrel
