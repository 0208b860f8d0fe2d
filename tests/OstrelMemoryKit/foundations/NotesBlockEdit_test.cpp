// Tests of notes-block editing (section replacement, provenance lines kept,
// edit stamp) and of the action-items grammar.
#include "OstrelMemoryKit/Foundations/NotesBlockEdit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "OstrelMarkdownKit/TranscriptEditor.h"
#include "OstrelMemoryKit/Foundations/EngineProvenance.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Time.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using testing::at;
namespace text = platform::text;

const std::string kHuman =
    "_Written by Claude Sonnet 4.6 through Ostrel on Mar 4, 2026. Regenerate or delete any time._";
const std::string kMachine =
    "<!-- ostrel:written-by route=\"ostrel\" model=\"claude-sonnet-4-6\" "
    "at=\"2026-03-04T15:30:00Z\" v=\"1\" -->";
const std::string kStamped =
    "<!-- ostrel:written-by route=\"ostrel\" model=\"claude-sonnet-4-6\" at=\"2026-03-04T15:30:00Z\" v=\"1\" "
    "edited=\"2026-03-06T09:00:00Z\" -->";
const std::string kHead = "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\n## Transcript\n\n**Mirel:** Hi\n\n";

std::string file(const std::string& summary, const std::string& items, const std::string& machine = kMachine,
                 const std::string& head = kHead) {
    return head + "## Summary\n\n" + summary + "\n\n## Action Items\n\n" + items + "\n\n" + kHuman + "\n" + machine +
           "\n<!-- /ostrel:ai -->\n";
}

// Transcripts whose text outside the block holds what a search of the whole
// file takes for the block's: a turn ending with a heading's words, and notes
// holding copies of the end marker and the machine line.
const std::string kTurnsHead =
    "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\n## Transcript\n\n"
    "**A:** Let us go through the ## Summary\n**B:** Sure.\n\n";
const std::string kNotesHead = "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\nmine\n" + kMachine +
                               "\n<!-- /ostrel:ai -->\n\n## Transcript\n\n**Mirel:** Hi\n\n";
// The block as the land renderer writes it (no action items), with the
// user's own action items below it.
const std::string kRenderedBlock = "## Summary\nPricing agreed.\n\n## Meeting Notes\n\n### Pricing\n- Tiers stay.\n\n" +
                                   kHuman + "\n" + kMachine + "\n\n<!-- /ostrel:ai -->";
const std::string kOwnItems = "\n\n## Action Items\n- my own todo\n";
const std::string kWriterHuman = "_Written by your agent on Mar 1, 2026. Regenerate or delete anytime._";

TEST(NotesBlockEditTest, ReplaceSummaryStampsTheMachineLine) {
    const std::string before = file("Old summary.", "**You owe**\n- Send it");
    const auto after = NotesBlockEdit::replace(NotesBlockEdit::Section::summary, "  New summary.\n\n", before,
                                               at("2026-03-06T09:00:00Z"));
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, file("New summary.", "**You owe**\n- Send it", kStamped));
    EXPECT_EQ(NotesOwnership::classify(*after).kind, NotesOwnership::Kind::user);

    // A second edit moves the stamp; the line keeps one `edited`.
    const auto again =
        NotesBlockEdit::replace(NotesBlockEdit::Section::summary, "Newer.", *after, at("2026-03-07T10:00:00Z"));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, file("Newer.", "**You owe**\n- Send it",
                           "<!-- ostrel:written-by route=\"ostrel\" model=\"claude-sonnet-4-6\" "
                           "at=\"2026-03-04T15:30:00Z\" v=\"1\" edited=\"2026-03-07T10:00:00Z\" -->"));
}

