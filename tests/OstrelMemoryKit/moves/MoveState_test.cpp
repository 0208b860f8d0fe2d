/*
 * Checks the JSON form of a move's state: whole states through encode and decode, events and
 * deliveries through their own conversion functions. Good values are compared as round trips or as
 * exact text, bad ones by the kind, message or key path of the error they raise. The last test
 * fixes the words the enumerations use in that JSON, which are matched with their case.
 */
#include "OstrelMemoryKit/Moves/MoveState.h"

#include <gtest/gtest.h>

#include <functional>

#include "MovesFixtures.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {
namespace {

using platform::Json;
using platform::JsonDecodingError;

MoveState sampleState() {
    MoveState state = MoveLifecycle::initial(moves_fixtures::promptMove(), Preparation::ready);
    // The edit is keyed by line id l1 of the prompt move, and its text holds a slash so that the
    // check against escaped slashes has something to find.
    state.edits = {{"l1", "Draft it / today"}};
    return state;
}

TEST(MoveStateJson, RoundTripsAndLeavesAbsentOptionalsOut) {
    const MoveState state = sampleState();
    const std::string bytes = MoveState::encode(state);
    EXPECT_EQ(bytes.find("\"candidate\""), std::string::npos);
    EXPECT_EQ(bytes.find("\"copiedAt\""), std::string::npos);
    EXPECT_EQ(bytes.find("\"doneBy\""), std::string::npos);
    EXPECT_NE(bytes.find("today"), std::string::npos);
    EXPECT_EQ(bytes.find("\\/"), std::string::npos);
    EXPECT_EQ(MoveState::decode(bytes), state);

    MoveState full = state;
    // Sets the optionals that were absent above, and picks a delivery and an event that carry a
    // name. A `candidate` of 0 must come back as 0, not as absent.
    full.candidate = 0;
    full.copiedAt = "t2";
    full.obligation = Obligation::done;
    full.doneBy = DoneBy::evidence;
    full.delivery = Delivery::handedOff("Ana");
    full.events.push_back(MoveEvent{.at = "t3", .kind = MoveEventKind::handedOff, .note = "Ana"});
    EXPECT_EQ(MoveState::decode(MoveState::encode(full)), full);
}

TEST(MoveStateJson, EventNoteIsWrittenAsDetail) {
    EXPECT_EQ(platform::writeJson(toJson(MoveEvent{.at = "t", .kind = MoveEventKind::copied, .note = {}})),
              R"({"at":"t","kind":"copied"})");
    EXPECT_EQ(platform::writeJson(toJson(MoveEvent{.at = "t", .kind = MoveEventKind::edited, .note = "l1"})),
              R"({"at":"t","detail":"l1","kind":"edited"})");
    // The field is `note` in memory but `detail` in JSON, and the reader holds to that: a key
    // called `note` is passed over without an error and the event ends up with no note.
    const MoveEvent read = moveEventFromJson(Json::parse(R"({"at":"t","kind":"edited","note":"x"})"));
    EXPECT_EQ(read.note, std::nullopt);
}

TEST(MoveStateJson, DeliveryForms) {
    for (const Delivery& delivery : {Delivery::none(), Delivery::copied(), Delivery::copyFailed(),
                                     Delivery::handedOff(""), Delivery::handedOff("Ana")})
        EXPECT_EQ(deliveryFromJson(toJson(delivery)), delivery);
    // A handed-off delivery is an object because it carries a name, and an empty name keeps both
    // the object and its `to`. A delivery without a name is a bare word.
    EXPECT_EQ(platform::writeJson(toJson(Delivery::handedOff(""))), R"({"kind":"handed-off","to":""})");
    EXPECT_EQ(platform::writeJson(toJson(Delivery::copyFailed())), R"("copy-failed")");

    struct Case {
        const char* json;
        JsonDecodingError::Kind kind;
        std::string message;
    };
    // Form matters as much as the word: "copied" is fine as a bare string but unknown as the kind
    // of an object. A handed-off object without `to` is a missing key, and a number is neither
    // form.
    const Case cases[] = {
        {R"("Copied")", JsonDecodingError::Kind::dataCorrupted, "unknown delivery Copied"},
        {R"({"kind":"copied"})", JsonDecodingError::Kind::dataCorrupted, "unknown delivery copied"},
        {R"({"kind":"handed-off"})", JsonDecodingError::Kind::keyNotFound, ""},
        {R"(3)", JsonDecodingError::Kind::typeMismatch, ""},
    };
    for (const Case& c : cases) {
        try {
            deliveryFromJson(Json::parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.kind, c.kind) << c.json;
            // An empty message marks a case whose wording is left open; only its kind is checked.
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(error.what()), c.message);
            }
            if (c.kind == JsonDecodingError::Kind::keyNotFound) {
                EXPECT_EQ(error.key, "to");
            }
        }
    }
}

TEST(MoveStateJson, DecodeFailuresNameTheKeyPath) {
    Json good = Json::parse(MoveState::encode(sampleState()));
    struct Case {
        std::string name;
        std::function<void(Json&)> damage;
        std::string key;
    };
    // Each case damages a copy of one valid encoding, so the named key is its only fault. Paths
    // join object keys with dots and put list positions in brackets, and an entry of the edits map
    // is named by its line id, as in edits.l1. Unlike the record's reader, this one refuses a file
    // without `edits`.
    const std::vector<Case> cases = {
        {"preparation done", [](Json& j) { j["preparation"] = "done"; }, "preparation"},
        {"event kind", [](Json& j) { j["events"][0]["kind"] = "Copied"; }, "events[0].kind"},
        {"delivery to", [](Json& j) { j["delivery"] = Json::parse(R"({"kind":"handed-off"})"); }, "delivery.to"},
        {"missing edits", [](Json& j) { j.erase("edits"); }, "edits"},
        {"null current", [](Json& j) { j["current"] = nullptr; }, "current"},
        {"revision label", [](Json& j) { j["revisions"][0].erase("label"); }, "revisions[0].label"},
        {"edit value", [](Json& j) { j["edits"]["l1"] = 3; }, "edits.l1"},
    };
    for (const Case& c : cases) {
        Json damaged = good;
        c.damage(damaged);
        try {
            MoveState::decode(damaged.dump());
            ADD_FAILURE() << c.name;
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.key, c.key) << c.name;
        }
    }
    // Text that is not JSON at all raises the same error type, so a caller has one type to catch.
    EXPECT_THROW(MoveState::decode("not json"), JsonDecodingError);
}

TEST(MoveStateWords, CasesAndWords) {
    const auto& kinds = allMoveEventKinds();
    // The count and the two ends pin the list, so a new kind means changing this number, and
    // changing an end if it is added there.
    ASSERT_EQ(kinds.size(), 17u);
    EXPECT_EQ(kinds.front(), MoveEventKind::prepared);
    EXPECT_EQ(kinds.back(), MoveEventKind::handedOff);
    for (MoveEventKind kind : kinds) EXPECT_EQ(moveEventKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(MoveEventKind::usedNewLine), "used-new-line");
    EXPECT_EQ(moveEventKindFromRawValue("Prepared"), std::nullopt);
    EXPECT_EQ(allPreparations().size(), 4u);
    EXPECT_EQ(preparationFromRawValue("done"), std::nullopt);
    EXPECT_EQ(doneByFromRawValue("evidence"), DoneBy::evidence);
    EXPECT_EQ(obligationFromRawValue("Open"), std::nullopt);
}

} // namespace
} // namespace ostrel
