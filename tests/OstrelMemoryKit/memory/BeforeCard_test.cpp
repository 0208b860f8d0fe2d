// The before card's model and its Markdown file: headings, line identity,
// the who-and-when readings, the file's exact text, reading it back and the
// names and times the file is written under.
#include "OstrelMemoryKit/Memory/BeforeCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelPlatform/Text.h"
#include "RandomLineText.h"
#include "TestSupport.h"

namespace {

using ostrel::BeforeCard;
using ostrel::BeforeFile;
using ostrel::Certainty;
using Kind = ostrel::BeforeCard::Kind;
using Source = ostrel::MemoryRegionParser::Source;

// A fixed zone keeps the expected wall-clock times the same on every machine. Berlin is one hour
// ahead of UTC on 2 March 2026, so 08:30Z is written as 09:30 in the front matter.
const ostrel::platform::Calendar berlin("Europe/Berlin");

// Builds a line with the two parts most cases leave out: no sources, and words that count as
// recorded. Text and sources are taken by value and moved into the line.
BeforeCard::Line line(Kind kind, std::string text, std::vector<Source> sources = {},
                      Certainty certainty = Certainty::recorded) {
    return BeforeCard::Line{
        .kind = kind, .text = std::move(text), .sources = std::move(sources), .certainty = certainty};
}

// The lines stand in the order in which the file lists its sections, so a card read back can be
// compared whole. Keep that order when adding lines, and keep the calendar-inferred one at index
// 2, which a test below addresses by number. The title, the people and "Plan, phase 2" hold
// quotes, colons, brackets and a comma on purpose, to exercise quoting and the split between title
// and date.
BeforeCard sampleCard() {
    return BeforeCard{
        .title = "Weekly \"sync\": Q3",
        .forDate = ostrel::testing::at("2026-03-02T08:30:00Z"),
        .people = {"name:first last", "[team]"},
        .thread = "planning",
        .whoAndWhen = "First Last · third conversation · last one Feb 23.",
        .lines =
            {
                line(Kind::remember, "prefers written updates", {{"Weekly sync", "2026-02-23"}}, Certainty::read),
                line(Kind::youOwe, "Send the deck", {{"Weekly sync", "2026-02-23"}, {"Plan, phase 2", ""}}),
                line(Kind::question, "Who writes the copy?", {{"Review", "2026-02-20"}}, Certainty::calendarInferred),
                line(Kind::opener, "Ask how the rollout went", {{"Weekly sync", "2026-02-23"}}),
                line(Kind::opener, "Open with the numbers"),
            },
    };
}

TEST(BeforeCardTest, HeadingsMapToKinds) {
    struct Case {
        const char* heading;
        // Empty when the heading opens no section of lines. Otherwise it holds the kind together
        // with the certainty that the heading alone gives its lines.
        std::optional<std::pair<Kind, Certainty>> expected;
    };
    // The first six rows are the headings the writer puts out; the ones after them are further
    // spellings the reader takes. "Not sure" has no kind of its own: it files lines under remember
    // and marks them as read. The last three rows show that matching is exact in case and blanks,
    // and that "Who and when" holds no lines.
    const Case cases[] = {
        {"What to remember", std::pair{Kind::remember, Certainty::recorded}},
        {"What you owe them", std::pair{Kind::youOwe, Certainty::recorded}},
        {"What they owe you", std::pair{Kind::theyOwe, Certainty::recorded}},
        {"Still unanswered", std::pair{Kind::question, Certainty::recorded}},
        {"What changed since", std::pair{Kind::changed, Certainty::recorded}},
        {"Three things to open with", std::pair{Kind::opener, Certainty::recorded}},
        {"Not sure", std::pair{Kind::remember, Certainty::read}},
        {"Open questions", std::pair{Kind::question, Certainty::recorded}},
        {"Unanswered", std::pair{Kind::question, Certainty::recorded}},
        {"Remember", std::pair{Kind::remember, Certainty::recorded}},
        {"Things to remember", std::pair{Kind::remember, Certainty::recorded}},
        {"what to remember", std::nullopt},
        {" What to remember", std::nullopt},
        {"Who and when", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(BeforeCard::fromHeading(c.heading), c.expected);
    }
    std::vector<std::string> raw;
    // Each kind must survive the trip to its raw value and back, while the collected names pin the
    // spelling and the order of allKinds() as well.
    for (Kind kind : BeforeCard::allKinds()) {
        raw.emplace_back(ostrel::rawValue(kind));
        EXPECT_EQ(BeforeCard::kindFromRawValue(ostrel::rawValue(kind)), kind);
    }
    // These names are also the prefix of a line's id, so renaming one changes the identity of the
    // lines of that kind.
    EXPECT_EQ(raw, (std::vector<std::string>{"remember", "youOwe", "theyOwe", "question", "changed", "opener"}));
    EXPECT_EQ(BeforeCard::kindFromRawValue("you_owe"), std::nullopt);
}

TEST(BeforeCardTest, LineIdentityNormalisesWords) {
    // The id is the kind's raw value, a colon and the words in lower case. Each run of other
    // characters becomes one space and the ends are trimmed, so "Owner's role -- lead" gives
    // "owner s role lead".
    EXPECT_EQ(line(Kind::youOwe, "Send the Q3 deck!").id(), "youOwe:send the q3 deck");
    EXPECT_EQ(line(Kind::remember, "  Owner's role -- lead  ").id(), "remember:owner s role lead");
    // Words made only of punctuation leave nothing after the colon, so all such lines of one kind
    // share an id.
    EXPECT_EQ(line(Kind::changed, "?! --").id(), "changed:");
    // Letters, marks and numbers of any script count; sources and certainty do not.
    EXPECT_EQ(line(Kind::opener, "Ca\u0301fe\u0301 \u0663\u0664", {{"x", ""}}, Certainty::read).id(),
              "opener:ca\u0301fe\u0301 \u0663\u0664");

    // 63 letters, a space, then more: the cut at 64 characters keeps the space.
    const std::string text = std::string(63, 'a') + " bcd";
    // Trimming comes before the cut. The 67 characters are cut to 63 letters and the space, and
    // that space is not trimmed again.
    const std::string id = line(Kind::question, text).id();
    EXPECT_EQ(id, "question:" + std::string(63, 'a') + " ");
    // The prefix "question:" is nine characters long, so substr(9) leaves just the words. The
    // limit counts graphemes, not bytes.
    EXPECT_EQ(ostrel::platform::text::graphemeCount(id.substr(9)), 64u);
}

TEST(BeforeCardTest, WhoHistoryAndNames) {
    BeforeCard card;
    // The first " · " divides who from history. History keeps its later dots but loses the closing
    // period, and names come from splitting who at " and ".
    card.whoAndWhen = "First Last and Other Person · third conversation · last one Sep 1.";
    EXPECT_EQ(card.who(), "First Last and Other Person");
    EXPECT_EQ(card.history(), "third conversation · last one Sep 1");
    EXPECT_EQ(card.names(), (std::vector<std::string>{"First Last", "Other Person"}));

    // Without a separator the whole text is who, and history is empty rather than a repeat of it.
    card.whoAndWhen = "met before";
    EXPECT_EQ(card.who(), "met before");
    EXPECT_EQ(card.history(), "");

    card.whoAndWhen = "";
    // With no who text, names are made from the people entries. What follows the first colon is
    // kept and each word gets a capital, so "email:a:b" gives "A:b" and "ßig" gives "Ssig". An
    // entry without a colon gives an empty name instead of being dropped, so positions still match
    // those in people.
    card.people = {"name:first last", "thread", "name:ßig 3rd o'neil", "email:a:b"};
    EXPECT_EQ(card.who(), "");
    EXPECT_EQ(card.names(), (std::vector<std::string>{"First Last", "", "Ssig 3rd O'neil", "A:b"}));
}

TEST(BeforeCardTest, LinesOfKeepsCardOrder) {
    const BeforeCard card = sampleCard();
    // A kind without lines gives an empty result, not a failure.
    EXPECT_TRUE(card.linesOf(Kind::changed).empty());
    const auto openers = card.linesOf(Kind::opener);
    ASSERT_EQ(openers.size(), 2u);
    EXPECT_EQ(openers[0].text, "Ask how the rollout went");
    EXPECT_EQ(openers[1].text, "Open with the numbers");
}

TEST(BeforeFileTest, RegionContentIsExact) {
    const std::vector<BeforeCard::Line> lines{
        line(Kind::remember, "prefers written updates", {{"Weekly sync", "2026-02-23"}}, Certainty::read),
        line(Kind::opener, "Ask how the rollout went", {{"Weekly sync", "2026-02-23"}}),
    };
    // Every section is written even when it has no lines, with a placeholder that the reader
    // skips. "Who and when" always comes second, between the remembered lines and what is owed.
    // Only openers are numbered; the other kinds use dashes. A line that was read, not recorded,
    // gets the "Reads as:" mark, since that is how its certainty survives in the file.
    const std::string expected =
        "## What to remember\n"
        "- Reads as: prefers written updates [Weekly sync, 2026-02-23]\n"
        "\n"
        "## Who and when\n"
        "First Last · third conversation · last one Feb 23.\n"
        "\n"
        "## What you owe them\n"
        "- (none)\n"
        "\n"
        "## What they owe you\n"
        "- (none)\n"
        "\n"
        "## Still unanswered\n"
        "- (none)\n"
        "\n"
        "## What changed since\n"
        "- (nothing from other meetings)\n"
        "\n"
        "## Three things to open with\n"
        "1. Ask how the rollout went [Weekly sync, 2026-02-23]\n"
        "\n"
        "Ask your Claude to go further.\n";
    EXPECT_EQ(BeforeFile::regionContent("First Last · third conversation · last one Feb 23.", lines), expected);

    const std::string empty = BeforeFile::regionContent("", {});
    // The three line breaks are the heading's own, the empty who-and-when text's and the blank
    // line between sections.
    EXPECT_NE(empty.find("## Who and when\n\n\n## What you owe them"), std::string::npos);
    // The opener section is the one without a placeholder: with no openers, a blank line follows
    // the heading directly.
    EXPECT_NE(empty.find("## Three things to open with\n\nAsk your Claude to go further.\n"), std::string::npos);
}

TEST(BeforeFileTest, FrontMatterQuotesWhatNeedsIt) {
    const BeforeCard card = sampleCard();
    // The title gets the "Before: " prefix, and its inner quotes are escaped. A colon or a leading
    // bracket would change how the value is read, so those people entries are quoted, while
    // "planning" stays bare. The time is local and carries no offset.
    EXPECT_EQ(BeforeFile::frontmatter(card.title, card.forDate, card.people, card.thread, berlin),
              "---\n"
              "title: \"Before: Weekly \\\"sync\\\": Q3\"\n"
              "source: Ostrel Before\n"
              "for: 2026-03-02T09:30:00\n"
              "people:\n"
              "  - \"name:first last\"\n"
              "  - \"[team]\"\n"
              "thread: planning\n"
              "---\n");
    // Empty people and an empty thread leave their keys out altogether. Even the title "x" needs
    // quotes, because the prefix brings a colon with it.
    EXPECT_EQ(BeforeFile::frontmatter("x", card.forDate, {}, std::string(), berlin),
              "---\ntitle: \"Before: x\"\nsource: Ostrel Before\nfor: 2026-03-02T09:30:00\n---\n");
}

TEST(BeforeFileTest, RenderedCardReadsBack) {
    const BeforeCard card = sampleCard();
    const auto at = ostrel::testing::at("2026-03-02T08:20:00Z");
    // No calendar is passed here or to parse below, so both use the default zone and the time
    // without an offset comes back as the same instant.
    const std::string file = BeforeFile::render(card, "Ostrel \"engine\"", at, 4).value();
    // The writer's name sits inside a double-quoted attribute, so its own double quotes become
    // single ones. A blank line separates the front matter from the region's open line.
    EXPECT_NE(
        file.find("\n\n<!-- ostrel:engine v1 by=\"Ostrel 'engine'\" at=\"2026-03-02T08:20:00Z\" sources=\"4\" -->\n"
                  "## What to remember\n"),
        std::string::npos);
    EXPECT_TRUE(ostrel::platform::text::endsWith(file, "Ask your Claude to go further.\n<!-- /ostrel:engine -->\n"));

    // The second round gives the same file with CRLF line ends, which must read to an equal card
    // without stray carriage returns in texts or titles.
    for (const std::string& text : {file, ostrel::platform::text::replaceAll(file, "\n", "\r\n")}) {
        const auto parsed = BeforeFile::parse(text);
        ASSERT_TRUE(parsed.has_value());
        BeforeCard expected = card;
        expected.lines[2].certainty = Certainty::recorded; // calendar-inferred is not written
        // The quote replacement is one-way, so the name comes back with single quotes. The writer
        // and its time are known only from the open line; the sample card has neither.
        expected.writer = "Ostrel 'engine'";
        expected.writtenAt = at;
        EXPECT_EQ(*parsed, expected);
    }
}

TEST(BeforeFileTest, ReadsItemsAsWritten) {
    // The time "bad" cannot be read. That costs the card its writtenAt only: the writer's name and
    // the lines are still taken.
    const std::string head =
        "---\ntitle: \"Before: Sync\"\nsource: Ostrel Before\nfor: 2026-03-02T08:20:00Z\n---\n\n"
        "<!-- ostrel:engine v1 by=\"x\" at=\"bad\" sources=\"1\" -->\n";
    // An item needs a dash or a number with a period, so "Q2." and "2 Ask" are dropped. The words
    // stop at the first tag: " by Friday" is lost, and "Plan [beta] ready" keeps only "Plan", with
    // beta as an undated source. Placeholders and items that have a tag but no words give no line,
    // nor does anything under an unknown heading or before the first one.
    const std::string region =
        "stray line before any heading\n"
        "## What you owe them\n"
        "- Send the deck [Weekly sync, 2026-02-23] by Friday\n"
        "- Plan [beta] ready [Weekly sync, 2026-02-23]\n"
        "2. Ask about the budget\n"
        "Q2. Ask about the budget\n"
        "2 Ask about the budget\n"
        "- (none)\n"
        "- [Only, 2026-02-23]\n"
        "## Not sure\n"
        "  - Maybe moved teams [Sync]\n"
        "## Who and when\n"
        "First Last\n"
        "· met before\n"
        "## Something else\n"
        "- ignored\n"
        "## Three things to open with\n"
        "- Reads as: a dash item\n";
    const auto card = BeforeFile::parse(head + region + "<!-- /ostrel:engine -->\n");
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->title, "Sync");
    EXPECT_EQ(card->writer, "x");
    EXPECT_EQ(card->writtenAt, std::nullopt);
    // The section spans two lines in the file; they are joined with one space.
    EXPECT_EQ(card->whoAndWhen, "First Last · met before");
    // "Maybe moved teams" is marked as read because of its heading, the last line because of its
    // "Reads as:" mark, which is taken off the words.
    const std::vector<BeforeCard::Line> expected{
        line(Kind::youOwe, "Send the deck", {{"Weekly sync", "2026-02-23"}}),
        line(Kind::youOwe, "Plan", {{"beta", ""}, {"Weekly sync", "2026-02-23"}}),
        line(Kind::youOwe, "Ask about the budget"),
        line(Kind::remember, "Maybe moved teams", {{"Sync", ""}}, Certainty::read),
        line(Kind::opener, "a dash item", {}, Certainty::read),
    };
    EXPECT_EQ(card->lines, expected);
}

TEST(BeforeFileTest, OlderLinesWithABackslashEndedTitleKeepTheirSources) {
    // Lines as earlier writers made them, titles unescaped: where the escape
    // reading would lose a source or a date, the line reads as it did then;
    // an even run reads one backslash shorter, as both readings find it.
    using ostrel::MemoryRegionParser;
    struct Case {
        const char* name;
        std::string line;
        std::string text;
        std::vector<Source> sources;
    };
    // Two backslashes in a literal are one in the file. In "[Budget C:\]" the escape reading would
    // take the closing bracket as part of the title and find no tag, so the line falls back to the
    // older reading and keeps the title as it stands. Three backslashes stay three in the same
    // way, while two need no fallback and read as one.
    const Case cards[] = {
        {"one backslash, dated",
         "- Send the deck [Budget C:\\, 2026-02-23]",
         "Send the deck",
         {{"Budget C:\\", "2026-02-23"}}},
        {"one backslash, undated", "- Send the deck [Budget C:\\]", "Send the deck", {{"Budget C:\\", ""}}},
        {"three backslashes, dated", "- x [C:\\\\\\, 2026-02-23]", "x", {{"C:\\\\\\", "2026-02-23"}}},
        {"behind another tag",
         "- x [Weekly sync, 2026-02-20] [Budget C:\\]",
         "x",
         {{"Weekly sync", "2026-02-20"}, {"Budget C:\\", ""}}},
        {"two backslashes, dated",
         "- Send the deck [Budget C:\\\\, 2026-02-23]",
         "Send the deck",
         {{"Budget C:\\", "2026-02-23"}}},
        {"two backslashes, undated", "- Send the deck [Budget C:\\\\]", "Send the deck", {{"Budget C:\\", ""}}},
        // The writer before escaped the words' "[" that open a tag, but not a
        // backslash-ended folder name among the words: only the tag that needs
        // it is read the older way, the "\\[" escapes taken off.
        {"a folder name among the words",
         "- Copy it to [C:\\] [Weekly sync, 2026-02-23]",
         "Copy it to [C:\\]",
         {{"Weekly sync", "2026-02-23"}}},
        {"behind an escaped bracket",
         "- Plan \\[beta] then copy to [C:\\] [Weekly sync, 2026-02-23]",
         "Plan [beta] then copy to [C:\\]",
         {{"Weekly sync", "2026-02-23"}}},
        {"the only tag", "- Copy it [C:\\]", "Copy it", {{"C:\\", ""}}},
        {"a lost date, the rest escaped",
         "- Plan \\[beta] [Budget C:\\, 2026-02-23]",
         "Plan [beta]",
         {{"Budget C:\\", "2026-02-23"}}},
    };
    // The front matter has no title, and no blank line stands before the open line; neither is
    // needed for the card to be read. The heading makes every case a youOwe line.
    const std::string head =
        "---\nsource: Ostrel Before\nfor: 2026-03-02T08:20:00Z\n---\n"
        "<!-- ostrel:engine v1 by=\"x\" at=\"2026-03-02T08:20:00Z\" sources=\"1\" -->\n## What you owe them\n";
    for (const Case& c : cards) {
        const auto card = BeforeFile::parse(head + c.line + "\n<!-- /ostrel:engine -->\n");
        ASSERT_TRUE(card.has_value()) << c.name;
        EXPECT_EQ(card->lines, std::vector{line(Kind::youOwe, c.text, c.sources)}) << c.name;
    }
    // The memory reader must decide the same way. It gets a single line without a heading, so the
    // leading "You owe:" stays part of the text instead of becoming a kind.
    const Case memories[] = {
        {"memory, one backslash",
         "- You owe: Send the deck [Budget C:\\, 2026-02-23]",
         "You owe: Send the deck",
         {{"Budget C:\\", "2026-02-23"}}},
        {"memory, two backslashes",
         "- You owe: Send the deck [Budget C:\\\\, 2026-02-23]",
         "You owe: Send the deck",
         {{"Budget C:\\", "2026-02-23"}}},
        {"memory, a folder name among the words",
         "- You owe: Copy it to [C:\\, 2026-02-23] [Weekly sync, 2026-02-23]",
         "You owe: Copy it to [C:\\, 2026-02-23]",
         {{"Weekly sync", "2026-02-23"}}},
        {"memory, the only tag", "- You owe: Copy it [C:\\, 2026-02-23]", "You owe: Copy it", {{"C:\\", "2026-02-23"}}},
    };
    for (const Case& c : memories) {
        const auto read = MemoryRegionParser::parseLine(c.line);
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->text, c.text) << c.name;
        EXPECT_EQ(read->sources, c.sources) << c.name;
    }
}

