// The prepare sidecar's JSON form, its schema check, its stamp and its file name.
#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "OstrelPlatform/Json.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using platform::Json;

// Holds PrepareSidecar to one exact written form and to a reader that is strict about shape but
// not about content. The decoding tests start from the one valid value built here: with() encodes
// it, lets a lambda edit the parsed JSON and returns the new text, so a case differs from a good
// file only by its own change. Refusals come in two types: JsonDecodingError for bytes of the
// wrong shape, and DecodeError for a well-formed file with a foreign schema. File names are tested
// apart, straight from keys.
PrepareSidecar sidecar() {
    return PrepareSidecar{
        .meetingKey = "m-d3202aba73bf368f",
        .contentFingerprint = "01231585be28e87f",
        .relativePath = "2025/03/Sync.md",
        .title = "Sync / Q2",
        .date = "2025-03-04",
        .preparedAt = ostrel::testing::at("2026-03-04T15:30:00Z"),
        .route = "ostrel",
        .model = "claude-sonnet-4-6",
        .recipeVersion = "prepare/v1",
        .inputHash = "sha256:6b8fbedf2a94c0401dd514904641372c93cf01200cdbf0f1ff59b75703b7edb7",
        .output = {.moves = {{.key = "send-deck",
                              .commitmentIDs = {"c-00000001"},
                              .title = "Send the deck",
                              .claims = {{.id = "c1", .turnIDs = {"t001-abcdef"}}}}},
                   .notSure = {}},
    };
}

// The edit works on JSON and not on the struct, so a case can build what the struct cannot hold,
// such as a missing key or a number in place of a string. The result is written by
// platform::writeJson, so encode never sees the changed document.
std::string with(const std::function<void(Json&)>& change) {
    Json json = Json::parse(PrepareSidecar::encode(sidecar()));
    change(json);
    return platform::writeJson(json);
}

TEST(PrepareSidecarTest, EncodesSortedPrettyWithBareSlashes) {
    const PrepareSidecar value = sidecar();
    EXPECT_EQ(value.schema, "ostrel/prepare-sidecar/v1");
    // The length follows from the text: 6 for "ostrel", 15 for "prepare-sidecar", 2 for "v1" and
    // two slashes make 25.
    EXPECT_EQ(PrepareSidecar::currentSchema.size(), 25u);
    const std::string bytes = PrepareSidecar::encode(value);
    // JSON also allows a slash to be escaped, and both spellings parse to the same string, so only
    // a search in the raw bytes shows which one was written.
    EXPECT_NE(bytes.find("\"Sync / Q2\""), std::string::npos);
    EXPECT_NE(bytes.find("\"2025/03/Sync.md\""), std::string::npos);
    // The space before the colon belongs to the pinned form. A parser skips it, so this too is
    // checked on the bytes.
    EXPECT_NE(bytes.find("\"preparedAt\" : \"2026-03-04T15:30:00Z\""), std::string::npos);
    EXPECT_NE(bytes.find('\n'), std::string::npos);

    const Json json = Json::parse(bytes);
    std::vector<std::string> keys;
    for (const auto& [key, _] : json.items()) keys.push_back(key);
    // This settles which keys exist. Walking a parsed object need not follow the order of the
    // text, hence the position checks that come after it.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"contentFingerprint", "date", "inputHash", "meetingKey", "model", "output",
                                        "preparedAt", "recipeVersion", "relativePath", "route", "schema", "title"}));
    // The order in the bytes is the sorted one too.
    EXPECT_LT(bytes.find("\"contentFingerprint\""), bytes.find("\"date\""));
    EXPECT_LT(bytes.find("\"route\""), bytes.find("\"schema\""));
    // Optional parts of a move that are unset appear here as explicit nulls. Asking contains()
    // first keeps a key that was left out from passing as a null one.
    const Json& move = json["output"]["moves"][0];
    for (const char* key : {"due", "hedge", "idea", "invite", "email"})
        EXPECT_TRUE(move.contains(key) && move[key].is_null()) << key;
    EXPECT_EQ(PrepareSidecar::decode(bytes), value);
}

