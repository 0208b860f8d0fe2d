// The prepare stage's output: its records' JSON form, the decoder's checks,
// the time test and the citation rules.
#include "OstrelMemoryKit/Prepare/PrepareOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "OstrelPlatform/Json.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using platform::Json;
using DecodeError = PrepareOutput::DecodeError;
using CitationError = PrepareOutput::CitationError;

// First move of output(), so moves[0] in the case tables. It is well formed and well cited, and
// has two gaps that are allowed: the unresolved item cites no claim, and the invite has a time
// with no citation for it.
PrepareMove invitingHold() {
    return PrepareMove{
        .key = "review",
        .commitmentIDs = {"c-1a2b3c4d"},
        .kind = PrepareMoveKind::hold,
        .stance = PrepareStance::stated,
        .title = "Review the deck",
        .recipients = {"Mirel"},
        .due = PrepareDue{.iso = "2025-03-07", .said = "by Friday"},
        .blocks = {{.id = "ask",
                    .label = "Ask",
                    .lines = {{.id = "l1", .text = "Bring the deck.", .claimIDs = {"deck"}}}}},
        .unresolved = {{.id = "u1", .text = "Which room?", .claimIDs = {}}},
        .claims = {{.id = "deck",
                    .gist = "The deck is due Friday.",
                    .role = PrepareClaimRole::decided,
                    .turnIDs = {"t001-a1b2c3"}}},
        .invite = PrepareInvite{.title = "Deck review",
                                .date = "2025-03-07",
                                .time = "09:30",
                                .minutes = 30,
                                .with = {"Mirel"},
                                .cites = {.date = {"deck"}, .time = {}, .with = {"deck"}}},
    };
}

// Second move of output(), moves[1] in the case tables. Its line id l1 repeats the one in
// invitingHold, which is fine, and its claim rests on a different turn. It has no due date or
// invite, so cases can add them.
PrepareMove numbersMessage() {
    return PrepareMove{
        .key = "numbers",
        .commitmentIDs = {"c-1a2b3c4d"},
        .kind = PrepareMoveKind::message,
        .stance = PrepareStance::suggested,
        .title = "Ask for the numbers",
        .hedge = "Speaker 2 floated it.",
        .idea = "Speaker 2's idea",
        .blocks = {{.id = "body",
                    .label = "Message",
                    .lines = {{.id = "l1", .text = "Could you send them?", .claimIDs = {"ask"}}}}},
        .claims = {{.id = "ask",
                    .gist = "The numbers are missing.",
                    .role = PrepareClaimRole::open,
                    .turnIDs = {"t002-a1b2c3"}}},
        .email = PrepareEmail{.to = {}, .subject = "The numbers"},
    };
}

// Passes both decode and validate unchanged; the first case of each table confirms it. A fault
// reported in a later case therefore comes from that case's own change.
PrepareOutput output() {
    return PrepareOutput{.version = 1, .moves = {invitingHold(), numbersMessage()}, .notSure = {"A joke, maybe."}};
}

std::string bytesOf(const Json& json) { return platform::writeJson(json); }

// Reading a word back must give the value that wrote it. The sizes are pinned so that adding or
// losing a value forces a look at this test and at the words on both sides.
TEST(PrepareOutputTest, WordsAreExact) {
    EXPECT_EQ(allPrepareMoveKinds().size(), 3u);
    EXPECT_EQ(allPrepareStances().size(), 2u);
    EXPECT_EQ(allPrepareClaimRoles().size(), 5u);
    for (PrepareMoveKind kind : allPrepareMoveKinds()) EXPECT_EQ(prepareMoveKindFromRawValue(rawValue(kind)), kind);
    for (PrepareStance stance : allPrepareStances()) EXPECT_EQ(prepareStanceFromRawValue(rawValue(stance)), stance);
    for (PrepareClaimRole role : allPrepareClaimRoles()) EXPECT_EQ(prepareClaimRoleFromRawValue(rawValue(role)), role);
    // The order of the list is fixed as well, with ruledOut last.
    EXPECT_EQ(allPrepareClaimRoles().back(), PrepareClaimRole::ruledOut);
    // The written word has a hyphen, unlike the enumerator. An unknown word or one in other case
    // reads as nullopt, not as a default value.
    EXPECT_EQ(rawValue(PrepareClaimRole::ruledOut), "ruled-out");
    EXPECT_EQ(prepareMoveKindFromRawValue("brief"), std::nullopt);
    EXPECT_EQ(prepareStanceFromRawValue("STATED"), std::nullopt);
}