TEST(BeforeFileTest, RefusesWhatIsNoCard) {
    // The least that counts as a card: a closed front matter at the very start, with the right
    // source and a readable time.
    const std::string good = "---\nsource: Ostrel Before\nfor: 2026-03-02T08:20:00Z\n---\n";
    EXPECT_TRUE(BeforeFile::parse(good).has_value());
    // In order: another source, an unreadable time, no time, front matter that never closes, text
    // before the opening line, and an empty first block. The last shows that only the first block
    // is looked at; a good one behind it does not help.
    const char* refused[] = {
        "---\nsource: Ostrel Memory\nfor: 2026-03-02T08:20:00Z\n---\n",
        "---\nsource: Ostrel Before\nfor: tomorrow\n---\n",
        "---\nsource: Ostrel Before\n---\n",
        "---\nsource: Ostrel Before\nfor: 2026-03-02T08:20:00Z\n",
        "title: x\n---\nsource: Ostrel Before\nfor: 2026-03-02T08:20:00Z\n---\n",
        "---\n---\nsource: Ostrel Before\nfor: 2026-03-02T08:20:00Z\n---\n",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(BeforeFile::parse(text), std::nullopt);
    }
    // A missing or damaged region still gives a card, without lines.
    const auto bare = BeforeFile::parse(good + "## What to remember\n- x [a, 2026-01-01]\n");
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->lines.empty());
    EXPECT_EQ(bare->writer, std::nullopt);

    // declares() checks only how the text begins, so neither a time nor a closing line is needed,
    // and a true result does not mean that parse() will accept the file.
    EXPECT_TRUE(BeforeFile::declares("---\nsource: Ostrel Before\n"));
    // The source line must be complete, with its line break. A CRLF after the dashes fails too,
    // although parse() reads such files.
    EXPECT_FALSE(BeforeFile::declares("---\nsource: Ostrel Before"));
    EXPECT_FALSE(BeforeFile::declares("---\r\nsource: Ostrel Before\r\n"));
}

