// Revisions of a move's content and move identifiers.
#include "OstrelMemoryKit/Prepare/Revision.h"

#include <gtest/gtest.h>

#include <functional>

#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {
namespace {

using platform::Json;
using platform::JsonDecodingError;

// Checks that a Revision survives the trip through JSON and that move identifiers are built and
// recognised in a fixed way. Each call of bareRevision returns a fresh value with its optional
// fields unset, so the tests may alter their copy and still compare it with an untouched one. The
// JSON tests encode that value, change the JSON and decode it again, expecting either an equal
// Revision or an error that names the faulty key. The MoveID tests need no Revision and compare
// strings directly.
Revision bareRevision() {
    return Revision{
        .id = "r1",
        .label = "Prepared",
        .at = "2026-03-04T15:30:00Z",
        .blocks = {{.id = "b1", .label = "Ask", .lines = {{.id = "l1", .text = "Do it.", .claimIds = {"c1"}}}}},
        .claims = {{.id = "c1", .gist = "Agreed.", .role = ClaimRole::decided, .refs = {{.sourceId = "m-1"}}}},
    };
}

TEST(RevisionTest, JsonLeavesAbsentOptionalsOut) {
    const Json written = toJson(bareRevision());
    std::vector<std::string> keys;
    for (const auto& [key, _] : written.items()) keys.push_back(key);
    // The list is in alphabetical order because items() walks the keys that way. "unresolved" is
    // written although bareRevision never sets it, so it is not one of the optional fields.
    EXPECT_EQ(keys, (std::vector<std::string>{"at", "blocks", "claims", "id", "label", "unresolved"}));
    EXPECT_EQ(revisionFromJson(written), bareRevision());

    Revision full = bareRevision();
    full.reason = Revision::Reason{.text = "Shorter.", .claimIds = {}};
    full.title = "Do it";
    // A list that is present but empty must come back as present, not as absent.
    full.recipients = std::vector<std::string>{};
    full.due = MoveDue{.iso = "2026-03-06", .said = "Friday"};
    full.invite = Invite{.title = "T", .date = "2026-03-06", .cites = {.date = {"c1"}}};
    const Json all = toJson(full);
    // The six keys of the bare revision plus reason, title, recipients, due and invite make 11.
    EXPECT_EQ(all.size(), 11u);
    EXPECT_EQ(all["reason"], (Json{{"text", "Shorter."}, {"claim_ids", Json::array()}}));
    EXPECT_EQ(revisionFromJson(Json::parse(platform::writeJson(all))), full);

    // An explicit null must decode like a missing key for these five fields. A null label, by
    // contrast, is refused in the next test.
    Json nulls = written;
    for (const char* key : {"reason", "title", "recipients", "due", "invite"}) nulls[key] = nullptr;
    EXPECT_EQ(revisionFromJson(nulls), bareRevision());
}

TEST(RevisionTest, RefusesWithTheCodingPath) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string key;
    };
    const std::vector<Case> cases{
        {"no blocks", [](Json& j) { j.erase("blocks"); }, "blocks"},
        {"null label", [](Json& j) { j["label"] = nullptr; }, "label"},
        {"reason without claim_ids",
         [](Json& j) {
             j["reason"] = {{"text", "x"}};
         },
         "reason.claim_ids"},
        {"unknown role", [](Json& j) { j["claims"][0]["role"] = "maybe"; }, "claims[0].role"},
        {"line without claim_ids", [](Json& j) { j["blocks"][0]["lines"][0].erase("claim_ids"); },
         "blocks[0].lines[0].claim_ids"},
        {"invite without cites",
         [](Json& j) {
             j["invite"] = {{"title", "T"}, {"date", "d"}, {"with", {"x"}}};
         },
         "invite.cites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from valid JSON, so the one change is the sole cause of the error.
        Json json = toJson(bareRevision());
        c.change(json);
        try {
            revisionFromJson(json);
            // Reached when decoding does not throw. An exception of another type passes the catch
            // below and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.key, c.key);
        }
    }
}

TEST(RevisionTest, LinesFlattenTheBlocks) {
    Revision revision = bareRevision();
    revision.blocks = {{.lines = {{.id = "l1"}, {.id = "l2"}}}, {.lines = {{.id = "l3"}}}};
    std::vector<std::string> ids;
    for (const MoveLine& line : revision.lines()) ids.push_back(line.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"l1", "l2", "l3"}));
    revision.blocks.clear();
    EXPECT_TRUE(revision.lines().empty());

    Revision relabelled = bareRevision();
    relabelled.label = "Revised";
    EXPECT_NE(relabelled, bareRevision());
}

TEST(MoveIDTest, HashesTheFourParts) {
    const std::string sep = "\x1f";
    // Rebuilds an identifier from the joined text: four digest bytes give eight hex digits, so the
    // result has 3 + 8 = 11 characters.
    const auto expected = [](const std::string& hashed) {
        const auto digest = platform::sha256(hashed);
        return "mv-" + platform::hexLower(digest.data(), 4);
    };
    // The literal pins the formula itself; without it, a change in the hash helpers could move
    // both sides of the later comparisons together.
    EXPECT_EQ(expected("m-1" + sep + "c-00000001,c-00000002" + sep + "message" + sep + "send-deck"), "mv-bb9569d1");
    // Deliberately out of order: the identifiers are sorted before they are joined, so both orders
    // give the same result.
    const std::vector<std::string> ids{"c-00000002", "c-00000001"};
    EXPECT_EQ(MoveID::make("m-1", ids, MoveKind::message, "send-deck"), "mv-bb9569d1");
    EXPECT_EQ(MoveID::make("m-1", {"c-00000001", "c-00000002"}, MoveKind::message, "send-deck"), "mv-bb9569d1");
    EXPECT_EQ(MoveID::make("m-1", {}, MoveKind::prompt, "x"), "mv-e5396d8c");
    EXPECT_EQ(MoveID::make("m-1", ids, MoveKind::prompt, "send-deck"), "mv-3cac552b");
    EXPECT_EQ(MoveID::make("m-1", ids, MoveKind::message, "send-decks"), "mv-d7428f23");

    // Duplicates stay, and nothing is trimmed.
    EXPECT_EQ(MoveID::make("m-1", {"c-2", "c-1", "c-2"}, MoveKind::hold, " k"),
              expected("m-1" + sep + "c-1,c-2,c-2" + sep + "hold" + sep + " k"));
    EXPECT_EQ(MoveID::make("", {}, MoveKind::hold, "").size(), 11u);
}

TEST(MoveIDTest, PlausibleIsAShapeTest) {
    struct Case {
        const char* text;
        bool plausible;
    };
    // The shape is a lower-case "mv-" followed by at least one character, with no white space
    // anywhere, U+00A0 and U+3000 included. Length and hex digits are not checked, so a true
    // result does not mean that make produced the text.
    const std::vector<Case> cases{
        {"mv-1a2b3c4d", true},    {"mv-a", true},           {"mv-\u00e9", true},     {"mv-../x", true},
        {"mv-", false},           {" mv-1a2b3c4d", false},  {"mv-1a2b 3c4d", false}, {"mv-1a2b3c4d\n", false},
        {"mv-1a\u00a02b", false}, {"mv-1a2b\u3000", false}, {"MV-1a2b3c4d", false},  {"", false},
        {"mv\u2010abc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MoveID::isPlausible(c.text), c.plausible) << c.text;
}

} // namespace
} // namespace ostrel
