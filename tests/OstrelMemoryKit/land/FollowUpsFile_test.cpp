// "Follow Ups.md": new files, row lines, rewrites around the user's text,
// hostile row text, quote clipping and the front matter read back.
#include "OstrelMemoryKit/Land/FollowUpsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

// Falls on a whole second, so a file stamped with it reads back as the same instant; the front
// matter keeps no fraction of a second.
const platform::Instant updated = testing::at("2026-03-04T15:30:00Z");

// Base row that the tests copy and then alter. It sets no due date, spoken due, recurrence or
// status, so unchanged it renders as a live row saying "no date".
FollowUpRow deck() {
    return {.id = "c-1a2b3c4d",
            .direction = CommitmentDirection::userOwes,
            .what = "Send the deck",
            .who = "Mirel Valdt",
            .whoKey = "name:mirel valdt",
            .said = "2026-03-04",
            .quote = "I'll send the deck by Thursday",
            .sourceTitle = "Pricing sync",
            .sourceDate = "2026-03-04",
            .meetingKey = "m-0000000000000001"};
}

// Counts newline characters, so a last line without one would not be counted.
size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(FollowUpsFileTest, NewFileForAnEmptyLedger) {
    // The default ledger has no rows and zero meetings read; nullopt stands for no existing file,
    // which takes the path that writes a whole new one.
    const auto text = FollowUpsFile::render(FollowUpsLedger{}, "Claude Sonnet 4.6", updated, std::nullopt);
    ASSERT_TRUE(text);
    // Size, line count and hash together pin every byte of the empty layout, so any change to a
    // heading, a blank line or the intro fails here. The checks on the start and end below then
    // help to show where the text moved.
    EXPECT_EQ(text->size(), 585u);
    EXPECT_EQ(lineCount(*text), 36u);
    EXPECT_EQ(platform::sha256Hex(*text), "c6ff4604c6ab2a41dec27d5045a64d0ed77b18eebc3a2af5d3e600979108f7e3");
    EXPECT_TRUE(
        text->starts_with("---\ntitle: Follow Ups\nsource: Ostrel Follow Ups\nupdated: 2026-03-04T15:30:00Z\n"
                          "meetings_read: 0\nschema: ostrel/follow-ups/v2\n---\n"
                          "<!-- ostrel:engine v1 by=\"Claude Sonnet 4.6; laid out by Ostrel\" "
                          "at=\"2026-03-04T15:30:00Z\" sources=\"0\" -->\n"
                          "Rows are what Claude Sonnet 4.6 found in your meetings, laid out by Ostrel. "
                          "Every row quotes its source.\n\n## You owe, late\n(none)\n"));
    // Only a new file is given this empty Corrections heading below the region. An empty Older
    // section says "(none)" and leaves out the note it carries when it has rows.
    EXPECT_TRUE(text->ends_with("\n## Older\n(none)\n<!-- /ostrel:engine -->\n\n## Corrections\n"));
    // Blank-only existing text is a new file too.
    EXPECT_EQ(FollowUpsFile::render(FollowUpsLedger{}, "Claude Sonnet 4.6", updated, std::string_view(" \n\t\r\n")),
              text);
}

// In the open marker the writer's name sits inside by="...", where a double quote would end the
// value early. The intro sentence has no such limit and keeps the name as given.
TEST(FollowUpsFileTest, WriterQuotesBecomeSingleInTheOpenLineOnly) {
    FollowUpsLedger ledger;
    ledger.meetingsRead = 3;
    const auto text = FollowUpsFile::render(ledger, "The \"fast\" one", updated, std::nullopt);
    ASSERT_TRUE(text);
    // The ledger's one count of meetings appears twice in the file: as sources in the marker here
    // and as meetings_read in the front matter.
    EXPECT_NE(text->find("by=\"The 'fast' one; laid out by Ostrel\" at=\"2026-03-04T15:30:00Z\" sources=\"3\" -->"),
              std::string::npos);
    EXPECT_NE(text->find("Rows are what The \"fast\" one found"), std::string::npos);
    EXPECT_NE(text->find("\nmeetings_read: 3\n"), std::string::npos);
}

