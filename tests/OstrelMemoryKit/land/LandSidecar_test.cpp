// The land sidecar's JSON form and file name.
#include "OstrelMemoryKit/Land/LandSidecar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "OstrelPlatform/Json.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using platform::Json;

// Checks that a land sidecar survives being written as JSON and read back, and which meeting keys
// can name its file. The JSON tests start from the value built here, encode it, then inspect the
// bytes or alter them before decoding. Every call builds a new value, so a test can change its
// copy freely. Refusals are told apart by exception type: JsonEncodingError when writing,
// JsonDecodingError when reading, InvalidMeetingKey for file names.
LandSidecar sidecar() {
    return LandSidecar{
        .meetingKey = "m-d3202aba73bf368f",
        .contentFingerprint = "01231585be28e87f",
        .relativePath = "2025/03/Sync.md",
        .title = "Sync / Q2",
        .date = "2025-03-04",
        .participants = {"Mirel", "Venna"},
        .landedAt = testing::at("2026-03-04T15:30:00Z"),
        .route = "ostrel",
        .model = "claude-sonnet-4-6",
        .recipeVersion = "land/v2",
        .inputHash = "sha256:10e45579697e7fcfe4afc3f40223c00f47f64c7fe8d6a4ecd98472cd099be044",
        .output =
            {
                .summary = "Pricing agreed.",
                .commitments = {{.direction = CommitmentDirection::userOwes, .what = "send the deck"}},
                .resolutions = {{.id = "c-1a2b3c4d", .status = LandResolution::Status::done, .quote = "sent"}},
            },
    };
}

TEST(LandSidecarTest, EncodesSortedPrettyWithBareSlashes) {
    const LandSidecar value = sidecar();
    // The fixture does not set schema, so this reads the member's default.
    EXPECT_EQ(value.schema, "ostrel/land-sidecar/v1");
    EXPECT_EQ(LandSidecar::currentSchema.size(), 22u);
    const std::string bytes = LandSidecar::encode(value);
    // The searched text runs across a line break, which pins the two-space indent, the spaces
    // around the colon and the order of the two keys at once.
    EXPECT_NE(bytes.find("\n  \"contentFingerprint\" : \"01231585be28e87f\",\n  \"date\""), std::string::npos);
    // JSON also allows a slash to be written with a backslash before it, and both forms decode
    // alike, so this has to be checked in the raw bytes.
    EXPECT_NE(bytes.find("\"Sync / Q2\""), std::string::npos);
    EXPECT_NE(bytes.find("\"2025/03/Sync.md\""), std::string::npos);
    EXPECT_NE(bytes.find("\"landedAt\" : \"2026-03-04T15:30:00Z\""), std::string::npos);

    const Json json = Json::parse(bytes);
    std::vector<std::string> keys;
    for (const auto& [key, _] : json.items()) keys.push_back(key);
    // The whole list is compared, so a key added to or dropped from the top level fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"contentFingerprint", "date", "inputHash", "landedAt", "meetingKey",
                                              "model", "output", "participants", "recipeVersion", "relativePath",
                                              "route", "schema", "title"}));
    // The fixture leaves out due, new_due and notes. The first two lose their keys, while the
    // empty list is still written as [].
    EXPECT_FALSE(json["output"]["commitments"][0].contains("due"));
    EXPECT_FALSE(json["output"]["resolutions"][0].contains("new_due"));
    EXPECT_EQ(json["output"]["notes"], Json::array());
    EXPECT_EQ(LandSidecar::decode(bytes), value);
}