// A file with CR LF line ends is edited as the reader reads it, LF for CR
// LF, and keeps its own line ends: the text around the block as it was.
TEST(NotesBlockEditTest, ACRLFFileIsEditedAndKeepsItsLineEnds) {
    const auto crlf = [](std::string_view lf) { return text::replaceAll(lf, "\n", "\r\n"); };
    const std::string lfBefore = file("Old summary.", "**You owe**\n- Send it");
    const std::string lfSummary = file("New summary.", "**You owe**\n- Send it", kStamped);
    const std::string lfItems = file("Old summary.", "**You owe**\n- Send it now", kStamped);
    const size_t blockStart = lfBefore.find("## Summary");
    const struct {
        const char* name;
        std::string before;
        NotesBlockEdit::Section section;
        std::string body;
        std::optional<std::string> expected;
    } cases[] = {
        {"summary", crlf(lfBefore), NotesBlockEdit::Section::summary, "New summary.", crlf(lfSummary)},
        {"action items, a CR LF body", crlf(lfBefore), NotesBlockEdit::Section::actionItems,
         "**You owe**\r\n- Send it now", crlf(lfItems)},
        {"an LF head and a CR LF block", lfBefore.substr(0, blockStart) + crlf(lfBefore.substr(blockStart)),
         NotesBlockEdit::Section::summary, "New summary.",
         lfSummary.substr(0, blockStart) + crlf(lfSummary.substr(blockStart))},
        {"a CR LF head and an LF block", crlf(lfBefore.substr(0, blockStart)) + lfBefore.substr(blockStart),
         NotesBlockEdit::Section::summary, "New summary.",
         crlf(lfSummary.substr(0, blockStart)) + lfSummary.substr(blockStart)},
        {"the same body", crlf(lfBefore), NotesBlockEdit::Section::summary, "Old summary.", std::nullopt},
        // In CR LF throughout, the block's machine line, which ended in a
        // bare LF and is not the block's last line, would no longer be read
        // and the user's block would read as foreign: it is written in LF.
        {"a block of mixed line ends",
         text::replaceAll(file("Old summary.", "**You owe**\n- Send it", kMachine + "\n<!-- kept -->"),
                          "Old summary.\n", "Old summary.\r\n"),
         NotesBlockEdit::Section::summary, "New summary.",
         file("New summary.", "**You owe**\n- Send it", kStamped + "\n<!-- kept -->")},
        // A CR before a CR LF pair stays in its line for the readers of the
        // file, but the edit, reading the file's LF text, would take it for a
        // line end: the stamped machine line would turn up in the action
        // items the reader shows, and a block whose start the block finder
        // cannot tell would be edited.
        {"a CR before the machine line's CR LF",
         text::replaceAll(crlf(lfBefore), kMachine + "\r\n", kMachine + "\r\r\n"), NotesBlockEdit::Section::summary,
         "New summary.", std::nullopt},
        // Its last machine line ended in CR LF and another in a bare LF: the
        // ownership test reads the file's block as the other line's, and the
        // LF text's as the last's, which the edit would stamp.
        {"two readings of the machine line",
         file("Old summary.",
              "**You owe**\n- Send it\n<!-- ostrel:written-by route=\"ownKey\" model=\"claude-opus-4-1\" "
              "at=\"2025-01-01T00:00:00Z\" v=\"2\" -->",
              kMachine + "\r\n<!-- kept -->"),
         NotesBlockEdit::Section::summary, "New summary.", std::nullopt},
        {"a CR before a heading's CR LF", text::replaceAll(crlf(lfBefore), "## Summary\r\n", "## Summary\r\r\n"),
         NotesBlockEdit::Section::actionItems, "- Do it", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto after = NotesBlockEdit::replace(c.section, c.body, c.before, at("2026-03-06T09:00:00Z"));
        EXPECT_EQ(after, c.expected) << c.name;
        if (after) {
            EXPECT_EQ(NotesOwnership::classify(*after).kind, NotesOwnership::classify(c.before).provenance
                                                                 ? NotesOwnership::Kind::user
                                                                 : NotesOwnership::Kind::foreign)
                << c.name;
        }
    }
}

TEST(NotesBlockEditTest, ReplaceRewritesTheSectionLayout) {
    // The same words, laid out differently, still change the text: the
    // section is written as heading, blank line, body. That is an edit.
    std::string tight = file("Old summary.", "**You owe**\n- Send it");
    tight.replace(tight.find("## Summary\n\n"), 12, "## Summary\n");
    const auto after = NotesBlockEdit::replace(NotesBlockEdit::Section::summary, "\n\nOld summary.\n", tight,
                                               at("2026-03-06T09:00:00Z"));
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, file("Old summary.", "**You owe**\n- Send it", kStamped));
}

TEST(NotesBlockEditTest, ReplaceLastSectionPutsTheProvenanceBack) {
    const std::string before = file("S.", "**You owe**\n- Send it");
    const auto after = NotesBlockEdit::replace(NotesBlockEdit::Section::actionItems, "**You owe**\n- Send it today",
                                               before, at("2026-03-06T09:00:00Z"));
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, file("S.", "**You owe**\n- Send it today", kStamped));
}

TEST(NotesBlockEditTest, NothingToWrite) {
    const std::string before = file("Old summary.", "**You owe**\n- Send it");
    const auto now = at("2026-03-06T09:00:00Z");
    // An unchanged body is not stamped.
    EXPECT_FALSE(NotesBlockEdit::replace(NotesBlockEdit::Section::summary, "Old summary.", before, now));
    // No machine-written block, even with a summary heading elsewhere.
    EXPECT_FALSE(NotesBlockEdit::replace(NotesBlockEdit::Section::summary, "X",
                                         "---\ntitle: A\n---\n\n## Summary\n\nold\n\n## Transcript\n\n", now));
    // A section the block does not have is never added.
    const std::string summaryOnly =
        kHead + "## Summary\n\nS.\n\n" + kHuman + "\n" + kMachine + "\n<!-- /ostrel:ai -->\n";
    EXPECT_FALSE(NotesBlockEdit::replace(NotesBlockEdit::Section::actionItems, "- x", summaryOnly, now));
}

TEST(NotesBlockEditTest, AnEditNeverDropsTheEndMarker) {
    // An empty last section right above the end marker: its body ends at
    // the heading's own line feed, so the edit stays in front of the marker
    // and the user's text below the block is kept.
    const std::string bare =
        kHead + "## Summary\n\nS.\n\n## Action Items\n<!-- /ostrel:ai -->\n\nThe user's own lines.\n";
    EXPECT_EQ(NotesBlockEdit::replace(NotesBlockEdit::Section::actionItems, "- new", bare, at("2026-03-06T09:00:00Z")),
              kHead + "## Summary\n\nS.\n\n## Action Items\n\n- new\n\n<!-- /ostrel:ai -->\n\nThe user's own lines.\n");
    EXPECT_EQ(NotesBlockEdit::replace(NotesBlockEdit::Section::actionItems, "", bare, at("2026-03-06T09:00:00Z")),
              kHead + "## Summary\n\nS.\n\n## Action Items\n\n\n<!-- /ostrel:ai -->\n\nThe user's own lines.\n");
    // The summary above it can still be edited.
    const auto summary =
        NotesBlockEdit::replace(NotesBlockEdit::Section::summary, "T.", bare, at("2026-03-06T09:00:00Z"));
    ASSERT_TRUE(summary);
    EXPECT_NE(summary->find("## Action Items\n<!-- /ostrel:ai -->\n\nThe user's own lines.\n"), std::string::npos);
}