TEST(BeforeFileTest, HostileValuesStayOnTheirLine) {
    // Each field below carries a line break or a marker that could start a key, a heading or a
    // region if it were written as it stands.
    BeforeCard card = sampleCard();
    card.title = "Sync\nkey: name:other";
    card.people = {"a\n---\nsource: x"};
    card.whoAndWhen = "## Notes\n<!-- /ostrel:engine -->";
    card.lines = {line(Kind::remember, "x\n## Corrections\n- private", {{"T]\n<!-- ostrel:engine v1 ", "2026-01-01"}})};
    const std::string file =
        BeforeFile::render(card, "Bot\n<!-- ostrel:engine v1 x", ostrel::platform::Instant{}, 1).value();
    // Line breaks become spaces, so "key: name:other" stays inside the quoted title and never
    // becomes a key.
    EXPECT_NE(file.find("title: \"Before: Sync key: name:other\"\n"), std::string::npos);
    // Two separate measures show here. The backslash keeps the text from being taken for a
    // heading, and "<!--" is broken up into "<! --" so that it cannot close the region early.
    EXPECT_NE(file.find("\n\\## Notes <! -- /ostrel:engine -->\n"), std::string::npos);
    EXPECT_NE(file.find("by=\"Bot <! -- ostrel:engine v1 x\""), std::string::npos);
    // The "## Corrections" inside the remembered words must not be found as a section of its own,
    // which it would be if it began a line.
    EXPECT_EQ(ostrel::Corrections::section(file), "");
    const auto region = ostrel::EngineRegion::parse(file);
    ASSERT_TRUE(region.has_value());
    const auto parsed = BeforeFile::parse(file);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->title, "Sync key: name:other");
    EXPECT_EQ(parsed->people, (std::vector<std::string>{"a --- source: x"}));
    // A single line comes back: "- private" has stayed in the words and has not become a second
    // item.
    ASSERT_EQ(parsed->lines.size(), 1u);
    EXPECT_EQ(parsed->lines[0].text, "x ## Corrections - private");
}

