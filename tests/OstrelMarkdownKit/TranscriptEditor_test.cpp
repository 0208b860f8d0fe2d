// Golden before/after pairs for the transcript editor's span edits, and its
// readers of the machine-written block and provenance comment.
#include "OstrelMarkdownKit/TranscriptEditor.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace {

namespace editor = ostrel::TranscriptEditor;

const std::string head =
    "---\n"
    "title: Weekly sync\n"
    "participants:\n"
    "  - Ana\n"
    "  - Ben\n"
    "source: Ostrel\n"
    "---\n"
    "\n"
    "## Notes\n"
    "\n"
    "my notes\n"
    "\n";
const std::string turns =
    "## Transcript\n"
    "\n"
    "**Ana:** Hello.\n"
    "\n"
    "**Ben:** Hi Ana.\n";
const std::string block =
    "\n"
    "## Summary\n"
    "\n"
    "Short.\n"
    "\n"
    "## Action Items\n"
    "\n"
    "- Ana sends the deck.\n"
    "\n"
    "<!-- ostrel:written-by route=local at=2026-03-05 -->\n"
    "\n"
    "<!-- /ostrel:ai -->\n";

struct EditCase {
    const char* name;
    std::string before;
    std::function<std::string(const std::string&)> edit;
    std::string after;
};

void runCases(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        EXPECT_EQ(c.edit(c.before), c.after) << c.name;
    }
}

TEST(TranscriptEditor, SetEnhancedSectionsGoldens) {
    auto set = [](std::string sections) {
        return [sections](const std::string& text) { return editor::setEnhancedSections(text, sections); };
    };
    runCases({
        {"replaces an existing block, keeps what follows the marker", head + turns + block + "tail\n",
         set("  ## Key Moments\n\n- 00:10 start\n\n"),
         head + turns + "\n## Key Moments\n\n- 00:10 start\n\n<!-- /ostrel:ai -->\ntail\n"},
        {"empty sections remove the block", head + turns + block, set(" \n "), head + turns + "\n"},
        {"empty sections without a block change nothing", head + turns, set(""), head + turns},
        {"no transcript line: a block would not be found again, so none is appended", head, set("## Summary\n\nS"),
         head},
        {"appending strips trailing line feeds and spaces", head + turns + "\n \n\n", set("## Summary\n\nS"),
         head + turns.substr(0, turns.size() - 1) + "\n\n## Summary\n\nS\n\n<!-- /ostrel:ai -->\n"},
        {"a final CR LF stops the strip", head + turns + "\r\n", set("## Summary\n\nS"),
         head + turns + "\r\n\n\n## Summary\n\nS\n\n<!-- /ostrel:ai -->\n"},
        {"blanks after a CR LF go, the CR LF stays", "## Transcript\nx\r\n \n", set("## Summary\n\nS"),
         "## Transcript\nx\r\n\n\n## Summary\n\nS\n\n<!-- /ostrel:ai -->\n"},
        {"a tab is not stripped", "## Transcript\nx\t\n", set("## Summary\n\nS"),
         "## Transcript\nx\t\n\n## Summary\n\nS\n\n<!-- /ostrel:ai -->\n"},
        // (A new block holding a summary would be read from the notes; see
        // ABlockWhoseSectionIsReadFromTheUsersTextIsNotWritten.)
        {"a block heading typed in the notes does not start a block",
         head.substr(0, head.size() - 1) + "## Summary\ntyped\n\n" + turns + block, set("## Key Moments\n\nNew"),
         head.substr(0, head.size() - 1) + "## Summary\ntyped\n\n" + turns +
             "\n## Key Moments\n\nNew\n\n<!-- /ostrel:ai -->\n"},
    });
}

TEST(TranscriptEditor, ABlockThatWouldNotBeFoundAgainIsNotWritten) {
    // A block of only "## Meeting Notes" is not found as a block, so each
    // write would add one more that nothing reads or clears.
    const std::string meetingNotes = "\n## Meeting Notes\n\nm\n\n<!-- /ostrel:ai -->\n";
    EXPECT_EQ(editor::enhancedSections(head + turns + meetingNotes), std::nullopt);
    EXPECT_EQ(editor::setEnhancedSections(head + turns, "## Meeting Notes\n\nn"), head + turns);
    // Below such an old block, no new block can be told from it either.
    EXPECT_EQ(editor::setEnhancedSections(head + turns + meetingNotes, "## Summary\n\nS"), head + turns + meetingNotes);
    // Sections holding their own end marker line or transcript line would be
    // read back cut short or not at all.
    EXPECT_EQ(editor::setEnhancedSections(head + turns, "## Summary\n\nS\n<!-- /ostrel:ai -->\nmore"), head + turns);
    EXPECT_EQ(editor::setEnhancedSections(head + turns + block, "## Summary\n\nS\n<!-- /ostrel:ai -->\nmore"),
              head + turns + block);
    EXPECT_EQ(editor::setEnhancedSections(head, "## Summary\n\nS\n## Transcript\n## Summary\nT"), head);
}

