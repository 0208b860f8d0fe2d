// The consolidate stage's input (JSON form, model-form entity, canonical text
// and hash) and its output decoder.
#include "OstrelMemoryKit/Memory/ConsolidateInput.h"
#include "OstrelMemoryKit/Memory/ConsolidateOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "OstrelMemoryKit/Foundations/EngineRecipes.h"
#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"
#include "StageInputKeys.h"
#include "TestSupport.h"

namespace {

using ostrel::ConsolidateCandidate;
using ostrel::ConsolidateEntity;
using ostrel::ConsolidateInput;
using ostrel::ConsolidateOpenFollowUp;
using ostrel::ConsolidateOutput;
using ostrel::LandOutput;
using ostrel::platform::Json;
using FactKind = ostrel::LandMemoryFact::Kind;
using DecodeError = ostrel::LandOutput::DecodeError;

// The hash starts as "x" to show that canonical() neither uses nor changes it. The candidate has
// no kind or who and the follow-up no due date, so the canonical text shows how unset fields are
// left out. The fixed hash and byte count below depend on every value here.
ConsolidateInput consolidateOracleInput() {
    return ConsolidateInput{
        .version = 1,
        .hash = "x",
        .entity = {"email:ada@example.com", FactKind::person, "Ada Lovelace", {"ada@example.com"}},
        .userName = "Me",
        .candidates = {{"Leads Q3/Q4 planning", "I'll lead it", "Weekly sync", "2025-03-04",
                        ostrel::Certainty::recorded, std::nullopt, std::nullopt}},
        .openFollowUps = {{"c-00000001", "user_owes", "Ada", "send deck", std::nullopt, "2025-03-04",
                           "[Weekly sync, 2025-03-04]"}},
        .corrections = {},
        .priorNotSure = {},
        .today = "2025-03-05",
    };
}

TEST(ConsolidateInputTest, CanonicalTextAndHash) {
    const ConsolidateInput input = consolidateOracleInput();
    const auto canonical = input.canonical();
    // Pins the whole canonical form in one value; the checks below take it apart, so a mismatch
    // can be traced to the text or to the hashing.
    EXPECT_EQ(canonical.hash, "sha256:09d2c82953f9755cbae7b1958f9a1cb88b4dc2a14be0fd4592167d92fa6e5834");
    EXPECT_EQ(input.hash, "x"); // the value itself is untouched

    // The hash is over the text with an empty "hash", 501 bytes.
    const std::string unhashed = ostrel::platform::text::replaceAll(canonical.json, canonical.hash, "");
    EXPECT_EQ(unhashed.size(), 501u);
    // The hash cannot cover itself, so it is taken with the field empty and then put in. Anyone
    // checking a sent text has to blank the field first, as done above.
    EXPECT_EQ("sha256:" + ostrel::platform::sha256Hex(unhashed), canonical.hash);
    // Keys are sorted at every level, no blanks separate the parts, and the slash in "Q3/Q4" is
    // unescaped. The unset kind, who and due have no key, while the empty lists are written as [].
    // The entity already has its model-form key.
    EXPECT_EQ(
        unhashed,
        R"({"candidates":[{"certainty":"recorded","date":"2025-03-04","fact":"Leads Q3/Q4 planning","meeting_title":"Weekly sync","quote":"I'll lead it"}],)"
        R"("corrections":[],"entity":{"aliases":["ada@example.com"],"display":"Ada Lovelace","key":"name:ada lovelace","kind":"person"},)"
        R"("hash":"","open_follow_ups":[{"direction":"user_owes","id":"c-00000001","said":"2025-03-04","source":"[Weekly sync, 2025-03-04]","what":"send deck","who":"Ada"}],)"
        R"("prior_not_sure":[],"today":"2025-03-05","user_name":"Me","version":1})");

    // A stored "x" and an empty hash lead to the same text, so hashing again is harmless.
    ConsolidateInput fresh = input;
    fresh.hash = "";
    EXPECT_EQ(fresh.canonical(), canonical);
}

TEST(ConsolidateInputTest, EntityGoesToTheModelWithoutAddresses) {
    struct Case {
        const char* key;
        const char* display;
        const char* sentKey;
        const char* sentDisplay;
    };
    // An address in the key, whatever its prefix, has the key rebuilt from the display, lowercased
    // and with runs of blanks joined: "Ada  LOVELACE" gives "name:ada lovelace", although the
    // display itself keeps both blanks. If the display is an address too, it goes blank and the
    // key becomes "name:unnamed". A key without an address stays as it is, even when the display
    // is blanked, as for "thread:q3", or differs from it.
    const Case cases[] = {
        {"email:ada@example.com", "Ada  LOVELACE", "name:ada lovelace", "Ada  LOVELACE"},
        {"email:ada@example.com", "ada@example.com", "name:unnamed", ""},
        {"name:ada@example.com", "ada@example.com", "name:unnamed", ""},
        {"thread:q3", "ada@example.com", "thread:q3", ""},
        {"name:Ada Lovelace", "Ada", "name:Ada Lovelace", "Ada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ConsolidateInput input = consolidateOracleInput();
        input.entity.key = c.key;
        input.entity.display = c.display;
        // An address as user name marks the limit of the rewriting: it and the aliases are sent
        // unchanged, and only the entity's key and display take the model form.
        input.userName = "me@example.com";
        const Json sent = Json::parse(input.canonical().json);
        EXPECT_EQ(sent["entity"]["key"], c.sentKey);
        EXPECT_EQ(sent["entity"]["display"], c.sentDisplay);
        EXPECT_EQ(sent["entity"]["aliases"], Json::array({"ada@example.com"}));
        EXPECT_EQ(sent["user_name"], "me@example.com");
    }
}

TEST(ConsolidateInputTest, JsonForm) {
    ConsolidateInput input = consolidateOracleInput();
    // The second candidate sets kind and who, which the first leaves out, so one input covers both
    // written forms.
    input.candidates.push_back(
        {"Ship", "ok", "Review", "2025-03-01", ostrel::Certainty::read, ConsolidateCandidate::Kind::decision, "Mirel"});
    input.openFollowUps[0].due = "2025-03-07";
    const Json json = ostrel::toJson(input);
    EXPECT_FALSE(json["candidates"][0].contains("kind"));
    EXPECT_FALSE(json["candidates"][0].contains("who"));
    EXPECT_EQ(json["candidates"][1]["kind"], "decision");
    EXPECT_EQ(json["open_follow_ups"][0]["due"], "2025-03-07");
    // The address key and the stored "x" survive the round trip, because toJson writes the value
    // as held, without the model form or a new hash.
    EXPECT_EQ(ostrel::consolidateInputFromJson(json), input);

    Json nulls = json;
    // The writer leaves unset fields out, but the reader also takes null for them and ignores keys
    // it does not know.
    nulls["candidates"][1]["kind"] = nullptr;
    nulls["candidates"][1]["who"] = nullptr;
    nulls["extra"] = 1;
    const ConsolidateInput read = ostrel::consolidateInputFromJson(nulls);
    EXPECT_EQ(read.candidates[1].kind, std::nullopt);
    EXPECT_EQ(read.candidates[1].who, std::nullopt);

    // An empty list still has to be present: its key may not be missing. This copy and those below
    // each start from the valid JSON and change one thing, so nothing else can cause the throw.
    Json noDoubts = json;
    noDoubts.erase("prior_not_sure");
    EXPECT_THROW(ostrel::consolidateInputFromJson(noDoubts), ostrel::platform::JsonDecodingError);
    Json badKind = json;
    badKind["entity"]["kind"] = "team";
    EXPECT_THROW(ostrel::consolidateInputFromJson(badKind), ostrel::platform::JsonDecodingError);
    Json badCandidateKind = json;
    // "question" is a valid direction for an open item in the output, but not a kind of candidate.
    badCandidateKind["candidates"][1]["kind"] = "question";
    EXPECT_THROW(ostrel::consolidateInputFromJson(badCandidateKind), ostrel::platform::JsonDecodingError);
    Json badCertainty = json;
    badCertainty["candidates"][0]["certainty"] = "guessed";
    EXPECT_THROW(ostrel::consolidateInputFromJson(badCertainty), ostrel::platform::JsonDecodingError);
}

// The decisions, open and who arguments are pasted in as raw JSON, so a case can pass broken
// values. The version is a number, and cases that need it as text or missing edit the finished
// string.
std::string output(const std::string& decisions, const std::string& open, int version = 1,
                   const std::string& who = "[]") {
    return R"({"version":)" + std::to_string(version) + R"(,"kind":"thread","who":)" + who +
           R"(,"what_this_is":[],"through_line":"t","decisions":)" + decisions + R"(,"open":)" + open +
           R"(,"not_sure":[]})";
}

// Takes the date as JSON text, quotes included, which keeps three cases apart: an empty argument
// writes no key, null writes a null, and a quoted empty string writes an empty date, which the
// decoder refuses.
std::string decision(const std::string& dateJson) {
    return R"({"text":"d","by":"b","sources":[])" + (dateJson.empty() ? "" : R"(,"date":)" + dateJson) + "}";
}

// The due date is JSON text as in decision(), but the direction is put between quotes here and
// must be passed without them.
std::string openItem(const std::string& dueJson, const std::string& direction = "user_owes") {
    return R"({"text":"o","direction":")" + direction + R"(","sources":[])" +
           (dueJson.empty() ? "" : R"(,"due":)" + dueJson) + "}";
}

TEST(ConsolidateOutputTest, DecodeChecksInOrder) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<DecodeError> error;
    };
    // An unsupported version is reported ahead of a bad date. Dates are then checked in order,
    // decisions before open items, and the first bad one is reported with its field and text: "x"
    // wins over "y". They must be real days in full form, so 2024-02-29 passes but 2025-02-30 and
    // 2025-3-4 do not. Missing keys, wrong types and unknown directions all come back as notJSON,
    // even where the text parses as JSON.
    const Case cases[] = {
        {"fine",
         output("[" + decision(R"("2024-02-29")") + "," + decision("null") + "," + decision("") + "]",
                "[" + openItem(R"("2025-03-04")", "question") + "," + openItem("") + "]"),
         std::nullopt},
        {"version 2 wins over a bad date", output("[" + decision(R"("bad")") + "]", "[]", 2),
         DecodeError::unsupportedVersion(2)},
        {"version as text",
         ostrel::platform::text::replaceAll(output("[]", "[]"), "\"version\":1", "\"version\":\"1\""),
         DecodeError::notJSON()},
        {"no version", ostrel::platform::text::replaceAll(output("[]", "[]"), "\"version\":1,", ""),
         DecodeError::notJSON()},
        {"no not_sure", ostrel::platform::text::replaceAll(output("[]", "[]"), ",\"not_sure\":[]", ""),
         DecodeError::notJSON()},
        {"bad direction", output("[]", "[" + openItem("", "owes") + "]"), DecodeError::notJSON()},
        {"sourced line without sources", output("[]", "[]", 1, R"([{"text":"x"}])"), DecodeError::notJSON()},
        {"empty date", output("[" + decision(R"("")") + "]", "[]"), DecodeError::invalidDate("decisions.date", "")},
        {"short date", output("[" + decision(R"("2025-3-4")") + "]", "[]"),
         DecodeError::invalidDate("decisions.date", "2025-3-4")},
        {"blank before date", output("[" + decision(R"(" 2025-03-04")") + "]", "[]"),
         DecodeError::invalidDate("decisions.date", " 2025-03-04")},
        {"first bad date", output("[" + decision(R"("2025-02-30")") + "," + decision(R"("x")") + "]", "[]"),
         DecodeError::invalidDate("decisions.date", "2025-02-30")},
        {"decision date before due", output("[" + decision(R"("x")") + "]", "[" + openItem(R"("y")") + "]"),
         DecodeError::invalidDate("decisions.date", "x")},
        {"bad due", output("[]", "[" + openItem(R"("2025-13-01")") + "]"),
         DecodeError::invalidDate("open.due", "2025-13-01")},
        {"not JSON", "{", DecodeError::notJSON()},
        {"array", "[]", DecodeError::notJSON()},
        {"bad UTF-8", output("[]", "[]") + "\xff", DecodeError::notJSON()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ConsolidateOutput::decode(c.bytes);
            // Reached only when decode returned, so a case expecting an error fails here.
            EXPECT_FALSE(c.error.has_value());
        } catch (const DecodeError& error) {
            // Guards the dereference below; a failure ends the test and the remaining cases do not
            // run.
            ASSERT_TRUE(c.error.has_value()) << error.what();
            EXPECT_EQ(error, *c.error);
        }
    }
}

