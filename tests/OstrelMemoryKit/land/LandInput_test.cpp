// The land input's JSON form and its canonical encoding and hash.
#include "OstrelMemoryKit/Land/LandInput.h"

#include <gtest/gtest.h>

#include <string>

#include "OstrelPlatform/Json.h"

namespace ostrel {
namespace {

using platform::Json;

// The slash and the long dash are chosen for the encoding test, which expects both to be written
// as they are, without escapes. Chunk and the lists outside the meeting keep their defaults.
LandInput fixture() {
    return LandInput{
        .meeting =
            {
                .title = "Sync / Q2",
                .date = "2025-03-04",
                .participants = {"Mirel", "Venna"},
                .remoteLabelCount = 1,
                .turns = {{.speaker = "Mirel", .text = "I'll send the deck \u2014 by Friday."}},
            },
        .userName = "Venna",
    };
}

// Fills the parts that fixture() leaves empty and puts in a stale hash, so tests can see that
// canonical() replaces it. The follow-up has no due date.
LandInput variant() {
    LandInput input = fixture();
    input.chunk = LandChunk{.i = 1, .n = 2};
    input.openFollowUps = {{.id = "c-1a2b3c4d", .direction = "user_owes", .who = "Mirel", .what = "send deck"}};
    input.attendeeStubs = {{.key = "name:mirel", .oneLine = "Runs sales"}};
    input.corrections = {"not a commitment: c-00000001"};
    input.hash = "sha256:old";
    return input;
}

TEST(LandInputTest, DefaultsOfTheMemberwiseForm) {
    const LandInput input{.meeting = {}, .userName = "u"};
    EXPECT_EQ(input.version, 1);
    EXPECT_EQ(input.hash, "");
    EXPECT_EQ(input.chunk, std::nullopt);
}

TEST(LandInputTest, CanonicalGoldens) {
    // Keys are sorted at each level and there are no blanks between tokens. An unset chunk has no
    // key, while empty lists are written as []. The hash is still empty at this stage.
    const std::string firstEncoding =
        R"({"attendee_stubs":[],"corrections":[],"hash":"","meeting":{"date":"2025-03-04","participants":["Mirel","Venna"],"remote_label_count":1,"title":"Sync / Q2","turns":[{"speaker":"Mirel","text":"I'll send the deck — by Friday."}]},"open_follow_ups":[],"user_name":"Venna","version":1})";
    const std::string hash = "sha256:10e45579697e7fcfe4afc3f40223c00f47f64c7fe8d6a4ecd98472cd099be044";
    const CanonicalInput::Hashed canonical = fixture().canonical();
    EXPECT_EQ(canonical.hash, hash);
    std::string expected = firstEncoding;
    // The text "hash":"" is 9 characters long, and the filled form takes its place. Apart from
    // that value, the returned JSON must match the first encoding byte for byte.
    expected.replace(expected.find(R"("hash":"")"), 9, R"("hash":")" + hash + "\"");
    EXPECT_EQ(canonical.json, expected);

