// Tests of the transcript Markdown reader: the front-matter fences and keys,
// the list rules, the six sections, turn paragraphs and comment stripping,
// and the example transcripts shipped in examples/transcripts.
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MarkdownTranscriptParserReference.h"
#include "OstrelMarkdownKit/OstrelTranscriptMarker.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using Turn = TranscriptDocument::Turn;
using Strings = std::vector<std::string>;
namespace text = platform::text;

// Returns a document even when the text does not parse: the failure is recorded with the whole
// input, and a default document goes back so that the caller's own comparisons still run.
// ASSERT_TRUE could not stand here, since gtest's fatal assertions need a function that returns
// void. Use it only for input that must parse.
TranscriptDocument parsed(const std::string& markdown) {
    std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(markdown);
    EXPECT_TRUE(document.has_value()) << markdown;
    return document.value_or(TranscriptDocument{});
}

// A front matter of the given lines, closed, followed by the body.
std::string file(const std::string& frontMatter, const std::string& body = "") {
    // The front matter must end with its own line feed, or the closing fence would run into its
    // last line. An empty front matter gives two fence lines in a row, which the reader does not
    // take for a closed front matter, as the fence cases show.
    return "---\n" + frontMatter + "---\n" + body;
}

// `count` turns of alternating speakers, each saying `said`.
std::string repeatedTurns(size_t count, const std::string& said) {
    // Even positions speak as Ana and odd ones as Ben. The two line feeds after each turn make the
    // next label start a paragraph of its own, the only place where a label counts. If the spoken
    // text holds an empty line itself, the second part becomes a paragraph that continues the same
    // turn.
    std::string out;
    for (size_t i = 0; i < count; ++i) out += (i % 2 == 0 ? "**Ana:** " : "**Ben:** ") + said + "\n\n";
    return out;
}

// The text starts right after the opening parenthesis because the fence has to be the first line
// of the file. Besides setting the fields, the fixture holds edge cases: a quoted participant, a
// path with a blank, tags given both inline and as a list, an unknown key, comments in two kinds
// of section, and text after the end marker. Many tests reuse it, so a change here has to be
// matched in fullFixtureDocument().
const std::string fullFixture = R"(---
title: "Pricing review: \"Pro\" tier"
started_at: 2026-11-12T10:00:00+01:00
date: 2026-11-12
participants:
  - Ana Ruiz
  - "Ben Okafor"
duration_min: 45
source_app: "Zoom"
source: Ostrel
asr_summary: "3 speakers, 41 turns"
asr: pending
status: incomplete
private: Yes
calendar_event_id: "evt-42"
spend_id: sp-7
pending_audio:
  - "/Users/ana/rec 1.m4a"
  - /Users/ana/rec2.m4a
pending_offset: 12.5
pending_reason: "network down"
topic_hint: pricing
tags: [pricing, "q4"]
tags:
  - finance
imported_from: call.vtt
---

## Notes

Ask Ben about the **renewal**.
<!-- kept in the notes -->

## Transcript

**Ana Ruiz:** We should raise Pro to $24.

It has been $19 since 2024.

**Ben Okafor:** Agreed, from January.

## Summary

Pro goes to $24 in January.

## Meeting Notes

- Pro price discussed

## Action Items

- [ ] Ben: send the deck by Friday

## Key Moments

- Ana proposed $24
<!-- ostrel:written-by engine v1 at 2026-11-12T11:00:00Z -->

<!-- /ostrel:ai -->
Text after the end marker.
)";

// The expected result of the fixture, written by hand and not derived by parsing. Designated
// initializers must follow the order in which the members are declared, so a new field goes in at
// its place in the struct and not at the end.
TranscriptDocument fullFixtureDocument() {
    // Three results differ from the raw text. The quotes around Ben Okafor stay in the
    // participants but are gone from the pending-audio paths. The comment stays in the notes,
    // while the comment line under the key moments is gone. The imported_from key and the text
    // after the end marker turn up in no field.
    return TranscriptDocument{
        .title = "Pricing review: \"Pro\" tier",
        .date = "2026-11-12",
        .participants = {"Ana Ruiz", "\"Ben Okafor\""},
        .durationMin = 45,
        .source = "Ostrel",
        .notes = "Ask Ben about the **renewal**.\n<!-- kept in the notes -->",
        .turns = {Turn{"Ana Ruiz", "We should raise Pro to $24.\n\nIt has been $19 since 2024."},
                  Turn{"Ben Okafor", "Agreed, from January."}},
        .startedAt = "2026-11-12T10:00:00+01:00",
        .asr = "pending",
        .status = "incomplete",
        .calendarEventID = "evt-42",
        .pendingAudioPaths = {"/Users/ana/rec 1.m4a", "/Users/ana/rec2.m4a"},
        .pendingOffsetSeconds = 12.5,
        .hasPendingOffset = true,
        .pendingReason = "network down",
        .spendID = "sp-7",
        .topicHint = "pricing",
        .asrSummary = "3 speakers, 41 turns",
        .sourceApp = "Zoom",
        .tags = {"pricing", "q4", "finance"},
        .isPrivate = true,
        .summary = "Pro goes to $24 in January.",
        .meetingNotes = "- Pro price discussed",
        .actionItems = "- [ ] Ben: send the deck by Friday",
        .keyMoments = "- Ana proposed $24",
    };
}

void expectSameDocument(const TranscriptDocument& actual, const TranscriptDocument& expected) {
    // Field by field first, so a failure names the field.
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.date, expected.date);
    EXPECT_EQ(actual.participants, expected.participants);
    EXPECT_EQ(actual.durationMin, expected.durationMin);
    EXPECT_EQ(actual.source, expected.source);
    EXPECT_EQ(actual.notes, expected.notes);
    // The sizes have to agree before the loop indexes both vectors. A fatal failure leaves only
    // this helper, so the remaining fields go unchecked for that document while the calling test
    // carries on.
    ASSERT_EQ(actual.turns.size(), expected.turns.size());
    for (size_t i = 0; i < actual.turns.size(); ++i) {
        EXPECT_EQ(actual.turns[i].speaker, expected.turns[i].speaker) << "turn " << i;
        EXPECT_EQ(actual.turns[i].text, expected.turns[i].text) << "turn " << i;
    }
    EXPECT_EQ(actual.startedAt, expected.startedAt);
    EXPECT_EQ(actual.asr, expected.asr);
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.calendarEventID, expected.calendarEventID);
    EXPECT_EQ(actual.pendingAudioPaths, expected.pendingAudioPaths);
    // Exact comparison of doubles works here because the values the tests use, such as 12.5 and
    // 0.0, have exact binary forms.
    EXPECT_EQ(actual.pendingOffsetSeconds, expected.pendingOffsetSeconds);
    EXPECT_EQ(actual.hasPendingOffset, expected.hasPendingOffset);
    EXPECT_EQ(actual.pendingReason, expected.pendingReason);
    EXPECT_EQ(actual.spendID, expected.spendID);
    EXPECT_EQ(actual.topicHint, expected.topicHint);
    EXPECT_EQ(actual.asrSummary, expected.asrSummary);
    EXPECT_EQ(actual.sourceApp, expected.sourceApp);
    EXPECT_EQ(actual.tags, expected.tags);
    EXPECT_EQ(actual.isPrivate, expected.isPrivate);
    EXPECT_EQ(actual.summary, expected.summary);
    EXPECT_EQ(actual.meetingNotes, expected.meetingNotes);
    EXPECT_EQ(actual.actionItems, expected.actionItems);
    EXPECT_EQ(actual.keyMoments, expected.keyMoments);
    // The document's own equality comes last, so a difference it sees in a field that has no line
    // above still fails the test, though without naming the field.
    EXPECT_TRUE(actual == expected);
}

