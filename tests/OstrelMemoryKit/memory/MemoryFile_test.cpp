// Memory files: the exact text of new person and thread files, re-rendering
// over a file the user has written in, reading files back, hostile values
// and the names files are stored under.
#include "OstrelMemoryKit/Memory/MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelMemoryKit/Memory/MemoryNotes.h"
#include "OstrelMemoryKit/Memory/MemoryRegionParser.h"
#include "OstrelPlatform/Text.h"
#include "RandomLineText.h"
#include "TestSupport.h"

namespace {

using ostrel::ConsolidateDecision;
using ostrel::ConsolidateOpen;
using ostrel::ConsolidateOutput;
using ostrel::MemoryFile;
using ostrel::MemoryFileMeta;
using FactKind = ostrel::LandMemoryFact::Kind;
using Direction = ostrel::ConsolidateOpen::Direction;

// One fixed time, so the open line of the region is the same text in each render and whole files
// can be compared.
const ostrel::platform::Instant kAt = ostrel::testing::at("2025-03-05T10:00:00Z");

// The series and members are filled in although the kind is person. Their text "ignored" must not
// turn up in the file, which the exact comparison checks.
MemoryFileMeta personMeta() {
    return MemoryFileMeta{.title = "Ada Lovelace",
                          .kind = FactKind::person,
                          .key = "email:ada@example.com",
                          .aliases = {"Ada", "A. L."},
                          .firstSeen = "2025-01-05",
                          .lastSeen = "2025-03-04",
                          .meetings = 3,
                          .series = "ignored",
                          .members = {"ignored"}};
}

// Besides the person fields this fills whatThisIs and decisions, which belong to threads and must
// be left out. The through-line has outer blanks, to show that they are trimmed, and the second
// open item has no due date, id or sources, to show a line without those parts.
ConsolidateOutput personOutput() {
    return ConsolidateOutput{
        .version = 1,
        .kind = FactKind::person,
        .who = {{"Leads planning", {"[Weekly sync, 2025-03-04]"}}},
        .whatThisIs = {{"not for a person", {}}},
        .throughLine = "  Started as a contact; now leads planning.\n",
        .decisions = {{"not for a person", "x", std::nullopt, {}}},
        .open = {ConsolidateOpen{.text = "send the deck",
                                 .direction = Direction::userOwes,
                                 .due = "2025-03-04",
                                 .followUpID = "c-0000abcd",
                                 .sources = {"[Weekly sync, 2025-03-04]"}},
                 ConsolidateOpen{.text = "Budget?", .direction = Direction::question}},
        .notSure = {"Maybe two Adas"},
    };
}

// The exact bytes expected. The sources count on the open line equals the meetings count, 3. The
// key is quoted for its colon, while "A. L." needs no quotes. The due date 2025-03-04 is written
// as "Tue Mar 4", and a line has its words first, then the source tags, then the follow-up id. The
// file ends right after "## Corrections", so tests can append corrections to it.
const std::string kPersonFile =
    "---\n"
    "title: Ada Lovelace\n"
    "source: Ostrel Memory\n"
    "kind: person\n"
    "key: \"email:ada@example.com\"\n"
    "aliases:\n"
    "  - Ada\n"
    "  - A. L.\n"
    "first_seen: 2025-01-05\n"
    "last_seen: 2025-03-04\n"
    "meetings: 3\n"
    "---\n"
    "\n"
    "<!-- ostrel:engine v1 by=\"Ostrel 'bot'\" at=\"2025-03-05T10:00:00Z\" sources=\"3\" -->\n"
    "## Who they are\n"
    "- Leads planning [Weekly sync, 2025-03-04]\n"
    "\n"
    "## The through-line\n"
    "Started as a contact; now leads planning.\n"
    "\n"
    "## Open between you\n"
    "- You owe: send the deck, due Tue Mar 4 [Weekly sync, 2025-03-04] · id c-0000abcd\n"
    "- Unanswered: Budget?\n"
    "\n"
    "## Not sure\n"
    "- Maybe two Adas\n"
    "\n"
    "Ask your Claude to go further.\n"
    "<!-- /ostrel:engine -->\n"
    "\n"
    "## Notes\n"
    "(Yours. Ostrel never edits below its markers.)\n"
    "\n"
    "## Corrections\n";

TEST(MemoryFileTest, NewPersonFileIsExact) {
    // The double quotes in the writer's name become single ones, because the name stands inside a
    // double-quoted attribute of the open line.
    EXPECT_EQ(MemoryFile::render(personMeta(), personOutput(), "Ostrel \"bot\"", kAt), kPersonFile);
    // Blank existing text is no file yet.
    EXPECT_EQ(MemoryFile::render(personMeta(), personOutput(), "Ostrel \"bot\"", kAt, "\n\n  \n"), kPersonFile);
}

// The open line's time is read back by the region's reader, so a writer time
// that has no readable ISO 8601 text is not written as some other time.
TEST(MemoryFileTest, RefusesAWriterTimeItCouldNotReadBack) {
    // Not a number, both infinities, and a finite time tens of millions of years away, which has
    // no four-digit year. The whole render is refused, not just the time.
    for (const double seconds : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e15}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(MemoryFile::render(personMeta(), personOutput(), "Ostrel", ostrel::platform::Instant{seconds}),
                  std::nullopt);
    }
    const auto file = MemoryFile::render(personMeta(), personOutput(), "Ostrel", kAt);
    ASSERT_TRUE(file);
    const auto region = ostrel::EngineRegion::parse(*file);
    ASSERT_TRUE(region);
    // The time must survive the round trip exactly. Dereferencing the parsed open line is part of
    // the check that it can be read.
    EXPECT_EQ(ostrel::EngineRegion::parseOpenLine(region->openLine)->at, kAt);
}