TEST(NotesBlockEditTest, ClearingASectionKeepsItsHeadingAndHandsTheBlockToTheUser) {
    using Section = NotesBlockEdit::Section;
    // The block as the land renderer writes it, with the user's own text below.
    const std::string rendered = kHead +
                                 "## Summary\nPricing agreed.\n\n## Meeting Notes\n\n### Pricing\n- Tiers stay.\n\n" +
                                 kHuman + "\n" + kMachine + "\n\n<!-- /ostrel:ai -->\nThe user's own text.\n";
    const std::string both = file("S.", "**You owe**\n- Send it");
    const std::string clearedSummary = kHead + "## Summary\n\n\n## Action Items\n\n**You owe**\n- Send it\n\n" +
                                       kHuman + "\n" + kStamped + "\n<!-- /ostrel:ai -->\n";
    const std::string bothCleared =
        kHead + "## Summary\n\n\n## Action Items\n\n\n" + kHuman + "\n" + kStamped + "\n<!-- /ostrel:ai -->\n";
    struct Case {
        const char* name;
        std::string before;
        Section section;
        std::string body;
        std::string after;
    };
    const Case cases[] = {
        {"the summary of a rendered block", rendered, Section::summary, "",
         kHead + "## Summary\n\n\n## Meeting Notes\n\n### Pricing\n- Tiers stay.\n\n" + kHuman + "\n" + kStamped +
             "\n\n<!-- /ostrel:ai -->\nThe user's own text.\n"},
        {"the summary, by blanks only", both, Section::summary, " \n\t", clearedSummary},
        {"the action items in front of the provenance", both, Section::actionItems, "",
         kHead + "## Summary\n\nS.\n\n## Action Items\n\n\n" + kHuman + "\n" + kStamped + "\n<!-- /ostrel:ai -->\n"},
        {"the action items after the summary", clearedSummary, Section::actionItems, "", bothCleared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto after = NotesBlockEdit::replace(c.section, c.body, c.before, at("2026-03-06T09:00:00Z"));
        ASSERT_TRUE(after);
        EXPECT_EQ(*after, c.after);
        const NotesOwnership owner = NotesOwnership::classify(*after);
        EXPECT_EQ(owner.kind, NotesOwnership::Kind::user);
        EXPECT_FALSE(owner.engineMayWrite());
    }
    // Both, one after the other, from the block as written.
    const auto first = NotesBlockEdit::replace(Section::summary, "", both, at("2026-03-05T09:00:00Z"));
    ASSERT_TRUE(first);
    const auto second = NotesBlockEdit::replace(Section::actionItems, "", *first, at("2026-03-06T09:00:00Z"));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, bothCleared);
    // Clearing what is already empty writes nothing.
    EXPECT_FALSE(NotesBlockEdit::replace(Section::summary, "", *second, at("2026-03-07T09:00:00Z")));
}

TEST(NotesBlockEditTest, AnEditLandsInTheBlockOrNowhere) {
    using Section = NotesBlockEdit::Section;
    const std::string items = "**You owe**\n- Send it";
    // A summary heading the user typed in the notes, or a turn ending with
    // its words, comes first in the text: the reader takes the summary from
    // there, so an edit of the block's would be saved unseen and is refused;
    // the notes stay as they were, and the block's other sections are edited.
    const std::string typedHead = platform::text::replaceAll(kHead, "## Notes\n\n", "## Notes\n\n## Summary\nmine\n\n");
    const std::string kRenderedAfterSummary =
        "\n## Meeting Notes\n\n### Pricing\n- Tiers stay.\n\n" + kHuman + "\n" + kStamped + "\n\n<!-- /ostrel:ai -->";
    struct Case {
        const char* name;
        std::string before;
        Section section;
        std::string body;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"a summary heading typed in the notes", file("S.", items, kMachine, typedHead), Section::summary, "New.",
         std::nullopt},
        {"the same, cleared", file("S.", items, kMachine, typedHead), Section::summary, "", std::nullopt},
        {"the block's action items below it", file("S.", items, kMachine, typedHead), Section::actionItems, "- x",
         file("S.", "- x", kStamped, typedHead)},
        {"a turn ending with the heading's words", file("Old summary.", items, kMachine, kTurnsHead), Section::summary,
         "New summary", file("New summary", items, kStamped, kTurnsHead)},
        {"the same, its action items", file("Old summary.", items, kMachine, kTurnsHead), Section::actionItems, "- x",
         file("Old summary.", "- x", kStamped, kTurnsHead)},
        {"a section the block lacks but the user's text has", kHead + kRenderedBlock + kOwnItems, Section::actionItems,
         "Send the deck", std::nullopt},
        {"the same block's summary", kHead + kRenderedBlock + kOwnItems, Section::summary, "Pricing moved.",
         kHead + "## Summary\n\nPricing moved.\n" + kRenderedAfterSummary + kOwnItems},
        {"copies of the end marker and machine line in the notes, last section",
         file("S.", items, kMachine, kNotesHead), Section::actionItems, "**You owe**\n- Send it today",
         file("S.", "**You owe**\n- Send it today", kStamped, kNotesHead)},
        {"the same, first section", file("S.", items, kMachine, kNotesHead), Section::summary, "T.",
         file("T.", items, kStamped, kNotesHead)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotesBlockEdit::replace(c.section, c.body, c.before, at("2026-03-06T09:00:00Z")), c.after);
    }
}