TEST(FollowUpsFileTest, RowLinesByStatus) {
    // Dates are shown relative to this day's year: "2026-03-04" becomes "Mar 4", while
    // "2025-12-30" keeps its year as "Dec 30, 2025".
    const std::string today = "2026-03-10";
    // Shared opening and ending of most expected lines. The middle part, which says when the row
    // is due or how it moved, is what the status and due fields change.
    const std::string head = "- **Send the deck** \u00B7 to Mirel Valdt \u00B7 said Mar 4 \u00B7 ";
    const std::string tail =
        " \u00B7 \"I'll send the deck by Thursday\" [Pricing sync, 2026-03-04] \u00B7 id c-1a2b3c4d";
    struct Case {
        const char* name;
        FollowUpRow row;
        std::string line;
    };
    std::vector<Case> cases;
    // Each push_back copies r into its case, so r can go on being altered without touching the
    // cases already listed. Fields stay set until r is reset from deck().
    FollowUpRow r = deck();
    r.due = "2026-03-12";
    cases.push_back({"live", r, head + "due Mar 12" + tail});
    // An empty quote drops its quotation marks too, but the source bracket stays and only one
    // blank stands before it.
    r.quote = "";
    cases.push_back(
        {"live without quote", r, head + "due Mar 12 \u00B7 [Pricing sync, 2026-03-04] \u00B7 id c-1a2b3c4d"});
    r = deck();
    // Spoken words are shown as they are, without the "due" that goes before a real date.
    r.dueRaw = "next week";
    cases.push_back({"live with spoken due only", r, head + "next week" + tail});
    cases.push_back({"live without any due", deck(), head + "no date" + tail});
    r = deck();
    r.due = "2026-03-09";
    // One day takes the singular "day". The counts agree with today: March 10 less March 9 is 1,
    // and less March 7 is 3.
    r.status = FollowUpRow::Late{1};
    cases.push_back({"late one day", r, head + "due Mar 9 \u00B7 1 day late" + tail});
    r.due = "2026-03-07";
    r.status = FollowUpRow::Late{3};
    cases.push_back({"late three days", r, head + "due Mar 7 \u00B7 3 days late" + tail});
    r = deck();
    // The count and first date go between "said" and the due part. The ids of the joined
    // commitments are not printed; the line still ends with the row's own id.
    r.recurrence = FollowUpRow::Recurrence{3, "2025-12-30", {"c-1a2b3c4d", "c-2", "c-3"}};
    cases.push_back({"recurring", r, head + "came up 3 times since Dec 30, 2025 \u00B7 no date" + tail});
    r = deck();
    // The third field decides the wording: this constant gives "marked done ... by you" with no
    // quote or source, while another value is taken as a meeting title and gives "confirmed done".
    r.status = FollowUpRow::Done{"2026-03-08", "", std::string(FollowUpRow::markedByYou)};
    cases.push_back({"done by you", r,
                     "- **Send the deck** \u00B7 to Mirel Valdt \u00B7 promised Mar 4, marked done Mar 8 by you "
                     "\u00B7 id c-1a2b3c4d"});
    // The quote and bracket now come from the closing meeting and the done date, not from the
    // row's first source. The recurrence set below leaves no trace in a done line.
    r.status = FollowUpRow::Done{"2026-03-08", "Sent it", "Weekly sync"};
    r.recurrence = FollowUpRow::Recurrence{2, "2026-01-02", {"c-1a2b3c4d", "c-2"}};
    cases.push_back({"done in a meeting", r,
                     "- **Send the deck** \u00B7 to Mirel Valdt \u00B7 promised Mar 4, confirmed done Mar 8 \u00B7 "
                     "\"Sent it\" [Weekly sync, 2026-03-08] \u00B7 id c-1a2b3c4d"});
    r = deck();
    r.quote = "";
    // The old date comes first, then the new one; a missing new date reads "no date". The bracket
    // right after the arrow names the meeting where it moved, and the row's first source follows
    // separately.
    r.status = FollowUpRow::Renegotiated{"2026-03-06", std::nullopt, "Weekly sync", "2026-03-08"};
    cases.push_back({"moved to no date", r,
                     "- **Send the deck** \u00B7 to Mirel Valdt \u00B7 said Mar 4 \u00B7 Mar 6 \u2192 no date [Weekly "
                     "sync, 2026-03-08] \u00B7 [Pricing sync, 2026-03-04] \u00B7 id c-1a2b3c4d"});
    r = deck();
    r.dueRaw = "Friday";
    // With no old date the row's spoken due, "Friday", stands to the left of the arrow.
    r.status = FollowUpRow::Renegotiated{std::nullopt, "2026-03-20", "Weekly sync", "2026-03-08"};
    cases.push_back({"moved from spoken words", r,
                     head + "Friday \u2192 Mar 20 [Weekly sync, 2026-03-08] \u00B7 \"I'll send the deck by "
                            "Thursday\" [Pricing sync, 2026-03-04] \u00B7 id c-1a2b3c4d"});
    r = deck();
    // An uncertain row is not bold, spells out who owes whom in brackets and has no due part, not
    // even "no date".
    r.status = FollowUpRow::NotSure{};
    cases.push_back(
        {"not sure, you owe", r, "- Reads as: Send the deck (you owe Mirel Valdt) \u00B7 said Mar 4" + tail});
    r.direction = CommitmentDirection::owedToUser;
    cases.push_back(
        {"not sure, owed to you", r, "- Reads as: Send the deck (Mirel Valdt owes you) \u00B7 said Mar 4" + tail});
    r = deck();
    r.direction = CommitmentDirection::owedToUser;
    // A promise from the year before today's gets its year, and the other direction turns "to"
    // into "from".
    r.said = "2025-11-02";
    cases.push_back({"owed, other year", r,
                     "- **Send the deck** \u00B7 from Mirel Valdt \u00B7 said Nov 2, 2025 \u00B7 no date" + tail});
    for (const Case& c : cases) EXPECT_EQ(FollowUpsFile::rowLine(c.row, today), c.line) << c.name;
}