TEST(BeforeFileTest, WhoAndWhenReadsBackAsWritten) {
    // Texts the reader would take for a heading, for the closing line or for
    // the escape itself; each reads back as written, outer blanks aside, and
    // the card's lines below stay in their sections.
    struct Case {
        const char* name;
        std::string written;
        std::string read;
    };
    const Case cases[] = {
        {"a heading", "## What you owe them", "## What you owe them"},
        {"a heading after blanks", " \t## What you owe them", "## What you owe them"},
        {"a heading after an ideographic space", "\u3000## What you owe them", "## What you owe them"},
        {"a number sign", "#3 in the queue", "#3 in the queue"},
        {"an escaped heading", "\\## Not a heading", "\\## Not a heading"},
        {"two backslashes", "\\\\#", "\\\\#"},
        {"a backslash alone", "\\ and more", "\\ and more"},
        {"the closing line", "Ask your Claude to go further.", "Ask your Claude to go further."},
        {"a dash item", "- met twice", "- met twice"},
        {"a placeholder", "(none)", "(none)"},
        {"plain text", "First Last · third conversation", "First Last · third conversation"},
        {"blanks only", " \t ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeforeCard card = sampleCard();
        card.whoAndWhen = c.written;
        const std::string file =
            BeforeFile::render(card, "Ostrel", ostrel::testing::at("2026-03-02T08:20:00Z"), 1).value();
        const auto parsed = BeforeFile::parse(file);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->whoAndWhen, c.read);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the same number.
        ASSERT_EQ(parsed->lines.size(), card.lines.size());
        for (size_t i = 0; i < card.lines.size(); ++i) {
            // Only kind and text are compared; certainty would differ on the sample's
            // calendar-inferred line, which comes back as recorded.
            EXPECT_EQ(parsed->lines[i].kind, card.lines[i].kind);
            EXPECT_EQ(parsed->lines[i].text, card.lines[i].text);
        }
    }
}

