/*
 * Pins how a move's state is cut down to a record, written as sorted JSON and read back. States
 * built from the shared prompt move go through fromState and encode, while decoding is probed with
 * a minimal JSON object that a test extends or damages before dumping it to text. Reading is
 * lenient about absent optional keys but strict about the schema tag and value types, and a failed
 * value is reported with its key path. The tests share no changing state, so their order does not
 * matter.
 */
#include "OstrelMemoryKit/Moves/MoveStateRecord.h"

#include <gtest/gtest.h>

#include <functional>

#include "MovesFixtures.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {
namespace {

using platform::Json;
using platform::JsonDecodingError;

// Events carry their number, counted from 1, in `at`, so a test can tell by value which ones
// survive a cut. The paused start adds no event of its own, which the empty `events` list expected
// further down relies on.
MoveState stateWithEvents(size_t count) {
    MoveState state = MoveLifecycle::initial(moves_fixtures::promptMove(), Preparation::paused);
    for (size_t i = 0; i < count; ++i)
        state.events.push_back(MoveEvent{.at = std::to_string(i + 1), .kind = MoveEventKind::copied, .note = {}});
    return state;
}

// The smallest file the reader accepts.
Json minimalFile() {
    return Json::parse(R"({"moveId":"mv-0000abcd","current":0,"revisions":[
        {"id":"r","label":"Prepared","at":"t","blocks":[],"unresolved":[],"claims":[]}]})");
}

TEST(MoveStateRecord, FromStateKeepsTheNewestEventsAndDropsPreparation) {
    const MoveStateRecord record = MoveStateRecord::fromState(stateWithEvents(250), "m-1");
    // The cut is made at the old end: of events 1 to 250 the first 250 - 200 = 50 go, which leaves
    // 51 at the front.
    ASSERT_EQ(record.events.size(), 200u);
    EXPECT_EQ(record.events.front().at, "51");
    EXPECT_EQ(record.events.back().at, "250");
    EXPECT_EQ(record.schema, "ostrel/move-state/v1");
    EXPECT_EQ(record.sourceId, "m-1");
    // Exactly at the cap nothing is dropped.
    EXPECT_EQ(MoveStateRecord::fromState(stateWithEvents(200), "m").events.size(), 200u);

    // The record holds no preparation, so the caller supplies it: the state was built as paused
    // and comes back as failed.
    const MoveState back = record.state(Preparation::failed);
    EXPECT_EQ(back.preparation, Preparation::failed);
    EXPECT_EQ(back.events, record.events);
    EXPECT_EQ(back.revisions, record.revisions);
}

