// The prepared-move model: words, lines, equality and the JSON form with its
// strict reading and coding paths.
#include "OstrelMemoryKit/Prepare/PreparedMove.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "OstrelPlatform/Json.h"

namespace ostrel {
namespace {

using platform::Json;
using platform::JsonDecodingError;
using Kind = JsonDecodingError::Kind;

// Checks the prepared move as a C++ value and as JSON, in both directions. bareMove() leaves the
// optional parts unset and full() fills them in; toJson turns either into JSON and
// preparedMoveFromJson reads it back. The reader accepts a little more than the writer produces,
// such as nulls for absent parts, so reading and writing again can normalise a document. The
// refusal cases each edit the JSON of a bare move and expect a certain kind of error together with
// the path to the faulty value.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, _] : object.items()) keys.push_back(key);
    return keys;
}

// Each list that the refusal cases reach into has an element, so paths like blocks[0].lines[0]
// exist to be broken. The unresolved line has no claim ids on purpose: it shows that a required
// list is written even when empty.
PreparedMove bareMove() {
    return PreparedMove{
        .id = "mv-1a2b3c4d",
        .sourceId = "m-1",
        .commitmentIds = {"c-00000001"},
        .kind = MoveKind::message,
        .stance = Stance::stated,
        .title = "Send the deck",
        .preparedAt = "2026-03-04T15:30:00Z",
        .blocks = {{.id = "body", .label = "Message", .lines = {{.id = "l1", .text = "Here.", .claimIds = {"c1"}}}}},
        .unresolved = {{.id = "u1", .text = "Who else?", .claimIds = {}}},
        .claims = {{.id = "c1",
                    .gist = "The deck goes out.",
                    .role = ClaimRole::decided,
                    .refs = {{.sourceId = "m-1", .turnIds = {"t001-abcdef"}}}}},
    };
}

// Builds on the bare move, so a new required field needs to be added only there. The two claims
// carry one flag each, which lets the writing test see a set flag and an unset one side by side.
PreparedMove full() {
    PreparedMove move = bareMove();
    move.kind = MoveKind::hold;
    move.stance = Stance::suggested;
    move.recipients = std::vector<std::string>{"Mirel"};
    move.due = MoveDue{.iso = "2026-03-06", .said = "by Friday"};
    move.hedge = "Nobody agreed.";
    move.idea = "Mirel's idea";
    move.claims[0].earlier = true;
    move.claims.push_back({.id = "c2", .gist = "Withdrawn.", .role = ClaimRole::ruledOut, .superseded = true});
    // The values are chosen for the edges of the format: negative minutes are kept as they are,
    // and cites.time is present but empty, which is not the same as absent.
    move.invite = Invite{.title = "Review",
                         .date = "2026-03-06",
                         .time = "09:30",
                         .minutes = -15,
                         .with = {"Mirel"},
                         .cites = {.date = {"c1"}, .time = std::vector<std::string>{}, .with = {"c1"}}};
    move.email = EmailDraft{.to = {}, .subject = "Deck"};
    return move;
}

TEST(PreparedMoveTest, WordsAreExact) {
    // Comparing vectors pins the order as well as the members.
    EXPECT_EQ(allMoveKinds(), (std::vector<MoveKind>{MoveKind::prompt, MoveKind::message, MoveKind::hold}));
    EXPECT_EQ(allStances(), (std::vector<Stance>{Stance::stated, Stance::suggested}));
    EXPECT_EQ(allClaimRoles(), (std::vector<ClaimRole>{ClaimRole::decided, ClaimRole::constraint, ClaimRole::open,
                                                       ClaimRole::context, ClaimRole::ruledOut}));
    // These loops cover only what the lists return, so a value missing from its list would go
    // untested here.
    for (MoveKind kind : allMoveKinds()) EXPECT_EQ(moveKindFromRawValue(rawValue(kind)), kind);
    for (Stance stance : allStances()) EXPECT_EQ(stanceFromRawValue(rawValue(stance)), stance);
    for (ClaimRole role : allClaimRoles()) EXPECT_EQ(claimRoleFromRawValue(rawValue(role)), role);
    // The written word has a hyphen and differs from the enumerator's name, so neither can be
    // derived by simply copying the other.
    EXPECT_EQ(rawValue(ClaimRole::ruledOut), "ruled-out");
    // The word lookup itself does not know "brief". Only the JSON reader takes it, as the lenient
    // reading test shows, so the lookup must stay strict.
    EXPECT_EQ(moveKindFromRawValue("brief"), std::nullopt);
    EXPECT_EQ(moveKindFromRawValue("Prompt"), std::nullopt);
    EXPECT_EQ(stanceFromRawValue("Stated"), std::nullopt);
    for (const char* role : {"ruledOut", "ruled_out", "Ruled-out", ""})
        EXPECT_EQ(claimRoleFromRawValue(role), std::nullopt) << role;
}

TEST(PreparedMoveTest, LinesFlattenTheBlocksInOrder) {
    PreparedMove move = bareMove();
    // The block without lines sits in the middle to show that it adds nothing to the result and
    // does not end the walk early: two lines, none, then one give three.
    move.blocks = {
        {.id = "A", .lines = {{.id = "a1"}, {.id = "a2"}}},
        {.id = "B"},
        {.id = "C", .lines = {{.id = "c1"}}},
    };
    std::vector<std::string> ids;
    for (const MoveLine& line : move.lines()) ids.push_back(line.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2", "c1"}));
    move.blocks.clear();
    EXPECT_TRUE(move.lines().empty());
}

TEST(PreparedMoveTest, EqualityCountsEveryField) {
    EXPECT_EQ(full(), full());
    PreparedMove later = bareMove();
    later.preparedAt = "2026-03-04T15:30:01Z";
    EXPECT_NE(later, bareMove());
    // Commitment ids compare as a sequence, so the same two ids in another order make a different
    // move.
    PreparedMove reordered = bareMove();
    reordered.commitmentIds = {"c-00000002", "c-00000001"};
    PreparedMove ordered = bareMove();
    ordered.commitmentIds = {"c-00000001", "c-00000002"};
    EXPECT_NE(reordered, ordered);
    // An empty list of recipients and no list at all are distinct values. The JSON keeps them
    // apart too, as [] and as a missing key.
    PreparedMove empty = bareMove();
    empty.recipients = std::vector<std::string>{};
    EXPECT_NE(empty, bareMove());
}

TEST(PreparedMoveTest, WritesOnlyWhatIsPresent) {
    const Json written = toJson(bareMove());
    // Unset optionals leave no key behind, not even a null. The mixed spelling, sourceId next to
    // commitment_ids, is part of the format, and changing either one breaks existing readers of
    // these keys.
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"blocks", "claims", "commitment_ids", "id", "kind",
                                                         "prepared_at", "sourceId", "stance", "title", "unresolved"}));
    EXPECT_EQ(keysOf(written["claims"][0]), (std::vector<std::string>{"gist", "id", "refs", "role"}));
    EXPECT_EQ(keysOf(written["claims"][0]["refs"][0]), (std::vector<std::string>{"sourceId", "turn_ids"}));
    EXPECT_EQ(written["blocks"][0]["lines"][0]["claim_ids"], Json::array({"c1"}));
    EXPECT_EQ(written["unresolved"][0]["claim_ids"], Json::array());

    const Json all = toJson(full());
    // The ten keys of the bare move plus recipients, due, hedge, idea, invite and email make 16.
    EXPECT_EQ(all.size(), 16u);
    EXPECT_EQ(all["kind"], "hold");
    EXPECT_EQ(all["claims"][0]["earlier"], true);
    // A flag that is false is left out rather than written as false, so the first claim has only
    // "earlier" and the second only "superseded".
    EXPECT_FALSE(all["claims"][0].contains("superseded"));
    EXPECT_EQ(all["claims"][1]["role"], "ruled-out");
    EXPECT_EQ(all["claims"][1]["superseded"], true);
    EXPECT_EQ(all["email"]["to"], Json::array());
    EXPECT_EQ(all["invite"]["minutes"], -15);
    EXPECT_EQ(all["invite"]["cites"]["time"], Json::array());
    PreparedMove emptyRecipients = bareMove();
    emptyRecipients.recipients = std::vector<std::string>{};
    EXPECT_EQ(toJson(emptyRecipients)["recipients"], Json::array());

    // The invite is copied out, so it outlives the temporary move it came from and can be stripped
    // of its optional parts.
    Invite invite = *full().invite;
    invite.time.reset();
    invite.minutes.reset();
    invite.cites.time.reset();
    EXPECT_EQ(keysOf(toJson(invite)), (std::vector<std::string>{"cites", "date", "title", "with"}));
    EXPECT_EQ(keysOf(toJson(invite.cites)), (std::vector<std::string>{"date", "with"}));
}