TEST(NotesBlockEditTest, RandomEditsKeepOneBlockOwnedByTheUser) {
    // Bodies that touch every rule of the edit: empty and blank bodies,
    // pasted end markers, machine lines and headings, CR LF and long text.
    const std::string pieces[] = {"",
                                  " ",
                                  "\n\n",
                                  "Plain words.",
                                  "**You owe**\n- Send it → Mirel",
                                  "<!-- /ostrel:ai -->",
                                  kMachine,
                                  kHuman,
                                  "## Summary",
                                  "## Action Items\n",
                                  "## Transcript",
                                  "## Meeting Notes",
                                  "## Notes",
                                  "\r\n",
                                  "_Written by someone_",
                                  "<!-- ostrel:written-by route=\"web\" -->",
                                  "## Key Moments\n- 00:10",
                                  "Let us go through the ## Summary",
                                  "- my own todo"};
    // Each file is the text in front of the block, the block up to its end
    // marker, and the text behind it; only the block may change.
    struct Fixture {
        const char* name;
        std::string above;
        std::string block;
        std::string below;
    };
    const std::string standard = file("Old summary.", "**You owe**\n- Send it");
    const std::string standardBlock = standard.substr(kHead.size(), standard.size() - kHead.size() - 1);
    const Fixture fixtures[] = {
        {"the user's text below", kHead, standardBlock, "\nThe user's own text.\n"},
        {"a turn ending with a heading's words", kTurnsHead, standardBlock, "\n"},
        {"a block without action items", kHead, kRenderedBlock, kOwnItems},
        {"copies of the marker and machine line above", kNotesHead, standardBlock, "\nThe user's own text.\n"},
    };
    const std::string_view marker = "<!-- /ostrel:ai -->";
    ostrel::testing::XorShift next{0x9E3779B97F4A7C15ull};
    int edits = 0;
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        int written = 0;
        for (int run = 0; run < 625; ++run) {
            std::string text = fixture.above + fixture.block + fixture.below;
            platform::Instant now = at("2026-03-06T09:00:00Z");
            for (int step = 0; step < 12; ++step) {
                std::string body;
                for (size_t n = next(4); n > 0; --n) body += pieces[next(std::size(pieces))] + (next(2) ? "\n" : " ");
                const auto section = NotesBlockEdit::allSections[next(2)];
                now = now.advanced(60);
                ++edits;
                const auto edited = NotesBlockEdit::replace(section, body, text, now);
                if (!edited) continue;
                SCOPED_TRACE(*edited);
                const NotesOwnership owner = NotesOwnership::classify(*edited);
                ASSERT_EQ(owner.kind, NotesOwnership::Kind::user);
                EXPECT_EQ(owner.provenance->edited, now);
                ASSERT_TRUE(platform::text::startsWith(*edited, fixture.above));
                ASSERT_TRUE(platform::text::endsWith(*edited, fixture.below));
                ASSERT_GE(edited->size(), fixture.above.size() + fixture.below.size());
                // One end marker between them, the block's own, at its end.
                const std::string_view block = std::string_view(*edited).substr(
                    fixture.above.size(), edited->size() - fixture.above.size() - fixture.below.size());
                ASSERT_TRUE(block.ends_with(marker));
                ASSERT_EQ(block.find(marker), block.size() - marker.size());
                text = *edited;
                ++written;
            }
        }
        EXPECT_GT(written, 1000);
    }
    EXPECT_EQ(edits, 30000);
}

TEST(NotesBlockEditTest, UnreadableMachineLineLeavesTheEditUnstamped) {
    const std::string foreignLine = "<!-- ostrel:written-by route=\"web\" model=\"m\" -->";
    const std::string before = file("Old.", "**You owe**\n- Send it", foreignLine);
    const auto after =
        NotesBlockEdit::replace(NotesBlockEdit::Section::summary, "New.", before, at("2026-03-06T09:00:00Z"));
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, file("New.", "**You owe**\n- Send it", foreignLine));
}

// Below a comment line the block's provenance lines are not its tail, and an
// edit of the last section takes them away. With a second machine line in
// the summary, that one would be stamped and the block would name another
// writer: the edit is refused, as it is where no other machine line is left.
TEST(NotesBlockEditTest, AnEditThatTakesTheMachineLineAwayIsRefused) {
    const std::string other =
        "<!-- ostrel:written-by route=\"ownKey\" model=\"claude-opus-4-1\" "
        "at=\"2025-01-01T00:00:00Z\" v=\"2\" -->";
    for (const std::string& summary : {other + "\nOld summary.", std::string("Old summary.")}) {
        SCOPED_TRACE(summary);
        const std::string before = file(summary, "**You owe**\n- Send it", kMachine + "\n<!-- kept -->");
        EXPECT_EQ(NotesBlockEdit::replace(NotesBlockEdit::Section::actionItems, "- Do it", before,
                                          at("2026-03-06T09:00:00Z")),
                  std::nullopt);
    }
}

