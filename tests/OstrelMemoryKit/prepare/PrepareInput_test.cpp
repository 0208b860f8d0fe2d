// The prepare stage's input: its canonical JSON and hash, its JSON form, the
// commitment taken over from the land stage, and the recipe's description of it.
#include "OstrelMemoryKit/Prepare/PrepareInput.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "OstrelMemoryKit/Foundations/EngineRecipes.h"
#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {
namespace {

using platform::Json;

// Baseline that the tests below copy and then change in one or two places. Each call builds a
// fresh value, so a change in one test can't reach another. The version and hash are left at their
// defaults, which kFirstEncoding shows as 1 and an empty string. A change to a value here also
// changes kFirstEncoding and kHash.
PrepareInput input() {
    return PrepareInput{
        .meeting = {.title = "A/B",
                    .date = "2025-03-04",
                    .participants = {"Ann"},
                    .remoteLabelCount = 1,
                    .turns = {{.id = "t001-abcdef", .speaker = "Ann", .text = "Hi"}}},
        .commitments = {{.id = "c-00000001",
                         .direction = CommitmentDirection::userOwes,
                         .who = "Me",
                         .whoKey = "name:me",
                         .what = "send deck",
                         .quote = "I'll send it",
                         .speaker = "Me",
                         .dueRaw = "",
                         .certainty = Certainty::recorded}},
        .userName = "Me",
        .today = "2025-03-05",
        .chunked = false,
    };
}

// The exact text that gets hashed for input(): keys sorted at each level, no spaces, a missing due
// written as null while the empty due_raw stays an empty string, and empty lists written out. The
// hash key is present but empty, because the digest can't be part of the text it is computed from.
constexpr std::string_view kFirstEncoding =
    R"({"chunked":false,"commitments":[{"certainty":"recorded","direction":"user_owes","due":null,"due_raw":"",)"
    R"("id":"c-00000001","quote":"I'll send it","speaker":"Me","what":"send deck","who":"Me","who_key":"name:me"}],)"
    R"("corrections":[],"decisions":[],"hash":"","meeting":{"date":"2025-03-04","participants":["Ann"],)"
    R"("remote_label_count":1,"title":"A/B","turns":[{"id":"t001-abcdef","speaker":"Ann","text":"Hi"}]},)"
    R"("open_questions":[],"today":"2025-03-05","user_name":"Me","version":1})";

// Digest of kFirstEncoding, kept as a literal so that an unintended change to the encoding fails
// the test. The two constants have to be changed together.
constexpr std::string_view kHash = "sha256:6b8fbedf2a94c0401dd514904641372c93cf01200cdbf0f1ff59b75703b7edb7";

// Pins the two steps of canonical(): encode with an empty hash and take the digest, then put that
// digest into the same text. Someone checking a stored input has to blank the hash again before
// hashing.
TEST(PrepareInputTest, CanonicalIsHashedAsItStands) {
    // Checks the two constants against each other first, so a failure here points at the literals
    // and not at canonical().
    EXPECT_EQ("sha256:" + platform::sha256Hex(kFirstEncoding), kHash);
    const CanonicalInput::Hashed hashed = input().canonical();
    EXPECT_EQ(hashed.hash, kHash);
    std::string expected(kFirstEncoding);
    // The 9 is the length of the key with its empty value: six characters for the quoted name, one
    // colon and two quotes. Apart from this value, the final JSON must match the hashed text byte
    // for byte.
    expected.replace(expected.find(R"("hash":"")"), 9, R"("hash":")" + std::string(kHash) + "\"");
    EXPECT_EQ(hashed.json, expected);

    // A hash already on the value must not feed into the new one, or hashing twice would give two
    // results. The value itself also keeps its old hash, since canonical() returns the new one
    // instead of storing it.
    PrepareInput stale = input();
    stale.hash = "sha256:stale";
    EXPECT_EQ(stale.canonical(), hashed);
    EXPECT_EQ(stale.hash, "sha256:stale");
}

// Turns and commitments are hashed in the order they stand, with no sorting beforehand, so the
// same items in another order make a different input.
TEST(PrepareInputTest, CanonicalFollowsOrderAndRefusesBadText) {
    PrepareInput two = input();
    two.meeting.turns.push_back({.id = "t002-abcdef", .speaker = "Me", .text = "Hello"});
    PrepareInput swapped = two;
    std::swap(swapped.meeting.turns[0], swapped.meeting.turns[1]);
    EXPECT_NE(two.canonical().hash, swapped.canonical().hash);

    PrepareInput commitments = input();
    commitments.commitments.push_back(commitments.commitments[0]);
    // The copy needs its own id. Swapping two equal commitments would leave the text, and so the
    // hash, unchanged.
    commitments.commitments[1].id = "c-00000002";
    PrepareInput reversed = commitments;
    std::swap(reversed.commitments[0], reversed.commitments[1]);
    EXPECT_NE(commitments.canonical().hash, reversed.canonical().hash);

    PrepareInput broken = input();
    // The byte C3 opens a two-byte UTF-8 sequence that never gets its second byte. Encoding must
    // throw here and not drop or replace the byte, which would hash a text other than the one
    // given.
    broken.meeting.turns[0].text = "Hi \xC3";
    EXPECT_THROW(broken.canonical(), platform::JsonEncodingError);
}