TEST(MoveStateRecord, WritesKeysSortedWithTheTagLetterForLetter) {
    MoveStateRecord record = MoveStateRecord::fromState(stateWithEvents(0), "m-1");
    std::string bytes = MoveStateRecord::encode(record);
    EXPECT_NE(bytes.find("\"ostrel/move-state/v1\""), std::string::npos);
    // Empty collections are written out, while an optional without a value leaves no key at all.
    EXPECT_NE(bytes.find("\"edits\" : {}"), std::string::npos);
    EXPECT_NE(bytes.find("\"events\" : []"), std::string::npos);
    for (const char* key : {"\"candidate\"", "\"copiedAt\"", "\"doneBy\"", "\"preparation\""})
        EXPECT_EQ(bytes.find(key), std::string::npos) << key;

    // Zero is a set value: `candidate` 0 has to be written, so the writer must test for presence
    // and not for the number.
    record.candidate = 0;
    record.copiedAt = "t";
    record.doneBy = DoneBy::you;
    bytes = MoveStateRecord::encode(record);
    EXPECT_NE(bytes.find("\"candidate\" : 0"), std::string::npos);
    const std::vector<std::string> order = {"candidate",  "conflicts", "copiedAt", "current", "delivery",
                                            "dismissed",  "doneBy",    "edits",    "events",  "moveId",
                                            "obligation", "revisions", "schema",   "sourceId"};
    size_t last = 0;
    for (const std::string& key : order) {
        // The line break and two blanks tie the search to top-level keys, so the same word nested
        // deeper does not match. The first key sits right behind the opening brace, at position 1,
        // and so passes the comparison with 0.
        const size_t at = bytes.find("\n  \"" + key + "\"");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_EQ(MoveStateRecord::decode(bytes), record);
}

TEST(MoveStateRecord, MissingKeysTakeTheirDefaults) {
    Json file = minimalFile();
    file["preparation"] = "failed"; // not a record key: ignored
    // An explicit null counts as a missing key and gets the default tag.
    file["schema"] = nullptr;
    const MoveStateRecord record = MoveStateRecord::decode(file.dump());
    EXPECT_EQ(record.schema, "ostrel/move-state/v1");
    EXPECT_EQ(record.sourceId, "");
    EXPECT_TRUE(record.edits.empty() && record.conflicts.empty() && record.events.empty());
    EXPECT_EQ(record.delivery, Delivery::none());
    EXPECT_EQ(record.obligation, Obligation::open);
    EXPECT_FALSE(record.dismissed);
    EXPECT_EQ(record.candidate, std::nullopt);
}

TEST(MoveStateRecord, ReadsTheNewestTwoHundredEvents) {
    Json file = minimalFile();
    file["events"] = Json::array();
    // One event over the cap: decode trims as fromState does, so event 1 goes and 2 comes first.
    for (int i = 1; i <= 201; ++i) file["events"].push_back({{"at", std::to_string(i)}, {"kind", "copied"}});
    const MoveStateRecord record = MoveStateRecord::decode(file.dump());
    ASSERT_EQ(record.events.size(), 200u);
    EXPECT_EQ(record.events.front().at, "2");
}

TEST(MoveStateRecord, RefusesOtherSchemasAndBadValues) {
    Json v2 = minimalFile();
    v2["schema"] = "ostrel/move-state/v2";
    // Another schema has its own error type, which carries the tag that was found. The failure
    // after decode is needed because a call that simply returned would otherwise pass unnoticed.
    try {
        MoveStateRecord::decode(v2.dump());
        ADD_FAILURE();
    } catch (const MoveStateRecord::DecodeError& error) {
        EXPECT_EQ(error, MoveStateRecord::DecodeError::unsupportedSchema("ostrel/move-state/v2"));
    }

    struct Case {
        const char* name;
        std::function<void(Json&)> damage;
        std::string key;
    };
    // Each case damages a fresh minimal file. `current` must be a whole number in range, so 1.5, a
    // string and 1e30, too large for any 64-bit integer, are all blamed on that key.
    const std::vector<Case> cases = {
        {"no current", [](Json& j) { j.erase("current"); }, "current"},
        {"current 1.5", [](Json& j) { j["current"] = 1.5; }, "current"},
        {"current string", [](Json& j) { j["current"] = "0"; }, "current"},
        {"current 1e30", [](Json& j) { j["current"] = 1e30; }, "current"},
        {"no moveId", [](Json& j) { j.erase("moveId"); }, "moveId"},
        {"bad event kind", [](Json& j) { j["events"] = Json::parse(R"([{"at":"t","kind":"x"}])"); }, "events[0].kind"},
        {"bad delivery", [](Json& j) { j["delivery"] = "Copied"; }, "delivery"},
        // The first failing key in field order is reported.
        {"two faults",
         [](Json& j) {
             // `dismissed` is damaged first and also sorts first, yet `sourceId` is expected: what
             // counts is the order in which the reader takes its fields.
             j["dismissed"] = 1;
             j["sourceId"] = 2;
         },
         "sourceId"},
    };
    for (const Case& c : cases) {
        Json file = minimalFile();
        c.damage(file);
        try {
            MoveStateRecord::decode(file.dump());
            ADD_FAILURE() << c.name;
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.key, c.key) << c.name;
        }
    }
}

TEST(MoveStateRecord, FileNamesOnlyForIdsThatStayInTheFolder) {
    EXPECT_EQ(MoveStateRecord::fileName("mv-0000abcd"), "mv-0000abcd.json");
    // The explicit length 6 keeps the zero byte inside the id; built from the literal alone, the
    // string would end at "mv-a".
    for (const std::string& id : {std::string("mv-../../x"), std::string("mv-a\\b"), std::string("mv-a\0b", 6),
                                  std::string("x-0000"), std::string("mv-"), std::string("mv-a b"), std::string("")})
        EXPECT_EQ(MoveStateRecord::fileName(id), std::nullopt) << id;
}

} // namespace
} // namespace ostrel