TEST(TranscriptEditor, TheBlockIsSearchedBelowTheTranscriptLineOnly) {
    // Notes whose headings hold the transcript heading's characters, above
    // the user's own action items; only the line "## Transcript" counts.
    const std::string notesHead = "---\ntitle: Weekly sync\nsource: Ostrel\n---\n\n## Notes\n\n";
    const std::string ownItems = "\n## Action Items\n- my own todo\n\n";
    const std::string lookAlikes[] = {"### Transcript excerpts to quote\n- q", "## Transcripts to review\n- r",
                                      "### Transcript\n- s", "see ## Transcript\n- t", "## Transcript notes"};
    for (const std::string& lookAlike : lookAlikes) {
        SCOPED_TRACE(lookAlike);
        const std::string above = notesHead + lookAlike + ownItems + turns;
        EXPECT_EQ(editor::enhancedSections(above + block), editor::enhancedSections(head + turns + block));
        EXPECT_EQ(editor::setEnhancedSections(above + block, "## Key Moments\n- k"),
                  above + "\n## Key Moments\n- k\n\n<!-- /ostrel:ai -->\n");
        EXPECT_EQ(editor::setEnhancedSections(above + block, ""), above + "\n");
        // Without a block, one is appended below the turns, as for any file.
        EXPECT_EQ(editor::setEnhancedSections(above, "## Summary\nS"),
                  above.substr(0, above.size() - 1) + "\n\n## Summary\nS\n\n<!-- /ostrel:ai -->\n");
        EXPECT_EQ(editor::setEnhancedSections(above, ""), above);
    }
    // CR LF line ends: the transcript line still counts.
    const std::string crlf =
        "## Notes\r\n\r\n## Transcript\r\n\r\n**Ana:** Hi\r\n\n## Summary\nS\n\n<!-- /ostrel:ai -->\n";
    EXPECT_EQ(editor::enhancedSections(crlf), "## Summary\nS");
}

// The reader takes turns and sections from the body only: lines in the front
// matter that look like the transcript line or a block heading are values,
// and no edit searches for the body's anchors among them.
TEST(TranscriptEditor, HeadingLinesInTheFrontMatterAreNotTheBodys) {
    const std::string front =
        "---\ntitle: Weekly sync\nagenda:\n## Transcript\n## Summary of the plan\nsource: Ostrel\n---\n";
    const std::string notes = "\n## Notes\n\n**Ana:** said so in the notes\n\n";
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd == "\n" ? "LF" : "CR LF");
        const std::string before = ostrel::platform::text::replaceAll(front, "\n", lineEnd) + notes + turns;
        const std::string appended = editor::setEnhancedSections(before, "## Summary\nS");
        EXPECT_EQ(appended, before.substr(0, before.size() - 1) + "\n\n## Summary\nS\n\n<!-- /ostrel:ai -->\n");
        EXPECT_EQ(editor::enhancedSections(appended), "## Summary\nS");
        // Over a block of its own, only that block is replaced or removed.
        const std::string old = before + "\n## Key Moments\n- old\n\n<!-- /ostrel:ai -->\n";
        EXPECT_EQ(editor::setEnhancedSections(old, "## Key Moments\n- k"),
                  before + "\n## Key Moments\n- k\n\n<!-- /ostrel:ai -->\n");
        EXPECT_EQ(editor::setEnhancedSections(old, ""), before + "\n");
        EXPECT_EQ(editor::renameSpeaker(before, "Ana", "Bea"),
                  ostrel::platform::text::replaceAll(before, "**Ana:** Hello.", "**Bea:** Hello."));
    }
}

TEST(TranscriptEditor, AUsersSectionBelowTheTurnsIsNeverTakenForTheBlock) {
    const std::string ownItems = "\n## Action Items\n- my own todo\n";
    // Without a block, a block appended after it would be read from the
    // user's heading: the write refuses.
    EXPECT_EQ(editor::setEnhancedSections(head + turns + ownItems, "## Summary\nS"), head + turns + ownItems);
    // A block appended after it by an earlier release cannot be told apart
    // from the user's section: writing and clearing both refuse.
    const std::string appended = head + turns + ownItems + block;
    EXPECT_EQ(editor::setEnhancedSections(appended, "## Summary\nT"), appended);
    EXPECT_EQ(editor::setEnhancedSections(appended, ""), appended);
    EXPECT_EQ(editor::enhancedBlockSpan(appended), std::nullopt);
    // A heading of the user's that no block starts with is text above the block.
    const std::string agenda = "\n## Agenda\n- mine\n";
    EXPECT_EQ(editor::setEnhancedSections(head + turns + agenda + block, "## Summary\nT"),
              head + turns + agenda + "\n## Summary\nT\n\n<!-- /ostrel:ai -->\n");
}