// Unset optionals are written as null and empty lists as [], so a reader finds the same 14 keys in
// each move, whatever it holds.
TEST(PrepareOutputTest, WritesEveryKeyWithNulls) {
    PrepareMove bare = numbersMessage();
    bare.hedge.reset();
    bare.idea.reset();
    bare.email.reset();
    const Json move = toJson(bare);
    EXPECT_EQ(move.size(), 14u);
    for (const char* key : {"due", "hedge", "idea", "invite", "email"}) {
        // Asserted before the value is looked at, so that a missing key isn't mistaken for one
        // that holds null.
        ASSERT_TRUE(move.contains(key)) << key;
        EXPECT_TRUE(move[key].is_null()) << key;
    }
    EXPECT_EQ(move["recipients"], Json::array());
    EXPECT_EQ(move["unresolved"], Json::array());

    // The same rule one level down: time and minutes become null, while the empty list of time
    // citations stays a list.
    PrepareInvite invite = *invitingHold().invite;
    invite.time.reset();
    invite.minutes.reset();
    const Json writtenInvite = toJson(invite);
    EXPECT_TRUE(writtenInvite.contains("time") && writtenInvite["time"].is_null());
    EXPECT_TRUE(writtenInvite.contains("minutes") && writtenInvite["minutes"].is_null());
    EXPECT_EQ(writtenInvite["cites"]["time"], Json::array());

    const Json claim = toJson(PrepareClaim{.role = PrepareClaimRole::ruledOut});
    EXPECT_EQ(claim["role"], "ruled-out");
    EXPECT_EQ(toJson(output())["not_sure"], Json::array({"A joke, maybe."}));
}

TEST(PrepareOutputTest, RoundTripsAndIgnoresUnknownKeys) {
    EXPECT_EQ(prepareOutputFromJson(Json::parse(bytesOf(toJson(output())))), output());

    // Reading is lenient in four ways here: unknown keys are skipped at both levels, however they
    // are nested, an optional may be missing or null, and minutes may be negative, since the
    // record reader checks the type but not the range.
    Json json = toJson(output());
    json["extra"] = 1;
    json["moves"][0]["extra"] = {{"deep", {1}}};
    json["moves"][1].erase("hedge");
    json["moves"][1]["idea"] = nullptr;
    json["moves"][0]["invite"]["minutes"] = -15;
    const PrepareOutput read = prepareOutputFromJson(json);
    EXPECT_EQ(read.moves[1].hedge, std::nullopt);
    EXPECT_EQ(read.moves[1].idea, std::nullopt);
    EXPECT_EQ(read.moves[0].invite->minutes, -15);
    // Skipped keys are not kept aside, so writing the value again drops them.
    EXPECT_FALSE(toJson(read).contains("extra"));
    EXPECT_FALSE(toJson(read)["moves"][0].contains("extra"));

    // Equality takes the order of claims into account: two moves with the same claims in a
    // different order are not equal.
    PrepareOutput reordered = output();
    reordered.moves[0].claims.push_back({.id = "other"});
    PrepareOutput swapped = reordered;
    std::swap(swapped.moves[0].claims[0], swapped.moves[0].claims[1]);
    EXPECT_NE(reordered, swapped);
}