TEST(MemoryFileTest, RefusesAKeyTheReaderWouldRefuse) {
    // A key that reads back empty makes a file parse() refuses.
    for (const char* key : {"", " ", "\t \t", "\n", "\r\n "}) {
        MemoryFileMeta meta = personMeta();
        meta.key = key;
        EXPECT_EQ(MemoryFile::render(meta, personOutput(), "Ostrel", kAt), std::nullopt)
            << ::testing::PrintToString(key);
    }
    for (const char* key : {"name:x", "\"\"", " email:a@b.c "}) {
        MemoryFileMeta meta = personMeta();
        meta.key = key;
        const auto file = MemoryFile::render(meta, personOutput(), "Ostrel", kAt);
        ASSERT_TRUE(file) << key;
        const auto parsed = MemoryFile::parse(*file);
        ASSERT_TRUE(parsed) << key;
        EXPECT_EQ(parsed->meta.key, key) << key;
    }
}

TEST(MemoryFileTest, NewThreadFileIsExact) {
    // No series is set, yet the file below says "series: recurring": a thread without a named
    // series gets that default. The empty alias list is written as "[]" on its own line instead of
    // as a list without entries.
    const MemoryFileMeta meta{.title = "Q3 Launch",
                              .kind = FactKind::thread,
                              .key = "thread:q3-launch",
                              .aliases = {},
                              .firstSeen = "2025-01-05",
                              .lastSeen = "2025-03-04",
                              .meetings = 3,
                              .series = std::nullopt,
                              .members = {"name:ada lovelace", "Bob"}};
    // Covers the empty forms: whatThisIs and notSure have no items and the through-line is only
    // blanks, so these three sections show "(none)". The due text "soon" is no date and is written
    // as it stands.
    const ConsolidateOutput output{
        .version = 1,
        .kind = FactKind::thread,
        .who = {{"not for a thread", {}}},
        .whatThisIs = {},
        .throughLine = " \n\t ",
        .decisions = {ConsolidateDecision{"Ship Friday", "Mirel", "2025-03-04", {"[Launch review, 2025-03-04]"}},
                      ConsolidateDecision{"No date", "Me", std::nullopt, {}}},
        .open = {ConsolidateOpen{.text = "Copy", .direction = Direction::other, .due = "soon"},
                 ConsolidateOpen{.text = "Numbers",
                                 .direction = Direction::owedToUser,
                                 .due = "2025-03-04",
                                 .followUpID = "c-12345678",
                                 .sources = {"[A, 2025-03-01]", "[B, 2025-03-04]"}}},
        .notSure = {},
    };
    // A section is never dropped for being empty; the headings stay in place with "(none)" below.
    // A decision's date is written without the weekday, "(Mar 4)", while a due date has it, "Tue
    // Mar 4". The open item with direction other has no prefix before its words.
    EXPECT_EQ(MemoryFile::render(meta, output, "Ostrel", kAt),
              "---\n"
              "title: Q3 Launch\n"
              "source: Ostrel Memory\n"
              "kind: thread\n"
              "key: \"thread:q3-launch\"\n"
              "aliases: []\n"
              "first_seen: 2025-01-05\n"
              "last_seen: 2025-03-04\n"
              "meetings: 3\n"
              "series: recurring\n"
              "members:\n"
              "  - \"name:ada lovelace\"\n"
              "  - Bob\n"
              "---\n"
              "\n"
              "<!-- ostrel:engine v1 by=\"Ostrel\" at=\"2025-03-05T10:00:00Z\" sources=\"3\" -->\n"
              "## What this is\n"
              "(none)\n"
              "\n"
              "## The through-line\n"
              "(none)\n"
              "\n"
              "## Decisions\n"
              "- Ship Friday · Mirel (Mar 4) [Launch review, 2025-03-04]\n"
              "- No date · Me\n"
              "\n"
              "## Open\n"
              "- Copy, due soon\n"
              "- They owe you: Numbers, due Tue Mar 4 [A, 2025-03-01] [B, 2025-03-04] · id c-12345678\n"
              "\n"
              "## Not sure\n"
              "(none)\n"
              "\n"
              "Ask your Claude to go further.\n"
              "<!-- /ostrel:engine -->\n"
              "\n"
              "## Notes\n"
              "(Yours. Ostrel never edits below its markers.)\n"
              "\n"
              "## Corrections\n");
}