TEST(MarkdownTranscriptParserTest, FullFixtureParsesEveryField) {
    expectSameDocument(parsed(fullFixture), fullFixtureDocument());
}

// Line ends and a leading byte-order mark must not show in the result. The expected document is
// the same one with plain line feeds, so the empty line inside Ana's first turn has to come back
// as two line feeds even when the file had CR LF there.
TEST(MarkdownTranscriptParserTest, FullFixtureWithCRLFOrByteOrderMarkParsesIdentically) {
    const std::string crlf = text::replaceAll(fullFixture, "\n", "\r\n");
    expectSameDocument(parsed(crlf), fullFixtureDocument());
    // The three bytes are U+FEFF in UTF-8. They precede the opening fence, so the reader has to
    // pass over them before it tests the first line.
    expectSameDocument(parsed("\xEF\xBB\xBF" + fullFixture), fullFixtureDocument());
    expectSameDocument(parsed("\xEF\xBB\xBF" + crlf), fullFixtureDocument());
}

// The source is Ostrel although the file has no such key: that is the field's default. The body
// line stands under no heading, so it reaches neither the notes nor the turns.
TEST(MarkdownTranscriptParserTest, MinimalFileHasDefaults) {
    const TranscriptDocument expected{.title = "A", .source = "Ostrel"};
    expectSameDocument(parsed("---\ntitle: A\n---\nOne body line.\n"), expected);
    expectSameDocument(parsed("---\r\ntitle: A\r\n---\r\nOne body line.\r\n"), expected);
}

