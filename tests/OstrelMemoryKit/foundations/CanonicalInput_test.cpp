// The stage-input hashing rule against vectors worked out by hand from the
// rule, its independence from any earlier hash, and its failures.
#include "OstrelMemoryKit/Foundations/CanonicalInput.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "OstrelPlatform/Hash.h"

namespace ostrel {
namespace canonical_input_test {

using platform::Json;

Json landShaped() {
    return Json{
        {"version", 1},
        {"meeting",
         {{"title", "Sync / Q2"},
          {"date", "2025-03-04"},
          {"participants", {"Mirel", "Venna"}},
          {"remote_label_count", 1},
          {"turns", Json::array({{{"speaker", "Mirel"}, {"text", "I'll send the deck \u2014 by Friday."}}})}}},
        {"user_name", "Venna"},
        {"open_follow_ups", Json::array()},
        {"attendee_stubs", Json::array()},
        {"corrections", Json::array()},
    };
}

constexpr const char* landHashed = "sha256:10e45579697e7fcfe4afc3f40223c00f47f64c7fe8d6a4ecd98472cd099be044";

TEST(CanonicalInput, LandShapedInputMatchesTheVector) {
    const Json input = landShaped();
    Json withEmptyHash = input;
    withEmptyHash["hash"] = "";
    EXPECT_EQ(CanonicalInput::encode(withEmptyHash),
              "{\"attendee_stubs\":[],\"corrections\":[],\"hash\":\"\",\"meeting\":{\"date\":\"2025-03-04\","
              "\"participants\":[\"Mirel\",\"Venna\"],\"remote_label_count\":1,\"title\":\"Sync / Q2\","
              "\"turns\":[{\"speaker\":\"Mirel\",\"text\":\"I'll send the deck \u2014 by Friday.\"}]},"
              "\"open_follow_ups\":[],\"user_name\":\"Venna\",\"version\":1}");

    const CanonicalInput::Hashed hashed = CanonicalInput::hash(input);
    EXPECT_EQ(hashed.hash, landHashed);
    Json expected = input;
    expected["hash"] = landHashed;
    EXPECT_EQ(hashed.json, CanonicalInput::encode(expected));
}

TEST(CanonicalInput, AnEarlierHashPlaysNoPart) {
    const CanonicalInput::Hashed fresh = CanonicalInput::hash(landShaped());
    Json stale = landShaped();
    stale["hash"] = "sha256:old";
    EXPECT_EQ(CanonicalInput::hash(stale), fresh);
    // Hashing what came back gives the same bytes: the returned text is a
    // fixed point of the rule.
    EXPECT_EQ(CanonicalInput::hash(platform::parseJson(fresh.json)), fresh);
    // Hashing the returned bytes as they stand does not: the digest is taken
    // over the form whose "hash" is empty.
    EXPECT_NE("sha256:" + platform::sha256Hex(fresh.json), fresh.hash);
}

TEST(CanonicalInput, EveryOtherFieldTakesPart) {
    const std::string base = CanonicalInput::hash(landShaped()).hash;
    Json reordered = landShaped();
    reordered["meeting"]["participants"] = {"Venna", "Mirel"};
    Json corrected = landShaped();
    corrected["corrections"] = {"private"};
    Json deeper = landShaped();
    deeper["meeting"]["turns"][0]["speaker"] = "Venna";
    for (const Json& changed : {reordered, corrected, deeper})
        EXPECT_NE(CanonicalInput::hash(changed).hash, base) << changed.dump();
}

TEST(CanonicalInput, EscapesOnlyWhatJsonRequires) {
    // Nested keys sorted, the slash bare, a control as lower-case \u00xx,
    // DEL, U+2028 and an astral character raw.
    const Json input =
        platform::parseJson(R"({"b":{"z":[],"a":"x/y"},"t":"a\u0001b\u007fc\u2028d😀\"\\\n\t","version":1})");
    const CanonicalInput::Hashed hashed = CanonicalInput::hash(input);
    EXPECT_EQ(hashed.hash, "sha256:bff3a5ec091bc4d946814e7524410ef477d755a5d2aba5d7cb08ab6ac994da25");
    EXPECT_EQ(hashed.json, "{\"b\":{\"a\":\"x/y\",\"z\":[]},\"hash\":\"" + hashed.hash +
                               "\",\"t\":\"a\\u0001b\x7f"
                               "c\u2028d\U0001F600\\\"\\\\\\n\\t\",\"version\":1}");
}

TEST(CanonicalInput, FailuresLeaveNoResult) {
    Json badText = landShaped();
    badText["user_name"] = std::string("Ve\xC3nna");
    EXPECT_THROW(CanonicalInput::hash(badText), platform::JsonEncodingError);
    EXPECT_THROW(CanonicalInput::encode(badText), platform::JsonEncodingError);
    for (const Json& notAnObject : {Json::array(), Json("x"), Json(nullptr), Json(1)})
        EXPECT_THROW(CanonicalInput::hash(notAnObject), std::invalid_argument) << notAnObject.dump();
}

} // namespace canonical_input_test
} // namespace ostrel