TEST(FollowUpsFileTest, DoubledBlankBeforeABracketIsClosedUpEvenInWhat) {
    // Kept as laid out: the replacement runs over the whole line.
    FollowUpRow r = deck();
    // Two blanks stand between the dot and the bracket. A live line closes them up to one,
    // wherever in the line they occur.
    r.what = "Ship \u00B7  [draft]";
    EXPECT_TRUE(FollowUpsFile::rowLine(r, "2026-03-10").starts_with("- **Ship \u00B7 [draft]** "));
    // Done lines do not go through that replacement, so the same text keeps both blanks.
    r.status = FollowUpRow::Done{"2026-03-08", "", "marked by you"};
    EXPECT_TRUE(FollowUpsFile::rowLine(r, "2026-03-10").starts_with("- **Ship \u00B7  [draft]** "));
}

// The note under Older appears only when the section has rows, and it comes before them.
TEST(FollowUpsFileTest, OlderSectionCarriesItsNote) {
    FollowUpsLedger ledger;
    ledger.today = "2026-03-10";
    ledger.older.push_back(deck());
    ledger.closed.push_back(deck());
    ledger.closed.back().status = FollowUpRow::Done{"2026-03-08", "", "marked by you"};
    const std::string content = FollowUpsFile::regionContent(ledger, "W");
    // Checks the joint between sections as well: one blank line after the last row, then the next
    // heading, with "(none)" under a section that has no rows.
    EXPECT_NE(content.find("\n## Closed recently\n- **Send the deck** \u00B7 to Mirel Valdt \u00B7 promised Mar 4, "
                           "marked done Mar 8 by you \u00B7 id c-1a2b3c4d\n\n## Not sure\n(none)\n"),
              std::string::npos);
    EXPECT_TRUE(
        content.ends_with("\n## Older\nNobody has mentioned these in 90 days. They stay here until you close "
                          "them.\n" +
                          FollowUpsFile::rowLine(deck(), "2026-03-10") + "\n"));
}

TEST(FollowUpsFileTest, RewriteKeepsTheUserTextAndReplacesFrontMatterAndRegion) {
    // Uses CRLF throughout, has a front matter key the writer does not know, and holds user text
    // both above and below the region, so one rewrite shows what is kept, replaced and normalised.
    const std::string old =
        "---\r\ntitle: Follow Ups\r\nsource: Ostrel Follow Ups\r\nmine: keep?\r\n---\r\n"
        "My own paragraph.\r\n\r\n"
        "<!-- ostrel:engine v1 by=\"Old\" at=\"2026-01-01T00:00:00Z\" sources=\"1\" -->\r\n"
        "old rows\r\n<!-- /ostrel:engine -->\r\n\r\n## Corrections\r\n- done: c-1a2b3c4d on "
        "2026-03-01\r\nnotes below\r\n";
    FollowUpsLedger ledger;
    ledger.today = "2026-03-10";
    ledger.meetingsRead = 2;
    ledger.youOweLive.push_back(deck());
    const auto text = FollowUpsFile::render(ledger, "W", updated, std::string_view(old));
    ASSERT_TRUE(text);
    // Line ends come out as LF everywhere. The front matter string has no final newline, hence the
    // one added here, while the region content ends with its own, so the close marker follows
    // directly.
    const std::string expected = FollowUpsFile::frontmatter(updated, 2) + "\nMy own paragraph.\n\n" +
                                 EngineRegion::openMarker("W; laid out by Ostrel", updated, 2) + "\n" +
                                 FollowUpsFile::regionContent(ledger, "W") +
                                 "<!-- /ostrel:engine -->\n\n## Corrections\n- done: c-1a2b3c4d on "
                                 "2026-03-01\nnotes below\n";
    EXPECT_EQ(*text, expected);
    // The front matter is replaced as a whole, not merged, so keys the user added there are lost.
    EXPECT_EQ(text->find("mine:"), std::string::npos);
    // Rendering over the result again changes nothing.
    EXPECT_EQ(FollowUpsFile::render(ledger, "W", updated, std::string_view(*text)), text);
}