TEST(MemoryFileTest, FrontMatterQuoting) {
    struct Case {
        const char* value;
        const char* written;
    };
    // Quotes are added only where a value needs them. An opening bracket at the start needs them,
    // a closing one at the end does not. Inside quotes a double quote is written with a backslash,
    // while a backslash in an unquoted value stays single.
    const Case cases[] = {
        {"Plain name", "Plain name"},
        {"", ""},
        {"A: B", "\"A: B\""},
        {"[team]", "\"[team]\""},
        {"team]", "team]"},
        {"No #1", "\"No #1\""},
        {"O'Neil", "\"O'Neil\""},
        {"Say \"hi\"", "\"Say \\\"hi\\\"\""},
        {"back\\slash", "back\\slash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MemoryFile::quoted(c.value), c.written);
        // The same table is run backwards: what quoted writes, value must read as the value it
        // came from. A change to one of the two has to be matched in the other.
        EXPECT_EQ(MemoryFile::value("title", std::string("title: ") + c.written), c.value);
    }
    // Blanks around the value are trimmed before the quotes are taken off, so this is an empty
    // value and not a pair of quotes.
    EXPECT_EQ(MemoryFile::value("title", "title:\t \"\" "), "");
    // A single quote character is not a quoted value, as it cannot be both the opening and the
    // closing quote.
    EXPECT_EQ(MemoryFile::value("title", "title: \""), "\"");
    // The name must be followed directly by the colon, and on the next line it must also start the
    // line. An indented or longer name is another entry.
    EXPECT_EQ(MemoryFile::value("title", "titles: x"), std::nullopt);
    EXPECT_EQ(MemoryFile::value("title", " title: x"), std::nullopt);
    // The line break is turned into a space first and the result is then quoted for its colon, so
    // a value cannot start an entry of its own.
    EXPECT_EQ(MemoryFile::frontMatterValue("a\nb: c"), "\"a b: c\"");
}

TEST(MemoryFileTest, RenderOverExistingKeepsTheUsersText) {
    std::string existing = *MemoryFile::render(personMeta(), personOutput(), "old", kAt);
    // Puts a line of the user's between the front matter and the region, in place of the blank
    // line there. Rendering must keep that text as well as the text below the region.
    existing = ostrel::platform::text::replaceAll(existing, "---\n\n<!--", "---\nmy line above\n<!--");
    existing += "- private\nand more\r\n";
    // This also turns the one CR LF already present into CR CR LF, which the next line puts right.
    // After both steps the file has Windows line ends throughout.
    existing = ostrel::platform::text::replaceAll(existing, "\n", "\r\n");
    existing = ostrel::platform::text::replaceAll(existing, "\r\r\n", "\r\n");

    // Title, key and meeting count change, so a front matter carried over from the existing file
    // would be noticed.
    MemoryFileMeta meta = personMeta();
    meta.title = "Ada King";
    meta.key = "name:ada king";
    meta.meetings = 4;
    const auto rendered = MemoryFile::render(meta, personOutput(), "new", kAt, existing);
    ASSERT_TRUE(rendered.has_value());
    const std::string lf = ostrel::platform::text::normalizeCRLF(existing);
    // 23 is the length of the closing marker, so the tail starts directly behind it. It is
    // compared with line ends normalised, since render writes LF whatever the existing file uses.
    const std::string tail = lf.substr(lf.find("<!-- /ostrel:engine -->") + 23);
    EXPECT_TRUE(ostrel::platform::text::endsWith(*rendered, "<!-- /ostrel:engine -->" + tail));
    // The front matter is replaced as a whole, the user's line follows it unchanged, and the
    // region starts with the new writer. No blank line is put back where the user's line took its
    // place.
    EXPECT_TRUE(ostrel::platform::text::startsWith(*rendered, MemoryFile::frontmatter(meta) +
                                                                  "\nmy line above\n<!-- ostrel:engine v1 by=\"new\""));
    // Rendering over its own result gives the same bytes, so repeated runs with the same data
    // leave the file alone.
    EXPECT_EQ(MemoryFile::render(meta, personOutput(), "new", kAt, *rendered), rendered);

    // A CR before a CR LF leaves a new pair once the pair is gone; the line
    // ends are settled so the next render changes nothing.
    const auto stray = MemoryFile::render(meta, personOutput(), "new", kAt, *rendered + "x\r\r\ny\r\r\r\n");
    ASSERT_TRUE(stray.has_value());
    EXPECT_TRUE(ostrel::platform::text::endsWith(*stray, "and more\nx\ny\n"));
    EXPECT_EQ(MemoryFile::render(meta, personOutput(), "new", kAt, *stray), stray);

    // Without a front matter everything above the region stays below the new one.
    const auto bare = MemoryFile::render(meta, personOutput(), "new", kAt,
                                         "hello\n<!-- ostrel:engine v1 by=\"x\" -->\nold\n<!-- /ostrel:engine -->");
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(ostrel::platform::text::startsWith(*bare, MemoryFile::frontmatter(meta) + "\n\nhello\n<!-- ostrel"));
    // The existing text has no line end after the closing marker, and none is added. Notes and
    // Corrections headings are not added to an existing file either.
    EXPECT_TRUE(ostrel::platform::text::endsWith(*bare, "Ask your Claude to go further.\n<!-- /ostrel:engine -->"));

    // The region is opened and never closed, so its end is unknown and the user's text cannot be
    // told from the engine's. Render gives nothing instead of guessing.
    EXPECT_EQ(MemoryFile::render(meta, personOutput(), "new", kAt, "---\nx\n---\n<!-- ostrel:engine v1 by=\"x\" -->\n"),
              std::nullopt);
    // Text without a region is refused too, unlike blank text, which counts as a new file. A
    // caller must handle this empty result and not write over the notes.
    EXPECT_EQ(MemoryFile::render(meta, personOutput(), "new", kAt, "just notes"), std::nullopt);
}

TEST(MemoryFileTest, ParsesWhatItWrites) {
    // The new list item lands under "## Corrections" because that heading is the last line of the
    // file.
    const auto parsed = MemoryFile::parse(kPersonFile + "- alias: Countess\n");
    ASSERT_TRUE(parsed.has_value());
    MemoryFileMeta expected = personMeta();
    expected.series.reset(); // person files carry none
    expected.members.clear();
    // The alias from the corrections is not merged into the front matter's aliases: meta still has
    // only "Ada" and "A. L.", and "Countess" is reported separately below.
    EXPECT_EQ(parsed->meta, expected);
    // The engine text is what stands between the marker lines. It excludes both markers but keeps
    // the line end of its last line.
    EXPECT_TRUE(ostrel::platform::text::startsWith(parsed->engineText, "## Who they are\n"));
    EXPECT_TRUE(ostrel::platform::text::endsWith(parsed->engineText, "Ask your Claude to go further.\n"));
    EXPECT_EQ(parsed->corrections, (std::vector<ostrel::Correction>{ostrel::Correction::alias("Countess")}));
    EXPECT_EQ(MemoryFile::parse(ostrel::platform::text::replaceAll(kPersonFile, "\n", "\r\n")),
              MemoryFile::parse(kPersonFile));

    // The open item reads back through the region parser.
    const auto line = ostrel::MemoryRegionParser::parseLine(
        "- You owe: send the deck, due Tue Mar 4 [Weekly sync, 2025-03-04] · id c-0000abcd");
    ASSERT_TRUE(line.has_value());
    // The source tag and the id are split off, while the direction prefix and the due date stay
    // part of the text. A caller that wants those two apart has to take them from the words.
    EXPECT_EQ(line->text, "You owe: send the deck, due Tue Mar 4");
    EXPECT_EQ(line->sources, (std::vector<ostrel::MemoryRegionParser::Source>{{"Weekly sync", "2025-03-04"}}));
    EXPECT_EQ(line->followUpID, "c-0000abcd");
    EXPECT_FALSE(line->readsAs);
}

// The corrections are read below the region, where the notes are: a
// "## Corrections" in the user's text above the region is that text's own.
TEST(MemoryFileTest, CorrectionsAreReadBelowTheRegion) {
    // Just the entries these cases need. The front matter closes with a blank line behind it, so
    // what follows starts a new line.
    const std::string front = "---\ntitle: Ada\nsource: Ostrel Memory\nkind: person\nkey: name:ada\n---\n\n";
    // There is no line end after the closing marker, so each case decides what comes directly
    // behind it. One of them puts the heading on the marker's own line.
    const std::string region =
        "<!-- ostrel:engine v1 by=\"O\" at=\"2026-03-04T15:30:00Z\" sources=\"1\" -->\n"
        "## Who they are\n- Ada\n<!-- /ostrel:engine -->";
    using ostrel::Correction;
    // With a region in the file, only a heading that starts a line below it counts; "above and
    // below" therefore gives private and not the alias. Without a region there is nothing to be
    // below of, and the heading is read wherever it stands.
    const struct {
        const char* name;
        std::string text;
        std::vector<Correction> expected;
    } cases[] = {
        {"below", front + region + "\n\n## Notes\nx\n\n## Corrections\n- private\n", {Correction::isPrivate()}},
        {"above and below",
         front + "## Corrections\n- alias: Bo\n\n" + region + "\n\n## Corrections\n- private\n",
         {Correction::isPrivate()}},
        {"above only", front + "## Corrections\n- alias: Bo\n\n" + region + "\n\n## Notes\nx\n", {}},
        {"not at a line start behind the marker", front + region + "## Corrections\n- private\n", {}},
        {"no region: anywhere", front + "## Corrections\n- private\n", {Correction::isPrivate()}},
    };
    for (const auto& c : cases) {
        const auto parsed = MemoryFile::parse(c.text);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->corrections, c.expected) << c.name;
    }
}