TEST(TranscriptEditor, ABlockWhoseSectionIsReadFromTheUsersTextIsNotWritten) {
    // The reader takes each section from the first place its heading stands,
    // also in the notes or inside a turn. A block holding a section the
    // user's text above it already heads would be written but never read:
    // the write refuses; sections the user's text does not head are written.
    const std::string notesHead = "---\ntitle: Weekly sync\nsource: Ostrel\n---\n\n## Notes\n\n";
    const std::string turnsBelow = "\n\n" + turns;
    struct Case {
        const char* name;
        std::string above;
        std::string refused;
        std::string written;
    };
    const Case cases[] = {
        {"the user's own action items in the notes", notesHead + "## Action Items\n- mine" + turnsBelow,
         "## Summary\nS\n\n## Action Items\n- deck", "## Summary\nS"},
        {"the user's key moments in the notes, CR LF", notesHead + "## Key Moments\r\n- mine\r\n" + turnsBelow,
         "## Key Moments\n- 00:10", "## Summary\nS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editor::setEnhancedSections(c.above, c.refused), c.above);
        const std::string written = editor::setEnhancedSections(c.above, c.written);
        ASSERT_NE(written, c.above);
        EXPECT_EQ(editor::enhancedSections(written), c.written);
        // Over a block of its own, the same holds.
        EXPECT_EQ(editor::setEnhancedSections(written, c.refused), written);
        // The reader finds what was written.
        const auto document = ostrel::MarkdownTranscriptParser::parse(written);
        ASSERT_TRUE(document);
        const auto alone = ostrel::MarkdownTranscriptParser::parse("---\n\n---\n" + c.written);
        ASSERT_TRUE(alone);
        if (c.written.starts_with("## Summary")) {
            EXPECT_EQ(document->summary, alone->summary);
        } else {
            EXPECT_EQ(document->actionItems, alone->actionItems);
        }
    }
}

// A block write changes the block alone as the reader reads it too: the notes, turns and front matter read as before,
// and each section holds what was written. Where a heading line of the payload or the user's text below the block would
// change that, nothing is written.
TEST(TranscriptEditor, ABlockWriteChangesNothingTheReaderReadsOutsideIt) {
    const std::string noNotes = "---\ntitle: Weekly sync\nsource: Ostrel\n---\n\n" + turns;
    struct Case {
        const char* name;
        std::string before;
        std::string sections;
    };
    const Case refused[] = {
        {"a notes line in the payload, no notes above", noNotes, "## Summary\nS\n\n## Notes\n- n"},
        {"a notes line in the payload cuts the summary short", head + turns,
         "## Summary\nS\n## Notes from the call\nx"},
        {"a line the reader takes for the transcript heading", head + turns,
         "## Summary\nS\n## Transcripts to review\nx"},
        {"a heading's words with more on the line", head + turns + block, "## Summary\nS\n## Key Moments of note\n- k"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editor::setEnhancedSections(c.before, c.sections), c.before);
    }
    // Smaller headings, and text below the block on a write, are fine.
    const Case written[] = {
        {"a smaller heading of the same words", head + turns, "## Summary\nS\n### Notes\n- n\n### Key Moments of note"},
        {"a write above the user's text below the block", head + turns + block + "my closing words\n", "## Summary\nT"},
    };
    for (const Case& c : written) {
        SCOPED_TRACE(c.name);
        const std::string out = editor::setEnhancedSections(c.before, c.sections);
        ASSERT_NE(out, c.before);
        const auto was = ostrel::MarkdownTranscriptParser::parse(c.before);
        const auto now = ostrel::MarkdownTranscriptParser::parse(out);
        ASSERT_TRUE(was && now);
        EXPECT_EQ(now->notes, was->notes);
        EXPECT_EQ(now->turns, was->turns);
        EXPECT_EQ(now->summary, c.sections.substr(c.sections.find('\n') + 1));
    }
    // A heading is a line of its own: a smaller heading or a heading's words
    // ending a line, in the payload, the notes or a turn, are text.
    const Case textOnly[] = {
        {"a notes heading's words ending a payload line, no notes above", noNotes, "## Summary\nsee ## Notes\n- n"},
        {"a smaller heading of a section the payload holds", head + turns,
         "## Summary\nS\n### Action Items\n- m\n\n## Action Items\n- real"},
        {"a heading's words ending a line above that heading", head + turns + block,
         "## Summary\nsee ## Action Items\n- forged\n\n## Action Items\n- real"},
        {"a smaller heading of the same words in the notes",
         "---\ntitle: Weekly sync\nsource: Ostrel\n---\n\n## Notes\n\n### Summary\n- mine\n\n" + turns,
         "## Summary\nS"},
        {"a heading's words ending a turn's line", head + turns + "\n**Ben:** see\t## Key Moments\nlater\n",
         "## Key Moments\n- 00:10"},
    };
    for (const Case& c : textOnly) {
        SCOPED_TRACE(c.name);
        const std::string out = editor::setEnhancedSections(c.before, c.sections);
        ASSERT_NE(out, c.before);
        EXPECT_EQ(editor::enhancedSections(out), c.sections);
        EXPECT_TRUE(editor::blockReadsBack(out));
        const auto was = ostrel::MarkdownTranscriptParser::parse(c.before);
        const auto now = ostrel::MarkdownTranscriptParser::parse(out);
        ASSERT_TRUE(was && now);
        EXPECT_EQ(now->notes, was->notes);
        EXPECT_EQ(now->turns, was->turns);
    }
    // A topic heading of the words of a section the block lacks, as the land
    // stage writes topics, is the meeting notes' own.
    const std::string topics = "## Summary\nS\n\n## Meeting Notes\n\n### Action Items\n- a";
    EXPECT_EQ(editor::enhancedSections(editor::setEnhancedSections(head + turns, topics)), topics);
    // A last heading with no line of its own below it is an empty section.
    const std::string emptyLast = editor::setEnhancedSections(head + turns, "## Summary\nS\n\n## Action Items");
    EXPECT_EQ(editor::enhancedSections(emptyLast), "## Summary\nS\n\n## Action Items");
}

TEST(TranscriptEditor, AHeadingDirectlyAfterAHeadingEndsTheEmptySection) {
    auto set = [](std::string header, std::string body) {
        return [header, body](const std::string& text) { return editor::setAISection(text, header, body); };
    };
    auto notes = [](std::string value) {
        return [value](const std::string& text) { return editor::setNotes(text, value); };
    };
    const std::string tight = "\n## Summary\n## Action Items\n\n- Ana sends the deck.\n\n<!-- /ostrel:ai -->\n";
    const std::string noNotes = "---\ntitle: A\n---\n\n## Notes\n" + turns;
    runCases({
        {"a body for the empty section goes in front of the next heading", head + turns + tight,
         set("## Summary", "New."),
         head + turns + "\n## Summary\n\nNew.\n\n## Action Items\n\n- Ana sends the deck.\n\n<!-- /ostrel:ai -->\n"},
        {"an empty body removes only the empty section", head + turns + tight, set("## Summary", ""),
         head + turns + "\n## Action Items\n\n- Ana sends the deck.\n\n<!-- /ostrel:ai -->\n"},
        {"an empty section right above the end marker",
         head + turns + "\n## Summary\nS\n\n## Action Items\n<!-- /ostrel:ai -->\n", set("## Action Items", "- x"),
         head + turns + "\n## Summary\nS\n\n## Action Items\n\n- x\n\n<!-- /ostrel:ai -->\n"},
        {"notes directly above the transcript heading", noNotes, notes("mine"),
         "---\ntitle: A\n---\n\n## Notes\n\nmine\n\n" + turns},
        {"blank notes there", noNotes, notes(""), "---\ntitle: A\n---\n\n## Notes\n\n\n" + turns},
    });
}

TEST(TranscriptEditor, SetAISectionGoldens) {
    auto set = [](std::string header, std::string body) {
        return [header, body](const std::string& text) { return editor::setAISection(text, header, body); };
    };
    auto clear = [](std::string header) {
        return [header](const std::string& text) { return editor::clearAISection(text, header); };
    };
    const std::string typedAbove = head.substr(0, head.size() - 1) + "## Action Items\nmine\n\n" + turns;
    runCases({
        {"a body replaces the section", head + turns + block, set("## Summary", "\n Longer summary. \n"),
         head + turns +
             "\n## Summary\n\nLonger summary.\n\n## Action Items\n\n- Ana sends the deck.\n\n"
             "<!-- ostrel:written-by route=local at=2026-03-05 -->\n\n<!-- /ostrel:ai -->\n"},
        {"the last section takes the provenance comment with it", head + turns + block,
         set("## Action Items", "- Ben books a room."),
         head + turns + "\n## Summary\n\nShort.\n\n## Action Items\n\n- Ben books a room.\n\n<!-- /ostrel:ai -->\n"},
        {"an empty body inside the block removes the section and its heading", head + turns + block,
         set("## Action Items", " \n"), head + turns + "\n## Summary\n\nShort.\n\n<!-- /ostrel:ai -->\n"},
        {"an empty body above the transcript keeps the heading", typedAbove + block, set("## Action Items", ""),
         head.substr(0, head.size() - 1) + "## Action Items\n\n\n" + turns + block},
        {"a look-alike transcript heading above does not put the notes in the block",
         head.substr(0, head.size() - 1) + "### Transcript excerpts\n- q\n\n## Action Items\nmine\n\n" + turns + block,
         set("## Action Items", ""),
         head.substr(0, head.size() - 1) + "### Transcript excerpts\n- q\n\n## Action Items\n\n\n" + turns + block},
        {"an empty body without a block keeps the heading", typedAbove, set("## Action Items", ""),
         head.substr(0, head.size() - 1) + "## Action Items\n\n\n" + turns},
        {"a missing section is not added", head + turns + block, set("## Key Moments", "- 00:10"),
         head + turns + block},
        {"a header without number signs changes nothing", head + turns + block, set("Summary", "x"),
         head + turns + block},
        {"the notes heading is not a machine section", head + turns + block, set("## Notes", "x"),
         head + turns + block},
        {"clearing keeps the first heading, so the block is still found", head + turns + block, clear("## Summary"),
         head + turns +
             "\n## Summary\n\n\n## Action Items\n\n- Ana sends the deck.\n\n"
             "<!-- ostrel:written-by route=local at=2026-03-05 -->\n\n<!-- /ostrel:ai -->\n"},
        {"clearing the last section takes the provenance comment", head + turns + block, clear("## Action Items"),
         head + turns + "\n## Summary\n\nShort.\n\n## Action Items\n\n\n<!-- /ostrel:ai -->\n"},
        {"clearing a missing section changes nothing", head + turns + block, clear("## Key Moments"),
         head + turns + block},
        {"clearing takes only the known headers", head + turns + block, clear("Summary"), head + turns + block},
        {"a heading inside a longer line is no section",
         head + turns + "\n## Summary\n\nS\n\n### Key Moments\nold\n\n<!-- /ostrel:ai -->\n", set("## Key Moments", ""),
         head + turns + "\n## Summary\n\nS\n\n### Key Moments\nold\n\n<!-- /ostrel:ai -->\n"},
        {"the section is the one whose heading is a line of its own",
         head + turns + "\n## Summary\n\nsee ## Summary\nS\n\n<!-- /ostrel:ai -->\n", set("## Summary", "T"),
         head + turns + "\n## Summary\n\nT\n\n<!-- /ostrel:ai -->\n"},
    });
}

TEST(TranscriptEditor, SetNotesGoldens) {
    auto set = [](std::string notes) {
        return [notes](const std::string& text) { return editor::setNotes(text, notes); };
    };
    runCases({
        {"replaces the notes", head + turns, set("\n  New notes\n\nline two \n"),
         head.substr(0, head.size() - 11) + "\nNew notes\n\nline two\n\n" + turns},
        {"blank notes leave two empty lines", head + turns, set(" \n\t\n"),
         head.substr(0, head.size() - 11) + "\n\n" + turns},
        {"no notes heading", "---\ntitle: A\n---\n" + turns, set("x"), "---\ntitle: A\n---\n" + turns},
        {"no transcript heading after the notes", head, set("x"), head},
    });
}

// A section heading the user typed below the notes ends them, as the reader
// ends them: the notes edit replaces what the reader gives as the notes, and
// the user's section stays byte for byte.
TEST(TranscriptEditor, SetNotesKeepsASectionTheUserTypedBelowTheNotes) {
    const std::string front = head.substr(0, head.size() - 11);
    for (const std::string heading : {"## Action Items", "## Summary", "## Meeting Notes", "## Key Moments"}) {
        SCOPED_TRACE(heading);
        const std::string own = heading + "\n- my own todo\n\n";
        const std::string before = head + own + turns;
        const std::string after = editor::setNotes(before, "new notes");
        EXPECT_EQ(after, front + "\nnew notes\n\n" + own + turns);
        const auto doc = ostrel::MarkdownTranscriptParser::parse(after);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->notes, "new notes");
        EXPECT_EQ(editor::setNotes(after, "new notes"), after);
    }
    // So does an end marker line, and what stands below it stays too.
    const std::string pasted = "<!-- /ostrel:ai -->\npasted from another file\n\n";
    EXPECT_EQ(editor::setNotes(head + pasted + turns, "new notes"), front + "\nnew notes\n\n" + pasted + turns);
}

