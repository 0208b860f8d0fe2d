// Tests of the provenance lines of engine notes blocks, writer names and
// notes ownership.
#include "OstrelMemoryKit/Foundations/EngineProvenance.h"

#include <gtest/gtest.h>

#include <string>

#include "OstrelPlatform/Time.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using Route = EngineProvenance::Route;

using testing::at;

// Checks the record that says who wrote a notes block and how it decides who owns that block.
// EngineProvenance writes itself as a machine line for later reading and as a human line for the
// reader, and parse turns the machine line back into a record. NotesOwnership::classify finds the
// last machine line of a block, parses it and derives from it whether the engine may write there
// again. The tests share one instant and one unedited record, so expected texts and parsed values
// can be compared directly.
platform::Instant t0() { return at("2026-03-04T15:30:00Z"); }

// Shared by several tests and const, so a test that needs a variant copies it first, as the
// ownership test does to add an edit time.
const EngineProvenance kWritten(Route::ostrel, "claude-sonnet-4-6", at("2026-03-04T15:30:00Z"), 1);

TEST(EngineProvenanceTest, Lines) {
    EXPECT_EQ(kWritten.machineLine(),
              "<!-- ostrel:written-by route=\"ostrel\" model=\"claude-sonnet-4-6\" "
              "at=\"2026-03-04T15:30:00Z\" v=\"1\" -->");
    EXPECT_EQ(kWritten.humanLine("UTC"),
              "_Written by Claude Sonnet 4.6 through Ostrel on Mar 4, 2026. Regenerate or delete any time._");
    // The byline is the human line's opening phrase, without the date and the advice that follows.
    EXPECT_EQ(kWritten.byline(), "Written by Claude Sonnet 4.6 through Ostrel");

    // The fifth argument is the time of a user's edit. The "edited" attribute appears when it is
    // given, and the version is written as it is, negative numbers included.
    EngineProvenance edited(Route::claudeCode, "gpt-5", at("2026-03-04T15:30:00Z"), -3, at("2026-03-05T08:00:00Z"));
    EXPECT_EQ(edited.machineLine(),
              "<!-- ostrel:written-by route=\"claudeCode\" model=\"gpt-5\" at=\"2026-03-04T15:30:00Z\" "
              "v=\"-3\" edited=\"2026-03-05T08:00:00Z\" -->");
    EXPECT_EQ(edited.byline(), "Written by GPT-5 using your Claude Code");

    // The human line shows the day in the reader's zone.
    const EngineProvenance late(Route::ownKey, "claude-opus-5", at("2026-03-04T23:30:00Z"), 1);
    EXPECT_EQ(late.humanLine("UTC"),
              "_Written by Claude Opus 5 using your Anthropic key on Mar 4, 2026. Regenerate or delete any time._");
    // 23:30 UTC is 08:30 the next morning in Tokyo, nine hours ahead, so the same record shows
    // March 5 there.
    EXPECT_EQ(late.humanLine("Asia/Tokyo"),
              "_Written by Claude Opus 5 using your Anthropic key on Mar 5, 2026. Regenerate or delete any time._");
}

TEST(EngineProvenanceTest, RoutesAndPhrases) {
    // Each route must survive the trip through its raw text. A new route has to be in allRoutes to
    // be covered by this loop.
    for (const Route route : EngineProvenance::allRoutes) {
        EXPECT_EQ(EngineProvenance::routeFromRawValue(EngineProvenance::rawValue(route)), route);
    }
    // Raw values are matched by exact case: "ownKey" is a route, "OwnKey" is none.
    EXPECT_FALSE(EngineProvenance::routeFromRawValue("OwnKey"));
    EXPECT_EQ(EngineProvenance::routePhrase(Route::ownKey), "using your Anthropic key");
}

TEST(EngineProvenanceTest, WriterName) {
    struct Case {
        const char* model;
        const char* expected;
    };
    // Ids of the claude family are taken apart at the hyphens, in any case: empty parts vanish,
    // words are capitalized and the numbers are joined with dots, so 4, 5 and 20251001 give
    // "4.5.20251001". Other ids need an exact catalogue entry, and without one the neutral "an AI
    // model" is used.
    const Case cases[] = {
        {"claude-sonnet-4-6", "Claude Sonnet 4.6"}, // not the catalogue's "Sonnet 4.6"
        {"CLAUDE-SONNET-4-6", "Claude Sonnet 4.6"},
        {"claude-opus-5", "Claude Opus 5"},
        {"claude-haiku-4-5-20251001", "Claude Haiku 4.5.20251001"},
        {"claude-haiku-latest-4", "Claude Haiku 4"},
        {"claude-x", "Claude X"},
        {"claude--sonnet", "Claude Sonnet"},
        {"claude", "Claude"},
        {"-claude-", "Claude"},
        {"", "an AI model"},
        {"auto", "an AI model"},
        {"gpt-5", "GPT-5"},
        {"kimi-k2-5", "Kimi K2.5"},
        {"deepseek-v4-flash", "Auto"}, // in the catalogue but not listed
        {"GPT-5", "an AI model"},      // catalogue ids are exact
        {"mistral-large", "an AI model"},
    };
    for (const Case& c : cases) EXPECT_EQ(EngineProvenance::writerName(c.model), c.expected) << c.model;
}