TEST(MemoryFileTest, ParseReadsFrontMatterLeniently) {
    // The front matter is left open here. The loop adds the lines under test and then the closing
    // dashes.
    const std::string head = "---\nsource: Ostrel Memory\nkind: thread\nkey: thread:x\n";
    struct Case {
        std::string front;
        int64_t meetings;
        std::vector<std::string> aliases;
        std::optional<std::string> series;
    };
    // The meetings value must be a whole number with at most one sign. Anything else counts as 0,
    // and so does a number of twenty nines, which does not fit 64 bits. List items belong to the
    // entry directly above them: "series: Weekly" ends the alias list, so "stray" goes nowhere,
    // and an alias on the entry's own line does not open a list.
    const Case cases[] = {
        {"meetings: 3x\n", 0, {}, std::nullopt},
        {"meetings:\n", 0, {}, std::nullopt},
        {"meetings: +3\n", 3, {}, std::nullopt},
        {"meetings: -2\n", -2, {}, std::nullopt},
        {"meetings: +-3\n", 0, {}, std::nullopt},
        {"meetings: -+3\n", 0, {}, std::nullopt},
        {"meetings: ++3\n", 0, {}, std::nullopt},
        {"meetings: -\n", 0, {}, std::nullopt},
        {"meetings: 99999999999999999999\n", 0, {}, std::nullopt},
        {"aliases: []\n", 0, {}, std::nullopt},
        {"aliases:\n  - a\n  - \"b: c\"\nseries: Weekly\n  - stray\n", 0, {"a", "b: c"}, "Weekly"},
        {"aliases:   \n  - a\nother: x\n  - not an alias\n", 0, {"a"}, std::nullopt},
        {"aliases: a\n  - not an alias\n", 0, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.front);
        const auto parsed = MemoryFile::parse(head + c.front + "---\n");
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->meta.meetings, c.meetings);
        EXPECT_EQ(parsed->meta.aliases, c.aliases);
        EXPECT_EQ(parsed->meta.series, c.series);
        // These files have no region. That is not an error, and the engine text is just empty.
        EXPECT_EQ(parsed->engineText, "");
    }
    // In order: closing dashes without a line end, an unknown kind, an empty key, another source,
    // a line before the front matter, and an empty front matter that has already ended before the
    // entries come. In the last case the entries are ordinary text, however much they look like
    // front matter.
    const std::string refused[] = {
        "---\nsource: Ostrel Memory\nkind: person\nkey: name:x\n---",
        "---\nsource: Ostrel Memory\nkind: team\nkey: name:x\n---\n",
        "---\nsource: Ostrel Memory\nkind: person\nkey:\n---\n",
        "---\nsource: Ostrel Before\nkind: person\nkey: name:x\n---\n",
        "x\n---\nsource: Ostrel Memory\nkind: person\nkey: name:x\n---\n",
        "---\n---\nsource: Ostrel Memory\nkind: person\nkey: name:x\n---\n",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MemoryFile::parse(text), std::nullopt);
    }
    // The declaration may stand below the front matter.
    const auto below = MemoryFile::parse("---\nkind: person\nkey: name:x\n---\nsource: Ostrel Memory\n");
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(below->meta.key, "name:x");
    // The declaration must be a complete line. CR LF ends one as well as LF does, but the end of
    // the text does not, which is why the next check is false.
    EXPECT_TRUE(MemoryFile::declares("---\r\nsource: Ostrel Memory\r\n"));
    EXPECT_FALSE(MemoryFile::declares("---\nsource: Ostrel Memory"));
}

