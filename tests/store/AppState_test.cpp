// Tests of the app-state bus locations and the snapshot's strict JSON form.
#include "OstrelCore/AppState.h"

#include <gtest/gtest.h>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Json.h"
#include "TestSupport.h"

namespace {

using ostrel::AppStateSnapshot;
using ostrel::platform::Json;
using ostrel::platform::JsonDecodingError;
namespace Bus = ostrel::OstrelAppStateBus;

// Holds the smallest snapshot that decodes: the ten required keys and nothing else. Tests parse
// it, change one thing, and see whether decoding succeeds or throws a JsonDecodingError. Encoding
// is checked in the other direction, where an optional without a value must leave no key behind.
// The bus tests stand apart and check only how names and paths are put together.
const char* requiredOnly = R"({
  "schemaVersion": 1, "generatedAt": "2026-03-01T10:00:00Z", "appVersion": "1.2", "bundlePath": "/Applications/Ostrel.app",
  "recordingState": "idle", "liveTranscriptEnabled": false, "appearance": "dark", "outputBasePath": "/Users/a/Documents/Ostrel",
  "transcriptCount": 12, "route": "library"
})";

// Parses anew on each call, so a test can erase or overwrite keys without affecting another.
Json requiredJson() { return ostrel::platform::parseJson(requiredOnly); }

TEST(AppStateBusTest, NamesAndLocations) {
    EXPECT_EQ(Bus::requestNotification(), "com.ostrel.app.state-request");
    EXPECT_STREQ(Bus::snapshotFilePrefix, "state-");
    EXPECT_EQ(Bus::stateDirectory("/S"), "/S/state");
    EXPECT_EQ(Bus::snapshotURL("/S", "abc"), "/S/state/state-abc.json");

    ostrel::testing::TempDir support;
    std::string snapshot = Bus::snapshotURL(support.path(), "id-1");
    EXPECT_EQ(snapshot, support.path() + "/state/state-id-1.json");
    // Working out a snapshot's location must not create the state folder on disk.
    EXPECT_FALSE(ostrel::platform::files().exists(support / "state"));
}

TEST(AppStateSnapshotTest, RequiredKeysOnlyDecodeAndEncodeBackToThoseKeys) {
    AppStateSnapshot snapshot = AppStateSnapshot::fromJson(requiredJson());
    EXPECT_EQ(snapshot.schemaVersion, 1);
    EXPECT_EQ(snapshot.transcriptCount, 12);
    EXPECT_EQ(snapshot.route, "library");
    EXPECT_EQ(snapshot.activeMeetingTitle, std::nullopt);
    EXPECT_EQ(snapshot.perf, std::nullopt);
    EXPECT_EQ(snapshot.pill, std::nullopt);
    // Compares the whole object, so an absent optional written as null would fail here just as a
    // lost required key would.
    EXPECT_EQ(snapshot.toJson(), requiredJson());
}

TEST(AppStateSnapshotTest, EveryFieldRoundTrips) {
    AppStateSnapshot snapshot = AppStateSnapshot::fromJson(requiredJson());
    snapshot.activeMeetingTitle = "Standup";
    snapshot.selectedTranscriptPath = "/t/a.md";
    snapshot.selectedFolder = "Work";
    snapshot.toast = "Saved";
    // Zero here, and the false values and empty map below, are present values. An encoder that
    // tested for truth or emptiness instead of presence would drop them.
    snapshot.finishingCount = 0;
    snapshot.conferenceDetected = "zoom";
    snapshot.scheduledEnd = "2026-03-01T11:00:00Z";
    snapshot.autoStopArmed = true;
    snapshot.meetingLikelyActive = false;
    snapshot.settingsSection = "general";
    snapshot.place = "home";
    snapshot.perf = std::map<std::string, double>{{"launch", 912.4}, {"ask", 1500}};
    snapshot.engineRecipes = std::map<std::string, std::string>{{"land", "v1"}};
    snapshot.calendarFixture = false;
    snapshot.webBuild = "abc123";
    snapshot.pill = std::map<std::string, std::string>{};
    Json encoded = snapshot.toJson();
    // Ten required keys plus the sixteen optionals set above make 26. A new field has to be set in
    // this test and counted here, or its round trip goes unchecked.
    EXPECT_EQ(encoded.size(), 26u);
    EXPECT_EQ(AppStateSnapshot::fromJson(encoded), snapshot);
    // Repeats the round trip through text, which also covers number formatting such as 912.4.
    EXPECT_EQ(AppStateSnapshot::decode(ostrel::platform::writeJson(encoded)), snapshot);
}