TEST(PreparedMoveTest, RoundTrips) {
    for (const PreparedMove& move : {bareMove(), full()}) {
        // Going through text and not just through the JSON object also covers the writer and the
        // parser.
        EXPECT_EQ(preparedMoveFromJson(Json::parse(platform::writeJson(toJson(move)))), move);
    }
    PreparedMove emptyRecipients = bareMove();
    emptyRecipients.recipients = std::vector<std::string>{};
    const PreparedMove read = preparedMoveFromJson(toJson(emptyRecipients));
    // Stops the test here if the list was lost, since the next line dereferences the optional.
    ASSERT_TRUE(read.recipients.has_value());
    EXPECT_TRUE(read.recipients->empty());
}

TEST(PreparedMoveTest, ReadsLenientlyWhereAllowed) {
    Json json = toJson(bareMove());
    // For optional parts null means absent, and a false flag equals a missing one. Together with
    // the ignored extra key, the whole document must read as the plain bare move.
    json["hedge"] = nullptr;
    json["idea"] = nullptr;
    json["invite"] = nullptr;
    json["extra"] = {{"nested", {1, 2}}};
    json["claims"][0]["earlier"] = false;
    json["claims"][0]["superseded"] = nullptr;
    const PreparedMove read = preparedMoveFromJson(json);
    EXPECT_EQ(read, bareMove());
    EXPECT_FALSE(toJson(read).contains("hedge"));

    // "brief" is folded into prompt on reading and the original word is not kept, so writing the
    // move again gives "prompt".
    json["kind"] = "brief";
    const PreparedMove brief = preparedMoveFromJson(json);
    EXPECT_EQ(brief.kind, MoveKind::prompt);
    EXPECT_EQ(toJson(brief)["kind"], "prompt");

    const Json invite = {{"title", "T"},
                         {"date", "2026-03-06"},
                         {"with", Json::array()},
                         {"cites", {{"date", Json::array()}, {"with", Json::array()}}}};
    const Invite readInvite = inviteFromJson(invite);
    EXPECT_EQ(readInvite.time, std::nullopt);
    EXPECT_EQ(readInvite.minutes, std::nullopt);
    EXPECT_EQ(readInvite.cites.time, std::nullopt);
}