TEST(EngineProvenanceTest, ParseMachineLine) {
    const auto t = at("2026-03-04T15:30:00Z");
    // Stands for an unknown writing time, so a line with a missing or unreadable time still yields
    // a record.
    const auto past = EngineProvenance::distantPast();
    struct Case {
        const char* name;
        std::string line;
        std::optional<EngineProvenance> expected;
    };
    const std::string p = "<!-- ostrel:written-by ";
    // Route and model are required, and a line without a usable value for either is rejected
    // whole. The other attributes are forgiving: a bad time becomes the distant past, a bad
    // version becomes 1 and a bad edit time counts as absent. Attributes may come in any order,
    // unknown ones are skipped, and of a repeated route the later value holds.
    const Case cases[] = {
        {"written form", kWritten.machineLine(), kWritten},
        {"leading blanks and tabs", " \t" + kWritten.machineLine() + " ", kWritten},
        {"text after -->", kWritten.machineLine() + " x", std::nullopt},
        {"no attributes", p + "-->", std::nullopt},
        {"empty model", p + "route=\"ostrel\" model=\"\" -->", std::nullopt},
        {"no model", p + "route=\"ostrel\" -->", std::nullopt},
        {"route in other case", p + "route=\"OwnKey\" model=\"m\" -->", std::nullopt},
        {"unknown route", p + "route=\"email\" model=\"m\" -->", std::nullopt},
        {"capitalised name reads as 'oute'", p + "Route=\"ostrel\" model=\"m\" -->", std::nullopt},
        {"no at, no v", p + "route=\"ostrel\" model=\"m\" -->", EngineProvenance(Route::ostrel, "m", past, 1)},
        {"fractional at", p + "route=\"ostrel\" model=\"m\" at=\"2026-03-04T15:30:00.5Z\" -->",
         EngineProvenance(Route::ostrel, "m", past, 1)},
        {"v of letters", p + "route=\"ostrel\" model=\"m\" v=\"x\" -->", EngineProvenance(Route::ostrel, "m", past, 1)},
        {"empty v", p + "route=\"ostrel\" model=\"m\" v=\"\" -->", EngineProvenance(Route::ostrel, "m", past, 1)},
        {"v minus three", p + "route=\"ostrel\" model=\"m\" v=\"-3\" -->",
         EngineProvenance(Route::ostrel, "m", past, -3)},
        {"last route wins", p + "route=\"ostrel\" route=\"ownKey\" model=\"m\" -->",
         EngineProvenance(Route::ownKey, "m", past, 1)},
        {"bad edited is absent", p + "route=\"ostrel\" model=\"m\" edited=\"yesterday\" -->",
         EngineProvenance(Route::ostrel, "m", past, 1)},
        {"other order and spacing",
         p + "  edited=\"2026-03-05T00:00:00Z\"   v=\"7\" x=\"y\" at=\"2026-03-04T15:30:00Z\" model=\"m\" "
             "route=\"claudeCode\"-->",
         EngineProvenance(Route::claudeCode, "m", t, 7, at("2026-03-05T00:00:00Z"))},
        {"region marker", "<!-- ostrel:engine v1 by=\"x\" -->", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(EngineProvenance::parse(c.line), c.expected) << c.name;
}

TEST(EngineProvenanceTest, RoundTrips) {
    const EngineProvenance edited(Route::ownKey, "claude-opus-5", t0(), 12, at("2026-03-06T01:02:03Z"));
    EXPECT_EQ(EngineProvenance::parse(edited.machineLine()), edited);
    // Fractions of a second are dropped on the way.
    const EngineProvenance fractional(Route::ostrel, "m", platform::Instant{1772638200.9}, 1);
    // The instant ends in .9 seconds, so rounding would give 15:30:01; the expected 15:30:00 shows
    // that the fraction is cut off.
    EXPECT_EQ(EngineProvenance::parse(fractional.machineLine())->at, at("2026-03-04T15:30:00Z"));
    // The distant past writes back as its own text.
    const auto undated = EngineProvenance::parse("<!-- ostrel:written-by route=\"ostrel\" model=\"m\" -->");
    // Ends the test here if parsing failed, before the empty optional is dereferenced.
    ASSERT_TRUE(undated);
    EXPECT_EQ(undated->machineLine(),
              "<!-- ostrel:written-by route=\"ostrel\" model=\"m\" at=\"0001-01-01T00:00:00Z\" v=\"1\" -->");
}

TEST(EngineProvenanceTest, NoModelBreaksTheLine) {
    // A quote would end the attribute early and a line break would split the
    // line, leaving the block unreadable for good.
    const EngineProvenance hostile(Route::ostrel, "m\" route=\"ownKey\"\n-->\n<!-- /ostrel:ai -->", t0(), 1);
    const std::string line = hostile.machineLine();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto read = EngineProvenance::parse(line);
    ASSERT_TRUE(read);
    // Since the later of two routes wins in parse, a quote left as it was in the model text would
    // let the embedded route replace the real one.
    EXPECT_EQ(read->route, Route::ostrel);
    // Double quotes turn into single ones, line feeds into blanks, and a blank is put inside the
    // comment opener and closer, so the model text can neither end the comment nor start another.
    EXPECT_EQ(read->model, "m' route='ownKey' -- > <! -- /ostrel:ai -- >");
    EXPECT_EQ(read->at, t0());

    // A claude id is turned into a name from its own text instead of a catalogue entry, so a line
    // feed in it could reach the human line too.
    const std::string human = EngineProvenance(Route::ostrel, "claude-a\nb", t0(), 1).humanLine("UTC");
    EXPECT_EQ(human.find('\n'), std::string::npos);
}

// Builds a small transcript file with an empty notes section and puts the given text after the
// last turn. An empty argument gives a file without a block.
std::string transcript(const std::string& block) {
    return "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\n## Transcript\n\n**Mirel:** Hi\n\n" + block;
}

TEST(NotesOwnershipTest, Classify) {
    const std::string machine = kWritten.machineLine();
    // A copy that differs from the engine's record by the edit time alone, which is what moves
    // ownership from the engine to the user.
    EngineProvenance editedRecord = kWritten;
    editedRecord.edited = at("2026-03-05T09:00:00Z");
    struct Case {
        const char* name;
        std::string text;
        NotesOwnership expected;
    };
    // The closing marker decides whether there is a block: without it the result is absent, even
    // when a machine line stands in the text. With it, a missing or unreadable record means
    // foreign. An unreadable last line is not skipped in favour of a readable one before it.
    const Case cases[] = {
        {"engine",
         transcript("## Summary\nS\n\n" + kWritten.humanLine("UTC") + "\n" + machine + "\n<!-- /ostrel:ai -->\n"),
         NotesOwnership::engine(kWritten)},
        {"user", transcript("## Summary\nS\n\n" + editedRecord.machineLine() + "\n<!-- /ostrel:ai -->\n"),
         NotesOwnership::user(editedRecord)},
        {"no block, machine line elsewhere", transcript(machine + "\n"), NotesOwnership::absent()},
        {"no block at all", transcript(""), NotesOwnership::absent()},
        {"no machine line", transcript("## Summary\nS\n<!-- /ostrel:ai -->\n"), NotesOwnership::foreign()},
        {"unknown route",
         transcript("## Summary\nS\n<!-- ostrel:written-by route=\"web\" model=\"m\" -->\n<!-- /ostrel:ai -->\n"),
         NotesOwnership::foreign()},
        {"the last machine line counts",
         transcript("## Summary\nS\n" + machine +
                    "\n<!-- ostrel:written-by route=\"web\" model=\"m\" -->\n<!-- /ostrel:ai -->\n"),
         NotesOwnership::foreign()},
    };
    for (const Case& c : cases) EXPECT_EQ(NotesOwnership::classify(c.text), c.expected) << c.name;

    // The engine may write where nothing stands yet or where its own unedited text stands. Blocks
    // edited by the user or of unknown origin are left alone.
    EXPECT_TRUE(NotesOwnership::engine(kWritten).engineMayWrite());
    EXPECT_TRUE(NotesOwnership::absent().engineMayWrite());
    EXPECT_FALSE(NotesOwnership::user(editedRecord).engineMayWrite());
    EXPECT_FALSE(NotesOwnership::foreign().engineMayWrite());
}

} // namespace
} // namespace ostrel