TEST(ConsolidateOutputTest, DeepNestingNeverCrashes) {
    // One hundred thousand nested arrays, properly closed. A reader that recursed once per level
    // could run out of stack, which would end the test program instead of failing one test.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string ignored = output("[]", "[]");
    // Position 1 is just after the opening brace, so the nested value becomes the first member,
    // under a key the decoder ignores. It has to be passed over without an error.
    ignored.insert(1, R"("extra":)" + deep + ",");
    EXPECT_NO_THROW(ConsolidateOutput::decode(ignored));
    try {
        // The same text under a key that is read must be refused, since the items of "who" have to
        // be sourced lines.
        ConsolidateOutput::decode(output("[]", "[]", 1, deep));
        // Reached only if nothing was thrown. The catch takes DecodeError alone, so an exception
        // of another type would also fail the test.
        ADD_FAILURE() << "deep nesting under \"who\" decoded";
    } catch (const DecodeError& error) {
        EXPECT_EQ(error, DecodeError::notJSON());
    }
}

TEST(ConsolidateOutputTest, EncodesAbsentOptionalsAsNoKey) {
    // The date and follow_up_id are null and the due date is missing. Both forms read as unset and
    // are written without a key, and the unknown "extra" inside the item is ignored.
    const ConsolidateOutput decoded = ConsolidateOutput::decode(output(
        "[" + decision("null") + "]",
        std::string("[") + R"({"text":"o","direction":"other","sources":[],"follow_up_id":null,"extra":{}})" + "]"));
    const Json json = ostrel::toJson(decoded);
    EXPECT_FALSE(json["decisions"][0].contains("date"));
    EXPECT_FALSE(json["open"][0].contains("due"));
    EXPECT_FALSE(json["open"][0].contains("follow_up_id"));
    // Leaving the keys out loses nothing: the written text decodes to an equal value.
    EXPECT_EQ(ConsolidateOutput::decode(ostrel::platform::writeJson(json)), decoded);
    EXPECT_EQ(decoded.decisions[0], (ostrel::ConsolidateDecision{"d", "b", std::nullopt, {}}));
}