TEST(BeforeFileTest, LinesReadBackAsWritten) {
    // Words and titles the reader would take for tags or for the read mark
    // get a backslash where it would misread them; every other line is
    // written as it always was.
    struct Case {
        const char* name;
        BeforeCard::Line line;
        // The whole line as it stands in the file, including its dash or number.
        const char* written;
    };
    const Source sync{"Weekly sync", "2026-02-23"};
    // An undated title "Retro, 2026-02-30" would come back as "Retro" with a date, so a backslash
    // goes before the date; the shape is enough, though that day does not exist. In titles, a
    // backslash before a bracket is doubled and the bracket escaped: "a\]b" becomes "a\\\]b". An
    // item wholly in parentheses reads as a placeholder, so its first one is escaped, but not when
    // a tag or the read mark already keeps the item from looking like that. In words, only a "["
    // that would open a tag is escaped.
    const Case cases[] = {
        {"words that begin with the read mark", line(Kind::youOwe, "Reads as: the brief", {sync}),
         "- \\Reads as: the brief [Weekly sync, 2026-02-23]"},
        {"the read mark after blanks", line(Kind::youOwe, " \tReads as: x", {sync}),
         "-  \t\\Reads as: x [Weekly sync, 2026-02-23]"},
        {"the read mark after a backslash", line(Kind::youOwe, "\\Reads as: x", {sync}),
         "- \\\\Reads as: x [Weekly sync, 2026-02-23]"},
        {"a read line whose words begin with the mark", line(Kind::remember, "Reads as: x", {sync}, Certainty::read),
         "- Reads as: Reads as: x [Weekly sync, 2026-02-23]"},
        {"a title with brackets", line(Kind::youOwe, "Send the deck", {{"[EXT] Pricing sync", "2026-02-23"}}),
         "- Send the deck [\\[EXT\\] Pricing sync, 2026-02-23]"},
        {"a title with a backslash before a bracket", line(Kind::youOwe, "x", {{"a\\]b", ""}}), "- x [a\\\\\\]b]"},
        {"a title ending in a backslash, no date", line(Kind::youOwe, "x", {{"Sync\\", ""}}), "- x [Sync\\\\]"},
        {"a title ending in a backslash, dated", line(Kind::youOwe, "x", {{"Sync\\", "2026-02-23"}}),
         "- x [Sync\\\\, 2026-02-23]"},
        {"a title without a date that ends like one", line(Kind::youOwe, "x", {{"Retro, 2026-02-30", ""}}),
         "- x [Retro, \\2026-02-30]"},
        {"such a title after a backslash", line(Kind::youOwe, "x", {{"Retro\\, 2026-02-30", ""}}),
         "- x [Retro\\, \\2026-02-30]"},
        {"such a title with a backslash before its date", line(Kind::youOwe, "x", {{"Retro, \\2026-02-30", ""}}),
         "- x [Retro, \\\\2026-02-30]"},
        {"words the previous reading takes for a tag", line(Kind::youOwe, "see [C:\\] ok", {sync}),
         "- see \\[C:\\] ok [Weekly sync, 2026-02-23]"},
        {"words in parentheses", line(Kind::opener, "(If there is time) ask about the offsite (May)"),
         "1. \\(If there is time) ask about the offsite (May)"},
        {"words in parentheses after blanks", line(Kind::youOwe, "  (Optional) Bring the Q3 numbers (draft)"),
         "-   \\(Optional) Bring the Q3 numbers (draft)"},
        {"words wholly in parentheses", line(Kind::youOwe, "(none)"), "- \\(none)"},
        {"such words after a backslash", line(Kind::youOwe, "\\(x)"), "- \\\\(x)"},
        {"parentheses before a tag", line(Kind::youOwe, "(a) b (c)", {sync}), "- (a) b (c) [Weekly sync, 2026-02-23]"},
        {"parentheses after the read mark", line(Kind::youOwe, "(a) b (c)", {}, Certainty::read),
         "- Reads as: (a) b (c)"},
        {"parentheses around an escaped span", line(Kind::youOwe, "(a [b] c)"), "- \\(a \\[b] c)"},
        {"a title that is a date after a comma", line(Kind::youOwe, "x", {{", 2026-02-30", ""}}), "- x [, 2026-02-30]"},
        {"a bracketed span in the words", line(Kind::youOwe, "Plan [beta] ready", {sync}),
         "- Plan \\[beta] ready [Weekly sync, 2026-02-23]"},
        {"a tag in the words", line(Kind::opener, "Recall [Review, 2026-02-20] first"),
         "1. Recall \\[Review, 2026-02-20] first"},
        {"a backslash before a bracketed span", line(Kind::youOwe, "C:\\[x] and \\\\[y]", {sync}),
         "- C:\\\\[x] and \\\\\\[y] [Weekly sync, 2026-02-23]"},
        {"brackets inside brackets", line(Kind::youOwe, "[a [b] c]"), "- \\[a \\[b] c]"},
        {"a bracket that opens no tag", line(Kind::youOwe, "a [b and c] [", {sync}),
         "- a \\[b and c] [ [Weekly sync, 2026-02-23]"},
        {"an unclosed bracket", line(Kind::youOwe, "a [b", {sync}), "- a [b [Weekly sync, 2026-02-23]"},
        {"words ending in a backslash", line(Kind::youOwe, "ends in \\", {{"Sync", ""}}), "- ends in \\ [Sync]"},
        {"plain words", line(Kind::youOwe, "Send the deck", {sync, {"Plan, phase 2", ""}}),
         "- Send the deck [Weekly sync, 2026-02-23] [Plan, phase 2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The search includes the line breaks on both sides, so an extra or missing backslash
        // anywhere in the line fails.
        const std::string region = BeforeFile::regionContent("", {c.line});
        EXPECT_NE(region.find("\n" + std::string(c.written) + "\n"), std::string::npos) << region;
        BeforeCard card = sampleCard();
        card.lines = {c.line};
        const auto parsed = BeforeFile::parse(BeforeFile::render(card, "Ostrel", card.forDate, 1).value());
        ASSERT_TRUE(parsed.has_value());
        // The reader trims outer blanks, so " \tReads as: x" returns as "Reads as: x". Nothing
        // else about the line may change.
        card.lines[0].text = std::string(ostrel::platform::text::trimBlanks(c.line.text));
        EXPECT_EQ(parsed->lines, card.lines);
    }

    // A line without words is not written: a read one would come back as
    // the words "Reads as:".
    const std::vector<BeforeCard::Line> wordless{line(Kind::remember, " ", {{"Sync", ""}}, Certainty::read),
                                                 line(Kind::opener, "\t", {}, Certainty::read)};
    const std::string region = BeforeFile::regionContent("", wordless);
    // The wordless line counts as absent, so the section gets its placeholder as if it were empty.
    EXPECT_NE(region.find("## What to remember\n- (none)\n"), std::string::npos) << region;
    EXPECT_NE(region.find("## Three things to open with\n\nAsk your Claude"), std::string::npos) << region;
}

// The escapes' counterpart: a line without backslashes before brackets or
// before the read mark reads exactly as the cite pattern reads it.
std::optional<BeforeCard::Line> patternReading(std::string_view body, Kind kind) {
    namespace text = ostrel::platform::text;
    // An item wholly in parentheses is a placeholder such as "(none)" and gives no line.
    if (text::startsWith(body, "(") && text::endsWith(body, ")")) return std::nullopt;
    BeforeCard::Line item{.kind = kind};
    // Every match becomes a source, wherever it stands in the item; group 1 is the title and group
    // 2 the date.
    const auto cites = BeforeFile::citeRE().allMatches(body);
    for (const auto& cite : cites) item.sources.push_back(Source{cite.group(1), cite.group(2)});
    // The words end where the first match begins, or at the end of the body if there is none. Text
    // between or behind tags is dropped.
    std::string_view words =
        text::trimBlanks(body.substr(0, cites.empty() ? body.size() : cites.front().groups[0]->bytes.location));
    item.certainty = Certainty::recorded;
    // The mark is looked for only after the tags are cut off and the blanks trimmed, and what
    // follows it is trimmed again.
    if (text::startsWith(words, BeforeCard::readsAsPrefix)) {
        words = text::trimBlanks(words.substr(BeforeCard::readsAsPrefix.size()));
        item.certainty = Certainty::read;
    }
    // A body such as "[Sync]" has a source but no words, so it gives no line at all.
    if (words.empty()) return std::nullopt;
    item.text = std::string(words);
    return item;
}

TEST(BeforeFileTest, RandomLinesReadBackAsWritten) {
    namespace text = ostrel::platform::text;
    using ostrel::EngineRegion;
    // The three loops draw from this one generator, so an added or removed draw in an earlier loop
    // changes the lines the later ones get.
    ostrel::testing::RandomLineText random(36);
    // The order matters: it is the order of the sections in the file, and the sort below ranks the
    // expected lines by their position here.
    const Kind kinds[] = {Kind::remember, Kind::youOwe, Kind::theyOwe, Kind::question, Kind::changed, Kind::opener};
    // calendarInferred must stay last. The second loop picks from the first two only, as those are
    // the ones that read back unchanged.
    const Certainty certainties[] = {Certainty::recorded, Certainty::read, Certainty::calendarInferred};
    // The front matter is written and parsed with this same calendar, so the result does not
    // depend on the machine's zone.
    const ostrel::platform::Calendar utc = ostrel::platform::Calendar::utc();
    size_t lines = 0;
    for (int round = 0; round < 20000; ++round) {
        BeforeCard card = sampleCard();
        card.lines.clear();
        std::vector<BeforeCard::Line> expected;
        // One to four lines for each card, each with up to two tags, so that kinds repeat and the
        // order within a section is tested too.
        for (size_t i = 0, n = 1 + random.pick(4); i < n; ++i) {
            BeforeCard::Line written = line(kinds[random.pick(6)], random.words(6), {}, certainties[random.pick(3)]);
            for (size_t s = 0, count = random.pick(3); s < count; ++s)
                written.sources.push_back({random.title(), random.chance(3) ? "" : random.date()});
            card.lines.push_back(written);
            // What comes back: the words on one line and trimmed, calendar-
            // inferred as recorded, no line for words that are none.
            BeforeCard::Line back = written;
            // Line breaks become spaces first and the ends are trimmed after, so a break at either
            // end of the words leaves no blank behind.
            back.text = std::string(text::trimBlanks(EngineRegion::singleLine(written.text)));
            if (back.certainty == Certainty::calendarInferred) back.certainty = Certainty::recorded;
            if (back.text.empty()) continue;
            expected.push_back(back);
        }
        // Card order is kind order, then line order within a kind.
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            return std::find(std::begin(kinds), std::end(kinds), a.kind) <
                   std::find(std::begin(kinds), std::end(kinds), b.kind);
        });
        const std::string region = BeforeFile::regionContent(card.whoAndWhen, card.lines);
        // The file is put together by hand so that the open line is constant and the calendar can
        // be given. The region ends with a line break, which puts the closing marker on a line of
        // its own.
        const std::string file = BeforeFile::frontmatter(card.title, card.forDate, {}, std::nullopt, utc) +
                                 "\n<!-- ostrel:engine v1 by=\"x\" at=\"2026-03-02T08:20:00Z\" sources=\"1\" -->\n" +
                                 region + "<!-- /ostrel:engine -->\n";
        const auto parsed = BeforeFile::parse(file, utc);
        ASSERT_TRUE(parsed.has_value());
        // An assertion, not an expectation: the first mismatch ends the run and prints its region
        // instead of flooding the output over 20000 rounds.
        ASSERT_EQ(parsed->lines, expected) << region;
        lines += card.lines.size();
    }
    ::testing::Test::RecordProperty("lines", static_cast<int>(lines));

    // A line without backslashes that the cite pattern reads back right is
    // written as it always was.
    size_t unchanged = 0;
    for (int round = 0; round < 20000; ++round) {
        BeforeCard::Line written = line(Kind::youOwe, random.words(6), {}, certainties[random.pick(2)]);
        for (size_t s = 0, count = random.pick(3); s < count; ++s)
            written.sources.push_back({random.title(), random.chance(3) ? "" : random.date()});
        // The line spelled out without any escaping: the read mark if needed, the words on one
        // line, then each tag.
        std::string plain = std::string(written.certainty == Certainty::read ? "Reads as: " : "") +
                            EngineRegion::singleLine(written.text);
        for (const Source& source : written.sources)
            plain += " [" + source.title + (source.date.empty() ? "" : ", " + source.date) + "]";
        // Lines with a backslash may need escapes, and those with line breaks are changed by the
        // writer, so neither says anything about plain lines.
        if (plain.find('\\') != std::string::npos || plain.find_first_of("\n\r\f\v") != std::string::npos) continue;
        BeforeCard::Line back = written;
        back.text = std::string(text::trimBlanks(EngineRegion::singleLine(written.text)));
        // Where the plain pattern would misread the line, an escape is needed, so the round is
        // skipped. Wordless lines drop out here as well, since they give no reading to compare
        // with.
        if (patternReading(text::trimBlanks(plain), Kind::youOwe) != std::optional(back)) continue;
        // Many rounds are skipped by the conditions above, so this count, recorded below, shows
        // how many really tested something.
        ++unchanged;
        const std::string region = BeforeFile::regionContent("", {written});
        ASSERT_NE(region.find("\n- " + plain + "\n"), std::string::npos) << region;
    }
    ::testing::Test::RecordProperty("unchanged", static_cast<int>(unchanged));

    // Lines without backslashes: as the cite pattern reads them.
    size_t unescaped = 0;
    // This loop tests the reader alone: the bodies are put into the file as drawn, without passing
    // through the writer.
    for (int round = 0; round < 20000; ++round) {
        std::string body = random.words(8);
        // A backslash would bring in the escape rules, and a line break would split the body into
        // two lines of the file.
        if (body.find('\\') != std::string::npos || body.find('\n') != std::string::npos) continue;
        body = std::string(text::trimBlanks(body));
        if (text::endsWith(body, "\r")) continue; // the file's line end would take it
        const std::string file =
            "---\nsource: Ostrel Before\nfor: 2026-03-02T08:20:00Z\n---\n"
            "<!-- ostrel:engine v1 by=\"x\" at=\"2026-03-02T08:20:00Z\" sources=\"1\" -->\n"
            "## What you owe them\n- " +
            body + "\n<!-- /ostrel:engine -->\n";
        const auto parsed = BeforeFile::parse(file, utc);
        ASSERT_TRUE(parsed.has_value());
        const auto reading = patternReading(body, Kind::youOwe);
        // No reading from the pattern must mean no line on the card, so placeholders and items
        // without words are compared too.
        ASSERT_EQ(parsed->lines, reading ? std::vector{*reading} : std::vector<BeforeCard::Line>{})
            << ::testing::PrintToString(body);
        ++unescaped;
    }
    ::testing::Test::RecordProperty("unescaped", static_cast<int>(unescaped));
}