TEST(PrepareOutputTest, RecordsRefuseWithTheCodingPath) {
    // One change to a good output and the path the error must name.
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string key;
    };
    // Lists must be present even when empty, and null doesn't pass for an empty list. Enum words
    // must match exactly: for ruledOut, neither the enumerator's name nor a spelling with an
    // underscore is taken, just "ruled-out". Minutes may be negative but not fractional. Each path
    // gives the zero-based position in every list it passes through.
    const std::vector<Case> cases{
        {"no not_sure", [](Json& j) { j.erase("not_sure"); }, "not_sure"},
        {"no unresolved", [](Json& j) { j["moves"][0].erase("unresolved"); }, "moves[0].unresolved"},
        {"no claims", [](Json& j) { j["moves"][1].erase("claims"); }, "moves[1].claims"},
        {"no commitment_ids", [](Json& j) { j["moves"][0].erase("commitment_ids"); }, "moves[0].commitment_ids"},
        {"brief", [](Json& j) { j["moves"][0]["kind"] = "brief"; }, "moves[0].kind"},
        {"kind in capitals", [](Json& j) { j["moves"][0]["kind"] = "Hold"; }, "moves[0].kind"},
        {"stance in capitals", [](Json& j) { j["moves"][0]["stance"] = "Stated"; }, "moves[0].stance"},
        {"role by case name", [](Json& j) { j["moves"][1]["claims"][0]["role"] = "ruledOut"; },
         "moves[1].claims[0].role"},
        {"role with underscore", [](Json& j) { j["moves"][1]["claims"][0]["role"] = "ruled_out"; },
         "moves[1].claims[0].role"},
        {"cites without time", [](Json& j) { j["moves"][0]["invite"]["cites"].erase("time"); },
         "moves[0].invite.cites.time"},
        {"fractional minutes", [](Json& j) { j["moves"][0]["invite"]["minutes"] = 1.5; }, "moves[0].invite.minutes"},
        {"recipients null", [](Json& j) { j["moves"][0]["recipients"] = nullptr; }, "moves[0].recipients"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case, so the changes don't add up.
        Json json = toJson(output());
        c.change(json);
        try {
            prepareOutputFromJson(json);
            ADD_FAILURE() << "accepted";
        } catch (const platform::JsonDecodingError& error) {
            EXPECT_EQ(error.key, c.key);
        }
    }
}