TEST(NotesBlockEditTest, APastedMarkerCannotBreakTheBlock) {
    const std::string before = file("S.", "**You owe**\n- Send it");
    const std::string pasted = "**You owe**\n- Send it\n<!-- /ostrel:ai -->\n" + kMachine + "\nafter";
    const auto after =
        NotesBlockEdit::replace(NotesBlockEdit::Section::actionItems, pasted, before, at("2026-03-06T09:00:00Z"));
    ASSERT_TRUE(after);
    const std::string neutral =
        "**You owe**\n- Send it\n<! -- /ostrel:ai -->\n<! -- ostrel:written-by route=\"ostrel\" "
        "model=\"claude-sonnet-4-6\" at=\"2026-03-04T15:30:00Z\" v=\"1\" -->\nafter";
    EXPECT_EQ(*after, file("S.", neutral, kStamped));
    size_t markers = 0;
    for (size_t p = after->find("<!-- /ostrel:ai -->"); p != std::string::npos;
         p = after->find("<!-- /ostrel:ai -->", p + 1)) {
        ++markers;
    }
    EXPECT_EQ(markers, 1u);
    EXPECT_EQ(NotesBlockEdit::provenanceTail(*after), (std::vector<std::string>{kHuman, kStamped}));
}

TEST(NotesBlockEditTest, ProvenanceTail) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"human, blank, machine",
         "x\n" + kHuman + "\n\n  " + kMachine + "\t\n<!-- /ostrel:ai -->\n",
         {kHuman, kMachine}},
        {"other text between ends the walk", kHuman + "\nnote\n" + kMachine + "\n<!-- /ostrel:ai -->", {kMachine}},
        {"no end marker", kHuman + "\n" + kMachine + "\n", {}},
        {"nothing in front", "body\n<!-- /ostrel:ai -->", {}},
        {"a body line that begins like the human line is not the block's",
         "x\n_Written by Dana after the call.\n\n" + kHuman + "\n" + kMachine + "\n<!-- /ostrel:ai -->",
         {kHuman, kMachine}},
        {"nor is one above the notes writer's line",
         "x\n_Written by Dana_\n\n" + kWriterHuman + "\n\n<!-- /ostrel:ai -->",
         {kWriterHuman}},
        {"a line in the human line's form above the block's own",
         kHuman + "\n" + kHuman + "\n" + kMachine + "\n<!-- /ostrel:ai -->",
         {kHuman, kMachine}},
    };
    for (const Case& c : cases) EXPECT_EQ(NotesBlockEdit::provenanceTail(c.text), c.expected) << c.name;
}

TEST(NotesActionItemsTest, ParseAndRender) {
    using Group = NotesActionItems::Group;
    using Line = NotesActionItems::Line;
    using Item = NotesActionItems::Item;
    const std::string body =
        "- above any group\n"
        "**You owe**\n"
        "\n"
        "- Ask for the numbers → Mirel · due Mar 4   \n"
        "  - [ ] old task\n"
        " **Owed to you**\n"
        "**Owed to you**\n"
        "\t- Reads as:Mirel will send the deck → Mirel\n"
        "- Review the budget (rough)\n"
        "-no blank\n"
        "**Unsure** ";
    const NotesActionItems parsed = NotesActionItems::parse(body);
    const std::vector<Line> expected{
        Line::legacyLine("- above any group"),
        Line::groupLine(Group::youOwe),
        Line::legacyLine(""),
        Line::itemLine(Item{Group::youOwe, "", "Ask for the numbers", " → Mirel · due Mar 4", false}),
        Line::legacyLine("  - [ ] old task"),
        Line::legacyLine(" **Owed to you**"),
        Line::groupLine(Group::owedToYou),
        Line::itemLine(Item{Group::owedToYou, "\t", "Mirel will send the deck", " → Mirel", true}),
        Line::itemLine(Item{Group::owedToYou, "", "Review the budget", " (rough)", false}),
        Line::legacyLine("-no blank"),
        Line::legacyLine("**Unsure** "),
    };
    EXPECT_EQ(parsed.lines, expected);
    EXPECT_EQ(parsed.render(),
              "- above any group\n**You owe**\n\n- Ask for the numbers → Mirel · due Mar 4\n"
              "  - [ ] old task\n **Owed to you**\n**Owed to you**\n"
              "\t- Reads as: Mirel will send the deck → Mirel\n- Review the budget (rough)\n"
              "-no blank\n**Unsure** ");
    EXPECT_TRUE(parsed.hasLegacy());
    EXPECT_EQ(NotesActionItems::parse(parsed.render()), parsed);

    // CR LF reads as LF; blank legacy lines are no legacy content.
    const NotesActionItems crlf = NotesActionItems::parse("**You owe**\r\n\r\n- Send it\r\n  \t");
    EXPECT_EQ(crlf.render(), "**You owe**\n\n- Send it\n  \t");
    EXPECT_FALSE(crlf.hasLegacy());
    EXPECT_EQ(NotesActionItems::parse("").lines, (std::vector<Line>{Line::legacyLine("")}));
}