TEST(MemoryFileTest, HostileValuesCannotReshapeTheFile) {
    struct Case {
        const char* name;
        MemoryFileMeta meta;
        ConsolidateOutput output;
        std::string writer;
        std::string written;
    };
    // The plain values that the cases start from. Each case changes one place, so a failure points
    // to the part that writes it.
    const MemoryFileMeta meta{.title = "Ada",
                              .kind = FactKind::person,
                              .key = "name:ada",
                              .firstSeen = "2025-01-01",
                              .lastSeen = "2025-01-02",
                              .meetings = 1};
    const ConsolidateOutput output{.kind = FactKind::person, .throughLine = "Story"};
    // The base is taken by value, so a change made for one case does not reach the shared meta and
    // output or the other cases.
    auto with = [](auto base, auto change) {
        change(base);
        return base;
    };
    // Three measures are at work. Line breaks become spaces, so a value cannot begin a heading, an
    // entry or a closing dash line. "<!--" is broken up into "<! --", so it cannot act as a
    // marker. A through-line has a line of its own without a dash in front, so a leading "##" gets
    // a backslash.
    const Case cases[] = {
        {"title", with(meta, [](MemoryFileMeta& m) { m.title = "Sync\nkey: name:other"; }), output, "Ostrel",
         "\ntitle: \"Sync key: name:other\"\n"},
        {"not sure", meta, with(output, [](ConsolidateOutput& o) { o.notSure = {"<!-- /ostrel:engine -->"}; }),
         "Ostrel", "\n- <! -- /ostrel:engine -->\n"},
        {"who", meta,
         with(output,
              [](ConsolidateOutput& o) {
                  // Both the words and the source carry a heading behind a line break. The source
                  // also has the form of a tag with a comma, but "x" is no date.
                  o.who = {{"a\n## Notes\nb", {"[s\n## Corrections, x]"}}};
              }),
         "Ostrel", "\n- a ## Notes b [s ## Corrections, x]\n"},
        {"through-line", meta, with(output, [](ConsolidateOutput& o) { o.throughLine = "## Corrections"; }), "Ostrel",
         "\n\\## Corrections\n"},
        {"writer", meta, output, "Bot\n<!-- ostrel:engine v1 x", "by=\"Bot <! -- ostrel:engine v1 x\""},
        {"alias", with(meta, [](MemoryFileMeta& m) { m.aliases = {"x\n---\nkind: thread"}; }), output, "Ostrel",
         "\n  - \"x --- kind: thread\"\n"},
        {"open", meta,
         with(output,
              [](ConsolidateOutput& o) {
                  // Text, due and follow-up id are each put on one line separately, since they all
                  // end up in the same item line.
                  o.open = {ConsolidateOpen{.text = "t\n## Notes",
                                            .direction = Direction::other,
                                            .due = "x\n## Notes",
                                            .followUpID = "c-1\n## Notes"}};
              }),
         "Ostrel", "\n- t ## Notes, due x ## Notes · id c-1 ## Notes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dereferencing is right here because no case has a blank key or an unreadable time, which
        // are what render refuses for a new file.
        std::string file = *MemoryFile::render(c.meta, c.output, c.writer, kAt);
        EXPECT_NE(file.find(c.written), std::string::npos) << file;
        // The file ends with its real Corrections heading, so this line belongs there. If a value
        // had produced an earlier "## Corrections" line, the corrections or the notes read below
        // would differ.
        file += "- private\n";
        // Writes a notes body through the notes code, which must find the real Notes heading and
        // not one that came from a value.
        file = ostrel::MemoryNotes::replacing("keep me", file);

        const auto parsed = MemoryFile::parse(file);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->meta.key, c.meta.key);
        EXPECT_EQ(parsed->meta.kind, FactKind::person);
        EXPECT_EQ(parsed->corrections, (std::vector<ostrel::Correction>{ostrel::Correction::isPrivate()}));
        EXPECT_EQ(ostrel::MemoryNotes::body(file), "keep me");

        const auto again = MemoryFile::render(c.meta, c.output, c.writer, kAt, file);
        ASSERT_TRUE(again.has_value());
        // The user's additions survive a render of the same values byte for byte, so escaped
        // values are not escaped a second time.
        EXPECT_EQ(*again, file);
    }
}

TEST(MemoryFileTest, ThroughLineReadsBackAsWritten) {
    // The through-line is prose: a text that the region reader would take for
    // a heading, a list line, a placeholder or the closing line is escaped on
    // writing and read back as written.
    const std::pair<std::string, std::string> cases[] = {
        {"## Corrections", "## Corrections"},
        {"\u3000## Who they are", "## Who they are"},
        {"#1 priority", "#1 priority"},
        {"\\## Already escaped", "\\## Already escaped"},
        {"\\(none)", "\\(none)"},
        {"- not an item", "- not an item"},
        {"(none)", "(none)"},
        {"Ask your Claude to go further.", "Ask your Claude to go further."},
        {"Started as a contact", "Started as a contact"},
        {" \n ", ""},
    };
    for (const auto& [written, read] : cases) {
        SCOPED_TRACE(written);
        ConsolidateOutput output = personOutput();
        output.throughLine = written;
        const auto sections = ostrel::MemoryRegionParser::sections(MemoryFile::regionContent(output));
        // A person file has four sections, with the through-line second. More or fewer would mean
        // that the text was taken for a heading.
        ASSERT_EQ(sections.size(), 4u);
        EXPECT_EQ(sections[1].title, "The through-line");
        EXPECT_EQ(sections[1].prose, read);
        // A through-line such as "- not an item" must stay prose and must not turn into an item
        // line.
        EXPECT_TRUE(sections[1].lines.empty());
        // The section after it still has its title, so the text did not run on into the next one.
        EXPECT_EQ(sections[2].title, "Open between you");
    }
}

