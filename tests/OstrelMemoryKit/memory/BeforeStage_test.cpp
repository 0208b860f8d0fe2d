// The before stage: its input's JSON form and canonical text, the answer's
// decoder, source tags and the card an answer becomes.
#include "OstrelMemoryKit/Memory/BeforeStage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "OstrelMemoryKit/Foundations/EngineRecipes.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"
#include "StageInputKeys.h"
#include "TestSupport.h"

namespace {

using ostrel::BeforeCard;
using ostrel::BeforeEntityText;
using ostrel::BeforeInput;
using ostrel::BeforeOutput;
using ostrel::Certainty;
using ostrel::SourcedText;
using ostrel::platform::Json;
using ostrel::platform::JsonDecodingError;
using Kind = ostrel::BeforeCard::Kind;
using Source = ostrel::MemoryRegionParser::Source;

// One person who is known only by an address: the key holds it and the display is the same text.
// The thread and last summary stay unset. The tests below alter copies of this value or compare
// against it, and the hash expected in CanonicalTextAndHash covers its contents, so changing a
// field here changes that hash too.
BeforeInput beforeOracleInput() {
    return BeforeInput{
        .people = {{"email:ada@example.com", "ada@example.com",
                    "## Who they are\n- Leads planning [Weekly sync, 2025-03-04]\n"}},
        .userName = "Me",
        .today = "2025-03-05",
    };
}

TEST(BeforeInputTest, CanonicalTextAndHash) {
    const BeforeInput input = beforeOracleInput();
    const Json plain = ostrel::toJson(input);
    // An unset thread or last summary reads as null in the JSON form, whereas a follow-up's unset
    // due date leaves no key at all.
    EXPECT_TRUE(plain["thread"].is_null());
    EXPECT_TRUE(plain["last_summary"].is_null());
    // toJson writes the stored hash as it stands, here empty. Only canonical() works one out.
    EXPECT_EQ(plain["hash"], "");

    const auto canonical = input.canonical();
    // The fixed value pins the hashed text byte for byte: a different key order, escaping or model
    // form of a name would show up here first.
    EXPECT_EQ(canonical.hash, "sha256:b888e6c06743fec307af94d2c2a1ae63e1b115e7a66d5f0602a5c4b1a8f0abe1");
    const Json sent = Json::parse(canonical.json);
    EXPECT_EQ(sent["hash"], canonical.hash);
    // With an address as both key and display, no name is left to send. The display goes blank and
    // the key falls back to "name:unnamed".
    EXPECT_EQ(sent["people"][0]["key"], "name:unnamed");
    EXPECT_EQ(sent["people"][0]["display"], "");
    EXPECT_TRUE(sent["thread"].is_null());
    // The literal is a backslash followed by a slash. Slashes go into the text unescaped, since an
    // escape would alter the hashed bytes.
    EXPECT_EQ(canonical.json.find("\\/"), std::string::npos);

    BeforeInput rehashed = input;
    // canonical() must disregard a hash that is already stored. Otherwise hashing an input that
    // had been hashed before would give a second, different value.
    rehashed.hash = "sha256:old";
    EXPECT_EQ(rehashed.canonical(), canonical);
}

TEST(BeforeInputTest, PeopleAndThreadGoInModelForm) {
    BeforeInput input = beforeOracleInput();
    // The first key holds an address, so it is rebuilt from the lowercased display: "Ada LOVELACE"
    // gives "name:ada lovelace". The second holds none and is sent unchanged, capitals included.
    input.people = {{"email:ada@example.com", "Ada LOVELACE", "a/b"}, {"name:Bob Smith", "Bob", ""}};
    input.thread = BeforeEntityText{"name:x@y.z", "Q3", ""};
    input.openFollowUps = {{"c-00000001", "user_owes", "Ada", "deck", std::nullopt, "2025-03-04", "[S, 2025-03-04]"}};
    input.lastSummary = ostrel::BeforeLastSummary{"S", "2025-03-04", "Went well"};
    const Json sent = Json::parse(input.canonical().json);
    EXPECT_EQ(sent["people"][0]["key"], "name:ada lovelace");
    EXPECT_EQ(sent["people"][0]["display"], "Ada LOVELACE");
    EXPECT_EQ(sent["people"][1]["key"], "name:Bob Smith");
    EXPECT_EQ(sent["thread"]["key"], "name:q3");
    EXPECT_FALSE(sent["open_follow_ups"][0].contains("due"));
    EXPECT_EQ(sent["last_summary"]["summary"], "Went well");

    // The round trip returns the original address keys because toJson leaves them alone. The
    // change to model form belongs to canonical().
    EXPECT_EQ(ostrel::beforeInputFromJson(ostrel::toJson(input)), input);
    Json missing = ostrel::toJson(beforeOracleInput());
    // The reader accepts a missing key for these two as well as the null that toJson writes, and
    // both give an unset field. "today" has no such leeway, so erasing it next makes the reader
    // throw.
    missing.erase("thread");
    missing.erase("last_summary");
    EXPECT_EQ(ostrel::beforeInputFromJson(missing), beforeOracleInput());
    missing.erase("today");
    EXPECT_THROW(ostrel::beforeInputFromJson(missing), JsonDecodingError);
}

TEST(BeforeInputTest, EntityTextFromMemoryFile) {
    const ostrel::MemoryFileMeta meta{.title = "Ada", .key = "name:ada"};
    const std::string file = *ostrel::MemoryFile::render(meta, {}, "x", {});
    const auto entity = BeforeEntityText::from(file);
    ASSERT_TRUE(entity.has_value());
    EXPECT_EQ(entity->key, "name:ada");
    EXPECT_EQ(entity->display, "Ada");
    // Only the start of the region is compared, which leaves the rest of the rendered text free to
    // change without breaking this test.
    EXPECT_TRUE(ostrel::platform::text::startsWith(entity->engineRegionText, "## Who they are\n"));

    // Front matter with a key is enough for an entity. Without a heading or a region after it,
    // display and text are empty strings rather than a failure.
    EXPECT_EQ(BeforeEntityText::from("---\nsource: Ostrel Memory\nkind: person\nkey: name:ada\n---\n"),
              (BeforeEntityText{"name:ada", "", ""}));
    // A heading without front matter gives no entity, even though it could serve as a title.
    EXPECT_EQ(BeforeEntityText::from("# Just notes\n"), std::nullopt);
    // forModel replaces key and display but passes the region text through. The inner parentheses
    // keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ((BeforeEntityText{"email:a@b.c", "a@b.c", "t"}).forModel(), (BeforeEntityText{"name:unnamed", "", "t"}));
}

// Builds an answer with the given number of openers and every other required list empty. The extra
// text lands just after the openers array, still inside the object, so it has to bring its own
// leading comma.
std::string answer(int version, int openers, const std::string& extra = "") {
    std::string list;
    // The comma goes before each item but the first, so a count of 0 leaves "openers":[], the
    // exact text that the "no openers key" case cuts out.
    for (int i = 0; i < openers; ++i) list += std::string(i ? "," : "") + R"({"text":"o","sources":[]})";
    return R"({"version":)" + std::to_string(version) +
           R"(,"who_and_when":"w","not_sure":[],"you_owe":[],"they_owe":[],"unanswered":[],"changed_since":[],"openers":[)" +
           list + "]" + extra + "}";
}

TEST(BeforeOutputTest, DecodeChecks) {
    struct Case {
        const char* name;
        std::string bytes;
        // No value means the bytes must decode.
        std::optional<JsonDecodingError::Kind> kind;
        // Empty where the message is not compared, as for the missing key and the broken JSON.
        std::string description;
    };
    // The version is checked before the openers are counted: version 0 with two openers breaks
    // both rules, and the error names the version. A missing openers key is reported as
    // keyNotFound, not as a wrong count.
    const Case cases[] = {
        {"version 1", answer(1, 3), std::nullopt, ""},
        {"version 2", answer(2, 3), std::nullopt, ""},
        {"version 3", answer(3, 3), JsonDecodingError::Kind::dataCorrupted, "before output version 3"},
        {"version 0, two openers", answer(0, 2), JsonDecodingError::Kind::dataCorrupted, "before output version 0"},
        {"two openers", answer(1, 2), JsonDecodingError::Kind::dataCorrupted, "before output needs three openers"},
        {"four openers", answer(2, 4), JsonDecodingError::Kind::dataCorrupted, "before output needs three openers"},
        {"no openers key", ostrel::platform::text::replaceAll(answer(1, 0), R"(,"openers":[])", ""),
         JsonDecodingError::Kind::keyNotFound, ""},
        {"not JSON", "{\"version\":", JsonDecodingError::Kind::dataCorrupted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            BeforeOutput::decode(c.bytes);
            // Reached only when decode returned, so a case that expected an error fails here.
            EXPECT_FALSE(c.kind.has_value());
        } catch (const JsonDecodingError& error) {
            // This must be an ASSERT, because the next line dereferences the optional. When it
            // fails it leaves the whole test, not just this case.
            ASSERT_TRUE(c.kind.has_value()) << error.what();
            EXPECT_EQ(error.kind, *c.kind);
            if (!c.description.empty()) {
                EXPECT_EQ(error.what(), c.description);
                // A refusal of the version or the opener count concerns the answer as a whole, so
                // it carries no key.
                EXPECT_EQ(error.key, "");
            }
        }
    }
}

TEST(BeforeOutputTest, OptionalListsReadAndWrite) {
    const BeforeOutput remembered =
        BeforeOutput::decode(answer(1, 3, R"(,"remember":[{"text":"r","sources":["[S]"]}],"question":null)"));
    ASSERT_TRUE(remembered.remember.has_value());
    EXPECT_EQ(remembered.remember->size(), 1u);
    EXPECT_EQ(remembered.question, std::nullopt);

    // Here "remember" is null, "question" is missing and "extra" is unknown. The first two both
    // read as unset and the third is ignored, so the written form has none of them and still
    // decodes to an equal value.
    const BeforeOutput plain = BeforeOutput::decode(answer(2, 3, R"(,"remember":null,"extra":[1])"));
    const Json written = ostrel::toJson(plain);
    EXPECT_FALSE(written.contains("remember"));
    EXPECT_FALSE(written.contains("question"));
    EXPECT_EQ(BeforeOutput::decode(ostrel::platform::writeJson(written)), plain);
    EXPECT_EQ(ostrel::toJson(remembered)["remember"][0]["sources"][0], "[S]");
}

TEST(BeforeOutputTest, SourceTags) {
    struct Case {
        const char* tag;
        std::vector<Source> sources;
    };
    // The last comma splits off a date only if a real day follows it. "Plan, phase 2, 2026-02-23"
    // splits at its second comma, while February 30 stays part of the title. Blanks around the
    // brackets are dropped. An empty title is accepted beside a date, but "[]" gives no source.
    const Case cases[] = {
        {"[Weekly sync, 2026-02-23]", {{"Weekly sync", "2026-02-23"}}},
        {" \t[Plan, phase 2, 2026-02-23] ", {{"Plan, phase 2", "2026-02-23"}}},
        {"[Weekly sync, 2026-02-30]", {{"Weekly sync, 2026-02-30", ""}}},
        {"[, 2026-02-23]", {{"", "2026-02-23"}}},
        {"[Weekly sync]", {{"Weekly sync", ""}}},
        {"Weekly sync, 2026-02-23", {}},
        {"[]", {}},
        {"[", {}},
        {"]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(BeforeOutput::sources({c.tag}), c.sources);
    }
    // Text that is not a tag is skipped without ending the reading, and the sources keep the order
    // of their tags.
    EXPECT_EQ(BeforeOutput::sources({"[A]", "x", "[B, 2026-01-01]"}),
              (std::vector<Source>{{"A", ""}, {"B", "2026-01-01"}}));
}

TEST(BeforeOutputTest, CardFromAnswer) {
    const std::vector<std::string> tag{"[Weekly sync, 2026-02-23]"};
    // Twelve entries go in and eight lines come out. Of the four under youOwe only the first
    // survives: the second has no source, the third has a tag without brackets, which gives none,
    // and the fourth has blank text. Openers need no source, but a blank one is still dropped.
    const BeforeOutput output{
        .version = 1,
        .whoAndWhen = "\n  First Last · met before\n",
        .notSure = {{"Unsure", tag}},
        .youOwe = {{"  Send the deck \n", tag}, {"No sources", {}}, {"Bare tag", {"Weekly sync"}}, {"  ", tag}},
        .theyOwe = {},
        .unanswered = {{"Asked", tag}},
        .changedSince = {{"Moved", tag}},
        .openers = {{"Open one", {}}, {"  ", tag}, {"Open three", tag}},
        .remember = std::vector<SourcedText>{{"Remembered", tag}},
        .question = std::vector<SourcedText>{{"Also asked", tag}},
    };
    // The two times lie ten minutes apart, so swapping the arguments of card() would show.
    const auto forDate = ostrel::testing::at("2026-03-02T09:00:00Z");
    const auto at = ostrel::testing::at("2026-03-02T08:50:00Z");
    const BeforeCard card = output.card("Sync", forDate, {"name:first last"}, std::nullopt, "Ostrel", at);
    EXPECT_EQ(card.title, "Sync");
    EXPECT_EQ(card.forDate, forDate);
    EXPECT_EQ(card.whoAndWhen, "First Last · met before");
    EXPECT_EQ(card.writer, "Ostrel");
    EXPECT_EQ(card.writtenAt, at);
    const std::vector<Source> source{{"Weekly sync", "2026-02-23"}};
    auto line = [&](Kind kind, const char* text, std::vector<Source> sources, Certainty certainty) {
        return BeforeCard::Line{.kind = kind, .text = text, .sources = std::move(sources), .certainty = certainty};
    };
    // The order is part of the check. Doubts come first and share a kind with remembered lines,
    // and unanswered items come before questions, again under one kind. Only the doubts are marked
    // as read; the others are recorded.
    const std::vector<BeforeCard::Line> expected{
        line(Kind::remember, "Unsure", source, Certainty::read),
        line(Kind::remember, "Remembered", source, Certainty::recorded),
        line(Kind::youOwe, "Send the deck", source, Certainty::recorded),
        line(Kind::question, "Asked", source, Certainty::recorded),
        line(Kind::question, "Also asked", source, Certainty::recorded),
        line(Kind::changed, "Moved", source, Certainty::recorded),
        line(Kind::opener, "Open one", {}, Certainty::recorded),
        line(Kind::opener, "Open three", source, Certainty::recorded),
    };
    EXPECT_EQ(card.lines, expected);
}

// The stage's sample outputs decode, and the schema's refusals that the
// decoder also refuses stay refused.
TEST(BeforeOutputTest, RecipeSamples) {
    const std::filesystem::path folder =
        std::filesystem::path(ostrel::testing::sourceDir()) / "tests/OstrelMemoryKit/recipes/before";
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "valid")) {
        SCOPED_TRACE(entry.path().filename().string());
        const BeforeOutput decoded = BeforeOutput::decode(ostrel::testing::readFile(entry.path().string()));
        EXPECT_EQ(decoded.openers.size(), 3u);
        ++count;
    }
    // An empty folder would pass the loop without checking anything, so at least one sample is
    // required.
    EXPECT_GE(count, 1u);
    // These are listed by name instead of walking the folder, because it also holds samples that
    // the decoder accepts, such as the version 2 one below.
    for (const char* refused :
         {"four-openers.maxItems.json", "two-openers.minItems.json", "not-sure-strings.type.json"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(BeforeOutput::decode(ostrel::testing::readFile((folder / "invalid" / refused).string())),
                     JsonDecodingError);
    }
    // The schema allows version 1 only; the decoder also reads version 2.
    EXPECT_NO_THROW(
        BeforeOutput::decode(ostrel::testing::readFile((folder / "invalid/version-2.const.json").string())));
}

// A key added to the JSON form but not to the prompt, or the other way round, makes the two sets
// differ.
TEST(BeforeInputTest, PromptNamesTheInputKeys) {
    EXPECT_EQ(ostrel::stage_test::promptInputKeys(ostrel::EngineRecipes::beforeSystemPrompt),
              ostrel::stage_test::writtenInputKeys(ostrel::toJson(beforeOracleInput())));
}

} // namespace