// Decides what counts as front matter above the region. Only a block closed before the open marker
// is replaced; an unclosed "---" is treated as user text and kept under the new front matter.
TEST(FollowUpsFileTest, RewriteOfOddFrontMatters) {
    const std::string region =
        "<!-- ostrel:engine v1 by=\"Old\" at=\"2026-01-01T00:00:00Z\" sources=\"1\" -->\n"
        "x\n<!-- /ostrel:engine -->\n";
    const std::string front = FollowUpsFile::frontmatter(updated, 0) + "\n";
    struct Case {
        const char* name;
        std::string before;
        std::string kept;
    };
    const Case cases[] = {
        {"empty front matter", "---\n---\n", ""},
        {"empty front matter then text", "---\n---\nabove\n", "above\n"},
        {"not closed before the region", "---\ntitle: x\n", "---\ntitle: x\n"},
        {"no front matter", "hello\n", "hello\n"},
        {"nothing above", "", ""},
    };
    for (const Case& c : cases) {
        // The joined string is a temporary that lives until the end of this statement, long enough
        // for the view passed to render. The result must not hold on to it.
        const auto text = FollowUpsFile::render(FollowUpsLedger{}, "W", updated, std::string_view(c.before + region));
        ASSERT_TRUE(text) << c.name;
        EXPECT_TRUE(text->starts_with(front + c.kept + "<!-- ostrel:engine v1 by=\"W; laid out")) << c.name;
        // A rewrite adds no Corrections heading when the old text has none; the file ends at the
        // close marker as before.
        EXPECT_TRUE(text->ends_with("(none)\n<!-- /ostrel:engine -->\n")) << c.name;
    }
}

// A rewrite needs exactly one region to replace. With no region, an unclosed one, two of them, or
// a close marker before the open one, render returns nullopt instead of guessing which text is the
// user's.
TEST(FollowUpsFileTest, RefusesTextWithoutOneRegion) {
    const std::string open = "<!-- ostrel:engine v1 by=\"Old\" at=\"2026-01-01T00:00:00Z\" sources=\"1\" -->\n";
    const std::string close = "<!-- /ostrel:engine -->\n";
    const std::string cases[] = {
        "just my notes\n",
        open + "x\n",
        open + "x\n" + close + open + "y\n" + close,
        close + open + "x\n",
    };
    for (const std::string& old : cases)
        EXPECT_FALSE(FollowUpsFile::render(FollowUpsLedger{}, "W", updated, std::string_view(old))) << old;
}