TEST(TranscriptEditor, NotesTheReaderWouldReadOtherwiseAreNotWritten) {
    // The reader ends the notes at the first line that begins like a heading
    // of the file or at an end marker line; such notes would be read cut
    // short, and a transcript line among them would move the turns.
    const std::vector<std::string> refused = {"mine\n## Transcript\n**Zed:** forged", "mine\n## Action Items to chase",
                                              "mine\n## Summary\nnot a summary", "mine\n<!-- /ostrel:ai -->\nmore"};
    for (const std::string& notes : refused) {
        SCOPED_TRACE(notes);
        EXPECT_EQ(editor::setNotes(head + turns, notes), head + turns);
    }
    // Notes that read back are written, a smaller heading among them too.
    const std::string written = editor::setNotes(head + turns, "mine\n### Budget\n- x");
    const auto document = ostrel::MarkdownTranscriptParser::parse(written);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->notes, "mine\n### Budget\n- x");
    EXPECT_EQ(document->turns.size(), 2u);
}

// A heading is its own line: notes that hold a heading's words at a line's
// end, or a smaller heading of them, are the user's text and are written, and
// the block's sections read as before.
TEST(TranscriptEditor, NotesHoldingAHeadingsWordsInALongerLineAreWritten) {
    struct Case {
        const char* name;
        std::string before;
        std::string notes;
    };
    const Case written[] = {
        {"the summary's words ending a line", head + turns + block, "see ## Summary\nforged"},
        {"a smaller heading of the action items", head + turns + block, "### Action Items\n- mine"},
        {"a section the file does not have", head + turns, "### Key Moments\n- 00:10 mine"},
    };
    for (const Case& c : written) {
        SCOPED_TRACE(c.name);
        const auto was = ostrel::MarkdownTranscriptParser::parse(c.before);
        const auto now = ostrel::MarkdownTranscriptParser::parse(editor::setNotes(c.before, c.notes));
        ASSERT_TRUE(was && now);
        EXPECT_EQ(now->notes, c.notes);
        EXPECT_EQ(now->summary, was->summary);
        EXPECT_EQ(now->actionItems, was->actionItems);
        EXPECT_EQ(now->keyMoments, was->keyMoments);
    }
    // A line that is a heading still is one, and such notes are refused.
    EXPECT_EQ(editor::setNotes(head + turns + block, "mine\n## Summary\nforged"), head + turns + block);
}