// decode first reads the records, then checks the version, then goes through the moves in order
// and throws at the first fault. Cases with two faults pin that order.
TEST(PrepareOutputTest, DecodeChecksFormFirstFaultFirst) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        // With no error set, the case must be accepted.
        std::optional<DecodeError> error;
    };
    // Faults of structure, such as an unknown word, a missing list or a wrong type, come out as
    // notJSON and lose the path the record reader gave. So does version 18446744073709551615,
    // which is one less than 2 to the power of 64 and too large for a signed 64-bit number.
    const std::vector<Case> cases{
        {"well formed", [](Json&) {}, std::nullopt},
        {"version 2", [](Json& j) { j["version"] = 2; }, DecodeError::unsupportedVersion(2)},
        {"version 2 beats bad dates",
         [](Json& j) {
             // Two faults at once: the version wins over the bad date, so an output of an unknown
             // version isn't judged by the rules of version 1.
             j["version"] = 2;
             j["moves"][0]["due"]["iso"] = "2025-2-30";
         },
         DecodeError::unsupportedVersion(2)},
        {"one-digit month", [](Json& j) { j["moves"][0]["due"]["iso"] = "2025-3-07"; },
         DecodeError::invalidDate("moves.due.iso", "2025-3-07")},
        {"thirtieth of February", [](Json& j) { j["moves"][0]["due"]["iso"] = "2025-02-30"; },
         DecodeError::invalidDate("moves.due.iso", "2025-02-30")},
        {"twenty-eighth of February with nothing said",
         [](Json& j) {
             // February 28 is accepted where February 30 was not, so the day is checked against
             // its month and not just its digits. An empty "said" is no fault.
             j["moves"][0]["due"] = {{"iso", "2025-02-28"}, {"said", ""}};
             j["moves"][0]["invite"]["date"] = "2025-02-28";
         },
         std::nullopt},
        {"invite on a message",
         [](Json& j) {
             // An invite belongs on a hold. Taking away the e-mail doesn't make the message one,
             // so the invite is still misplaced.
             j["moves"][1]["invite"] = j["moves"][0]["invite"];
             j["moves"][1]["email"] = nullptr;
         },
         DecodeError::misplaced("invite", "numbers")},
        {"invite placement before its date",
         [](Json& j) {
             // The invite has a bad date too, but its being there at all is reported first.
             j["moves"][1]["invite"] = j["moves"][0]["invite"];
             j["moves"][1]["invite"]["date"] = "2025-13-01";
         },
         DecodeError::misplaced("invite", "numbers")},
        {"e-mail on a prompt", [](Json& j) { j["moves"][1]["kind"] = "prompt"; },
         DecodeError::misplaced("email", "numbers")},
        {"e-mail on a hold", [](Json& j) { j["moves"][0]["email"] = j["moves"][1]["email"]; },
         DecodeError::misplaced("email", "review")},
        {"invite date before the e-mail",
         [](Json& j) {
             // Within one hold, the invite's date is checked before the stray e-mail.
             j["moves"][0]["invite"]["date"] = "2025-13-01";
             j["moves"][0]["email"] = j["moves"][1]["email"];
         },
         DecodeError::invalidDate("moves.invite.date", "2025-13-01")},
        {"bad invite time", [](Json& j) { j["moves"][0]["invite"]["time"] = "9:30"; },
         DecodeError::invalidTime("moves.invite.time", "9:30")},
        {"no invite time", [](Json& j) { j["moves"][0]["invite"]["time"] = nullptr; }, std::nullopt},
        {"hold without invite, message without e-mail",
         [](Json& j) {
             // The kind limits what a move may carry but demands nothing: a hold may lack its
             // invite and a message its e-mail.
             j["moves"][0]["invite"] = nullptr;
             j["moves"][1]["email"] = nullptr;
         },
         std::nullopt},
        {"first move's fault wins",
         [](Json& j) {
             // Turning the message into a hold would make its e-mail misplaced, but the first
             // move's date is reached earlier.
             j["moves"][0]["due"]["iso"] = "x";
             j["moves"][1]["kind"] = "hold";
         },
         DecodeError::invalidDate("moves.due.iso", "x")},
        {"later move's fault",
         [](Json& j) {
             // The second move is at fault, yet the field reads moves.due.iso with no position.
             // Unlike the paths of the record reader, it doesn't tell which move is meant; the bad
             // value is the clue.
             j["moves"][1]["due"] = {{"iso", "2025-03-7"}, {"said", "soon"}};
         },
         DecodeError::invalidDate("moves.due.iso", "2025-03-7")},
        {"brief", [](Json& j) { j["moves"][0]["kind"] = "brief"; }, DecodeError::notJSON()},
        {"no not_sure", [](Json& j) { j.erase("not_sure"); }, DecodeError::notJSON()},
        {"top level array", [](Json& j) { j = Json::array({1}); }, DecodeError::notJSON()},
        {"version beyond 64 bits", [](Json& j) { j["version"] = Json::parse("18446744073709551615"); },
         DecodeError::notJSON()},
        {"fractional version", [](Json& j) { j["version"] = 1.5; }, DecodeError::notJSON()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = toJson(output());
        c.change(json);
        try {
            const PrepareOutput decoded = PrepareOutput::decode(bytesOf(json));
            // Reached when decode didn't throw, so a case that expects an error fails here. The
            // result must also equal what the plain record reader gives: the checks add refusals
            // but change no data.
            EXPECT_FALSE(c.error.has_value()) << "accepted";
            EXPECT_EQ(decoded, prepareOutputFromJson(json));
        } catch (const DecodeError& error) {
            ASSERT_TRUE(c.error.has_value()) << error.what();
            // what() holds the bare name of the case, so field and value are printed separately to
            // make a failure readable.
            EXPECT_EQ(error, *c.error) << error.what() << " " << error.field << " " << error.value;
            EXPECT_EQ(std::string(error.what()), DecodeError::caseName(c.error->errorCase));
        }
    }
}