TEST(PrepareSidecarTest, RoundTripsToWholeSeconds) {
    PrepareSidecar value = sidecar();
    // The fraction is dropped and not rounded: 15:30:00.7 is written as 15:30:00, where rounding
    // would give 15:30:01. The value read back therefore differs from the one written, so the
    // fields are compared one by one.
    value.preparedAt = value.preparedAt.advanced(0.7);
    const std::string bytes = PrepareSidecar::encode(value);
    EXPECT_NE(bytes.find("\"2026-03-04T15:30:00Z\""), std::string::npos);
    const PrepareSidecar read = PrepareSidecar::decode(bytes);
    EXPECT_EQ(read.preparedAt, ostrel::testing::at("2026-03-04T15:30:00Z"));
    EXPECT_EQ(read.preparedAtString(), value.preparedAtString());
    EXPECT_EQ(read.output, value.output);

    EXPECT_EQ(PrepareSidecar::stamp(ostrel::testing::at("2026-03-04T15:30:00Z").advanced(0.7)), "2026-03-04T15:30:00Z");
    EXPECT_EQ(PrepareSidecar::parseStamp("2026-03-04T15:30:00Z"), ostrel::testing::at("2026-03-04T15:30:00Z"));
    // The reader does not cut fractions as the writer does; it refuses them, along with a missing
    // zone or a missing time.
    for (const char* text : {"", "2026-03-04T15:30:00.5Z", "2026-03-04T15:30:00", "2026-03-04"})
        EXPECT_EQ(PrepareSidecar::parseStamp(text), std::nullopt) << text;
}

// Only a wrong clock gets past the last second of 9999, but a file whose
// stamp its own reader refuses must not be written at all.
TEST(PrepareSidecarTest, WritesOnlyStampsItReadsBack) {
    for (const ostrel::testing::StampEdge& edge : ostrel::testing::stampEdges()) {
        SCOPED_TRACE(edge.name);
        PrepareSidecar value = sidecar();
        value.preparedAt = edge.instant;
        // Setting the field raises nothing; the range is enforced in encode, so no bytes come out
        // for such an instant.
        if (!edge.writable) {
            EXPECT_THROW(PrepareSidecar::encode(value), platform::JsonEncodingError);
            continue;
        }
        const PrepareSidecar read = PrepareSidecar::decode(PrepareSidecar::encode(value));
        // Floor matters for negative counts: -0.5 becomes -1, while cutting towards zero would
        // give 0 and a stamp one second late.
        EXPECT_EQ(read.preparedAt, platform::Instant{std::floor(edge.instant.seconds)});
    }
}