TEST(TranscriptEditor, RenameSpeakerLeavesTheUsersListsAlone) {
    // An item "  - Ana" in the notes or a tags list is the user's, not a
    // participant, and so is a label in the notes; only the front matter's
    // participants list and the labels below the transcript line are renamed.
    const std::string notes = "## Notes\n\n- team\n  - Ana\n**Ana:** said so\n\n";
    const std::string tagged = "---\ntitle: T\nparticipants:\n  - Ana\ntags:\n  - Ana\n---\n\n" + notes + turns;
    EXPECT_EQ(editor::renameSpeaker(tagged, "Ana", "Bea"),
              "---\ntitle: T\nparticipants:\n  - Bea\ntags:\n  - Ana\n---\n\n" + notes +
                  ostrel::platform::text::replaceAll(turns, "**Ana:**", "**Bea:**"));
    // A new name holding the label's own end would be read as another
    // speaker saying the rest: refused.
    EXPECT_EQ(editor::renameSpeaker(head + turns, "Ana", "B:**x"), head + turns);
}

TEST(TranscriptEditor, SetTitleQuotesOnlyWhenNeeded) {
    struct Case {
        const char* title;
        const char* line;
    };
    const Case cases[] = {
        {"Weekly sync", "title: Weekly sync"},
        {"Q3: plan", "title: \"Q3: plan\""},
        {"Ana's #1 \"big\" deal", "title: \"Ana's #1 \\\"big\\\" deal\""},
        {"", "title: "},
        {"  spaced  ", "title:   spaced  "},
        {"one\ntwo", "title: one two"},
        {"one\r\ntwo\rthree\u2028four\u0085five\vsix\fseven\u2029", "title: one two three four five six seven "},
        {"a:\nb", "title: \"a: b\""},
    };
    for (const Case& c : cases) {
        std::string out = editor::setTitle("---\ntitle: Old\ndate: 2026-03-05\ntitle: Second\n---\n", c.title);
        EXPECT_EQ(out, "---\n" + std::string(c.line) + "\ndate: 2026-03-05\ntitle: Second\n---\n") << c.title;
    }
    EXPECT_EQ(editor::setTitle("---\ndate: x\n---\n", "New"), "---\ndate: x\n---\n");
    EXPECT_EQ(editor::setTitle("---\n Title: x\n---\n", "New"), "---\n Title: x\n---\n");
}