TEST(BeforeFileTest, RefusesToWriteACardItCouldNotRead) {
    BeforeCard card = sampleCard();
    // The last two lie in year 0000 and a century before it, which a wall
    // clock without an era would write as years after Christ.
    const double yearOne = ostrel::testing::at("0001-01-01T00:00:00Z").seconds;
    // Not a number, both infinities and a time some 31 million years ahead have no date that could
    // be written and read back. The last two lie 200 days and a hundred years before year one.
    for (const double seconds :
         {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e15, yearOne - 200 * 86400.0, yearOne - 100 * 365.25 * 86400.0}) {
        SCOPED_TRACE(seconds);
        card.forDate = ostrel::platform::Instant{seconds};
        EXPECT_EQ(BeforeFile::render(card, "Ostrel", ostrel::testing::at("2026-03-02T08:20:00Z"), 1), std::nullopt);
    }
    // The loop has left an unusable forDate behind. Without this reset the checks below would get
    // their refusal from that date and prove nothing about the writer's time.
    card = sampleCard();
    // Nor a writer time the open line could not give back.
    for (const double seconds : {std::nan(""), HUGE_VAL, 1e15}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(BeforeFile::render(card, "Ostrel", ostrel::platform::Instant{seconds}, 1), std::nullopt);
    }
    // Nor a source without a title, which would come back as another,
    // undated source: "[, 2026-02-23]".
    for (const Source& untitled : {Source{"", "2026-02-23"}, Source{"", ""}}) {
        // A fresh card for each round leaves the outer one whole for the last check.
        BeforeCard cited = sampleCard();
        // The first line already has a good source. One untitled source beside it is enough to
        // refuse the whole card; it is not dropped silently.
        cited.lines[0].sources.push_back(untitled);
        EXPECT_EQ(BeforeFile::render(cited, "Ostrel", ostrel::testing::at("2026-03-02T08:20:00Z"), 1), std::nullopt);
    }
    // The upper end of four-digit years is still accepted. Two days before the year's end, the
    // local time stays in 9999 in zones ahead of UTC too.
    card.forDate = ostrel::testing::at("9999-12-30T00:00:00Z");
    const auto file = BeforeFile::render(card, "Ostrel", card.forDate, 1);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(BeforeFile::parse(*file)->forDate, card.forDate);
}