// The stage's sample outputs decode to what their fields say.
TEST(ConsolidateOutputTest, RecipeSamplesDecode) {
    const std::filesystem::path folder =
        std::filesystem::path(ostrel::testing::sourceDir()) / "tests/OstrelMemoryKit/recipes/consolidate/valid";
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = ostrel::testing::readFile(entry.path().string());
        const ConsolidateOutput decoded = ConsolidateOutput::decode(bytes);
        // Decoding the bytes and converting JSON that is already parsed are two ways in, and they
        // must give the same value for each sample.
        EXPECT_EQ(ostrel::consolidateOutputFromJson(Json::parse(bytes)), decoded);
        ++count;
    }
    // Fails if the folder holds fewer than two samples, since the loop alone would pass on an
    // empty one.
    EXPECT_GE(count, 2u);
}

// The prompt's input bullets name exactly the keys the input writes.
TEST(ConsolidateInputTest, PromptNamesTheInputKeys) {
    // The oracle input leaves corrections and prior_not_sure empty, but both are still written, so
    // it needs no fuller values for this comparison.
    EXPECT_EQ(ostrel::stage_test::promptInputKeys(ostrel::EngineRecipes::consolidateSystemPrompt),
              ostrel::stage_test::writtenInputKeys(ostrel::toJson(consolidateOracleInput())));
}

} // namespace