TEST(NotesActionItemsTest, SplitWhoAndDue) {
    struct Case {
        const char* text;
        const char* what;
        const char* rest;
        std::optional<std::string> who;
        std::optional<std::string> due;
    };
    const Case cases[] = {
        {"Send the deck → Orvane · due Friday", "Send the deck", " → Orvane · due Friday", "Orvane", "Friday"},
        {"Send the deck ← Valdt · due next week", "Send the deck", " ← Valdt · due next week", "Valdt", "next week"},
        {"Pay → Ana ← Bo", "Pay", " → Ana ← Bo", "Ana ← Bo", std::nullopt},
        {"Review the budget (rough)", "Review the budget", " (rough)", std::nullopt, std::nullopt},
        {"Review (a) the budget (rough) · due May 1", "Review (a) the budget", " (rough) · due May 1", std::nullopt,
         "May 1"},
        {"Call (soon) back", "Call (soon) back", "", std::nullopt, std::nullopt},
        {"Send →Valdt", "Send →Valdt", "", std::nullopt, std::nullopt},
        {"Send · soon · due   5 May ", "Send", " · soon · due   5 May ", std::nullopt, "  5 May"},
        {"", "", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto split = NotesActionItems::splitWhat(c.text, false);
        EXPECT_EQ(split.what, c.what) << c.text;
        EXPECT_EQ(split.rest, c.rest) << c.text;
        EXPECT_EQ(NotesActionItems::splitWhat(c.text, true), split) << c.text;
        const NotesActionItems::Item item{std::nullopt, "", split.what, split.rest, false};
        EXPECT_EQ(item.who(), c.who) << c.text;
        EXPECT_EQ(item.due(), c.due) << c.text;
    }
}

TEST(NotesActionItemsTest, UpdatingWhatAndIndex) {
    const NotesActionItems items = NotesActionItems::parse("**You owe**\n- Send it → Mirel\n  - Call Bo\n- Send it");
    ASSERT_EQ(items.items().size(), 3u);
    EXPECT_EQ(items.items()[1].index, 2);

    const NotesActionItems reworded = items.updatingWhat(1, "  new words \n");
    EXPECT_EQ(reworded.render(), "**You owe**\n- new words → Mirel\n  - Call Bo\n- Send it");
    // A line break in the wording stays on the item's line.
    EXPECT_EQ(items.updatingWhat(2, "Call\nBo\r\nnow").render(),
              "**You owe**\n- Send it → Mirel\n  - Call Bo now\n- Send it");
    // The words as typed, a comment's opening too: an item line is no marker.
    const NotesActionItems commented = items.updatingWhat(1, "Send <!-- draft --> it");
    EXPECT_EQ(commented.render(), "**You owe**\n- Send <!-- draft --> it → Mirel\n  - Call Bo\n- Send it");
    EXPECT_EQ(NotesActionItems::parse(commented.render()), commented);
    for (const auto& [position, wording] : std::vector<std::pair<std::ptrdiff_t, std::string>>{
             {1, "   "}, {1, "Send it"}, {0, "x"}, {-1, "x"}, {4, "x"}, {99, "x"}}) {
        EXPECT_EQ(items.updatingWhat(position, wording), items) << position << " " << wording;
    }

    EXPECT_EQ(items.index("Send it", 3), 3); // the hint wins over an earlier match
    EXPECT_EQ(items.index("Send it", 2), 1);
    EXPECT_EQ(items.index("Send it", -5), 1);
    EXPECT_EQ(items.index("send it", 3), std::nullopt);
    EXPECT_EQ(items.index("Send it ", 3), std::nullopt);
}

TEST(NotesBlockEditTest, ABodyLineLikeTheHumanLineStaysTheBody) {
    using Section = NotesBlockEdit::Section;
    const std::string summaryOnly =
        kHead + "## Summary\n\nS.\n\n" + kHuman + "\n" + kMachine + "\n<!-- /ostrel:ai -->\n";
    const std::string both = file("S.", "**You owe**\n- Send it");
    struct Case {
        const char* name;
        std::string before;
        Section section;
        std::string body;
        std::string plain;
    };
    const Case cases[] = {
        {"the summary, last section", summaryOnly, Section::summary, "Plan agreed.\n_Written by Dana after the call.",
         "Plan agreed."},
        {"the action items, last section", both, Section::actionItems,
         "**You owe**\n- Send it\n_Written by your agent on Mar 9, 2026. Regenerate or delete anytime._",
         "**You owe**\n- Send it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto saved = NotesBlockEdit::replace(c.section, c.body, c.before, at("2026-03-06T09:00:00Z"));
        ASSERT_TRUE(saved);
        EXPECT_EQ(NotesBlockEdit::provenanceTail(*saved), (std::vector<std::string>{kHuman, kStamped}));
        // Saved again as it is: nothing to write.
        EXPECT_EQ(NotesBlockEdit::replace(c.section, c.body, *saved, at("2026-03-07T09:00:00Z")), std::nullopt);
        // Saved without that line: the line is gone.
        const auto removed = NotesBlockEdit::replace(c.section, c.plain, *saved, at("2026-03-07T09:00:00Z"));
        ASSERT_TRUE(removed);
        const std::string bodyLine = c.body.substr(c.plain.size() + 1);
        EXPECT_EQ(removed->find(bodyLine), std::string::npos);
        EXPECT_EQ(NotesBlockEdit::provenanceTail(*removed).size(), 2u);
    }
}

TEST(NotesBlockEditTest, AnEditNeverTakesTheUsersTextForTheBlock) {
    using Section = NotesBlockEdit::Section;
    const std::string front = "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\n";
    const std::string turnsOnly = "## Transcript\n\n**Mirel:** Agreed.\n\n";
    const std::string fullBlock = file("S.", "**You owe**\n- Send it").substr(kHead.size());
    const std::string userItems = "## Action Items\n- my own todo\n\n";
    struct Case {
        const char* name;
        std::string above;
        std::string block;
        std::string below;
        Section section;
        bool edits;
    };
    const Case cases[] = {
        {"a look-alike heading above the user's list, block without action items",
         front + "### Transcript excerpts to quote\n- q\n\n" + userItems + turnsOnly, kRenderedBlock + "\n", "",
         Section::actionItems, false},
        {"the same, its summary", front + "### Transcript excerpts to quote\n- q\n\n" + userItems + turnsOnly,
         kRenderedBlock + "\n", "", Section::summary, true},
        // The reader takes the user's list for the action items: an edit of
        // the block's would be saved where nothing reads it.
        {"another look-alike, block with action items",
         front + "## Transcripts to review\n- r\n\n" + userItems + turnsOnly, fullBlock, "after\n",
         Section::actionItems, false},
        {"the same, its summary", front + "## Transcripts to review\n- r\n\n" + userItems + turnsOnly, fullBlock,
         "after\n", Section::summary, true},
        {"the summary's heading ending a turn's line", front + "## Transcript\n\n**Mirel:** see ## Summary\nlater\n\n",
         fullBlock, "", Section::summary, true},
        {"the user's list below the turns, block after it", front + turnsOnly + userItems, fullBlock, "",
         Section::actionItems, false},
        {"the same, its summary", front + turnsOnly + userItems, fullBlock, "", Section::summary, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = c.above + c.block + c.below;
        const auto after = NotesBlockEdit::replace(c.section, "- edited", before, at("2026-03-06T09:00:00Z"));
        ASSERT_EQ(after.has_value(), c.edits);
        if (!after) continue;
        EXPECT_TRUE(after->starts_with(c.above));
        EXPECT_TRUE(after->ends_with("<!-- /ostrel:ai -->\n" + c.below));
        EXPECT_NE(TranscriptEditor::enhancedSections(*after)->find("- edited"), std::string::npos);
    }
}

// The reader takes a section from the first line of its heading alone: an
// edit of one section whose body holds such a line, and would so be read as
// another section, or as the notes, is refused; a heading's words inside a
// longer line, or a smaller heading, are the body's own.
TEST(NotesBlockEditTest, AnEditChangesOnlyItsOwnSectionAsTheReaderReadsIt) {
    using Section = NotesBlockEdit::Section;
    const std::string withoutNotes = "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Transcript\n\n**Mirel:** Hi\n\n";
    struct Case {
        const char* name;
        std::string before;
        Section section;
        std::string body;
    };
    const Case refused[] = {
        {"the summary holding the action items' heading line", file("S.", "- x"), Section::summary,
         "Plan.\n## Action Items\n- forged"},
        {"the notes' heading line in a file without notes", file("S.", "- x", kMachine, withoutNotes),
         Section::actionItems, "- y\n## Notes\n- forged"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotesBlockEdit::replace(c.section, c.body, c.before, at("2026-03-06T09:00:00Z")), std::nullopt);
    }
    const Case bodysOwn[] = {
        {"the summary naming the action items' heading", file("S.", "- x"), Section::summary,
         "Plan.\nsee ## Action Items\n- forged"},
        {"a smaller heading of a section the block lacks", file("S.", "- x"), Section::summary,
         "### Meeting Notes\n- m"},
        {"the notes' heading's words in a file without notes", file("S.", "- x", kMachine, withoutNotes),
         Section::actionItems, "- y\nsee ## Notes\n- forged"},
    };
    for (const Case& c : bodysOwn) {
        SCOPED_TRACE(c.name);
        const std::string head = c.before.substr(0, c.before.find("## Summary"));
        const bool summary = c.section == Section::summary;
        EXPECT_EQ(NotesBlockEdit::replace(c.section, c.body, c.before, at("2026-03-06T09:00:00Z")),
                  file(summary ? c.body : "S.", summary ? "- x" : c.body, kStamped, head));
    }
    // A smaller heading of other words is the body's own.
    const auto edited = NotesBlockEdit::replace(Section::summary, "Plan.\n### Budget\n- b", file("S.", "- x"),
                                                at("2026-03-06T09:00:00Z"));
    ASSERT_TRUE(edited);
    EXPECT_EQ(*edited, file("Plan.\n### Budget\n- b", "- x", kStamped));
}

// Random notes and text below the turns, full of headings, transcript-line
// prefixes and lines that begin like a provenance line, then random writes,
// edits and clears. Every call either changes the block alone or refuses, and
// saving the same thing again changes nothing.
TEST(NotesBlockEditTest, RandomTextsAroundTheBlockSurviveEveryWriteAndEdit) {
    using Section = NotesBlockEdit::Section;
    const std::string lookAlikes[] = {"mine",
                                      "",
                                      "### Transcript excerpts to quote",
                                      "## Transcripts to review",
                                      "### Transcript",
                                      "## Transcript notes",
                                      "see ## Transcript",
                                      "## Transcript",
                                      "## Action Items",
                                      "- my own todo",
                                      "## Summary",
                                      "## Summary of my own",
                                      "## Meeting Notes",
                                      "## Key Moments",
                                      "## Agenda",
                                      "**Mirel:** quoted",
                                      "_Written by Dana after the call.",
                                      "_Written by your agent on Mar 9, 2026. Regenerate or delete anytime._",
                                      "<!-- a comment -->"};
    const std::string bodyLines[] = {"Plan agreed.",
                                     "",
                                     "**You owe**",
                                     "- Send the deck → Mirel",
                                     "_Written by Dana after the call.",
                                     "_Written by me_",
                                     "_Written by your agent on Mar 9, 2026. Regenerate or delete anytime._",
                                     "### Transcript",
                                     "## Transcripts to review"};
    const std::string payloadHeads[] = {"## Summary", "## Action Items", "## Key Moments", "## Meeting Notes"};
    ostrel::testing::XorShift next{0xD1B54A32D192ED03ull};
    auto lines = [&](const auto& pool, size_t most) {
        std::string out;
        for (size_t n = next(most + 1); n > 0; --n) out += pool[next(std::size(pool))] + "\n";
        return out;
    };
    auto rstrip = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    };
    auto withoutWrittenBy = [](const std::string& body) {
        std::string out;
        for (const std::string& line : platform::text::split(body, "\n")) {
            if (!line.starts_with("_Written by ")) out += line + "\n";
        }
        return out;
    };
    auto count = [](std::string_view haystack, std::string_view needle) {
        size_t n = 0;
        for (size_t p = haystack.find(needle); p != std::string_view::npos; p = haystack.find(needle, p + 1)) ++n;
        return n;
    };

    int iterations = 0;
    int changed = 0;
    int mismatches = 0;
    std::string firstMismatch;
    auto mismatch = [&](const std::string& what, const std::string& text) {
        if (mismatches++ == 0) firstMismatch = what + ":\n" + text;
    };
    platform::Instant now = at("2026-03-06T09:00:00Z");
    for (int run = 0; run < 3000; ++run) {
        const std::string user = "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\n" + lines(lookAlikes, 4) +
                                 "\n## Transcript\n\n**Mirel:** Hi.\n\n**Ana:** Agreed.\n" +
                                 (next(2) ? "\n" + lines(lookAlikes, 3) : "");
        const std::string kept = rstrip(user);
        // The text outside the block is the user's as it was: no block, the
        // block cleared, or a block between the user's text and one line feed.
        auto outsideKept = [&](const std::string& text) {
            if (text == user || text == kept + "\n\n") return true;
            const auto span = TranscriptEditor::enhancedBlockSpan(text);
            return span && text.substr(0, span->begin) == kept + "\n" && text.substr(span->end) == "\n";
        };
        std::string text = user;
        for (int step = 0; step < 10; ++step) {
            ++iterations;
            now = now.advanced(60);
            const size_t op = next(3);
            if (op == 0) {
                const std::string heading = payloadHeads[next(std::size(payloadHeads))];
                // Sections in the order they are written, so that most writes land.
                const bool more = heading == "## Summary" || heading == "## Meeting Notes";
                std::string payload = heading + "\n" + lines(bodyLines, 3) +
                                      (more ? "\n## Action Items\n- deck\n\n" : "\n") +
                                      (next(2) ? kHuman + "\n" + kMachine : kWriterHuman);
                const std::string written = TranscriptEditor::setEnhancedSections(text, payload);
                if (!outsideKept(written)) mismatch("write", written);
                if (TranscriptEditor::setEnhancedSections(written, payload) != written)
                    mismatch("write again", written);
                changed += written != text;
                text = written;
            } else if (op == 1) {
                const Section section = NotesBlockEdit::allSections[next(2)];
                const std::string body = lines(bodyLines, 4);
                const auto edited = NotesBlockEdit::replace(section, body, text, now);
                if (!edited) continue;
                if (!outsideKept(*edited)) mismatch("edit", *edited);
                if (NotesBlockEdit::replace(section, body, *edited, now.advanced(1))) mismatch("edit again", *edited);
                // The lines of the body that begin like a provenance line
                // are the body's: saved without them, they are gone.
                const std::string plain = withoutWrittenBy(body);
                if (plain != body) {
                    const auto removed = NotesBlockEdit::replace(section, plain, *edited, now.advanced(2));
                    const std::string& after = removed ? *removed : *edited;
                    const auto block = [](const std::string& t) {
                        const auto span = TranscriptEditor::enhancedBlockSpan(t);
                        return span ? t.substr(span->begin, span->end - span->begin) : std::string();
                    };
                    for (const std::string& line : platform::text::split(body, "\n")) {
                        if (!line.starts_with("_Written by ")) continue;
                        const size_t inBody = count(body, line + "\n");
                        if (count(block(*edited), line) < inBody ||
                            count(block(after), line) != count(block(*edited), line) - inBody) {
                            mismatch("line removed from the body", after);
                        }
                    }
                }
                ++changed;
                text = *edited;
            } else {
                const std::string cleared = TranscriptEditor::setEnhancedSections(text, "");
                if (!outsideKept(cleared)) mismatch("clear", cleared);
                if (cleared != text && TranscriptEditor::enhancedBlockSpan(cleared)) mismatch("block left", cleared);
                changed += cleared != text;
                text = cleared;
            }
        }
    }
    EXPECT_EQ(iterations, 30000);
    // Most calls must land, or the property would hold by refusing. A
    // look-alike of a block heading, or a second transcript line, below the
    // turns makes every call on that text refuse.
    EXPECT_GT(changed, 6000);
    EXPECT_EQ(mismatches, 0) << firstMismatch;
    std::printf("[ property ] %d calls, %d changed the file, %d mismatches\n", iterations, changed, mismatches);
}

} // namespace
} // namespace ostrel