TEST(BeforeFileTest, SlugsAndFileNames) {
    namespace text = ostrel::platform::text;
    // Each run of characters that are neither letters nor digits becomes one hyphen, so " — "
    // gives one and not three; hyphens at the ends are removed.
    EXPECT_EQ(BeforeFile::slug("Q3 Planning — Team/Sync!!"), "q3-planning-team-sync");
    EXPECT_EQ(BeforeFile::slug("Café Review"), "café-review");
    // The slug keeps the form of its input: a decomposed "é" stays decomposed, and its combining
    // mark does not turn into a hyphen.
    EXPECT_EQ(BeforeFile::slug(text::nfd("Café Review")), text::nfd("café-review"));
    EXPECT_EQ(BeforeFile::slug("!!!"), "");
    EXPECT_EQ(BeforeFile::slug("  --Hello--  "), "hello");
    EXPECT_EQ(BeforeFile::slug(std::string(100, 'x')), std::string(60, 'x'));
    // The cut comes after the trailing hyphens are gone, so it may end on one.
    EXPECT_EQ(BeforeFile::slug(std::string(59, 'a') + " b"), std::string(59, 'a') + "-");

    EXPECT_EQ(BeforeFile::fileName("2026-03-02", "weekly-sync"), "2026-03-02-weekly-sync.md");
    // An empty slug is not replaced, so the name keeps its last hyphen.
    EXPECT_EQ(BeforeFile::fileName("2026-03-02", ""), "2026-03-02-.md");
    // The date has to be a real calendar day in the exact form. "2026-02-30" has the form but no
    // such day, "+026-03-02" has the length but a sign in place of a digit, and slashes would add
    // folders to the name.
    for (const char* date : {"2026/03/02", "../x", "2026-02-30", "+026-03-02", ""}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(BeforeFile::fileName(date, "weekly-sync"), "undated-weekly-sync.md");
    }
}