    const CanonicalInput::Hashed chunked = variant().canonical();
    EXPECT_EQ(chunked.hash, "sha256:97c69ec2815d6f971f0f7f32b813c26f8832bfaff9b1ddc7bcf338fbccde7fe5");
    // The chunk key appears once it is set, in its sorted place before "corrections".
    EXPECT_NE(chunked.json.find(R"("chunk":{"i":1,"n":2},"corrections")"), std::string::npos);
    // Keys inside a follow-up are sorted too, so the id comes after the direction although the
    // record lists it first.
    EXPECT_NE(chunked.json.find(R"({"direction":"user_owes","id":"c-1a2b3c4d","what":"send deck","who":"Mirel"})"),
              std::string::npos);
    // An unset due date is left out, not written as null. A null would change the bytes and with
    // them the hash.
    EXPECT_EQ(chunked.json.find("\"due\""), std::string::npos);
    EXPECT_EQ(chunked.json.find("sha256:old"), std::string::npos);
}

TEST(LandInputTest, HashIgnoresItsOwnFieldAndLeavesTheInputAlone) {
    const LandInput input = variant();
    const CanonicalInput::Hashed first = input.canonical();
    // The hash goes into the returned JSON; the input keeps its old one. A caller that wants it in
    // the record must store it, as done below.
    EXPECT_EQ(input.hash, "sha256:old");
    EXPECT_EQ(input.canonical(), first);

    LandInput rehashed = input;
    // Storing the computed hash and encoding again gives the same result, so an input can be
    // hashed repeatedly without drifting.
    rehashed.hash = first.hash;
    EXPECT_EQ(rehashed.canonical(), first);
    EXPECT_EQ(Json::parse(first.json)["hash"], first.hash);
    // 71 is the 7 characters of "sha256:" plus 64 hex digits.
    ASSERT_EQ(first.hash.size(), 71u);
    // The search starts at 7 to skip the prefix, whose letters would otherwise fail the test for
    // lowercase hex.
    EXPECT_EQ(first.hash.find_first_not_of("0123456789abcdef", 7), std::string::npos);

    // Every other field takes part: an empty list too.
    LandInput changed = input;
    changed.corrections.clear();
    EXPECT_NE(changed.canonical().hash, first.hash);
    EXPECT_NE(changed.canonical().json.find(R"("corrections":[])"), std::string::npos);
}

TEST(LandInputTest, InvalidUTF8PassesTheEncodingErrorOn) {
    LandInput input = fixture();
    // 0xC3 opens a two-byte UTF-8 character, and here the string ends before its second byte.
    input.meeting.turns[0].text = "bad \xC3";
    EXPECT_THROW(input.canonical(), platform::JsonEncodingError);
}

TEST(LandInputJsonTest, RoundTripAndOptionalKeys) {
    const LandInput input = variant();
    EXPECT_EQ(landInputFromJson(toJson(input)), input);
    // With no chunk set, the key is absent rather than null.
    EXPECT_FALSE(toJson(fixture()).contains("chunk"));

    Json json = toJson(input);
    // Nulls for the two optional fields must read as unset, and the unknown keys, at the top and
    // inside a turn, must be ignored. One read then checks both.
    json["chunk"] = nullptr;
    json["open_follow_ups"][0]["due"] = nullptr;
    json["future"] = {{"anything", 1}};
    json["meeting"]["turns"][0]["id"] = "t001-abcdef";
    const LandInput read = landInputFromJson(json);
    EXPECT_EQ(read.chunk, std::nullopt);
    EXPECT_EQ(read.openFollowUps[0].due, std::nullopt);
    // The turns still equal the original ones, so the extra id left no trace in the record.
    EXPECT_EQ(read.meeting.turns, input.meeting.turns);

    json["open_follow_ups"][0]["due"] = "2025-03-07";
    EXPECT_EQ(landInputFromJson(json).openFollowUps[0].due, "2025-03-07");
    // A due date that is set has to survive both directions, since the variant's own round trip
    // covers just the unset case.
    EXPECT_EQ(toJson(landInputFromJson(json).openFollowUps[0])["due"], "2025-03-07");
}

TEST(LandInputJsonTest, MissingOrMistypedKeysFail) {
    // Each change breaks one thing in an otherwise valid input. The hash is required when reading,
    // even though a record built in code defaults it to empty. A chunk may be absent, but one that
    // is present must be complete.
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> cases{
        {"no user_name", [](Json& j) { j.erase("user_name"); }},
        {"no hash", [](Json& j) { j.erase("hash"); }},
        {"version as text", [](Json& j) { j["version"] = "1"; }},
        {"turn without text", [](Json& j) { j["meeting"]["turns"][0].erase("text"); }},
        {"chunk without n",
         [](Json& j) {
             j["chunk"] = {{"i", 1}};
         }},
        {"stub as a string", [](Json& j) { j["attendee_stubs"] = {"Mirel"}; }},
        {"meeting as an array", [](Json& j) { j["meeting"] = Json::array(); }},
        {"not an object", [](Json& j) { j = Json::array(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // Every case starts from a fresh input, so a change can't carry over into the next one.
        Json json = toJson(variant());
        change(json);
        // The cases share one error type, whether a key is missing or has the wrong type.
        EXPECT_THROW(landInputFromJson(json), platform::JsonDecodingError);
    }
}

} // namespace
} // namespace ostrel