TEST(AppStateSnapshotTest, DecodeTable) {
    struct Case {
        const char* name;
        const char* key; // the key to change
        Json value;      // its new value; a discarded value removes the key
        bool decodes;
    };
    // A discarded value stands for "remove this key", because null is itself a case in the table:
    // a null optional decodes, while a null required key does not.
    const Json removed = Json(Json::value_t::discarded);
    // Rows change one key of a valid snapshot, so a failure can be put down to that key. Decoding
    // does not convert between kinds: "12" is no count, 12.5 is not cut to 12, and 1 is not true.
    const Case cases[] = {
        {"null optional", "toast", nullptr, true},
        {"null dictionary", "perf", nullptr, true},
        {"unknown key", "laterField", "x", true},
        {"missing route", "route", removed, false},
        {"missing schemaVersion", "schemaVersion", removed, false},
        {"null required", "appVersion", nullptr, false},
        {"count as string", "transcriptCount", "12", false},
        {"count as fraction", "transcriptCount", 12.5, false},
        {"boolean as number", "liveTranscriptEnabled", 1, false},
        {"optional of wrong kind", "finishingCount", "2", false},
        {"optional boolean as string", "autoStopArmed", "true", false},
        {"string inside perf", "perf", Json{{"launch", 10}, {"ask", "slow"}}, false},
        {"perf not an object", "perf", Json::array({1, 2}), false},
        {"number inside pill", "pill", Json{{"state", 1}}, false},
        {"empty strings and negative counts", "transcriptCount", -3, true},
    };
    for (const Case& c : cases) {
        Json input = requiredJson();
        if (c.value.is_discarded()) {
            input.erase(c.key);
        } else {
            input[c.key] = c.value;
        }
        if (c.decodes) {
            AppStateSnapshot snapshot = AppStateSnapshot::fromJson(input);
            Json again = snapshot.toJson();
            // Holds for every decoding row: the base has none of these three keys, an unknown key
            // is dropped on decoding, and a null optional becomes absent and is not written back.
            EXPECT_FALSE(again.contains("laterField")) << c.name;
            EXPECT_FALSE(again.contains("toast")) << c.name;
            EXPECT_FALSE(again.contains("perf")) << c.name;
        } else {
            EXPECT_THROW(AppStateSnapshot::fromJson(input), JsonDecodingError) << c.name;
        }
    }
    EXPECT_THROW(AppStateSnapshot::fromJson(Json::array()), JsonDecodingError);
    // Cut-off text and empty text must surface as the same error type as a wrong field, so a
    // caller needs one handler.
    EXPECT_THROW(AppStateSnapshot::decode("{\"schemaVersion\": 1"), JsonDecodingError);
    EXPECT_THROW(AppStateSnapshot::decode(""), JsonDecodingError);
}

TEST(AppStateSnapshotTest, KeysAreCaseSensitive) {
    Json input = requiredJson();
    input.erase("route");
    // The value is valid and only the key's case differs, so the throw shows that "Route" does not
    // stand in for "route".
    input["Route"] = "library";
    EXPECT_THROW(AppStateSnapshot::fromJson(input), JsonDecodingError);
}

} // namespace