TEST(MarkdownTranscriptParserTest, FrontMatterFences) {
    // The notes show where the body was taken to begin: a closing fence found too early or too
    // late would change them even if the title came out right.
    struct Case {
        const char* name;
        std::string markdown;
        std::optional<std::string> title; // nullopt: no document
        std::string notes = "";
    };
    // The results match a search for a line feed followed by three hyphens that starts after the
    // opening line. In two fence lines alone, the second has its line feed before that start, so
    // nothing closes. With an empty line between them, the empty line's own feed precedes the
    // second fence and closes it. A line of four hyphens matches too, and the rest of that line is
    // skipped. CR CR LF becomes CR LF after one replacement, so the first line is no longer
    // exactly three hyphens.
    const Case cases[] = {
        {"plain", "---\ntitle: A\n---\nbody", "A"},
        {"empty text", "", std::nullopt},
        {"only the opening line", "---\n", std::nullopt},
        {"three hyphens without line feed", "---", std::nullopt},
        {"begins with an empty line", "\n---\ntitle: A\n---\n", std::nullopt},
        {"opening line with a trailing blank", "--- \ntitle: A\n---\n", std::nullopt},
        {"opening line ended by a lone CR", "---\rtitle: A\r---\r", std::nullopt},
        {"no closing line", "---\ntitle: A\nbody\n", std::nullopt},
        {"closing line at the end without line feed", "---\ntitle: A\n---", "A"},
        {"empty front matter is not closed by its second line", "---\n---\n", std::nullopt},
        {"second line opens nothing; a later line closes", "---\n---\ntitle: A\n---\n## Notes\nn\n", "A", "n"},
        {"closing line that merely begins with three hyphens", "---\ntitle: A\n----\n## Notes\nn\n", "A", "n"},
        {"front matter of one empty line", "---\n\n---\n## Notes\nn", "", "n"},
        {"byte-order mark", "\xEF\xBB\xBF---\ntitle: A\n---\n", "A"},
        {"CRLF", "---\r\ntitle: A\r\n---\r\n## Notes\r\nn\r\n", "A", "n"},
        {"CR CR LF is replaced once and leaves a CR", "---\r\r\ntitle: A\n---\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(c.markdown);
        ASSERT_EQ(document.has_value(), c.title.has_value()) << c.name;
        // The assertion above makes presence agree on both sides, so past this line the expected
        // title holds a value and may be dereferenced.
        if (!document) continue;
        EXPECT_EQ(document->title, *c.title) << c.name;
        EXPECT_EQ(document->notes, c.notes) << c.name;
    }
}

// The text ends with the fence's last hyphen, so there is no line feed to step over before the
// body. The body must come out empty.
TEST(MarkdownTranscriptParserTest, ClosingLineWithoutLineFeedGivesEmptyBody) {
    const TranscriptDocument document = parsed("---\ntitle: A\n---");
    EXPECT_EQ(document.notes, "");
    EXPECT_TRUE(document.turns.empty());
}

TEST(MarkdownTranscriptParserTest, TextValues) {
    // The pointer to member lets one table check many fields: each row names the field its line
    // should fill.
    struct Case {
        const char* line;
        std::string TranscriptDocument::*field;
        const char* expected;
    };
    // Keys fall into two groups. title, source_app, asr_summary, calendar_event_id, spend_id,
    // pending_reason and topic_hint lose a surrounding pair of double quotes, while date,
    // started_at, asr, status and source keep theirs. Unquoting needs a quote at both ends, so a
    // lone quote stays, and inside it only an escaped quote is undone: a backslash before b or n
    // is left alone. Keys are matched with their case and from the first column. An empty source
    // line replaces the default with an empty string.
    const Case cases[] = {
        {R"(title: "Pricing: \"Pro\" tier")", &TranscriptDocument::title, R"(Pricing: "Pro" tier)"},
        {"title: 'Single'", &TranscriptDocument::title, "'Single'"},
        {R"(title: "a\b \n")", &TranscriptDocument::title, R"(a\b \n)"},
        {R"(title: "")", &TranscriptDocument::title, ""},
        {R"(title: ")", &TranscriptDocument::title, R"(")"},
        {R"(title: "open)", &TranscriptDocument::title, R"("open)"},
        {"title: \t  Spaced out \t", &TranscriptDocument::title, "Spaced out"},
        {"title:NoBlank", &TranscriptDocument::title, "NoBlank"},
        {"title:", &TranscriptDocument::title, ""},
        {"Title: Capital", &TranscriptDocument::title, ""},
        {" title: Indented", &TranscriptDocument::title, ""},
        {R"(date: "2026-11-12")", &TranscriptDocument::date, R"("2026-11-12")"},
        {R"(started_at: "10:00")", &TranscriptDocument::startedAt, R"("10:00")"},
        {R"(asr: "pending")", &TranscriptDocument::asr, R"("pending")"},
        {R"(status: "incomplete")", &TranscriptDocument::status, R"("incomplete")"},
        {R"(source: "Ostrel")", &TranscriptDocument::source, R"("Ostrel")"},
        {"source:", &TranscriptDocument::source, ""},
        {"source_app: \"Meet\"", &TranscriptDocument::sourceApp, "Meet"},
        {"asr_summary: \"ok\"", &TranscriptDocument::asrSummary, "ok"},
        {"calendar_event_id: \"e\\\"1\"", &TranscriptDocument::calendarEventID, "e\"1"},
        {"spend_id: \"s\"", &TranscriptDocument::spendID, "s"},
        {"pending_reason: \"later\"", &TranscriptDocument::pendingReason, "later"},
        {"topic_hint: \"roadmap\"", &TranscriptDocument::topicHint, "roadmap"},
    };
    for (const Case& c : cases) {
        const TranscriptDocument document = parsed(file(std::string(c.line) + "\n"));
        // Member access binds tighter than the pointer-to-member operator, so this reads the
        // document's member that c.field points to.
        EXPECT_EQ(document.*c.field, c.expected) << c.line;
    }
    // "source_app:" never sets `source`, and the last of two lines wins.
    EXPECT_EQ(parsed(file("source_app: Zoom\n")).source, "Ostrel");
    EXPECT_EQ(parsed(file("title: First\ntitle: Second\n")).title, "Second");
}

// Values that cannot be read never make the parse fail: they fall back to 0 or false.
TEST(MarkdownTranscriptParserTest, NumbersAndFlags) {
    struct DurationCase {
        const char* value;
        int64_t expected;
    };
    // The whole value has to be one signed decimal integer. A fraction, a unit, a blank in the
    // middle, quotes or a hexadecimal prefix give 0. So does overflow: 9223372036854775807 is the
    // largest int64_t and is kept, while one more gives 0 and is not clamped to the maximum.
    const DurationCase durations[] = {
        {"45", 45},
        {"+45", 45},
        {"-5", -5},
        {"45.5", 0},
        {"45 min", 0},
        {"", 0},
        {"4 5", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
        {"\"45\"", 0},
        {"0x10", 0},
    };
    for (const DurationCase& c : durations) {
        EXPECT_EQ(parsed(file(std::string("duration_min: ") + c.value + "\n")).durationMin, c.expected) << c.value;
    }

    struct OffsetCase {
        const char* frontMatter;
        double seconds;
        bool present;
    };
    // The presence flag follows the key and not the value, so an unreadable offset gives 0 seconds
    // with the flag set, and only a file without the key leaves it clear. The last line wins even
    // when it is unreadable: 3 followed by x ends at 0. NaN is turned into 0 because it is unequal
    // to itself, which would make a document differ from its own copy. Infinity equals itself and
    // is kept.
    const OffsetCase offsets[] = {
        {"pending_offset: 12.5\n", 12.5, true},    {"pending_offset: -2e1\n", -20.0, true},
        {"pending_offset: soon\n", 0.0, true},     {"pending_offset:\n", 0.0, true},
        {"pending_offset: 12.5s\n", 0.0, true},    {"pending_offset: 3\npending_offset: x\n", 0.0, true},
        {"pending_offset: nan\n", 0.0, true},      {"pending_offset: -NaN\n", 0.0, true},
        {"pending_offset: inf\n", HUGE_VAL, true}, {"title: T\n", 0.0, false},
    };
    for (const OffsetCase& c : offsets) {
        const std::string markdown = file(c.frontMatter);
        const TranscriptDocument document = parsed(markdown);
        EXPECT_EQ(document.pendingOffsetSeconds, c.seconds) << c.frontMatter;
        EXPECT_EQ(document.hasPendingOffset, c.present) << c.frontMatter;
        // Scans and search hits compare parsed documents: a file must equal itself.
        EXPECT_TRUE(document == parsed(markdown)) << c.frontMatter;
    }

    struct PrivateCase {
        const char* frontMatter;
        bool expected;
    };
    // Yes, true and 1 switch the flag on whatever their case, after double quotes are removed.
    // Single quotes are not removed, so a quoted yes in them stays false, as do on and an empty
    // value. A later line overrides an earlier one, so yes and then no ends at false.
    const PrivateCase flags[] = {
        {"private: Yes\n", true},    {"private: TRUE\n", true}, {"private: \"1\"\n", true},
        {"private: true\n", true},   {"private: no\n", false},  {"private: on\n", false},
        {"private: 'yes'\n", false}, {"private:\n", false},     {"private: yes\nprivate: no\n", false},
        {"title: T\n", false},
    };
    for (const PrivateCase& c : flags) {
        EXPECT_EQ(parsed(file(c.frontMatter)).isPrivate, c.expected) << c.frontMatter;
    }
}

// Each case compares all three lists, so an item that lands in the wrong one fails as surely as an
// item that is lost.
TEST(MarkdownTranscriptParserTest, ListRules) {
    struct Case {
        const char* name;
        const char* frontMatter;
        Strings participants;
        Strings pendingAudio;
        Strings tags;
    };
    // An item is exactly two blanks, a hyphen and a blank, and it goes to the list opened last. An
    // empty line, a key line or a line with other indentation closes that list, and later items
    // are ignored until a new opener. The lists treat their items differently: participants keep
    // quotes and empty items, pending audio loses quotes but keeps empty items, and tags lose
    // both. Inline tags are split at commas before they are unquoted, so a quoted "a, b" becomes
    // two tags, each left with one stray quote.
    const Case cases[] = {
        {"participant items keep their quotes",
         "participants:\n  - Ana\n  - \n  - \"Ben Okafor\"\n",
         {"Ana", "", "\"Ben Okafor\""},
         {},
         {}},
        {"pending-audio items lose their quotes",
         "pending_audio:\n  - Ana\n  - \n  - \"Ben Okafor\"\n",
         {},
         {"Ana", "", "Ben Okafor"},
         {}},
        {"tag items lose quotes and empties",
         "tags:\n  - Ana\n  - \n  - \"Ben Okafor\"\n  - \"\"\n",
         {},
         {},
         {"Ana", "Ben Okafor"}},
        {"items are trimmed of blanks", "participants:\n  -   Ana \t\n", {"Ana"}, {}, {}},
        {"an empty line ends the list", "participants:\n\n  - Ana\n", {}, {}, {}},
        {"bracketed participants give none", "participants: [Ana, Ben]\n", {}, {}, {}},
        {"the rest of an opener line is ignored", "participants: Ana\n  - Ben\n", {"Ben"}, {}, {}},
        {"inline bracket list", "tags: [plain, \"quoted\", , other]\n", {}, {}, {"plain", "quoted", "other"}},
        {"a comma inside quotes splits too", "tags: [\"a, b\"]\n", {}, {}, {"\"a", "b\""}},
        {"a value without brackets is one tag", "tags: budget, q4\n", {}, {}, {"budget, q4"}},
        {"a quoted single tag is unquoted", "tags: \"q4 plan\"\n", {}, {}, {"q4 plan"}},
        {"an empty quoted tag gives none", "tags: \"\"\n", {}, {}, {}},
        {"empty brackets give no tags and open no list", "tags: []\n  - stray\n", {}, {}, {}},
        {"tags accumulate over lines", "tags: a\ntags: [b, c]\ntags:\n  - d\n", {}, {}, {"a", "b", "c", "d"}},
        {"lists accumulate over openers", "participants:\n  - A\ntitle: T\nparticipants:\n  - B\n", {"A", "B"}, {}, {}},
        {"a key line closes the list", "participants:\n  - Ana\ntitle: T\n  - Ben\n", {"Ana"}, {}, {}},
        {"an inline tags line closes the list", "participants:\n  - Ana\ntags: x\n  - Ben\n", {"Ana"}, {}, {"x"}},
        {"an opener switches lists", "participants:\n  - Ana\npending_audio:\n  - /a.m4a\n", {"Ana"}, {"/a.m4a"}, {}},
        {"items without an open list are ignored", "  - Ana\ntitle: T\n  - Ben\n", {}, {}, {}},
        {"other indentation is no item and ends the list",
         "participants:\n  - Ana\n    - Deep\n  - Ben\n",
         {"Ana"},
         {},
         {}},
        {"no indentation is no item", "participants:\n- Ana\n", {}, {}, {}},
        {"no blank after the hyphen is no item", "participants:\n  -Ana\n", {}, {}, {}},
        {"an unknown key ends the list", "participants:\n  - Ana\nimported_from: x\n  - Ben\n", {"Ana"}, {}, {}},
    };
    for (const Case& c : cases) {
        const TranscriptDocument document = parsed(file(c.frontMatter));
        EXPECT_EQ(document.participants, c.participants) << c.name;
        EXPECT_EQ(document.pendingAudioPaths, c.pendingAudio) << c.name;
        EXPECT_EQ(document.tags, c.tags) << c.name;
    }
}

TEST(MarkdownTranscriptParserTest, Sections) {
    // The placeholder comes from the document class, so the test follows its wording. The parser
    // hands it back as ordinary notes and does not turn it into an empty string.
    const std::string placeholder(TranscriptDocument::notesPlaceholder);
    struct Case {
        const char* name;
        std::string body;
        std::string notes;
        std::string summary;
        std::string keyMoments = "";
    };
    // Opening and ending a section follow different rules. A heading opens a section only as a
    // whole line with exact words and a line feed after it. A section already ends at a line that
    // merely begins with another known heading, so "## Summary of call" ends the notes yet opens
    // nothing, and its text is in no field. Unknown headings, level-three headings and the
    // section's own heading stay in its text. The end marker closes a section, but a known heading
    // after it still opens one.
    const Case cases[] = {
        {"no notes heading", "Some text\n## Summary\nS\n", "", "S"},
        {"placeholder notes", "\n## Notes\n\n" + placeholder + "\n\n## Transcript\n\n", placeholder, ""},
        {"a summary heading typed inside the notes", "## Notes\nmine\n## Summary\nmore\n", "mine", "more"},
        {"a heading with more words ends the notes but opens nothing", "## Notes\nmine\n## Summary of call\nx\n",
         "mine", ""},
        {"another level-two heading stays in the section", "## Notes\na\n## Agenda\nb\n", "a\n## Agenda\nb", ""},
        {"a level-three heading opens no section", "### Notes\nn\n", "", ""},
        {"a level-three heading neither ends nor opens a section", "## Notes\na\n### Summary\nb\n", "a\n### Summary\nb",
         ""},
        {"a heading's words ending a line open nothing", "## Notes\nsee ## Summary\nb\n", "see ## Summary\nb", ""},
        {"a heading after a smaller one of its words is still read", "### Summary\nmine\n## Summary\nS\n", "", "S"},
        {"the section's own heading again does not end it", "## Notes\na\n## Notes\nb\n", "a\n## Notes\nb", ""},
        {"order does not matter", "## Summary\nS\n## Notes\nN\n", "N", "S"},
        {"a heading without a line feed opens nothing", "x\n## Notes", "", ""},
        {"a heading with trailing blanks opens nothing", "## Notes \nn\n", "", ""},
        {"the end marker ends a section", "## Notes\nn\n<!-- /ostrel:ai -->\nafter\n", "n", ""},
        {"text after the end marker belongs to no section",
         "## Summary\nS\n<!-- /ostrel:ai -->\nafter\n## Key Moments\nK\n", "", "S", "K"},
        {"comments stay in the notes", "## Notes\n<!-- c -->\nn\n", "<!-- c -->\nn", ""},
        {"whole-line comments leave machine sections", "## Summary\n<!-- c -->\nS\n  <!-- d -->\n", "", "S"},
        {"a comment sharing its line stays", "## Summary\nS <!-- c -->\n", "", "S <!-- c -->"},
    };
    // The three fields are checked in each case, so text that leaks from one section into another
    // shows up even where the case is about only one of them.
    for (const Case& c : cases) {
        const TranscriptDocument document = parsed(file("title: T\n", c.body));
        EXPECT_EQ(document.notes, c.notes) << c.name;
        EXPECT_EQ(document.summary, c.summary) << c.name;
        EXPECT_EQ(document.keyMoments, c.keyMoments) << c.name;
    }
}

// The line feed that ends the first heading is also the one that precedes the second. A search for
// the end of the section that started after that feed would miss the second heading, and the empty
// section would swallow the next one, turns included.
TEST(MarkdownTranscriptParserTest, AHeadingDirectlyAfterAHeadingEndsTheEmptySection) {
    struct Case {
        const char* name;
        std::string body;
        std::string notes;
        std::string summary;
        std::string actionItems;
        size_t turns;
    };
    // In the third case the longer heading ends the notes but opens no section, so S is found
    // nowhere. In the last case the repeated heading is plain text of the section it would have
    // opened, and so it appears in the summary.
    const Case cases[] = {
        {"empty notes, then the transcript", "## Notes\n## Transcript\n\n**Ana:** Hi.\n\n**Ben:** Yes.\n", "", "", "",
         2},
        {"empty summary, then the action items", "## Summary\n## Action Items\n- x\n", "", "", "- x", 0},
        {"empty notes, then a longer heading", "## Notes\n## Summary of the call\nS\n", "", "", "", 0},
        {"empty notes, then the end marker", "## Notes\n<!-- /ostrel:ai -->\nafter\n", "", "", "", 0},
        {"its own heading again still does not end it", "## Summary\n## Summary\nS\n", "", "## Summary\nS", "", 0},
    };
    for (const Case& c : cases) {
        const TranscriptDocument document = parsed(file("title: T\n", c.body));
        EXPECT_EQ(document.notes, c.notes) << c.name;
        EXPECT_EQ(document.summary, c.summary) << c.name;
        EXPECT_EQ(document.actionItems, c.actionItems) << c.name;
        EXPECT_EQ(document.turns.size(), c.turns) << c.name;
    }
}

TEST(MarkdownTranscriptParserTest, TurnsStopAtTheMachineBlock) {
    // The engine's comment stands at the start of some sections and at the end of others, on a
    // line of its own each time, and must leave no empty line behind at the edges of the text. The
    // comment after M shares its line with text and stays.
    const std::string body =
        "## Transcript\n\n**Ana:** One.\n\n**Ben:** Two.\n\n"
        "## Summary\n\n<!-- ostrel:written-by engine -->\nShort.\n\n"
        "## Meeting Notes\n\nM <!-- kept -->\n<!-- ostrel:written-by engine -->\n\n"
        "## Action Items\n\n<!-- ostrel:written-by engine -->\n- [ ] Ben\n\n"
        "## Key Moments\n\nK\n<!-- ostrel:written-by engine -->\n\n"
        "<!-- /ostrel:ai -->\n";
    const TranscriptDocument document = parsed(file("title: T\n", body));
    // Without the stop at the summary heading, the paragraphs that follow would continue Ben's
    // turn, since a paragraph without a label is added to the turn before it. The extra
    // parentheses keep the commas inside the braces from being taken as separate macro arguments.
    EXPECT_EQ(document.turns, (std::vector<Turn>{{"Ana", "One."}, {"Ben", "Two."}}));
    EXPECT_EQ(document.summary, "Short.");
    EXPECT_EQ(document.meetingNotes, "M <!-- kept -->");
    EXPECT_EQ(document.actionItems, "- [ ] Ben");
    EXPECT_EQ(document.keyMoments, "K");

    // Here the marker follows the turn after a single line feed, so it lies in the same paragraph
    // as Ana's words. It has to cut the text there, and Ben's paragraph after it is not read.
    const TranscriptDocument atMarker =
        parsed(file("title: T\n", "## Transcript\n\n**Ana:** One.\n<!-- /ostrel:ai -->\n\n**Ben:** Late.\n"));
    EXPECT_EQ(atMarker.turns, (std::vector<Turn>{{"Ana", "One."}}));
}

// Calls the turn reader directly on bare transcript text, without front matter or a heading, so
// the paragraph rules are tested apart from the search for the section.
TEST(MarkdownTranscriptParserTest, ParseTurns) {
    struct Case {
        const char* name;
        const char* transcript;
        std::vector<Turn> expected;
    };
    // A turn starts where a trimmed paragraph begins with two asterisks, and the name runs to the
    // first colon followed by two asterisks. Just one blank after the label is taken, so a second
    // blank or a tab belongs to the text. An empty name drops its whole paragraph, and the
    // paragraph after it continues the earlier turn: "kept" goes to Ana and "lost" disappears. A
    // label after a single line feed is only text, which is why Ben's words in that case stay with
    // Ana.
    const Case cases[] = {
        {"a continuation paragraph", "**Ana:** Hi\n\nMore from Ana.", {{"Ana", "Hi\n\nMore from Ana."}}},
        {"no blank after the label", "**Ana:**Hi", {{"Ana", "Hi"}}},
        {"two blanks keep one", "**Ana:**  Hi", {{"Ana", " Hi"}}},
        {"a tab after the label stays", "**Ana:**\tHi", {{"Ana", "\tHi"}}},
        {"blanks around the label stay", "** Ana Ruiz :** Hi", {{" Ana Ruiz ", "Hi"}}},
        {"an empty label is dropped, not continued", "**Ana:** Hi\n\n**:** lost\n\nkept", {{"Ana", "Hi\n\nkept"}}},
        {"a plain paragraph before the first turn is dropped", "Intro.\n\n**Ana:** Hi", {{"Ana", "Hi"}}},
        {"a bold sentence continues the turn", "**Ana:** Hi\n\n**Really.**", {{"Ana", "Hi\n\n**Really.**"}}},
        {"the first label end counts", "**Ana:** say **this:** now", {{"Ana", "say **this:** now"}}},
        {"single line feeds stay", "**Ana:** one\ntwo\n**Ben:** three", {{"Ana", "one\ntwo\n**Ben:** three"}}},
        {"extra empty lines and trimmed paragraphs", "\n\n\n  **Ana:** a  \n\n\n\n  b \n\n\n", {{"Ana", "a\n\nb"}}},
        {"an empty text", "**Ana:**", {{"Ana", ""}}},
        {"several speakers", "**Ana:** a\n\n**Ben:** b\n\n**Ana:** c", {{"Ana", "a"}, {"Ben", "b"}, {"Ana", "c"}}},
        {"nothing", "", {}},
        {"a single asterisk pair without label", "**:**", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkdownTranscriptParser::parseTurns(c.transcript), c.expected) << c.name;
    }
}

TEST(MarkdownTranscriptParserTest, StripCommentLines) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected;
    };
    // A line goes when, blanks aside, it begins with a comment opener and ends with a comment
    // closer, so text between two comments on one line goes with them. The other lines are joined
    // again by line feeds: in the last case the lines are empty, comment, empty, empty, and the
    // three left make two feeds. The no-break space counts as a blank but a carriage return does
    // not, so a CR LF comment line stays when this method is called on its own.
    const Case cases[] = {
        {"a whole-line comment between two lines", "first\n<!-- c -->\nlast", "first\nlast"},
        {"text before a comment stays", "first <!-- c -->\nlast", "first <!-- c -->\nlast"},
        {"no comment at all, carriage returns included", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"blanks around the comment", " \t<!-- c -->\u00A0\nx", "x"},
        {"text between two comments on one line", "<!-- a --> text <!-- b -->\nx", "x"},
        {"a comment over several lines stays", "<!-- a\nb -->", "<!-- a\nb -->"},
        {"only a comment", "<!-- c -->", ""},
        {"a trailing comment line", "a\n<!-- c -->", "a"},
        {"a carriage return is no blank", "<!-- c -->\r\nx", "<!-- c -->\r\nx"},
        {"empty lines are kept", "\n<!-- c -->\n\n", "\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkdownTranscriptParser::stripCommentLines(c.input), c.expected) << c.name;
    }
}

// FF and FE never occur in UTF-8, C3 lacks its second byte, and the other sequences are cut short.
// The bytes of the title and the speaker must pass through unchanged. The last paragraph has no
// label, so it joins the one turn and makes no second.
TEST(MarkdownTranscriptParserTest, InvalidUTF8DoesNotBreakParsing) {
    const std::string markdown = file("title: \xFF\xFE\n", "## Transcript\n\n**\xC3:** \xE2\x82\n\n\xF0\x9F");
    const TranscriptDocument document = parsed(markdown);
    EXPECT_EQ(document.title, "\xFF\xFE");
    ASSERT_EQ(document.turns.size(), 1u);
    EXPECT_EQ(document.turns[0].speaker, "\xC3");
}

// One document parsed into again and again, as a scan does, ends each time
// byte for byte as parse() gives it: turns fewer or more than the file
// before, continued paragraphs, keys the previous file set and this one
// lacks, and a file that does not parse in between.
TEST(MarkdownTranscriptParserTest, ParseIntoOneDocumentGivesWhatParseGives) {
    // The order matters: each short file follows one that filled fields it does not set itself, so
    // a value left behind would show. The text without front matter comes after a file that
    // parsed, and the full fixture returns at the end to show that shrinking did no harm to a
    // later, larger read.
    const std::vector<std::string> files = {
        fullFixture,
        "---\ntitle: Short\nsource: Ostrel\n---\n\n## Transcript\n\n**A:** one\n",
        "no front matter at all",
        text::replaceAll(fullFixture, "\n", "\r\n"),
        "---\nparticipants:\n  - X\n---\n\n## Transcript\n\n**A:** a long first turn that needs the heap\n\n"
        "continued\n\n**B:** b\n\n**C:** c\n\n**D:** d\n\n**E:** e\n",
        "---\ndate: 2025-01-01\n---\n",
        fullFixture,
    };
    TranscriptDocument reused;
    for (const std::string& file : files) {
        // Names the input by its first 40 bytes. substr stops at the end of a shorter file, so
        // that is fine for it too.
        SCOPED_TRACE(file.substr(0, 40));
        const std::optional<TranscriptDocument> expected = MarkdownTranscriptParser::parse(file);
        ASSERT_EQ(MarkdownTranscriptParser::parseInto(file, reused), expected.has_value());
        // A file that does not parse must leave a default document, not the one from the file
        // before. The conditional yields a temporary in either case, and binding it to a const
        // reference keeps it alive to the end of the loop body.
        const TranscriptDocument& want = expected ? *expected : TranscriptDocument{};
        EXPECT_TRUE(reused == want);
        // Equality of documents compares turns by canonical equivalence, so two different byte
        // sequences could pass the check above. This one holds the documents to the same bytes,
        // and the checks that follow help to name what differs.
        EXPECT_TRUE(testing::parser_reference::identical(reused, want));
        ASSERT_EQ(reused.turns.size(), want.turns.size());
        for (size_t i = 0; i < want.turns.size(); ++i) {
            EXPECT_EQ(reused.turns[i].speaker, want.turns[i].speaker);
            EXPECT_EQ(reused.turns[i].text, want.turns[i].text);
        }
        EXPECT_EQ(reused.title, want.title);
        EXPECT_EQ(reused.date, want.date);
        EXPECT_EQ(reused.participants, want.participants);
        EXPECT_EQ(reused.source, want.source);
    }
}

// `document`'s turns, byte for byte, are the first of `all`'s.
void expectFirstTurns(const TranscriptDocument& document, const std::vector<Turn>& all, size_t count) {
    // Guards the loop below against reading past the document's turns. The other vector must hold
    // at least count turns, which the callers ensure by passing the smaller of the count asked for
    // and the number of turns in the file.
    ASSERT_EQ(document.turns.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(document.turns[i].speaker, all[i].speaker) << "turn " << i;
        EXPECT_EQ(document.turns[i].text, all[i].text) << "turn " << i;
    }
}

// Turns read on demand are the eagerly parsed ones, whatever is asked when:
// each count alone and one more at a time. A turn read is whole, with the
// paragraphs that continue it, though its section goes on. Every other
// field is there before any turn is read, and the one document and its
// turns carry nothing over from the file before, read whole or in part.
TEST(MarkdownTranscriptParserTest, DeferredTurnsAreTheEagerTurnsAsFarAsAsked) {
    const std::string head = "---\ntitle: T\nparticipants:\n  - Ana\n---\n\n";
    // The number of turns is written out by hand and checked against the eager parse first, so the
    // later expectations do not rest on the parser alone.
    struct Case {
        const char* name;
        std::string text;
        size_t turns;
    };
    const Case cases[] = {
        {"turns of several paragraphs",
         head +
             "## Transcript\n\n**Ana:** one\n\nstill Ana\n\nand more\n\n**Ben:** two\n\nstill Ben\n\n**Ana:** three\n",
         3},
        {"a paragraph without a label first", head + "## Transcript\n\nIntro.\n\n**Ana:** one\n\n**Ben:** two\n", 2},
        {"an empty speaker between a turn and its continuation",
         head + "## Transcript\n\n**Ana:** one\n\n**:** dropped\n\nstill Ana\n\n**Ben:** two\n", 2},
        {"CR LF line ends",
         text::replaceAll(head + "## Transcript\n\n**Ana:** one\n\nmore\n\n**Ben:** two\n", "\n", "\r\n"), 2},
        {"a byte-order mark", "\xEF\xBB\xBF" + head + "## Transcript\n\n**Ana:** one\n\nmore\n\n**Ben:** two\n", 2},
        {"the section ends within a turn",
         head + "## Transcript\n\n**Ana:** one\n\n**Ben:** two\n\nmore\n## Summary\n\n**Cy:** not a turn\n", 2},
        {"trailing blank lines", head + "## Transcript\n\n**Ana:** one\n\n**Ben:** two\n\n\n\n  \n\n\n", 2},
        {"the full fixture", fullFixture, 2},
        {"no transcript section", head + "## Notes\n\n**Ana:** a note\n", 0},
        {"no turn in the section", head + "## Transcript\n\nJust words.\n", 0},
        {"no front matter", "**Ana:** one\n", 0},
    };
    // Both objects live outside the loop on purpose: each case starts with whatever the previous
    // one left in the document and in the reading state.
    TranscriptDocument document;
    MarkdownTranscriptParser::DeferredTurns turns;
    // A file of many long turns, so each case reads into room left by it.
    const std::string before =
        head + "## Transcript\n\n" + repeatedTurns(6, std::string(40, 'x') + "\n\n" + std::string(40, 'y'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TranscriptDocument> eager = MarkdownTranscriptParser::parse(c.text);
        const TranscriptDocument want = eager.value_or(TranscriptDocument{});
        ASSERT_EQ(want.turns.size(), c.turns);
        // What the document must look like after the deferring parse and before a turn is asked
        // for: all other fields filled and no turns, not even ones left from the file before.
        TranscriptDocument allButTurns = want;
        allButTurns.turns.clear();
        // Goes one past the last turn to ask for more than there is. With 2 turns the counts are
        // 0, 1, 2 and 3, and the turns present afterwards are 0, 1, 2 and 2.
        for (size_t count = 0; count <= c.turns + 1; ++count) {
            SCOPED_TRACE("read up to " + std::to_string(count));
            // Loads the long file again and reads three of its six turns, so that each count
            // starts from a read broken off midway, with turns left in the document for the next
            // parse to replace.
            ASSERT_TRUE(MarkdownTranscriptParser::parseIntoDeferringTurns(before, document, turns));
            turns.readUpTo(document, 3);
            ASSERT_EQ(MarkdownTranscriptParser::parseIntoDeferringTurns(c.text, document, turns), eager.has_value());
            EXPECT_TRUE(testing::parser_reference::identical(document, allButTurns));
            // The return value is the number of turns now in the document, not the number added by
            // this call.
            EXPECT_EQ(turns.readUpTo(document, count), std::min(count, c.turns));
            expectFirstTurns(document, want.turns, std::min(count, c.turns));
            // Asking for fewer reads nothing and takes nothing back.
            EXPECT_EQ(turns.readUpTo(document, count / 2), std::min(count, c.turns));
            // Picks up where the partial read stopped. Turns read twice or skipped at that point
            // would make the document differ from the eager one.
            turns.readAll(document);
            expectSameDocument(document, want);
            EXPECT_TRUE(testing::parser_reference::identical(document, want));
        }
        // A second pass without a reset between the counts: each call adds at most one turn to
        // those already there, and the earlier ones are compared again each time to show that a
        // later read does not disturb them.
        ASSERT_EQ(MarkdownTranscriptParser::parseIntoDeferringTurns(c.text, document, turns), eager.has_value());
        for (size_t count = 1; count <= c.turns + 1; ++count) {
            EXPECT_EQ(turns.readUpTo(document, count), std::min(count, c.turns));
            expectFirstTurns(document, want.turns, std::min(count, c.turns));
        }
        EXPECT_TRUE(testing::parser_reference::identical(document, want));
        // An eager parse into the document after turns read in part.
        ASSERT_TRUE(MarkdownTranscriptParser::parseIntoDeferringTurns(before, document, turns));
        turns.readUpTo(document, 2);
        // The eager parse takes no reading state, so the half-finished read of the long file has
        // to have no effect on it. The state is not used again until the next deferring parse sets
        // it anew.
        ASSERT_EQ(MarkdownTranscriptParser::parseInto(c.text, document), eager.has_value());
        EXPECT_TRUE(testing::parser_reference::identical(document, want));
    }
}

// The transcripts the reader is held to its earlier, plainer form on: the
// example transcripts, and files made to sit on the edges of its shortcuts:
// labels of every length around the sixteen bytes it tests at once, with
// their end whole, cut short or missing; paragraphs that begin or end in
// every byte the trim takes or keeps, ASCII or not, valid UTF-8 or not; and
// every pair of section headings and end marker, apart, adjacent or repeated.
std::vector<std::string> edgeFiles() {
    // Ten whole files come first: the fixture in three encodings, fences that are missing or odd,
    // and the quoting and list rules. The loops below add 525 files for labels, 256 for paragraph
    // ends and 576 for sections.
    std::vector<std::string> files = {
        fullFixture,
        text::replaceAll(fullFixture, "\n", "\r\n"),
        "\xEF\xBB\xBF" + fullFixture,
        "",
        "---\n",
        "---\ntitle: A\n---",
        "---\n---\ntitle: A\n---\n## Notes\nn\n",
        "---\r\r\ntitle: A\n---\n",
        file("title: \"a \\\"b\\\" c\"\nsource_app: \"\"\nspend_id: \"\nprivate: \"YES\"\n"),
        file("tags: [a, \"b\", , \"\"]\ntags:\n  - \"c\"\n  - \nparticipants:\n  - \"P\"\n"),
    };
    const std::string head = "---\ntitle: T\n---\n\n## Transcript\n\n";
    // Labels: the speaker's name of every length, a colon inside it, and
    // the label's end in every state.
    const std::vector<std::string> labelEnds = {":** said", ":**", ":*", ":* ** x", ":", " :** x", "**"};
    // Lengths 0 to 24 put the end of the label before, across and after the sixteen-byte border.
    // Each length is combined with seven label ends and three texts: none, one byte, and forty
    // bytes, so the paragraph may stop close behind the label or run on well past it.
    for (size_t length = 0; length <= 24; ++length) {
        for (const std::string& end : labelEnds) {
            for (const std::string& said : {std::string(""), std::string("s"), std::string(40, 'w')}) {
                const std::string name(length, 'n');
                std::string withColon = name;
                // The colon goes in the middle only from length 3 on, where it is neither the
                // first nor the last character: length 3 gives n:n. It is a colon without the two
                // asterisks after it, so it must not be taken for the end of the label. Shorter
                // names are simply used twice.
                if (length > 2) withColon[length / 2] = ':';
                // Ana's turn comes first so that a paragraph whose label is not recognised has a
                // turn to continue, and the final paragraph shows which turn was the last one
                // open.
                files.push_back(head + "**Ana:** first\n\n**" + name + end + said + "\n\n**" + withColon + end + said +
                                "\n\nlast\n");
            }
        }
    }
    // Paragraph ends: ASCII blanks and line ends, Unicode spaces and line
    // separators, other characters beyond ASCII, and bytes that are no UTF-8.
    const std::vector<std::string> ends = {" ",      "\t",     "\n",     "\v",     "\f",   "\r",   "\u00A0", "\u0085",
                                           "\u2028", "\u2029", "\u3000", "\u00E9", "\xC3", "\xFF", "x",      "*"};
    // Each of the 16 strings is paired with each, itself included. They stand before and after a
    // labelled paragraph and a continuing one, in front of Ben's label, and alone as the last
    // paragraph. If the string before the label is trimmed, the label is found. If it is kept, as
    // x is, the paragraph no longer begins with asterisks and is no turn.
    for (const std::string& before : ends) {
        for (const std::string& after : ends) {
            files.push_back(head + before + "**Ana:** said" + after + "\n\n" + before + "more" + after + "\n\n" +
                            after + "**Ben:** " + before + "\n\n\n" + before + after);
        }
    }
    // Sections: every pair of heading lines (and lines that only look like
    // one), with text between them, with none, and with the first repeated.
    const std::vector<std::string> lines = {
        "## Notes",           "## Transcript", "## Summary", "## Meeting Notes",    "## Action Items", "## Key Moments",
        "## Summary of call", "### Notes",     "## Notes ",  "<!-- /ostrel:ai -->", "<!-- c -->",      "#"};
    // The 12 lines make 144 pairs with four files each. A line is paired with itself too, which
    // covers a section whose own heading follows at once.
    for (const std::string& first : lines) {
        for (const std::string& second : lines) {
            // Holds two turns, a comment that shares its line with text, and a comment line of its
            // own, so the same filler tests turns in the transcript, comments kept in the notes
            // and comment lines removed elsewhere.
            const std::string turns = "\n\n**Ana:** a\n\n**Ben:** b <!-- c -->\n<!-- d -->\n";
            files.push_back(file("title: T\n", first + "\n" + turns + second + "\n" + turns));
            files.push_back(file("title: T\n", first + "\n" + second + "\nx\n"));
            // The second line ends the file without a line feed, so a heading there may end a
            // section but cannot open one.
            files.push_back(file("title: T\n", first + "\na\n" + first + "\nb\n" + second));
            // The added sign turns "## Notes" into "### Notes": the words of a known heading
            // inside a smaller one, with the real heading two lines further on. A search that gave
            // up at the first hit would miss it.
            files.push_back(file("title: T\n", "#" + first + "\n" + second + "\n" + first + "\n"));
        }
    }
    const std::filesystem::path examples = std::filesystem::path(testing::sourceDir()) / "examples" / "transcripts";
    // The order of a directory iterator is unspecified, so the number that a failing example has
    // in the test's trace may differ between machines. The generated files come before the
    // examples and keep their numbers.
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() == ".md") files.push_back(testing::readFile(entry.path().string()));
    }
    return files;
}