TEST(BeforeFileTest, WallClock) {
    const auto instant = ostrel::testing::at("2026-03-02T08:30:00Z");
    // The written form has no offset, so it can be read back only with the calendar it was written
    // with.
    EXPECT_EQ(BeforeFile::wallClockString(instant, berlin), "2026-03-02T09:30:00");
    EXPECT_EQ(BeforeFile::parseWallClock("2026-03-02T09:30:00", berlin), instant);
    // A "Z" or an offset in the text decides the instant by itself, and the calendar is not
    // applied: 10:30+02:00 is 08:30Z, the same as 09:30 in Berlin.
    EXPECT_EQ(BeforeFile::parseWallClock("2026-03-02T08:30:00Z", berlin), instant);
    EXPECT_EQ(BeforeFile::parseWallClock("2026-03-02T10:30:00+02:00", berlin), instant);
    // Date and time are both required, down to the seconds; a shorter form is refused and not
    // filled up with zeros.
    EXPECT_EQ(BeforeFile::parseWallClock("2026-03-02", berlin), std::nullopt);
    EXPECT_EQ(BeforeFile::parseWallClock("2026-03-02T09:30", berlin), std::nullopt);
    // The machine's own zone: what is written reads back.
    EXPECT_EQ(BeforeFile::parseWallClock(BeforeFile::wallClockString(instant)), instant);
}

} // namespace
