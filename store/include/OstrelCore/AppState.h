// The app-state exchange with the running application: the request
// notification, where the snapshot file of one request lies, and the snapshot
// record with its strict decoder and absent-omitting encoder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "OstrelPlatform/JsonFwd.h"

namespace ostrel {

namespace OstrelAppStateBus {

// "com.ostrel.app.state-request"; the request id travels as its object.
const std::string& requestNotification();
inline constexpr const char* snapshotFilePrefix = "state-";

// <supportDirectory>/state. Pure: nothing is created.
std::string stateDirectory(const std::string& supportDirectory);
// <supportDirectory>/state/state-<requestId>.json, the id used unchanged.
std::string snapshotURL(const std::string& supportDirectory, const std::string& requestId);

} // namespace OstrelAppStateBus

struct AppStateSnapshot {
    int64_t schemaVersion = 0;
    std::string generatedAt;
    std::string appVersion;
    std::string bundlePath;
    std::string recordingState;
    std::optional<std::string> activeMeetingTitle;
    bool liveTranscriptEnabled = false;
    std::string appearance;
    std::string outputBasePath;
    int64_t transcriptCount = 0;
    std::optional<std::string> selectedTranscriptPath;
    std::optional<std::string> selectedFolder;
    std::string route;
    std::optional<std::string> toast;
    std::optional<int64_t> finishingCount;
    std::optional<std::string> conferenceDetected;
    std::optional<std::string> scheduledEnd;
    std::optional<bool> autoStopArmed;
    std::optional<bool> meetingLikelyActive;
    std::optional<std::string> settingsSection;
    std::optional<std::string> place;
    std::optional<std::map<std::string, double>> perf;
    std::optional<std::map<std::string, std::string>> engineRecipes;
    std::optional<bool> calendarFixture;
    std::optional<std::string> webBuild;
    std::optional<std::map<std::string, std::string>> pill;

    // Required keys always, optional keys only when present (never null).
    platform::Json toJson() const;
    // Strict kinds: a required key missing or of the wrong kind, or an optional
    // key of the wrong kind, throws platform::JsonDecodingError; null optionals
    // are absent and unknown keys are ignored.
    static AppStateSnapshot fromJson(const platform::Json& value);
    // Parses the text first; not JSON throws JsonDecodingError(dataCorrupted).
    static AppStateSnapshot decode(std::string_view text);

    bool operator==(const AppStateSnapshot&) const = default;
};

} // namespace ostrel