TEST(MemoryFileTest, ItemLinesReadBackAsWritten) {
    // Each item alone in its section: the line written, and the line the
    // region reader gives back (words, sources, follow-up id).
    using Line = ostrel::MemoryRegionParser::Line;
    // A Line is given as its words, its sources, whether it had the "Reads as:" mark, and its
    // follow-up id.
    struct Case {
        const char* name;
        ConsolidateOutput output;
        const char* written;
        Line read;
    };
    // Only the through-line is set, so the other sections show "(none)" and yield no lines. The
    // single line read back is then the one a case adds.
    const ConsolidateOutput thread{.kind = FactKind::thread, .throughLine = "Story"};
    auto with = [&](auto change) {
        ConsolidateOutput output = thread;
        change(output);
        return output;
    };
    const Case cases[] = {
        {"words that begin with the read mark", with([](ConsolidateOutput& o) {
             // The reader strips a leading "Reads as:" and sets readsAs. The backslash in front
             // makes it ordinary words, so they come back whole and the flag stays false.
             o.whatThisIs = {{"Reads as: a launch", {"[Sync, 2025-03-04]"}}};
         }),
         "- \\Reads as: a launch [Sync, 2025-03-04]", Line{"Reads as: a launch", {{"Sync", "2025-03-04"}}, false, {}}},
        {"a title with brackets", with([](ConsolidateOutput& o) {
             // Brackets inside a title are escaped, so the reader can tell them from the two that
             // enclose the tag. The date is still split off at the last comma part.
             o.whatThisIs = {{"Pricing", {"[[EXT] Pricing sync, 2026-02-01]"}}};
         }),
         "- Pricing [\\[EXT\\] Pricing sync, 2026-02-01]",
         Line{"Pricing", {{"[EXT] Pricing sync", "2026-02-01"}}, false, {}}},
        {"a tag in the words", with([](ConsolidateOutput& o) {
             // Written bare, the tag in the sentence would be read as a source and the words would
             // end at "Send the notes of". Escaping its opening bracket is enough, and the real
             // tag behind the words still counts.
             o.open = {ConsolidateOpen{.text = "Send the notes of [Budget review, 2026-02-01] to Mirel",
                                       .direction = Direction::userOwes,
                                       .due = "2026-03-06",
                                       .followUpID = "c-0000abcd",
                                       .sources = {"[Sync, 2026-03-02]"}}};
         }),
         "- You owe: Send the notes of \\[Budget review, 2026-02-01] to Mirel, due Fri Mar 6 [Sync, 2026-03-02] "
         "\u00B7 id c-0000abcd",
         Line{"You owe: Send the notes of [Budget review, 2026-02-01] to Mirel, due Fri Mar 6",
              {{"Sync", "2026-03-02"}},
              false,
              "c-0000abcd"}},
        {"a backslash before a tag in the words",
         with([](ConsolidateOutput& o) { o.notSure = {"C:\\[x, 2026-02-01]"}; }), "- C:\\\\[x, 2026-02-01]",
         Line{"C:\\[x, 2026-02-01]", {}, false, {}}},
        {"words that end like a follow-up id",
         with([](ConsolidateOutput& o) { o.notSure = {"Chased \u00B7 id c-1234abcd"}; }),
         "- Chased \u00B7 id \\c-1234abcd", Line{"Chased \u00B7 id c-1234abcd", {}, false, {}}},
        {"an id-like end after a backslash",
         with([](ConsolidateOutput& o) { o.notSure = {"Chased \u00B7 id \\c-1234abcd"}; }),
         "- Chased \u00B7 id \\\\c-1234abcd", Line{"Chased \u00B7 id \\c-1234abcd", {}, false, {}}},
        {"a decider that ends like an id", with([](ConsolidateOutput& o) {
             // With no date and no sources the decider ends the line, just where a follow-up id
             // would stand. The line is therefore checked as a whole, not only the decision's
             // text.
             o.decisions = {{"Ship", "Ada \u00B7 id c-1234abcd", std::nullopt, {}}};
         }),
         "- Ship \u00B7 Ada \u00B7 id \\c-1234abcd", Line{"Ship \u00B7 Ada \u00B7 id c-1234abcd", {}, false, {}}},
        {"an id-like end before the id", with([](ConsolidateOutput& o) {
             // Only an id at the end of the line is read as one. A real id follows here, so the
             // id-like words before it need no backslash.
             o.open = {ConsolidateOpen{
                 .text = "Send \u00B7 id c-1234abcd", .direction = Direction::other, .followUpID = "c-0000abcd"}};
         }),
         "- Send \u00B7 id c-1234abcd \u00B7 id c-0000abcd",
         Line{"Send \u00B7 id c-1234abcd", {}, false, "c-0000abcd"}},
        {"a title ending in a backslash", with([](ConsolidateOutput& o) {
             // The backslash in the title is doubled. Otherwise the reader would take it for the
             // start of an escape and the title would come back without it.
             o.whatThisIs = {{"Pricing", {"[Sync\\, 2026-02-01]"}}};
         }),
         "- Pricing [Sync\\\\, 2026-02-01]", Line{"Pricing", {{"Sync\\", "2026-02-01"}}, false, {}}},
        {"a loose source after a dated one", with([](ConsolidateOutput& o) {
             // A source that is not a dated tag cannot be read back as a source, so it is written
             // with the words and moved in front of the dated ones. Left behind the tag it would
             // not be part of the text.
             o.whatThisIs = {{"Pricing", {"[Sync, 2026-02-01]", "the wiki page"}}};
         }),
         "- Pricing the wiki page [Sync, 2026-02-01]",
         Line{"Pricing the wiki page", {{"Sync", "2026-02-01"}}, false, {}}},
        {"a loose source before a dated one", with([](ConsolidateOutput& o) {
             // The loose source already comes first here, and the line is the same as in the case
             // before.
             o.whatThisIs = {{"Pricing", {"the wiki page", "[Sync, 2026-02-01]"}}};
         }),
         "- Pricing the wiki page [Sync, 2026-02-01]",
         Line{"Pricing the wiki page", {{"Sync", "2026-02-01"}}, false, {}}},
        {"words the previous reading takes for a tag",
         with([](ConsolidateOutput& o) { o.notSure = {"saved in [C:\\, 2026-02-01] first"}; }),
         "- saved in \\[C:\\, 2026-02-01] first", Line{"saved in [C:\\, 2026-02-01] first", {}, false, {}}},
        {"brackets that open no tag", with([](ConsolidateOutput& o) { o.notSure = {"Plan [beta] ready [v2, soon]"}; }),
         "- Plan [beta] ready [v2, soon]", Line{"Plan [beta] ready [v2, soon]", {}, false, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string region = MemoryFile::regionContent(c.output);
        // The line breaks on both sides make this match a whole line, so extra text before or
        // after the expected one fails.
        EXPECT_NE(region.find("\n" + std::string(c.written) + "\n"), std::string::npos) << region;
        std::vector<Line> lines;
        // Lines are gathered from all sections, so a stray line in another section would fail the
        // comparison too.
        for (const auto& section : ostrel::MemoryRegionParser::sections(region))
            lines.insert(lines.end(), section.lines.begin(), section.lines.end());
        EXPECT_EQ(lines, std::vector<Line>{c.read});
    }

    // An item without words is not written; its section shows "(none)".
    const std::string region = MemoryFile::regionContent(with([](ConsolidateOutput& o) {
        // The words decide: this item has a valid source, but with blank words there is nothing
        // for it to support and the item is left out.
        o.whatThisIs = {{" ", {"[Sync, 2025-03-04]"}}};
        o.notSure = {"\t"};
    }));
    EXPECT_NE(region.find("## What this is\n(none)\n"), std::string::npos) << region;
    EXPECT_NE(region.find("## Not sure\n(none)\n"), std::string::npos) << region;
}

// The escapes' counterpart: a line without backslashes reads exactly as
// the source and id patterns read it.
std::optional<ostrel::MemoryRegionParser::Line> patternReading(std::string_view body) {
    namespace text = ostrel::platform::text;
    using ostrel::MemoryRegionParser;
    std::string rest(body);
    MemoryRegionParser::Line line;
    // The id is taken off first because it stands behind the source tags. It is erased from the
    // text, so it does not count as words when a line has no sources.
    if (const auto id = MemoryRegionParser::idRE().firstMatch(rest)) {
        line.followUpID = id->group(1);
        rest.erase(id->groups[0]->bytes.location, id->groups[0]->bytes.length);
    }
    const auto cites = MemoryRegionParser::sourceRE().allMatches(rest);
    for (const auto& cite : cites) line.sources.push_back({cite.group(1), cite.group(2)});
    // The words end where the first tag begins, so text between or behind tags is not kept. This
    // is why the writer has to put loose sources in front of the tags.
    if (!cites.empty()) rest.resize(cites.front().groups[0]->bytes.location);
    std::string_view words = text::trimBlanks(rest);
    if (text::startsWith(words, "Reads as:")) {
        line.readsAs = true;
        // 9 is the length of "Reads as:". The blanks behind the mark are trimmed as well.
        words = text::trimBlanks(words.substr(9));
    }
    // A line without words is no line, even if it had a source or an id.
    if (words.empty()) return std::nullopt;
    line.text = std::string(words);
    return line;
}

TEST(MemoryFileTest, RandomItemsReadBackAsWritten) {
    namespace text = ostrel::platform::text;
    using ostrel::EngineRegion;
    using ostrel::MemoryRegionParser;
    using ostrel::SourcedText;
    ostrel::testing::RandomLineText random(36);
    // This list and the prefixes below are read with the same index, so their order must match:
    // userOwes goes with "You owe: " and other with the empty prefix.
    const Direction directions[] = {Direction::userOwes, Direction::owedToUser, Direction::question, Direction::other};
    const char* prefixes[] = {"You owe: ", "They owe you: ", "Unanswered: ", ""};
    // Dated tags, and now and then a source that is no dated tag: it is
    // written among the words, and read back with them.
    const std::vector<std::string> looseSources{"the wiki",       "see [beta]",  "C:\\",   "(draft)",
                                                "[Sync\\, soon]", "Reads as: x", "[Sync]", "\u00B7 id c-1234abcd"};
    // A second result of sources: the loose sources of the latest call, each with a space in
    // front. The next call clears it, so it has to be used before another item is made.
    std::string loose;
    auto sources = [&](std::vector<MemoryRegionParser::Source>& cited) {
        std::vector<std::string> tags;
        loose.clear();
        for (size_t s = 0, n = random.pick(3); s < n; ++s) {
            if (random.chance(4)) {
                tags.push_back(looseSources[random.pick(looseSources.size())]);
                loose += " " + tags.back();
                continue;
            }
            // The title is put on one line before it is stored, since that is how it is written.
            // The tag is built from the stored title, so the expected source and the input agree.
            cited.push_back({EngineRegion::singleLine(random.title()), random.date()});
            tags.push_back("[" + cited.back().title + ", " + cited.back().date + "]");
        }
        return tags;
    };
    // What comes back: the words on one line and trimmed; no line for none.
    auto back = [](std::vector<MemoryRegionParser::Line>& lines, const std::string& words,
                   std::vector<MemoryRegionParser::Source> cited, std::optional<std::string> id = std::nullopt) {
        const std::string_view trimmed = text::trimBlanks(words);
        if (!trimmed.empty()) lines.push_back({std::string(trimmed), std::move(cited), false, std::move(id)});
    };
    // An open item and the words its line reads back with.
    auto randomOpen = [&](std::vector<MemoryRegionParser::Source>& cited, std::string& words) {
        const size_t direction = random.pick(4);
        ConsolidateOpen item{.text = random.words(6), .direction = directions[direction]};
        if (random.chance(2)) item.due = random.chance(2) ? random.date() : random.words(2);
        if (random.chance(2)) item.followUpID = random.followUpID();
        item.sources = sources(cited);
        // Builds the expected words independently of the writer, in the order prefix, text, due
        // date, loose sources.
        words = prefixes[direction] + EngineRegion::singleLine(item.text);
        if (item.due) words += ", due " + EngineRegion::singleLine(ostrel::ISODate::shortForm(*item.due));
        // Whether an item has words is judged with the prefix and due date included. Blank text
        // under "You owe: " therefore still gives the line "You owe:", while with the empty prefix
        // and no due date the item has no line and its loose sources go with it.
        if (!text::trimBlanks(words).empty()) words += loose;
        return item;
    };
    size_t items = 0;
    for (int round = 0; round < 20000; ++round) {
        const bool person = random.chance(2);
        ConsolidateOutput output{.kind = person ? FactKind::person : FactKind::thread, .throughLine = "Story"};
        std::vector<MemoryRegionParser::Line> sourced, decisions, open, doubts;
        for (size_t i = 0, n = random.pick(3); i < n; ++i) {
            std::vector<MemoryRegionParser::Source> cited;
            // Values in braces are evaluated from left to right, so the words are drawn before the
            // sources and a run draws its random values in a fixed order.
            SourcedText item{random.words(6), sources(cited)};
            // Sourced items have no prefix, so the text alone must hold words. A loose source does
            // not make up for blank text.
            if (!text::trimBlanks(EngineRegion::singleLine(item.text)).empty())
                back(sourced, EngineRegion::singleLine(item.text) + loose, cited);
            (person ? output.who : output.whatThisIs).push_back(std::move(item));
        }
        for (size_t i = 0, n = person ? 0 : random.pick(3); i < n; ++i) {
            std::vector<MemoryRegionParser::Source> cited;
            ConsolidateDecision decision{random.words(4), random.words(2), std::nullopt, sources(cited)};
            if (random.chance(2)) decision.date = random.chance(2) ? random.date() : random.words(2);
            // The separating dot is always part of the words, so a decision has a line even when
            // its text and decider are both blank.
            std::string words =
                EngineRegion::singleLine(decision.text) + " \u00B7 " + EngineRegion::singleLine(decision.by);
            if (decision.date)
                words += " (" + EngineRegion::singleLine(ostrel::ISODate::monthDay(*decision.date)) + ")";
            back(decisions, words + loose, cited);
            output.decisions.push_back(std::move(decision));
        }
        for (size_t i = 0, n = random.pick(3); i < n; ++i) {
            std::vector<MemoryRegionParser::Source> cited;
            std::string words;
            ConsolidateOpen item = randomOpen(cited, words);
            // The id is copied here, before the item is moved into the output on the next line.
            back(open, words, cited, item.followUpID);
            output.open.push_back(std::move(item));
        }
        for (size_t i = 0, n = random.pick(3); i < n; ++i) {
            output.notSure.push_back(random.words(6));
            back(doubts, EngineRegion::singleLine(output.notSure.back()), {});
        }
        const std::string region = MemoryFile::regionContent(output);
        const auto sections = MemoryRegionParser::sections(region);
        // One entry for each section, in file order. The through-line has no lines, and a thread
        // has its decisions at index 2, between the through-line and the open items.
        std::vector<std::vector<MemoryRegionParser::Line>> expected{sourced, {}, open, doubts};
        if (!person) expected.insert(expected.begin() + 2, decisions);
        // The count is checked before the loop, which uses one index for both lists. ASSERT ends
        // the test at the first bad round and prints the region that shows it.
        ASSERT_EQ(sections.size(), expected.size()) << region;
        for (size_t i = 0; i < sections.size(); ++i) ASSERT_EQ(sections[i].lines, expected[i]) << region;
        items += output.who.size() + output.whatThisIs.size() + output.decisions.size() + output.open.size() +
                 output.notSure.size();
    }
    ::testing::Test::RecordProperty("items", static_cast<int>(items));

    // An item without backslashes that the patterns read back right is
    // written as it always was.
    size_t unchanged = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<MemoryRegionParser::Source> cited;
        std::string words;
        const ConsolidateOpen item = randomOpen(cited, words);
        // A loose source is moved in front of the tags, so joining the sources in their given
        // order, as done below, would not give the line the writer makes.
        if (!loose.empty()) continue;
        std::string plain = words;
        for (const std::string& tag : item.sources) plain += " " + tag;
        if (item.followUpID) plain += " \u00B7 id " + *item.followUpID;
        // Backslashes are always subject to escaping, and line breaks become spaces. Neither can
        // come out unchanged, so these items say nothing about plain ones.
        if (plain.find('\\') != std::string::npos || plain.find_first_of("\n\r\f\v") != std::string::npos) continue;
        std::vector<MemoryRegionParser::Line> expected;
        back(expected, words, cited, item.followUpID);
        // Items without words are not written, so there is no line to compare.
        if (expected.size() != 1) continue;
        // The reader trims the whole line, so blanks after the dash stay.
        if (patternReading(text::trimBlanks("- " + plain).substr(2)) != expected.front()) continue;
        // The filters above could skip every round unnoticed. The count is recorded so a run shows
        // how many items were really compared.
        ++unchanged;
        const std::string region = MemoryFile::regionContent(
            ConsolidateOutput{.kind = FactKind::person, .throughLine = "Story", .open = {item}});
        // The patterns alone read the plain line back right, so a backslash added here would be
        // one too many and would change lines that need no escape.
        ASSERT_NE(region.find("\n- " + plain + "\n"), std::string::npos) << region;
    }
    ::testing::Test::RecordProperty("unchanged", static_cast<int>(unchanged));

    // Lines without backslashes: as the patterns read them.
    size_t unescaped = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string body = random.words(8);
        // Adds a well-formed id to some bodies, so the id part of the patterns is tested along
        // with the words.
        if (random.chance(3)) body += " \u00B7 id " + random.followUpID();
        if (body.find('\\') != std::string::npos || body.find('\n') != std::string::npos) continue;
        body = std::string(text::trimBlanks(body));
        // The bodies can be blank or hold tags and "Reads as:" marks. Both readers must agree
        // there too, also on giving no line at all.
        ASSERT_EQ(MemoryRegionParser::parseLine("- " + body), patternReading(body)) << body;
        ++unescaped;
    }
    ::testing::Test::RecordProperty("unescaped", static_cast<int>(unescaped));
}

TEST(MemoryFileTest, FileNamesAndFolders) {
    struct Case {
        std::string display;
        std::string name;
    };
    // Slashes, colons, backslashes and control characters become "-". The name is trimmed first
    // and then cut to 80 characters, so the cut after 79 x and a space leaves that space in place.
    // The text with a NUL needs its length given, as it would otherwise end at "a", and "c\n" is a
    // separate literal so that the c is not read as part of the hex escape before it.
    const Case cases[] = {
        {"A/B: C\\D", "A-B- C-D.md"},
        {" \n\t ", "Unnamed.md"},
        {"", "Unnamed.md"},
        {std::string(100, 'x'), std::string(80, 'x') + ".md"},
        {std::string(79, 'x') + " yz", std::string(79, 'x') + " .md"},
        {std::string("a\0b", 3) + "\x7f\x1b" + "c\n", "a-b--c.md"},
        {"..", "...md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(MemoryFile::fileName(c.display), c.name);
    }
    EXPECT_EQ(MemoryFile::subfolder(FactKind::person), "People");
    EXPECT_EQ(MemoryFile::subfolder(FactKind::thread), "Threads");
}

} // namespace