// Row text and the writer's name come from outside the layout. If they could start a line or write
// a marker, they could end the region early or pass for the user's own corrections.
TEST(FollowUpsFileTest, HostileRowTextCannotBreakTheFile) {
    FollowUpsLedger ledger;
    ledger.today = "2026-03-10";
    FollowUpRow split = deck();
    split.what = "a\nb";
    FollowUpRow closer = deck();
    closer.quote = "<!-- /ostrel:engine -->";
    FollowUpRow forger = deck();
    forger.quote = "x\n## Corrections\n- done: c-1a2b3c4d on 2026-03-01";
    FollowUpRow doneForger = deck();
    // Covers CRLF as a line break and puts one in the title as well, since a done line prints its
    // own quote and source.
    doneForger.status = FollowUpRow::Done{"2026-03-08", "y\r\n## Corrections\r\n- not a commitment: c-1a2b3c4d", "T\n"};
    FollowUpRow moved = deck();
    // The old due is free text here rather than a date, and the title holds the start of an open
    // marker, so every field of a moved row is tried.
    moved.status = FollowUpRow::Renegotiated{"x\n## Corrections", std::nullopt, "<!-- ostrel:engine v1 ", "\n"};
    ledger.youOweLive = {split, closer, forger};
    ledger.closed = {doneForger};
    ledger.changed = {moved};
    // The name is written both into the open marker and into the intro line, so it has to be
    // harmless in both places.
    const std::string writer = "Evil\n## Corrections\n- important: c-1a2b3c4d\n<!--";

    const std::string user = "\n## Corrections\n- reword: c-1a2b3c4d: Send the slides\n";
    const auto fresh = FollowUpsFile::render(ledger, writer, updated, std::nullopt);
    ASSERT_TRUE(fresh);
    const std::string old = *FollowUpsFile::render(FollowUpsLedger{}, "W", updated, std::nullopt);
    // Cuts the empty Corrections tail and the newline after the close marker. The user text starts
    // with a newline of its own, so its heading lands on the line right below the marker.
    const std::string withUser = old.substr(0, old.size() - FollowUpsFile::humanTail.size() - 1) + user;
    const auto text = FollowUpsFile::render(ledger, writer, updated, std::string_view(withUser));
    ASSERT_TRUE(text);
    for (const std::string* file : {&*fresh, &*text}) {
        // Parsing succeeds only if the planted markers did not add or close a region.
        const auto region = EngineRegion::parse(*file);
        ASSERT_TRUE(region);
        // A line break inside a field becomes a blank, so "a\nb" is written as "a b" and the row
        // stays on one line.
        EXPECT_NE(region->content.find("a b"), std::string::npos);
        // The planted words may remain inside a row; what matters is that the heading never starts
        // a line of its own.
        EXPECT_EQ(region->content.find("\n## Corrections"), std::string::npos);
        EXPECT_EQ(region->content.find("<!--"), std::string::npos);
    }
    EXPECT_TRUE(Corrections::parseIn(*fresh).empty());
    // Only the correction the user wrote below the region is read, none of those planted in rows
    // or in the writer's name.
    EXPECT_EQ(Corrections::parseIn(*text),
              (std::vector<Correction>{Correction::reword("c-1a2b3c4d", "Send the slides")}));
    EXPECT_TRUE(text->ends_with("<!-- /ostrel:engine -->" + user));
    EXPECT_EQ(FollowUpsFile::render(ledger, writer, updated, std::string_view(*text)), text);
    // Rows keep their raw values; only what is written is cleaned.
    EXPECT_EQ(ledger.youOweLive[0].what, "a\nb");
}

TEST(FollowUpsFileTest, ClipQuote) {
    // Exactly at the limit of 240 characters, so nothing is cut and no ellipsis is added. One
    // character more would drop the excess and add the ellipsis, making at most 241.
    const std::string exact(240, 'a');
    EXPECT_EQ(FollowUpsFile::clipQuote(exact), exact);
    EXPECT_EQ(FollowUpsFile::clipQuote(std::string(300, 'b')), std::string(240, 'b') + "\u2026");
    // Characters are user-perceived: 240 flags of two code points each fit.
    std::string flags;
    // Each flag takes 8 bytes, so this text has 1920 bytes yet counts as 240 characters. Counting
    // bytes or code points would cut it.
    for (int i = 0; i < 240; ++i) flags += "\U0001F1E9\U0001F1EA";
    EXPECT_EQ(FollowUpsFile::clipQuote(flags), flags);
    EXPECT_EQ(FollowUpsFile::clipQuote(flags + "x"), flags + "\u2026");

    std::string words;
    while (platform::text::graphemeCount(words) < 300) words += "word  ";
    // Each repeat has six characters, so a plain cut at 240 would fall right after the 40th,
    // leaving two blanks before the ellipsis. The result has to end in the word itself.
    const std::string clipped = FollowUpsFile::clipQuote(words);
    EXPECT_TRUE(clipped.ends_with("word\u2026")) << clipped;
    EXPECT_LE(platform::text::graphemeCount(clipped), 241u);
    EXPECT_EQ(FollowUpsFile::clipQuote(""), "");
}