TEST(LandSidecarTest, RoundTripsToWholeSeconds) {
    LandSidecar value = sidecar();
    // The fraction is dropped, not rounded: 15:30:00.7 is written as 15:30:00, where rounding
    // would give 15:30:01. The value read back therefore differs from the one written, and the
    // fields are compared one by one.
    value.landedAt = value.landedAt.advanced(0.7);
    value.participants.clear();
    // Encoding must keep a schema text other than the default, and decoding must hand it back
    // unchanged.
    value.schema = "ostrel/land-sidecar/v9";
    const std::string bytes = LandSidecar::encode(value);
    EXPECT_NE(bytes.find("\"2026-03-04T15:30:00Z\""), std::string::npos);
    EXPECT_NE(bytes.find("\"participants\" : []"), std::string::npos);
    const LandSidecar read = LandSidecar::decode(bytes);
    EXPECT_EQ(read.landedAt, testing::at("2026-03-04T15:30:00Z"));
    EXPECT_EQ(read.schema, "ostrel/land-sidecar/v9");
    EXPECT_TRUE(read.participants.empty());
    EXPECT_EQ(read.output, value.output);
}

// Only a wrong clock gets past the last second of 9999, but a file whose
// stamp its own reader refuses must not be written at all.
TEST(LandSidecarTest, WritesOnlyStampsItReadsBack) {
    for (const ostrel::testing::StampEdge& edge : ostrel::testing::stampEdges()) {
        SCOPED_TRACE(edge.name);
        LandSidecar value = sidecar();
        value.landedAt = edge.instant;
        if (!edge.writable) {
            EXPECT_THROW(LandSidecar::encode(value), platform::JsonEncodingError);
            continue;
        }
        const LandSidecar read = LandSidecar::decode(LandSidecar::encode(value));
        // Floor goes to the earlier second for negative counts too: -0.5 becomes -1, where cutting
        // off the fraction would give 0.
        EXPECT_EQ(read.landedAt, platform::Instant{std::floor(edge.instant.seconds)});
    }
}