TEST(PreparedMoveTest, RefusesWithTheCodingPath) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        Kind kind;
        std::string key;
        // Most cases leave this unset, and then the error text is not compared.
        std::optional<std::string> message = std::nullopt;
    };
    // The kinds separate four situations: keyNotFound for a missing key, valueNotFound for a null
    // where a value is required, typeMismatch for the wrong JSON type, and dataCorrupted for the
    // right type with a value that cannot be used. "Prompt" is a string and so corrupted, while 1
    // is a mismatch.
    const std::vector<Case> cases{
        {"unknown kind", [](Json& j) { j["kind"] = "Prompt"; }, Kind::dataCorrupted, "kind",
         "unknown move kind Prompt"},
        {"numeric kind", [](Json& j) { j["kind"] = 1; }, Kind::typeMismatch, "kind"},
        {"null kind", [](Json& j) { j["kind"] = nullptr; }, Kind::valueNotFound, "kind"},
        {"stance in capitals", [](Json& j) { j["stance"] = "Stated"; }, Kind::dataCorrupted, "stance"},
        {"role by case name",
         [](Json& j) {
             // The good claim is duplicated first so that the bad role sits at index 1. The
             // expected path then proves that the index is counted and not fixed at 0.
             j["claims"].push_back(j["claims"][0]);
             j["claims"][1]["role"] = "ruledOut";
         },
         Kind::dataCorrupted, "claims[1].role"},
        {"role with underscore", [](Json& j) { j["claims"][0]["role"] = "ruled_out"; }, Kind::dataCorrupted,
         "claims[0].role"},
        {"flag as a number", [](Json& j) { j["claims"][0]["earlier"] = 1; }, Kind::typeMismatch, "claims[0].earlier"},
        {"no prepared_at", [](Json& j) { j.erase("prepared_at"); }, Kind::keyNotFound, "prepared_at"},
        {"camel-case preparedAt",
         [](Json& j) {
             // The value is copied before the old key is erased. The new spelling counts as an
             // unknown key and is ignored, which leaves prepared_at missing.
             j["preparedAt"] = j["prepared_at"];
             j.erase("prepared_at");
         },
         Kind::keyNotFound, "prepared_at"},
        {"no commitment_ids", [](Json& j) { j.erase("commitment_ids"); }, Kind::keyNotFound, "commitment_ids"},
        {"a numeric commitment id", [](Json& j) { j["commitment_ids"][0] = 7; }, Kind::typeMismatch,
         "commitment_ids[0]"},
        {"line without claim_ids", [](Json& j) { j["blocks"][0]["lines"][0].erase("claim_ids"); }, Kind::keyNotFound,
         "blocks[0].lines[0].claim_ids"},
        {"turn id null", [](Json& j) { j["claims"][0]["refs"][0]["turn_ids"][0] = nullptr; }, Kind::valueNotFound,
         "claims[0].refs[0].turn_ids[0]"},
        {"claim not an object", [](Json& j) { j["claims"][0] = "c1"; }, Kind::typeMismatch, "claims[0]"},
        {"due without said",
         [](Json& j) {
             // The due part as a whole may be absent, but once it is there both of its members are
             // required.
             j["due"] = {{"iso", "2026-03-06"}};
         },
         Kind::keyNotFound, "due.said"},
        {"recipients as text", [](Json& j) { j["recipients"] = "Mirel"; }, Kind::typeMismatch, "recipients"},
        {"invite without cites",
         [](Json& j) {
             j["invite"] = {{"title", "T"}, {"date", "2026-03-06"}, {"with", Json::array()}};
         },
         Kind::keyNotFound, "invite.cites"},
        {"fractional minutes",
         [](Json& j) {
             j["invite"] = toJson(*full().invite);
             // 1.5 is still a number, so this is a value that does not fit an integer and not a
             // wrong type.
             j["invite"]["minutes"] = 1.5;
         },
         Kind::dataCorrupted, "invite.minutes"},
        {"minutes beyond 64 bits",
         [](Json& j) {
             j["invite"] = toJson(*full().invite);
             // This is 2 to the power 63, one more than the largest signed 64-bit integer. It must
             // be refused and not wrap round to a negative number.
             j["invite"]["minutes"] = Json::parse("9223372036854775808");
         },
         Kind::dataCorrupted, "invite.minutes"},
        {"cites time as text",
         [](Json& j) {
             j["invite"] = toJson(*full().invite);
             // Being optional does not loosen the type: a single string is not taken as a list of
             // one.
             j["invite"]["cites"]["time"] = "c1";
         },
         Kind::typeMismatch, "invite.cites.time"},
        {"email without subject",
         [](Json& j) {
             j["email"] = {{"to", Json::array()}};
         },
         Kind::keyNotFound, "email.subject"},
        {"top level array", [](Json& j) { j = Json::array(); }, Kind::typeMismatch, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case keeps one edit from leaking into the next.
        Json json = toJson(bareMove());
        c.change(json);
        try {
            preparedMoveFromJson(json);
            // Reached only when the reader returned normally; without it a case that is wrongly
            // accepted would pass in silence.
            ADD_FAILURE() << "accepted";
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.kind, c.kind);
            // For a fault in the top-level value itself the path is empty, as in the array case.
            EXPECT_EQ(error.key, c.key);
            if (c.message) {
                EXPECT_EQ(std::string(error.what()), *c.message);
            }
        }
    }
}

} // namespace
} // namespace ostrel