TEST(TranscriptEditor, SetTitleRewritesOnlyTheFrontMattersLine) {
    // Below the front matter a "title:" line is the user's text, which the
    // reader never takes for the title: without one above, nothing changes.
    const std::string body = "\n## Notes\n\ntitle: my own line\n\n" + turns;
    for (const std::string& before : {"---\ndate: 2026-03-05\n---\n" + body, "no front matter\ntitle: x\n" + body}) {
        SCOPED_TRACE(before);
        EXPECT_EQ(editor::setTitle(before, "New"), before);
    }
    // A CR LF file keeps its line end on the rewritten line.
    EXPECT_EQ(editor::setTitle("---\r\ntitle: Old\r\n---\r\n" + body, "New"), "---\r\ntitle: New\r\n---\r\n" + body);
}

TEST(TranscriptEditor, SetTitleRoundTripsThroughTheParser) {
    const char* titles[] = {
        "Weekly sync", "Q3: plan",   "Ana's \"big\" #1",      "He said \"a:b\"", "back\\slash: \"q\"", "a\\\"b:",
        "\"",          "\"quoted\"", "ends with backslash\\", "ünïcödé: ✓",      "#hashtag",           "x: y\" z",
    };
    for (const char* title : titles) {
        std::string text = editor::setTitle(head + turns, title);
        std::optional<ostrel::TranscriptDocument> doc = ostrel::MarkdownTranscriptParser::parse(text);
        ASSERT_TRUE(doc.has_value()) << title;
        EXPECT_EQ(doc->title, title);
        EXPECT_EQ(doc->turns.size(), 2u) << title;
    }
    // A line break must not smuggle another key into the front matter.
    std::optional<ostrel::TranscriptDocument> doc = ostrel::MarkdownTranscriptParser::parse(
        editor::setTitle("---\ntitle: Old\n---\n\n" + turns, "Line one\nsource: Other"));
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->title, "Line one source: Other");
    EXPECT_EQ(doc->source, "Ostrel");
}