TEST(PrepareInputTest, JsonRoundTripsAndReadsDueLeniently) {
    PrepareInput full = input();
    // Version 7 and a hash that is no digest both come back as written: reading the JSON form
    // checks neither of them.
    full.version = 7;
    full.hash = "anything";
    full.commitments[0].due = "2025-03-07";
    full.decisions = {{.text = "Ship", .quote = "we ship", .speaker = "Ann"}};
    full.openQuestions = {{.text = "When?", .quote = "when"}};
    full.corrections = {"done: c-00000001 on 2025-03-05"};
    full.chunked = true;
    EXPECT_EQ(prepareInputFromJson(Json::parse(platform::writeJson(toJson(full)))), full);

    // A commitment without a date is written with due as null, yet the reader also takes one with
    // no due key at all. Both give nullopt.
    Json commitment = toJson(input().commitments[0]);
    EXPECT_TRUE(commitment.contains("due") && commitment["due"].is_null());
    EXPECT_EQ(prepareCommitmentFromJson(commitment).due, std::nullopt);
    commitment.erase("due");
    EXPECT_EQ(prepareCommitmentFromJson(commitment), input().commitments[0]);

    Json json = toJson(input());
    json["meeting"]["turns"][0].erase("text");
    // Caught by hand instead of with EXPECT_THROW because the error's key matters too: it spells
    // out the path to the missing field, with zero-based list positions.
    try {
        prepareInputFromJson(json);
        ADD_FAILURE() << "accepted";
    } catch (const platform::JsonDecodingError& error) {
        EXPECT_EQ(error.key, "meeting.turns[0].text");
    }
    json = toJson(input());
    // Certainty words are matched by exact case, so the capital R is refused.
    json["commitments"][0]["certainty"] = "Recorded";
    EXPECT_THROW(prepareInputFromJson(json), platform::JsonDecodingError);
    json = toJson(input());
    // A number doesn't stand in for a boolean, not even 0 for false.
    json["chunked"] = 0;
    EXPECT_THROW(prepareInputFromJson(json), platform::JsonDecodingError);
}

// The padding, the line break and the capitals in the key are there on purpose: make() must copy
// the text as it stands, with no trimming or case folding, and add only the id it is given.
TEST(PrepareInputTest, CommitmentFromLandCopiesEveryField) {
    const LandCommitment land{
        .direction = CommitmentDirection::other,
        .who = " Ann ",
        .whoKey = "name:ANN",
        .what = " send the deck\n",
        .quote = "I'll send it ",
        .speaker = "Speaker 2",
        .dueRaw = " Friday",
        .due = "2025-03-07",
        .certainty = Certainty::calendarInferred,
    };
    const PrepareCommitment made = PrepareCommitment::make("c-1", land);
    EXPECT_EQ(made, (PrepareCommitment{.id = "c-1",
                                       .direction = CommitmentDirection::other,
                                       .who = " Ann ",
                                       .whoKey = "name:ANN",
                                       .what = " send the deck\n",
                                       .quote = "I'll send it ",
                                       .speaker = "Speaker 2",
                                       .dueRaw = " Friday",
                                       .due = "2025-03-07",
                                       .certainty = Certainty::calendarInferred}));
    // A missing date stays missing and isn't worked out from dueRaw, which still says Friday. The
    // empty id is taken without complaint.
    LandCommitment undated = land;
    undated.due.reset();
    EXPECT_EQ(PrepareCommitment::make("", undated).due, std::nullopt);
}

// The recipe's input bullets name the very keys the input writes, so the model
// is told about every field it receives.
TEST(PrepareInputTest, RecipeDescribesEveryInputKey) {
    const std::string prompt(EngineRecipes::prepareSystemPrompt);
    const size_t start = prompt.find("The input is one JSON object");
    // The section runs to the first blank line. If there is none, end is npos and substr simply
    // takes the rest of the prompt; a missing start is stopped by the assertion before substr
    // could throw.
    const size_t end = prompt.find("\n\n", start);
    ASSERT_NE(start, std::string::npos);
    const std::string section = prompt.substr(start, end - start);

    std::set<std::string> named;
    size_t bullets = 0;
    // Matches a list line that opens with one or more names in backquotes, joined by "and" and
    // closed by a colon. Group 1 holds the whole run of names, which the inner expression then
    // takes apart. The leading line break keeps dashes inside a sentence from counting.
    const std::regex bullet(R"(\n- ((?:`[a-z_]+`(?: and )?)+):)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), bullet); it != std::sregex_iterator(); ++it) {
        ++bullets;
        // Copied into a named string because the inner iterator points into it for as long as it
        // runs.
        const std::string names = (*it)[1];
        const std::regex name("`([a-z_]+)`");
        for (auto n = std::sregex_iterator(names.begin(), names.end(), name); n != std::sregex_iterator(); ++n)
            named.insert((*n)[1]);
    }
    std::set<std::string> keys;
    // Keys are taken from what toJson really writes, so a field added there without a bullet in
    // the recipe fails the comparison, as does a bullet whose field is gone. The version and hash
    // are left out of the comparison, so a bullet for either would fail it too.
    const Json written = toJson(input());
    for (const auto& [key, _] : written.items())
        if (key != "version" && key != "hash") keys.insert(key);
    EXPECT_EQ(named, keys);
    // With the ten top-level keys of kFirstEncoding less version and hash, eight keys remain,
    // described by seven bullets.
    EXPECT_EQ(bullets, keys.size() - 1); // decisions and open_questions share one
    EXPECT_NE(section.find("- `decisions` and `open_questions`:"), std::string::npos);
}

} // namespace
} // namespace ostrel
