// The user's notes block and the engine region's sections and lines.
#include "OstrelMemoryKit/Memory/MemoryNotes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"
#include "OstrelMemoryKit/Memory/MemoryRegionParser.h"

namespace {

using ostrel::MemoryNotes;
using ostrel::MemoryRegionParser;
using FactKind = ostrel::LandMemoryFact::Kind;
using Source = ostrel::MemoryRegionParser::Source;

// The notes run from a "## Notes" line to the next heading, or to the end of the text. In the
// second case CRLF becomes LF, the "(Yours. ...)" placeholder line is dropped even with blanks
// around it, and the ends are trimmed: "first" loses its indent, while the inner line "  second"
// keeps its own.
TEST(MemoryNotesTest, ReadsNotes) {
    struct Case {
        const char* text;
        const char* notes;
    };
    // The heading must be the whole line, so "## Notesy" opens no section. A missing section and
    // an empty one both read as "", so a caller can't tell them apart by the body alone.
    const Case cases[] = {
        {"x\n## Notes\n(Yours. Ostrel never edits below its markers.)\n\n## Corrections\n", ""},
        {"## Notes\r\n  first\r\n (Yours. Ostrel never edits below its markers.)\t\r\n  second\r\n\r\n## Next\r\nz",
         "first\n  second"},
        {"x\n## Notes", ""},
        {"x\n## Notesy\nabc\n", ""},
        {"no notes here", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MemoryNotes::body(c.text), c.notes);
    }
}

// An existing section is rewritten in place. Without one, a new section goes in front of "##
// Corrections", or at the end when that heading is missing too.
TEST(MemoryNotesTest, ReplacesOrAddsNotes) {
    struct Case {
        const char* notes;
        const char* text;
        const char* result;
    };
    // Blank notes put the placeholder line back instead of leaving the section empty. A following
    // section is kept apart by one blank line, and "x" and "x\n" both end up as "x\n\n##
    // Notes\nn\n", so a missing final newline makes no difference. CRLF in the file comes out as
    // LF.
    const Case cases[] = {
        {"One line", "x\n## Notes\n(Yours. Ostrel never edits below its markers.)\n\n## Corrections\n- private\n",
         "x\n## Notes\nOne line\n\n## Corrections\n- private\n"},
        {" \n ", "x\n## Notes\nold\n## Corrections\n",
         "x\n## Notes\n(Yours. Ostrel never edits below its markers.)\n\n## Corrections\n"},
        {"n", "x\r\n## Corrections\r\n- private\r\n", "x\n## Notes\nn\n\n## Corrections\n- private\n"},
        {"n", "x", "x\n\n## Notes\nn\n"},
        {"n", "x\n", "x\n\n## Notes\nn\n"},
        {"n", "x\n## Notes", "x\n## Notes\nn\n"},
        {"n", "## Notes\nold", "## Notes\nn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string replaced = MemoryNotes::replacing(c.notes, c.text);
        EXPECT_EQ(replaced, c.result);
        // Blank notes are stored as the placeholder, which reads back as "", so that case can't be
        // compared with its own input.
        EXPECT_EQ(MemoryNotes::body(replaced),
                  std::string(c.notes).find_first_not_of(" \n") == std::string::npos ? "" : c.notes);
    }
}

// The notes of a memory file are the human tail's, below the engine region:
// a "## Notes" the user wrote above the region is the user's text, and a
// notes edit that took it for the section would run over the open line,
// leaving a file the engine can no longer rewrite.
TEST(MemoryNotesTest, TheNotesOfAFileWithARegionAreBelowIt) {
    // The region carries a "## " heading of its own, so a search for the notes has to pass over
    // the engine's headings as well as the user's.
    const std::string region =
        "<!-- ostrel:engine v1 by=\"O\" at=\"2026-03-04T15:30:00Z\" sources=\"1\" -->\n"
        "## Who they are\n- Ada\n\nAsk your Claude to go further.\n<!-- /ostrel:engine -->\n";
    const std::string front = "---\ntitle: Ada\nsource: Ostrel Memory\nkind: person\nkey: name:ada\n---\n";
    struct Case {
        const char* name;
        std::string above;
        std::string tail;
        std::string notes; // read before the edit
        std::string edited;
    };
    // In the third case the "## Corrections" above the region must not serve as the insertion
    // point: the tail has no such heading, so the new section goes at the very end, after a blank
    // line.
    const Case cases[] = {
        {"a notes heading of the user's above the region", "## Notes\nmine\n", "\n## Notes\ntheirs\n\n## Corrections\n",
         "theirs", "\n## Notes\nnew\n\n## Corrections\n"},
        {"the same, the tail without notes", "## Notes\nmine\n", "\n## Corrections\n- x\n", "",
         "\n## Notes\nnew\n\n## Corrections\n- x\n"},
        {"a corrections heading above, none below", "## Corrections\n", "\nbelow\n", "", "\nbelow\n\n## Notes\nnew\n"},
        {"notes right below the close marker", "", "## Notes\nold\n", "old", "## Notes\nnew\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Front matter, the user's text above and the region are kept apart from the tail, so the
        // check after the edit can require all of them back byte for byte, with only the tail
        // changed.
        const std::string head = front + "\n" + c.above;
        const std::string text = head + region + c.tail;
        EXPECT_EQ(MemoryNotes::body(text), c.notes);
        const std::string replaced = MemoryNotes::replacing("new", text);
        EXPECT_EQ(replaced, head + region + c.edited);
        EXPECT_EQ(MemoryNotes::body(replaced), "new");
    }
}

// A heading line of the user's notes reads back as written and stays the
// notes': it neither ends them nor becomes the corrections the engine acts on.
TEST(MemoryNotesTest, HeadingLinesOfTheNotesReadBackAndStayNotes) {
    const std::string text =
        "---\ntitle: Ada\nsource: Ostrel Memory\nkind: person\nkey: name:ada\n---\n\n"
        "<!-- ostrel:engine v1 by=\"O\" at=\"2026-03-04T15:30:00Z\" sources=\"1\" -->\n"
        "## Who they are\n- Ada\n<!-- /ostrel:engine -->\n\n## Notes\nold\n\n## Corrections\n- important: c-0000abcd\n";
    // The second note copies a corrections section with an id other than the file's c-0000abcd, so
    // a leak would show in the parsed corrections. The third already has backslashes before "##":
    // whatever the write does to protect a heading line must be undone on reading without losing a
    // typed backslash.
    const std::vector<std::string> notes = {
        "a\n## Plan\nb",
        "## Corrections\n- important: c-1234abcd",
        "\\## typed with a backslash\n\\\\## and two\n ## after a blank",
    };
    for (const std::string& note : notes) {
        SCOPED_TRACE(note);
        const std::string replaced = MemoryNotes::replacing(note, text);
        EXPECT_EQ(MemoryNotes::body(replaced), note);
        EXPECT_EQ(ostrel::Corrections::parseIn(replaced), ostrel::Corrections::parseIn(text));
        // Writing the same note again must change nothing. Protection that piled up with each save
        // would make the file grow on every edit.
        EXPECT_EQ(MemoryNotes::replacing(note, replaced), replaced);
    }
}

// Notes holding a copy of a region marker (a paste from another memory
// file) keep the file's one region: the file stays readable and rewritable,
// and the notes read back as the user typed them.
TEST(MemoryNotesTest, MarkersInTheNotesLeaveTheRegionWhole) {
    const std::string text =
        "---\ntitle: Ada\nsource: Ostrel Memory\nkind: person\nkey: name:ada\n---\n\n"
        "<!-- ostrel:engine v1 by=\"O\" at=\"2026-03-04T15:30:00Z\" sources=\"1\" -->\n"
        "## Who they are\n- Ada\n<!-- /ostrel:engine -->\n\n## Notes\nold\n\n## Corrections\n- private\n";
    // The notes hold a lone close marker, a whole region, markers with one and two typed
    // backslashes, and comments that are no markers. The last of these lacks the blank after
    // "<!--".
    const std::vector<std::string> notes = {
        "pasted <!-- /ostrel:engine -->",
        "<!-- ostrel:engine v1 by=\"x\" at=\"2026-03-04T15:30:00Z\" sources=\"1\" -->\n## Who\n- Bo\n<!-- "
        "/ostrel:engine -->",
        "typed escaped <!\\-- /ostrel:engine --> and <!\\\\-- ostrel:engine v1 x",
        "other comments stay <!-- note --> <!--ostrel:engine v1 x",
    };
    for (const std::string& note : notes) {
        SCOPED_TRACE(note);
        const std::string replaced = MemoryNotes::replacing(note, text);
        EXPECT_EQ(MemoryNotes::body(replaced), note);
        const auto parsed = ostrel::MemoryFile::parse(replaced);
        // The lines below dereference the result, so a failed parse has to end the test here.
        ASSERT_TRUE(parsed);
        // The engine text is what stands between the markers, without the marker lines. Had a
        // pasted marker counted as a real one, this text would differ or the parse would fail.
        EXPECT_EQ(parsed->engineText, "## Who they are\n- Ada\n");
        EXPECT_EQ(parsed->corrections, std::vector{ostrel::Correction::isPrivate()});
        // The next edit finds the same notes section, and a render keeps it.
        EXPECT_EQ(MemoryNotes::replacing(note, replaced), replaced);
        EXPECT_EQ(MemoryNotes::body(MemoryNotes::replacing("new", replaced)), "new");
    }
    // Other comments are written as typed.
    EXPECT_NE(MemoryNotes::replacing(notes[3], text).find(notes[3]), std::string::npos);
}

// Random notes full of markers, headings and escapes: written, read back as
// typed (trimmed), the region and the corrections untouched, and written
// again to the same file.
TEST(MemoryNotesTest, RandomNotesReadBackAndKeepTheRegion) {
    const std::string text =
        "---\ntitle: Ada\nsource: Ostrel Memory\nkind: person\nkey: name:ada\n---\n\n"
        "<!-- ostrel:engine v1 by=\"O\" at=\"2026-03-04T15:30:00Z\" sources=\"1\" -->\n"
        "## Who they are\n- Ada\n<!-- /ostrel:engine -->\n\n## Notes\nold\n\n## Corrections\n- private\n";
    // Markers are also cut into parts so that they can form across pieces: "<!", "\\" and "-- " in
    // a row give an already escaped opening. A heading piece starts a line only when it follows
    // the "\n" piece.
    const std::vector<std::string> pieces{"<!-- /ostrel:engine -->",
                                          "<!-- ostrel:engine v1 ",
                                          "<!",
                                          "\\",
                                          "-- ",
                                          "## ",
                                          "## Corrections",
                                          "## Notes",
                                          "\n",
                                          "- alias: Bo",
                                          "x",
                                          " ",
                                          "<!--"};
    // The fixed seed repeats the same notes on each run. The raw generator with % is the same on
    // all platforms, while the standard distributions may differ between libraries.
    std::mt19937 random(55);
    for (int round = 0; round < 5000; ++round) {
        // An "n" at both ends keeps the note from being empty or having blanks at its edges, so
        // trimming can't alter it and it can be compared as built.
        std::string note = "n";
        // The piece count, 0 to 7, is drawn once in the initializer. Drawn in the condition, it
        // would change at each step.
        for (size_t i = 0, n = random() % 8; i < n; ++i) note += pieces[random() % pieces.size()];
        note += "n";
        const std::string replaced = MemoryNotes::replacing(note, text);
        ASSERT_EQ(MemoryNotes::body(replaced), note);
        const auto parsed = ostrel::MemoryFile::parse(replaced);
        ASSERT_TRUE(parsed) << note;
        ASSERT_EQ(parsed->engineText, "## Who they are\n- Ada\n") << note;
        ASSERT_EQ(parsed->corrections, std::vector{ostrel::Correction::isPrivate()}) << note;
        ASSERT_EQ(MemoryNotes::replacing(MemoryNotes::body(replaced), replaced), replaced) << note;
    }
}

// A person counts calls and a thread counts meetings, singular only for 1. The first date is shown
// only if it is there and differs from the last: "2025-01-05" and "2025-03-04" give "Jan 5 to Mar
// 4". Text that is no date, such as "soon", passes through as is.
TEST(MemoryNotesTest, Standfirst) {
    EXPECT_EQ(MemoryNotes::standfirst(1, "2025-03-04", "2025-03-04", FactKind::person), "1 call · Mar 4");
    EXPECT_EQ(MemoryNotes::standfirst(3, "2025-01-05", "2025-03-04", FactKind::thread), "3 meetings · Jan 5 to Mar 4");
    EXPECT_EQ(MemoryNotes::standfirst(0, "", "2025-03-04", FactKind::person), "0 calls · Mar 4");
    EXPECT_EQ(MemoryNotes::standfirst(1, "", "soon", FactKind::thread), "1 meeting · soon");
    EXPECT_EQ(MemoryNotes::standfirst(2, "2025-01-05", "", FactKind::person), "2 calls · Jan 5 to ");
}

TEST(MemoryRegionParserTest, ParsesLines) {
    struct Case {
        const char* line;
        // No value means the line is not an item at all.
        std::optional<MemoryRegionParser::Line> expected;
    };
    // A source splits at its last comma, so "Plan, phase 2, 2025-03-04" keeps the comma in its
    // label, and text after the sources is dropped. An id counts only in lower case at the end of
    // the line, trailing blanks aside; otherwise it stays in the text. An item left without text,
    // with just a source, an id or "Reads as:", is refused.
    const Case cases[] = {
        {"  - Leads [Plan, phase 2, 2025-03-04] [Sync, 2025-03-01] trailing",
         MemoryRegionParser::Line{
             "Leads", {{"Plan, phase 2", "2025-03-04"}, {"Sync", "2025-03-01"}}, false, std::nullopt}},
        {"- Reads as: prefers mail", MemoryRegionParser::Line{"prefers mail", {}, true, std::nullopt}},
        {"- Due · id c-0000ABCD", MemoryRegionParser::Line{"Due · id c-0000ABCD", {}, false, std::nullopt}},
        {"- Due · id c-0000abcd later", MemoryRegionParser::Line{"Due · id c-0000abcd later", {}, false, std::nullopt}},
        {"- Due · id c-0000abcd  ", MemoryRegionParser::Line{"Due", {}, false, "c-0000abcd"}},
        {"- [Sync, 2025-03-01]", std::nullopt},
        {"-  · id c-0000abcd", std::nullopt},
        {"- Reads as:", std::nullopt},
        {"-no space", std::nullopt},
        {"* star", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MemoryRegionParser::parseLine(c.line), c.expected);
    }
}

TEST(MemoryRegionParserTest, SplitsSections) {
    // Text before the first heading belongs to no section and is dropped, as are "(none)", the
    // closing "Ask your Claude" line and the bullet that has only a source.
    const std::string region =
        "before any heading\n"
        "## Who they are\r\n"
        "- Leads planning [Weekly sync, 2025-03-04]\n"
        "- [Only, 2025-03-04]\n"
        "(none)\n"
        "\n"
        "## The through-line\n"
        "  Story one.\n"
        "### Detail\n"
        "Story two.\n"
        "## Not sure\n"
        "(none)\n"
        "Ask your Claude to go further.\n";
    // Bullets become lines and other text is joined as prose. "### Detail" stays in the prose,
    // since only "## " opens a section, and a section with nothing in it is still listed.
    const std::vector<MemoryRegionParser::Section> expected{
        {"Who they are", {{"Leads planning", {{"Weekly sync", "2025-03-04"}}, false, std::nullopt}}, ""},
        {"The through-line", {}, "Story one.\n### Detail\nStory two."},
        {"Not sure", {}, ""},
    };
    EXPECT_EQ(MemoryRegionParser::sections(region), expected);
    // Without a heading even a valid bullet has no section to go to, so the result is empty.
    EXPECT_TRUE(MemoryRegionParser::sections("no headings\n- x").empty());
}

} // namespace