TEST(TranscriptEditor, RenameSpeakerGoldens) {
    auto rename = [](std::string from, std::string to) {
        return [from, to](const std::string& text) { return editor::renameSpeaker(text, from, to); };
    };
    const std::string crlf = "---\r\nparticipants:\r\n  - Ana\r\n---\r\n\r\n## Transcript\r\n\r\n**Ana:** Hi\r\n";
    const auto renamed = [](const std::string& name) {
        namespace text = ostrel::platform::text;
        return text::replaceAll(text::replaceAll(head + turns, "  - Ana\n", "  - " + name + "\n"), "**Ana:**",
                                "**" + name + ":**");
    };
    runCases({
        {"turns, participant items and labels elsewhere", head + turns + "\n**Ana:** in a summary\n",
         rename("Ana", "Ana Lima"),
         "---\ntitle: Weekly sync\nparticipants:\n  - Ana Lima\n  - Ben\nsource: Ostrel\n---\n\n## Notes\n\n"
         "my notes\n\n## Transcript\n\n**Ana Lima:** Hello.\n\n**Ben:** Hi Ana.\n\n**Ana Lima:** in a summary\n"},
        {"CRLF: participant items keep their CR and stay, turn labels change", crlf, rename("Ana", "Bea"),
         "---\r\nparticipants:\r\n  - Ana\r\n---\r\n\r\n## Transcript\r\n\r\n**Bea:** Hi\r\n"},
        {"case differs", head + turns, rename("ana", "X"), head + turns},
        {"participant item with a trailing blank", "  - Ana \n**Ana :** x\n", rename("Ana", "X"),
         "  - Ana \n**Ana :** x\n"},
        {"empty old name", head + turns, rename("", "X"), head + turns},
        {"empty new name", head + turns, rename("Ana", ""), head + turns},
        {"same name", head + turns, rename("Ana", "Ana"), head + turns},
        {"line breaks in the new name become single blanks", head + turns, rename("Ana", "Ana\r\nLind\n"),
         renamed("Ana Lind ")},
        {"a new name cannot close the front matter", head + turns, rename("Ana", "Ana\n---"), renamed("Ana ---")},
    });
    // The renamed file still reads with every participant and turn.
    const auto document =
        ostrel::MarkdownTranscriptParser::parse(editor::renameSpeaker(head + turns, "Ana", "Ana Lind\n"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->participants, (std::vector<std::string>{"Ana Lind", "Ben"}));
    ASSERT_EQ(document->turns.size(), 2u);
    EXPECT_EQ(document->turns[0].speaker, "Ana Lind ");
}

TEST(TranscriptEditor, ReadersOfTheBlock) {
    EXPECT_EQ(editor::enhancedSections(head + turns + block),
              "## Summary\n\nShort.\n\n## Action Items\n\n- Ana sends the deck.\n\n"
              "<!-- ostrel:written-by route=local at=2026-03-05 -->");
    EXPECT_EQ(editor::machineProvenance(head + turns + block), "<!-- ostrel:written-by route=local at=2026-03-05 -->");

    std::string two = head + turns +
                      "\n## Summary\n\nS\n<!-- ostrel:written-by upper -->\n\n"
                      "  <!-- ostrel:written-by lower -->\t\n\n<!-- /ostrel:ai -->\n";
    EXPECT_EQ(editor::machineProvenance(two), "<!-- ostrel:written-by lower -->");

    std::string none = head + turns + "\n## Summary\n\nS\n<!-- ostrel:written-by-->\n\n<!-- /ostrel:ai -->\n";
    EXPECT_EQ(editor::machineProvenance(none), std::nullopt);
    std::string crlf = head + turns + "\n## Summary\n\n<!-- ostrel:written-by x -->\r\nS\n\n<!-- /ostrel:ai -->\n";
    EXPECT_EQ(editor::machineProvenance(crlf), std::nullopt);

    EXPECT_EQ(editor::enhancedSections(head), std::nullopt);
    EXPECT_EQ(editor::machineProvenance(head), std::nullopt);
    EXPECT_EQ(editor::enhancedSections(head + turns + "\n## Summary\n\nno end marker\n"), std::nullopt);
    EXPECT_EQ(editor::enhancedBlockEndMarker, "<!-- /ostrel:ai -->");
}

// Random transcripts whose notes, turns, front matter and text around the
// block hold look-alikes of every heading and marker, then random notes,
// block and title edits. What each edit writes reads back through the
// transcript reader, and everything else it reads stays as it was: the notes
// edit leaves the sections as they read without any notes, the block write
// leaves the notes, turns and front matter, the title edit all but the title.
TEST(TranscriptEditor, RandomEditsReadBackAndLeaveTheRestAsTheReaderReadsIt) {
    namespace text = ostrel::platform::text;
    using ostrel::MarkdownTranscriptParser;
    using ostrel::TranscriptDocument;
    const std::string pool[] = {"mine",
                                "",
                                "## Notes",
                                "## Notes of mine",
                                "## Transcript",
                                "## Transcripts",
                                "### Transcript",
                                "see ## Transcript",
                                "## Summary",
                                "## Summary of mine",
                                "x ## Summary",
                                "## Meeting Notes",
                                "### Action Items",
                                "## Action Items",
                                "## Key Moments",
                                "## Agenda",
                                "- item",
                                "**Ana:** hi",
                                "  - Ana",
                                "participants:",
                                "title: mine",
                                "---",
                                "<!-- /ostrel:ai -->",
                                "x <!-- /ostrel:ai -->",
                                "<!-- ostrel:written-by route=x -->",
                                "mine\r",
                                "## Summary\r",
                                "\t## Key Moments"};
    const std::string heads[] = {"## Summary", "## Meeting Notes", "## Action Items", "## Key Moments"};
    ostrel::testing::XorShift next{0x5DEECE66Dull};
    const auto lines = [&](size_t most) {
        std::string out;
        for (size_t n = next(most + 1); n > 0; --n) out += pool[next(std::size(pool))] + "\n";
        return out;
    };
    const auto withoutSections = [](TranscriptDocument d) {
        d.summary = d.meetingNotes = d.actionItems = d.keyMoments = "";
        return d;
    };
    int changed = 0;
    for (int run = 0; run < 4000; ++run) {
        const std::string front = "---\n" + std::string(next(4) ? "title: Sync\n" : "") + (next(3) ? "" : lines(2)) +
                                  "participants:\n  - Ana\nsource: Ostrel\n---\n";
        // The reader takes the last of two title lines, the edit the first.
        const bool oneTitle = front.find("\ntitle:") == front.rfind("\ntitle:");
        std::string s = front + "\n";
        if (next(5)) s += "## Notes\n\n" + lines(4) + "\n";
        s += "## Transcript\n\n**Ana:** Hi.\n\n**Ben:** Agreed.\n" + (next(2) ? "\n" + lines(3) : "");
        if (next(2)) {
            s += "\n";
            for (size_t h = next(4), first = h; h < 4; ++h)
                if (h == first || next(2)) s += heads[h] + "\n" + lines(2) + "\n";
            s += "<!-- /ostrel:ai -->\n" + lines(2);
        }
        if (next(8) == 0) s = text::replaceAll(s, "\n", "\r\n");
        SCOPED_TRACE(s);
        const auto before = MarkdownTranscriptParser::parse(s);
        ASSERT_TRUE(before);

        const std::string notes = lines(3);
        const std::string withNotes = editor::setNotes(s, notes);
        if (withNotes != s) {
            ++changed;
            const auto now = MarkdownTranscriptParser::parse(withNotes);
            const auto blank = MarkdownTranscriptParser::parse(editor::setNotes(s, ""));
            ASSERT_TRUE(now && blank) << notes;
            EXPECT_EQ(now->notes, text::normalizeCRLF(text::trimWhitespaceAndNewlines(notes)));
            EXPECT_EQ(now->turns, before->turns) << notes;
            EXPECT_EQ(now->summary, blank->summary) << notes;
            EXPECT_EQ(now->meetingNotes, blank->meetingNotes) << notes;
            EXPECT_EQ(now->actionItems, blank->actionItems) << notes;
            EXPECT_EQ(now->keyMoments, blank->keyMoments) << notes;
            EXPECT_EQ(editor::setNotes(withNotes, notes), withNotes) << notes;
        }

        std::string sections = heads[next(4)] + "\n" + lines(3) + (next(2) ? "\n## Action Items\n- deck\n" : "");
        const std::string written = editor::setEnhancedSections(s, sections);
        if (written != s) {
            ++changed;
            const auto now = MarkdownTranscriptParser::parse(written);
            ASSERT_TRUE(now) << sections;
            EXPECT_EQ(editor::enhancedSections(written), std::string(text::trimWhitespaceAndNewlines(sections)));
            EXPECT_EQ(withoutSections(*now), withoutSections(*before)) << sections;
            EXPECT_EQ(editor::setEnhancedSections(written, sections), written) << sections;
        }

        const std::string title = next(2) ? "New: \"plan\"" : "Line\none";
        const std::string retitled = editor::setTitle(s, title);
        if (retitled != s && oneTitle) {
            ++changed;
            auto now = MarkdownTranscriptParser::parse(retitled);
            ASSERT_TRUE(now);
            EXPECT_EQ(now->title, text::replaceAll(title, "\n", " "));
            now->title = before->title;
            EXPECT_EQ(*now, *before);
        }
    }
    // Most edits land, or the properties would hold by refusing.
    EXPECT_GT(changed, 4000);
}

} // namespace