TEST(LandSidecarTest, DecodingAcceptsAndRefuses) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        bool accepted;
    };
    // Each case makes one change to valid JSON. For the year limits it is the UTC time that
    // counts: midnight on 0000-01-01 at +01:00 is 23:00 of the day before, outside year 0000, and
    // 23:30 on 9999-12-31 at -01:00 is 00:30 in year 10000.
    const std::vector<Case> cases{
        {"another schema text", [](Json& j) { j["schema"] = "anything"; }, true},
        {"unknown key",
         [](Json& j) {
             j["extra"] = {1, 2};
         },
         true},
        {"output without notes", [](Json& j) { j["output"].erase("notes"); }, true},
        {"numeric zone", [](Json& j) { j["landedAt"] = "2026-03-04T17:30:00+02:00"; }, true},
        {"output checks are not run", [](Json& j) { j["output"]["version"] = 5; }, true},
        {"no schema", [](Json& j) { j.erase("schema"); }, false},
        {"null title", [](Json& j) { j["title"] = nullptr; }, false},
        {"no output", [](Json& j) { j.erase("output"); }, false},
        {"output without not_sure", [](Json& j) { j["output"].erase("not_sure"); }, false},
        {"unknown direction", [](Json& j) { j["output"]["commitments"][0]["direction"] = "owes"; }, false},
        {"fractional landedAt", [](Json& j) { j["landedAt"] = "2026-03-04T15:30:00.5Z"; }, false},
        {"landedAt without zone", [](Json& j) { j["landedAt"] = "2026-03-04T15:30:00"; }, false},
        {"landedAt as a number", [](Json& j) { j["landedAt"] = 1772638200; }, false},
        // Its rewritten stamp could not be read back.
        {"landedAt before year 0000 in UTC", [](Json& j) { j["landedAt"] = "0000-01-01T00:00:00+01:00"; }, false},
        {"landedAt after year 9999 in UTC", [](Json& j) { j["landedAt"] = "9999-12-31T23:30:00-01:00"; }, false},
        {"landedAt at year 0000 in UTC", [](Json& j) { j["landedAt"] = "0000-01-01T00:00:00Z"; }, true},
        {"participants as text", [](Json& j) { j["participants"] = "Mirel"; }, false},
        {"top level array", [](Json& j) { j = Json::array(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed anew for every case, so one case's change cannot reach the next.
        Json json = Json::parse(LandSidecar::encode(sidecar()));
        c.change(json);
        const std::string bytes = platform::writeJson(json);
        if (c.accepted) {
            EXPECT_NO_THROW(LandSidecar::decode(bytes));
        } else {
            EXPECT_THROW(LandSidecar::decode(bytes), platform::JsonDecodingError);
        }
    }
    // The table shows just that a numeric zone is accepted. This shows that the offset is applied:
    // 17:30 at +02:00 is 15:30 UTC.
    EXPECT_EQ(LandSidecar::decode(platform::writeJson([] {
                  Json j = Json::parse(LandSidecar::encode(sidecar()));
                  j["landedAt"] = "2026-03-04T17:30:00+02:00";
                  return j;
              }()))
                  .landedAt,
              testing::at("2026-03-04T15:30:00Z"));
    // Besides empty and plain text, this covers a byte that cannot occur in UTF-8 and arrays that
    // are never closed.
    for (const char* bytes : {"", "not json", "{\"schema\":\"\xFF\"}", "[[[[[[[[[[[["})
        EXPECT_THROW(LandSidecar::decode(bytes), platform::JsonDecodingError) << bytes;
}

TEST(LandSidecarTest, DeepNestingNeitherCrashesNorPasses) {
    // A reader that recursed once per bracket could exhaust the stack at this depth.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    std::string bytes = LandSidecar::encode(sidecar());
    // Position 1 is just after the opening brace, and the trailing comma joins the new key to the
    // existing ones. The insertion works on a copy, so bytes stays intact for the second half,
    // where the same nesting stands in a field that is read.
    EXPECT_EQ(LandSidecar::decode(std::string(bytes).insert(1, "\"deep\":" + nested + ",")), sidecar());
    const size_t at = bytes.find("\"participants\" : [");
    ASSERT_NE(at, std::string::npos);
    // The first closing bracket after the key ends the participants list, because no name in the
    // fixture contains one. The + 1 takes that bracket into the replaced range.
    bytes.replace(at, bytes.find(']', at) - at + 1, "\"participants\" : " + nested);
    EXPECT_THROW(LandSidecar::decode(bytes), platform::JsonDecodingError);
}

TEST(LandSidecarTest, FileNames) {
    for (const char* key : {"m-d3202aba73bf368f", "ab_c_d", "rec..1", "Caf\u00e9-1", ".json"})
        EXPECT_EQ(LandSidecar::fileName(key), std::string(key) + ".json");
    // 250 characters plus the 5 of the extension make 255, the usual limit for a file name. The
    // key of 251 below would make 256.
    EXPECT_EQ(LandSidecar::fileName(std::string(250, 'k')), std::string(250, 'k') + ".json");

    using namespace std::string_literals;
    // The s suffix keeps the full length, so the key with a zero byte has three characters. As a
    // plain C string it would end after the a.
    for (const std::string& key : {""s, "../x"s, "a/b"s, "a\\b"s, "a b"s, "a\0b"s, "a\nb"s, std::string(251, 'k')}) {
        SCOPED_TRACE(key);
        try {
            LandSidecar::fileName(key);
            ADD_FAILURE() << "accepted";
        } catch (const LandSidecar::InvalidMeetingKey& error) {
            EXPECT_EQ(error.key, key);
            EXPECT_TRUE(std::string_view(error.what()).starts_with("not a storable meeting key: "));
            // what() returns a C string, which ends at a zero byte, so the full message can be
            // compared just for keys without one. error.key is compared in full for all of them.
            if (key.find('\0') == std::string::npos) {
                EXPECT_EQ(std::string(error.what()), "not a storable meeting key: " + key);
            }
        }
    }
}

} // namespace
} // namespace ostrel