// Whatever the bytes are, the caller has one error type to catch: faults of the parser, the text
// encoding and the record reader all become notJSON.
TEST(PrepareOutputTest, DecodeTurnsHostileBytesIntoNotJSON) {
    // A hundred thousand open brackets and no closing one. It must end in an ordinary error and
    // not in a stack overflow.
    std::string deep(100000, '[');
    const std::vector<std::string> inputs{
        "",
        "not json",
        "[]",
        "null",
        "{\"version\":1,\"moves\":[],\"not_sure\":[\"\xFF\"]}",
        "{\"version\":1,\"moves\":[],\"not_sure\":[\"\\ud800\"]}",
        deep,
        "{\"version\":1,\"moves\":[],\"not_sure\":[]} trailing",
    };
    for (const std::string& bytes : inputs) {
        // Shortened because the trace would otherwise print all the brackets of the deep input.
        SCOPED_TRACE(bytes.substr(0, 40));
        try {
            PrepareOutput::decode(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error, DecodeError::notJSON());
        }
    }
    // Nesting in itself is no fault: 5,000 balanced levels under an unknown key are skipped and
    // the rest is read as usual.
    const PrepareOutput empty = PrepareOutput::decode(R"({"version":1,"moves":[],"not_sure":[],"deep":)" +
                                                      std::string(5000, '[') + std::string(5000, ']') + "}");
    EXPECT_TRUE(empty.moves.empty());
}

// The rule is two pieces of two characters around one colon, each read as a number, with hours 0
// to 23 and minutes 0 to 59. A sign counts as one of the two characters, so +9:30 passes as 9 and
// -0:30 as 0.
TEST(PrepareOutputTest, TimesAreTwoPiecesOfTwo) {
    for (const char* time : {"23:59", "00:00", "09:05", "+9:30", "-0:30", "12:+5"})
        EXPECT_TRUE(PrepareOutput::isValidTime(time)) << time;
    // What fails the rule: 9:30 has a piece of one character, 24:00 and 12:60 are out of range,
    // and -1:30 and 12:-5 have the right length but are below zero. 12::30 and 12:30:00 have too
    // many pieces. Digits of other scripts and a digit with a combining accent aren't accepted
    // either.
    for (const char* time : {"9:30", "24:00", "12:60", "12:5a", "12::30", "12:30:00", ":30", "-1:30", "", "1230",
                             "12:-5", "\u0661\u0662:30", " 9:30", "12:3\u0301"})
        EXPECT_FALSE(PrepareOutput::isValidTime(time)) << time;
}