// Every file gives byte for byte what the earlier form gives, parsed whole,
// parsed into one document after another, parsed into a document the
// full fixture has just filled, which would show any field a parse leaves
// over from the file before, and parsed with its turns read on demand. Its
// turns are read the same way too.
TEST(MarkdownTranscriptParserTest, ParsesEveryEdgeFileAsTheReferenceDoes) {
    namespace reference = testing::parser_reference;
    // Each document serves one kind of reuse. The first takes the files one after another, the
    // second is refilled with the full fixture before each file, and the third goes with the
    // deferred reading state. Sharing one among them would hide which kind of reuse left something
    // over.
    TranscriptDocument oneAfterAnother;
    TranscriptDocument afterTheFullFixture;
    TranscriptDocument deferred;
    MarkdownTranscriptParser::DeferredTurns deferredTurns;
    const std::vector<std::string> files = edgeFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        // Many generated files begin alike, so the number is needed beside the first 120 bytes to
        // tell which one failed.
        SCOPED_TRACE("file " + std::to_string(i) + ": " + file.substr(0, 120));
        const std::optional<TranscriptDocument> expected = reference::parse(file);
        const TranscriptDocument& want = expected ? *expected : TranscriptDocument{};

        const std::optional<TranscriptDocument> whole = MarkdownTranscriptParser::parse(file);
        ASSERT_EQ(whole.has_value(), expected.has_value());
        EXPECT_TRUE(reference::identical(whole.value_or(TranscriptDocument{}), want));

        ASSERT_EQ(MarkdownTranscriptParser::parseInto(file, oneAfterAnother), expected.has_value());
        EXPECT_TRUE(reference::identical(oneAfterAnother, want));

        // Fills the document again in each round, since the parse after it has overwritten it. The
        // fixture sets nearly every field, so a field that the file lacks must go back to its
        // default here.
        ASSERT_TRUE(MarkdownTranscriptParser::parseInto(fullFixture, afterTheFullFixture));
        ASSERT_EQ(MarkdownTranscriptParser::parseInto(file, afterTheFullFixture), expected.has_value());
        EXPECT_TRUE(reference::identical(afterTheFullFixture, want));

        // Its turns read on demand, one at a time, after the file before
        // was left with the first of its own read.
        ASSERT_EQ(MarkdownTranscriptParser::parseIntoDeferringTurns(file, deferred, deferredTurns),
                  expected.has_value());
        // Each count lies within the number of turns, so the call must return exactly that count.
        // For a file without turns the loop does not run, and the document must already match
        // after the deferring parse.
        for (size_t count = 1; count <= want.turns.size(); ++count) {
            ASSERT_EQ(deferredTurns.readUpTo(deferred, count), count);
        }
        EXPECT_TRUE(reference::identical(deferred, want));
        // Prepares the next round: the document is left with the fixture's fields and only one of
        // its two turns read.
        ASSERT_TRUE(MarkdownTranscriptParser::parseIntoDeferringTurns(fullFixture, deferred, deferredTurns));
        deferredTurns.readUpTo(deferred, 1);

        // Turns compare by canonical equivalence: these by their bytes.
        const std::vector<Turn> turns = MarkdownTranscriptParser::parseTurns(file);
        const std::vector<Turn> wantTurns = reference::parseTurns(file);
        ASSERT_EQ(turns.size(), wantTurns.size());
        for (size_t t = 0; t < turns.size(); ++t) {
            EXPECT_EQ(turns[t].speaker, wantTurns[t].speaker) << "turn " << t;
            EXPECT_EQ(turns[t].text, wantTurns[t].text) << "turn " << t;
        }
    }
}