TEST(PrepareSidecarTest, DecodingAcceptsAndRefuses) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        bool accepted;
    };
    // The year limits apply after conversion to UTC. Midnight on 0000-01-01 at +01:00 is 23:00 of
    // the day before and is refused, while the same reading with Z passes; 9999-12-31T23:30 at
    // -01:00 is already 00:30 in year 10000.
    const std::vector<Case> cases{
        {"unknown key",
         [](Json& j) {
             j["extra"] = {{"a", {1, 2}}};
         },
         true},
        {"numeric zone", [](Json& j) { j["preparedAt"] = "2026-03-04T17:30:00+02:00"; }, true},
        {"output checks are not run", [](Json& j) { j["output"]["version"] = 5; }, true},
        {"citations are not checked", [](Json& j) { j["output"]["moves"][0]["claims"][0]["turn_ids"] = {"x"}; }, true},
        {"no schema", [](Json& j) { j.erase("schema"); }, false},
        {"no inputHash", [](Json& j) { j.erase("inputHash"); }, false},
        {"null title", [](Json& j) { j["title"] = nullptr; }, false},
        {"no output", [](Json& j) { j.erase("output"); }, false},
        {"output without not_sure", [](Json& j) { j["output"].erase("not_sure"); }, false},
        {"output with brief", [](Json& j) { j["output"]["moves"][0]["kind"] = "brief"; }, false},
        {"fractional preparedAt", [](Json& j) { j["preparedAt"] = "2026-03-04T15:30:00.5Z"; }, false},
        {"preparedAt without zone", [](Json& j) { j["preparedAt"] = "2026-03-04T15:30:00"; }, false},
        {"preparedAt before year 0000 in UTC", [](Json& j) { j["preparedAt"] = "0000-01-01T00:00:00+01:00"; }, false},
        {"preparedAt after year 9999 in UTC", [](Json& j) { j["preparedAt"] = "9999-12-31T23:30:00-01:00"; }, false},
        {"preparedAt at year 0000 in UTC", [](Json& j) { j["preparedAt"] = "0000-01-01T00:00:00Z"; }, true},
        {"preparedAt as a number", [](Json& j) { j["preparedAt"] = 1772638200; }, false},
        {"top level array", [](Json& j) { j = Json::array(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = with(c.change);
        if (c.accepted) {
            EXPECT_NO_THROW(PrepareSidecar::decode(bytes));
        } else {
            EXPECT_THROW(PrepareSidecar::decode(bytes), platform::JsonDecodingError);
        }
    }
    // The table has shown that this input is refused, so this block looks only at the details of
    // the error.
    try {
        PrepareSidecar::decode(with([](Json& j) { j.erase("schema"); }));
    } catch (const platform::JsonDecodingError& error) {
        EXPECT_EQ(error.kind, platform::JsonDecodingError::Kind::keyNotFound);
        EXPECT_EQ(error.key, "schema");
    }
    try {
        PrepareSidecar::decode(with([](Json& j) { j["output"]["moves"][0]["stance"] = "maybe"; }));
    } catch (const platform::JsonDecodingError& error) {
        // The key is the full path from the top of the sidecar, not just from the move.
        EXPECT_EQ(error.key, "output.moves[0].stance");
    }
    // Text that is not JSON at all, including a byte that UTF-8 never uses and arrays left open,
    // must surface as the same error type as a wrong shape.
    for (const char* bytes : {"", "not json", "{\"schema\":\"\xFF\"}", "[[[[[[[[[[[["})
        EXPECT_THROW(PrepareSidecar::decode(bytes), platform::JsonDecodingError) << bytes;
}

TEST(PrepareSidecarTest, ForeignSchemasAreComparedLast) {
    // The match is exact, so a capital letter or another version number is enough to be foreign.
    for (const char* schema :
         {"Ostrel/prepare-sidecar/v1", "ostrel/prepare-sidecar/v2", "", "ostrel/land-sidecar/v1"}) {
        SCOPED_TRACE(schema);
        try {
            PrepareSidecar::decode(with([&](Json& j) { j["schema"] = schema; }));
            ADD_FAILURE() << "accepted";
        } catch (const PrepareSidecar::DecodeError& error) {
            EXPECT_EQ(error, PrepareSidecar::DecodeError::unsupportedSchema(schema));
            EXPECT_EQ(std::string(error.what()), "unsupportedSchema");
        }
    }
    // A broken file reports the reader's error whatever its schema says.
    EXPECT_THROW(PrepareSidecar::decode(with([](Json& j) {
                     // Two faults at once show the order: the missing claims are reported, because
                     // the shape is read before the schema is compared.
                     j["schema"] = "ostrel/prepare-sidecar/v2";
                     j["output"]["moves"][0].erase("claims");
                 })),
                 platform::JsonDecodingError);
    EXPECT_THROW(PrepareSidecar::decode(with([](Json& j) { j["schema"] = 2; })), platform::JsonDecodingError);
}

TEST(PrepareSidecarTest, FileNames) {
    for (const char* key : {"m-d3202aba73bf368f", "ab_c_d", "rec..1", "Caf\u00e9-1", ".json"})
        EXPECT_EQ(PrepareSidecar::fileName(key), std::string(key) + ".json");
    // 250 characters plus the 5 of ".json" make 255, a common file system limit for one name; a
    // key of 251 is refused below.
    EXPECT_EQ(PrepareSidecar::fileName(std::string(250, 'k')), std::string(250, 'k') + ".json");

    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL, so that key has three characters. As a plain C string
    // it would end after the first "a" and test something else.
    for (const std::string& key : {""s, "../x"s, "a/b"s, "a\\b"s, "a b"s, "a\0b"s, "a\nb"s, std::string(251, 'k')}) {
        SCOPED_TRACE(key);
        try {
            PrepareSidecar::fileName(key);
            ADD_FAILURE() << "accepted";
        } catch (const PrepareSidecar::InvalidMeetingKey& error) {
            EXPECT_EQ(error.key, key);
            EXPECT_TRUE(std::string_view(error.what()).starts_with("not a storable meeting key: "));
        }
    }
}

} // namespace
} // namespace ostrel