// validate takes the known turn ids from the caller and throws at the first broken link from line
// to claim or from claim to turn. The cases also fix the order in which it looks.
TEST(PrepareOutputTest, ValidateReportsTheFirstBrokenCitation) {
    // Exactly the two turns that the claims of output() cite.
    const std::unordered_set<std::string> turns{"t001-a1b2c3", "t002-a1b2c3"};
    struct Case {
        const char* name;
        std::function<void(PrepareOutput&)> change;
        std::optional<CitationError> error;
    };
    // Move keys must be unique, compared with case. A move needs at least one commitment, but
    // blocks, claims and the rest may be empty. A line must cite a claim, while an unresolved item
    // or an invite citation may be empty; what they do cite must exist.
    const std::vector<Case> cases{
        {"well cited", [](PrepareOutput&) {}, std::nullopt},
        {"repeated key", [](PrepareOutput& o) { o.moves[1].key = "review"; },
         CitationError::duplicateMoveKey("review")},
        {"keys differ in case", [](PrepareOutput& o) { o.moves[1].key = "Review"; }, std::nullopt},
        {"no commitment, nothing else", [](PrepareOutput& o) { o.moves[1] = PrepareMove{.key = "bare"}; },
         CitationError::noCommitment("bare")},
        {"one commitment and nothing else",
         [](PrepareOutput& o) { o.moves[1] = PrepareMove{.key = "bare", .commitmentIDs = {"c-1"}}; }, std::nullopt},
        {"same claim id in two moves",
         [](PrepareOutput& o) {
             // Claim ids count within their own move, so both moves may have a claim called
             // "deck". The line is changed along with it, or it would cite a claim that no longer
             // exists.
             o.moves[1].claims[0].id = "deck";
             o.moves[1].blocks[0].lines[0].claimIDs = {"deck"};
         },
         std::nullopt},
        {"claim twice in a move", [](PrepareOutput& o) { o.moves[0].claims.push_back(o.moves[0].claims[0]); },
         CitationError::duplicateClaim("review", "deck")},
        {"claim without turns", [](PrepareOutput& o) { o.moves[0].claims[0].turnIDs.clear(); },
         CitationError::unciting("review", "deck")},
        {"unknown turn",
         [](PrepareOutput& o) {
             // The first turn is known and the second is not, so one good citation doesn't excuse
             // the others; the error names the unknown one.
             o.moves[0].claims[0].turnIDs = {"t001-a1b2c3", "t009-000000"};
         },
         CitationError::unknownTurn("review", "deck", "t009-000000")},
        {"line citing nothing", [](PrepareOutput& o) { o.moves[0].blocks[0].lines[0].claimIDs.clear(); },
         CitationError::unclaimedLine("review", "l1")},
        {"line citing an unknown claim",
         [](PrepareOutput& o) {
             // The same for lines: each cited claim is looked up, and the error names the line and
             // the missing claim.
             o.moves[0].blocks[0].lines[0].claimIDs = {"deck", "nope"};
         },
         CitationError::unknownClaim("review", "l1", "nope")},
        {"forward reference",
         [](PrepareOutput& o) {
             // Lines are checked against the move's full set of claims, so it doesn't matter where
             // in the list the cited claim stands.
             o.moves[0].claims.push_back({.id = "late", .turnIDs = {"t002-a1b2c3"}});
             o.moves[0].blocks[0].lines[0].claimIDs = {"late"};
         },
         std::nullopt},
        {"claim of another move", [](PrepareOutput& o) { o.moves[1].blocks[0].lines[0].claimIDs = {"deck"}; },
         CitationError::unknownClaim("numbers", "l1", "deck")},
        {"unresolved citing an unknown claim", [](PrepareOutput& o) { o.moves[0].unresolved[0].claimIDs = {"x"}; },
         CitationError::unknownClaim("review", "u1", "x")},
        {"invite time citing an unknown claim", [](PrepareOutput& o) { o.moves[0].invite->cites.time = {"x"}; },
         CitationError::unknownClaim("review", "invite.cites.time", "x")},
        {"invite date before attendees",
         [](PrepareOutput& o) {
             // Set in the opposite order to show that the sequence is the validator's own: date
             // citations come before attendees. For invites, the error gives the place, such as
             // invite.cites.date, where a line id would otherwise stand.
             o.moves[0].invite->cites.with = {"y"};
             o.moves[0].invite->cites.date = {"x"};
         },
         CitationError::unknownClaim("review", "invite.cites.date", "x")},
        {"invite on a message is still checked",
         [](PrepareOutput& o) { o.moves[1].invite = PrepareInvite{.cites = {.with = {"z"}}}; },
         CitationError::unknownClaim("numbers", "invite.cites.with", "z")},
        {"empty invite citations", [](PrepareOutput& o) { o.moves[0].invite->cites = {}; }, std::nullopt},
        {"repeated line ids", [](PrepareOutput& o) { o.moves[0].blocks.push_back(o.moves[0].blocks[0]); },
         std::nullopt},
        {"first move's fault wins",
         [](PrepareOutput& o) {
             // The second move has no commitment, but the first move is finished before the second
             // is looked at.
             o.moves[0].blocks[0].lines[0].claimIDs.clear();
             o.moves[1].commitmentIDs.clear();
         },
         CitationError::unclaimedLine("review", "l1")},
        {"claims before lines",
         [](PrepareOutput& o) {
             // Inside a move, the claims and their turns are checked before the lines that cite
             // them, so the unknown turn is reported and not the line without claims.
             o.moves[0].blocks[0].lines[0].claimIDs.clear();
             o.moves[0].claims[0].turnIDs = {"t404-000000"};
         },
         CitationError::unknownTurn("review", "deck", "t404-000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareOutput value = output();
        c.change(value);
        // Kept to show that validate changes nothing, whether it accepts or throws.
        const PrepareOutput before = value;
        try {
            value.validate(turns);
            EXPECT_FALSE(c.error.has_value()) << "accepted";
        } catch (const CitationError& error) {
            ASSERT_TRUE(c.error.has_value()) << error.what();
            EXPECT_EQ(error, *c.error) << error.what();
            EXPECT_EQ(std::string(error.what()), CitationError::caseName(c.error->errorCase));
        }
        EXPECT_EQ(value, before);
    }
    // An empty set of turns means that no turn is known, not that the check is skipped. The first
    // turn cited by the first move is then the one reported.
    try {
        output().validate({});
        ADD_FAILURE() << "accepted";
    } catch (const CitationError& error) {
        EXPECT_EQ(error, CitationError::unknownTurn("review", "deck", "t001-a1b2c3"));
    }
}

// The stage's sample outputs: what the schema admits decodes; of what it
// refuses, the records still read what they are lenient about.
TEST(PrepareOutputTest, RecipeSamplesDecode) {
    const std::filesystem::path folder =
        std::filesystem::path(ostrel::testing::sourceDir()) / "tests/OstrelMemoryKit/recipes/prepare";
    size_t valid = 0;
    // The folder is listed in no fixed order, so each sample has to stand alone; the trace names
    // the file when one fails.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "valid")) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = ostrel::testing::readFile(entry.path().string());
        const PrepareOutput decoded = PrepareOutput::decode(bytes);
        EXPECT_EQ(prepareOutputFromJson(Json::parse(bytesOf(toJson(decoded)))), decoded);
        ++valid;
    }
    // Guards against an empty folder, with which the loop would pass without having tested a
    // thing.
    EXPECT_GE(valid, 3u);

    // Pairs a sample the schema refuses with whether decode still takes it.
    struct Refused {
        const char* file;
        bool decodes;
    };
    // The decoder is looser than the schema in two ways: a missing optional reads as unset and an
    // unknown key is skipped. It still refuses an unknown kind, fractional minutes and a missing
    // list of citations.
    for (const Refused& sample :
         {Refused{"kind-note.enum.json", false}, Refused{"minutes-1.5.type.json", false},
          Refused{"cites-missing-time.required.json", false}, Refused{"move-without-idea.required.json", true},
          Refused{"email-extra-key.additionalProperties.json", true}}) {
        SCOPED_TRACE(sample.file);
        const std::string bytes = ostrel::testing::readFile((folder / "invalid" / sample.file).string());
        if (sample.decodes) {
            EXPECT_NO_THROW(PrepareOutput::decode(bytes));
        } else {
            EXPECT_THROW(PrepareOutput::decode(bytes), DecodeError);
        }
    }
}

} // namespace
} // namespace ostrel