TEST(ExampleTranscriptsTest, EveryExampleIsDeclaredAndHasTurns) {
    const std::filesystem::path folder = std::filesystem::path(testing::sourceDir()) / "examples" / "transcripts";
    // Checked before the folder is walked, because the directory iterator's constructor throws
    // when the folder does not exist. The assertion gives a plain failure with the path instead.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".md") paths.push_back(entry.path());
    }
    // Sorted because the iterator gives no fixed order, so that failures come in the same order on
    // each run.
    std::sort(paths.begin(), paths.end());
    // Keeps the test from passing without checking anything: with no files found, the loop below
    // would succeed.
    ASSERT_GE(paths.size(), 5u);
    size_t withMachineBlock = 0;
    for (const std::filesystem::path& path : paths) {
        const std::string contents = testing::readFile(path.string());
        ASSERT_TRUE(text::isValidUTF8(contents)) << path;
        EXPECT_TRUE(OstrelTranscriptMarker::declares(contents)) << path;
        const std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(contents);
        ASSERT_TRUE(document.has_value()) << path;
        EXPECT_FALSE(document->title.empty()) << path;
        EXPECT_FALSE(document->date.empty()) << path;
        EXPECT_GE(document->participants.size(), 2u) << path;
        EXPECT_GE(document->turns.size(), 4u) << path;
        for (const Turn& turn : document->turns) {
            EXPECT_FALSE(turn.text.empty()) << path << " " << turn.speaker;
        }
        // A summary is taken as the sign that an example has its machine sections, and then action
        // items are required as well. Comments that share a line with text are not removed by the
        // parser, so the examples must keep theirs on lines of their own for these checks to hold.
        if (!document->summary.empty()) {
            ++withMachineBlock;
            EXPECT_FALSE(document->actionItems.empty()) << path;
            EXPECT_EQ(document->summary.find("<!--"), std::string::npos) << path;
            EXPECT_EQ(document->actionItems.find("<!--"), std::string::npos) << path;
        }
    }
    // At least two examples must have had a summary, or the checks inside the branch above would
    // count for little.
    EXPECT_GE(withMachineBlock, 2u);
}

} // namespace
} // namespace ostrel