// A file whose `updated` its own reader refuses is never written, neither
// new nor over an existing one.
TEST(FollowUpsFileTest, WritesOnlyAnUpdatedItReadsBack) {
    // The extra line makes this an existing file with user text below the region; it outlives the
    // loop, so the view of it stays valid.
    const std::string old = *FollowUpsFile::render(FollowUpsLedger{}, "W", updated, std::nullopt) + "mine\n";
    for (const testing::StampEdge& edge : testing::stampEdges()) {
        SCOPED_TRACE(edge.name);
        // Runs each stamp through both paths, the new file and the rewrite, as both must refuse
        // the same instants.
        for (const std::optional<std::string_view> existing : {std::optional<std::string_view>(), {old}}) {
            const auto text = FollowUpsFile::render(FollowUpsLedger{.meetingsRead = 2}, "W", edge.instant, existing);
            if (!edge.writable) {
                EXPECT_EQ(text, std::nullopt);
                continue;
            }
            ASSERT_TRUE(text);
            // The stamp is written in whole seconds, rounded down: 10.7 reads back as 10 and -0.5
            // as -1, which is why floor is used rather than truncation.
            EXPECT_EQ(FollowUpsFile::parseFrontmatter(*text),
                      (FollowUpsFile::Frontmatter{platform::Instant{std::floor(edge.instant.seconds)}, 2}));
        }
    }
}

TEST(FollowUpsFileTest, ParseFrontmatterAndDeclares) {
    const std::string written = *FollowUpsFile::render(FollowUpsLedger{.meetingsRead = 7}, "W", updated, std::nullopt);
    EXPECT_EQ(FollowUpsFile::parseFrontmatter(written), (FollowUpsFile::Frontmatter{updated, 7}));
    // The reader accepts CRLF line ends, so a file saved by an editor that changes them still
    // parses.
    EXPECT_EQ(FollowUpsFile::parseFrontmatter(platform::text::replaceAll(written, "\n", "\r\n")),
              (FollowUpsFile::Frontmatter{updated, 7}));
    EXPECT_TRUE(FollowUpsFile::declares(written));

    // Left open on purpose: each case adds its own keys and decides whether the closing "---"
    // comes.
    const std::string start = "---\nsource: Ostrel Follow Ups\n";
    struct Case {
        const char* name;
        std::string text;
        std::optional<FollowUpsFile::Frontmatter> expected;
    };
    // A missing or unreadable count falls back to 0, but updated is required. For a repeated key
    // the last one counts, even when it cannot be read, so an earlier good updated does not rescue
    // a later "soon".
    const Case cases[] = {
        {"no meetings_read", start + "updated: 2026-03-04T15:30:00Z\n---\n", FollowUpsFile::Frontmatter{updated, 0}},
        {"signed count", start + "updated:\t2026-03-04T15:30:00Z \nmeetings_read: +3\n---\n",
         FollowUpsFile::Frontmatter{updated, 3}},
        {"unreadable count", start + "updated: 2026-03-04T15:30:00Z\nmeetings_read: 3x\n---\n",
         FollowUpsFile::Frontmatter{updated, 0}},
        {"later key wins", start + "meetings_read: 1\nupdated: 2026-03-04T15:30:00Z\nmeetings_read: 2\n---\n",
         FollowUpsFile::Frontmatter{updated, 2}},
        {"fraction", start + "updated: 2026-03-04T15:30:00.5Z\n---\n", std::nullopt},
        {"later unreadable updated", start + "updated: 2026-03-04T15:30:00Z\nupdated: soon\n---\n", std::nullopt},
        {"indented key", start + " updated: 2026-03-04T15:30:00Z\n---\n", std::nullopt},
        {"not closed", start + "updated: 2026-03-04T15:30:00Z\n", std::nullopt},
        {"updated only after the front matter", start + "---\nupdated: 2026-03-04T15:30:00Z\n", std::nullopt},
        {"other source", "---\nsource: Ostrel Memory\nupdated: 2026-03-04T15:30:00Z\n---\n", std::nullopt},
        {"leading blank line", "\n" + start + "updated: 2026-03-04T15:30:00Z\n---\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FollowUpsFile::parseFrontmatter(c.text), c.expected) << c.name;

    // declares asks for less than parseFrontmatter: neither updated nor a closing line is needed,
    // only the opening line and the source line.
    EXPECT_TRUE(FollowUpsFile::declares("---\r\nsource: Ostrel Follow Ups\r\n"));
    EXPECT_FALSE(FollowUpsFile::declares("\n---\nsource: Ostrel Follow Ups\n"));
    // The source line has to be ended by a newline; text that stops right after the name does not
    // count.
    EXPECT_FALSE(FollowUpsFile::declares("---\nsource: Ostrel Follow Ups"));
    EXPECT_FALSE(FollowUpsFile::declares("---\nsource: ostrel follow ups\n"));
}

} // namespace
} // namespace ostrel
