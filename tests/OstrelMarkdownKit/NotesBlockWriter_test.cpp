// Tests of the notes block writer: payload shaping, both provenance wordings,
// and writing, rewriting and clearing a transcript file and its text twin.
#include "OstrelMarkdownKit/NotesBlockWriter.h"

#include <string>

#include <gtest/gtest.h>

#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace {

namespace writer = ostrel::NotesBlockWriter;
using ostrel::platform::Calendar;
using ostrel::platform::Instant;
using ostrel::testing::readFile;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;

using ostrel::testing::at;

// The "## Transcript" line is needed for a write to be accepted, and the "source: Ostrel" line is
// what lets a twin holding this text be rewritten. The string ends in a single newline, so
// expected results add "\n" before a block to get one blank line.
const std::string transcript =
    "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\nmine\n\n"
    "## Transcript\n\n**Ana:** Hello.\n";

// Fails every atomic write to a path with the given suffix.
class FailingWrites : public ostrel::platform::FileManager {
public:
    explicit FailingWrites(std::string suffix) : suffix_(std::move(suffix)) {}
    void writeAtomically(const std::string& path, std::string_view data) const override {
        // Throws before the base class is reached, so the target keeps its old bytes. Paths with
        // another suffix are really written, which lets a test fail the markdown or the twin
        // alone.
        if (ostrel::platform::text::endsWith(path, suffix_)) throw ostrel::platform::FileError(path, 5, "injected");
        FileManager::writeAtomically(path, data);
    }

private:
    std::string suffix_;
};

TEST(NotesBlockWriter, SanitizedSections) {
    struct Case {
        const char* name;
        const char* input;
        // Holds nullopt where the input has nothing to write, which differs from an empty string.
        std::optional<std::string> expected;
    };
    // The cut is made at the heading that comes first in the text, not first in the list of
    // headings: "## Key Moments" above "## Summary" keeps both. A heading counts only at the start
    // of a line. Where none is found, the whole trimmed text goes under "## Summary", unknown
    // headings included.
    const Case cases[] = {
        {"blank", " \n\t\n", std::nullopt},
        {"no heading becomes a summary", "  Plain text\nmore\n", "## Summary\nPlain text\nmore"},
        {"text before the earliest heading is dropped", "Intro.\n## Action Items\n- a\n## Summary\nb",
         "## Action Items\n- a\n## Summary\nb"},
        {"starting with a later-listed heading takes all", "## Key Moments\nk\n## Summary\ns",
         "## Key Moments\nk\n## Summary\ns"},
        {"a prefix of a heading counts", "## Summary of the call\nx", "## Summary of the call\nx"},
        {"an unknown heading is plain text", "Intro\n## Notes\nx", "## Summary\nIntro\n## Notes\nx"},
        {"trimmed again after the cut", "  Intro\n\n## Meeting Notes\n m \n", "## Meeting Notes\n m"},
        {"a heading not at a line start is text", "see ## Summary here", "## Summary\nsee ## Summary here"},
    };
    for (const Case& c : cases) EXPECT_EQ(writer::sanitizedSections(c.input), c.expected) << c.name;
    EXPECT_EQ(writer::aiHeaders(),
              (std::vector<std::string>{"## Summary", "## Meeting Notes", "## Action Items", "## Key Moments"}));
}

TEST(NotesBlockWriter, ProvenanceLinesKeepTheirOwnWording) {
    // This overload names no writer and says "anytime", while the one taking a name and a route
    // says "any time". The strings must stay apart, since each is compared exactly.
    EXPECT_EQ(writer::provenanceLine(at("2026-03-01T12:00:00Z"), Calendar::utc()),
              "_Written by your agent on Mar 1, 2026. Regenerate or delete anytime._");
    EXPECT_EQ(writer::provenanceLine("Claude", "via the local route", at("2026-03-05T23:30:00Z"), "UTC"),
              "_Written by Claude via the local route on Mar 5, 2026. Regenerate or delete any time._");
    // The date is the day in the given zone, not in UTC: 23:30 on Mar 5 UTC is 08:30 on Mar 6 in
    // Tokyo.
    EXPECT_EQ(writer::provenanceLine("Claude", "via MCP", at("2026-03-05T23:30:00Z"), "Asia/Tokyo"),
              "_Written by Claude via MCP on Mar 6, 2026. Regenerate or delete any time._");
    // The shift also goes backwards: 03:00 on Mar 5 UTC is 19:00 on Mar 4 in Los Angeles.
    EXPECT_EQ(writer::provenanceLine(at("2026-03-05T03:00:00Z"), Calendar("America/Los_Angeles")),
              "_Written by your agent on Mar 4, 2026. Regenerate or delete anytime._");
    EXPECT_EQ(writer::sectionsPayload("notes", at("2026-12-25T10:00:00Z"), Calendar::utc()),
              "## Summary\nnotes\n\n_Written by your agent on Dec 25, 2026. Regenerate or delete anytime._");
    // Blank notes give no payload at all, rather than a provenance line standing alone.
    EXPECT_EQ(writer::sectionsPayload(" \n", at("2026-12-25T10:00:00Z"), Calendar::utc()), std::nullopt);
}

TEST(NotesBlockWriter, MirrorPath) {
    EXPECT_EQ(writer::mirrorURL("/a/b/m.md"), "/a/b/m.txt");
    // Only the last extension changes; dots in the directory name or earlier in the file name
    // stay.
    EXPECT_EQ(writer::mirrorURL("/a/b.c/m.x.md"), "/a/b.c/m.x.txt");
}

TEST(NotesBlockWriter, WritingTheSameNotesTwiceChangesTheFileOnce) {
    TempDir dir;
    std::string md = dir / "Sync.md";
    writeFile(md, transcript);
    Instant now = at("2026-03-01T09:00:00Z");
    EXPECT_TRUE(writer::write("Decided to ship.", md, now, Calendar::utc()));
    const std::string expected = transcript +
                                 "\n## Summary\nDecided to ship.\n\n_Written by your agent on Mar 1, 2026. "
                                 "Regenerate or delete anytime._\n\n<!-- /ostrel:ai -->\n";
    EXPECT_EQ(readFile(md), expected);
    // An hour later is still Mar 1, and the provenance line carries only the day, so the new block
    // equals the one in the file. False here means nothing changed, not that the write failed.
    EXPECT_FALSE(writer::write("Decided to ship.", md, now.advanced(3600), Calendar::utc()));
    EXPECT_EQ(readFile(md), expected);
    // A write updates a twin that exists but does not create one.
    EXPECT_FALSE(ostrel::platform::files().exists(dir / "Sync.txt"));

    // A new day rewrites the block in place.
    EXPECT_TRUE(writer::write("Decided to ship.", md, at("2026-03-02T09:00:00Z"), Calendar::utc()));
    // Comparing with the first result, only its date replaced, also proves that the old block was
    // replaced and no second one was appended.
    EXPECT_EQ(readFile(md), ostrel::platform::text::replaceAll(expected, "Mar 1,", "Mar 2,"));
}

TEST(NotesBlockWriter, ExistingTwinGetsTheSameText) {
    TempDir dir;
    std::string md = dir / "Sync.md";
    writeFile(md, transcript);
    writeFile(dir / "Sync.txt", "old twin\nsource: Ostrel\n");
    // Without an instant the payload is written as given, so the closing "_by hand_" line stays
    // and no provenance line is added.
    ASSERT_TRUE(writer::write("## Action Items\n- Ana: deck\n\n_by hand_", md));
    EXPECT_EQ(readFile(md), transcript + "\n## Action Items\n- Ana: deck\n\n_by hand_\n\n<!-- /ostrel:ai -->\n");
    EXPECT_EQ(readFile(dir / "Sync.txt"), readFile(md));

    ASSERT_TRUE(writer::clear(md));
    // Clearing does not restore the exact original. The block goes from the newline before its
    // heading through the end marker, and the newline after the marker stays, leaving one more
    // than the transcript had.
    EXPECT_EQ(readFile(md), transcript + "\n");
    EXPECT_EQ(readFile(dir / "Sync.txt"), readFile(md));
    EXPECT_FALSE(writer::clear(md));
}

TEST(NotesBlockWriter, RefusalsLeaveTheFileAlone) {
    TempDir dir;
    std::string md = dir / "Sync.md";
    writeFile(md, transcript);
    // This overload demands a payload with a known heading and does not wrap plain text. The dated
    // overload would put the same "plain text" under "## Summary".
    EXPECT_FALSE(writer::write("## Notes\nnot a machine section", md));
    EXPECT_FALSE(writer::write("plain text", md));
    EXPECT_FALSE(writer::write(" \n ", md));
    EXPECT_FALSE(writer::write(" \n ", md, at("2026-03-01T09:00:00Z"), Calendar::utc()));
    EXPECT_FALSE(writer::clear(md));
    EXPECT_EQ(readFile(md), transcript);

    EXPECT_FALSE(writer::write("## Summary\nx", dir / "missing.md"));
    EXPECT_FALSE(writer::write("x", dir / "missing.md", at("2026-03-01T09:00:00Z"), Calendar::utc()));
    EXPECT_FALSE(ostrel::platform::files().exists(dir / "missing.md"));

    std::string bad = dir / "bad.md";
    // The bytes 0xff and 0xfe can't occur in valid UTF-8. The write must refuse and leave them as
    // they are, not drop or replace them.
    writeFile(bad, transcript + "\xff\xfe");
    EXPECT_FALSE(writer::write("## Summary\nx", bad));
    EXPECT_EQ(readFile(bad), transcript + "\xff\xfe");
}

// Removing the block must leave no block the editor finds: where a second
// block-like run of the user's would then be found, a later write or clear
// would take it for the system's, so the clear refuses and the file and its
// twin stay as they were. With the block alone, the same file clears.
TEST(NotesBlockWriter, AClearThatWouldLeaveABlockFoundRefuses) {
    TempDir dir;
    const std::string block = "\n## Summary\nDecided.\n\n<!-- /ostrel:ai -->\n";
    // Same heading and end marker as the real block, so its form alone can't tell the two apart.
    const std::string users = "\n## Summary\nMy own copy.\n\n<!-- /ostrel:ai -->\n";
    struct Row {
        const char* name;
        std::string text;
        bool clears;
    };
    const Row rows[] = {
        {"the block alone", transcript + block, true},
        {"a second block-like run below it", transcript + block + users, false},
    };
    for (const Row& row : rows) {
        const std::string md = dir / (std::string(row.name) + ".md");
        const std::string twin = dir / (std::string(row.name) + ".txt");
        writeFile(md, row.text);
        // The twin holds the transcript's source line, so it qualifies for rewriting; if it stays
        // unchanged, that is due to the refusal.
        writeFile(twin, row.text);
        EXPECT_EQ(writer::clear(md), row.clears) << row.name;
        EXPECT_EQ(readFile(md), row.clears ? transcript + "\n" : row.text) << row.name;
        EXPECT_EQ(readFile(twin), readFile(md)) << row.name;
    }
}

TEST(NotesBlockWriter, OnlyATwinCarryingTheMarkerIsRewritten) {
    // An import writes "standup.md" beside the user's "standup.txt" export;
    // that export is the user's text, not a copy of the transcript.
    struct Case {
        const char* name;
        std::string twin;
        bool rewritten;
    };
    // The marker is matched as text, so more words may follow it on the line, but another source
    // name does not match.
    const Case cases[] = {
        {"an export without the marker", "Ana: Hello.\nBen: Hi.\n", false},
        {"an export naming another source", "source: Otherapp\nAna: Hello.\n", false},
        {"a twin with the marker", transcript, true},
        {"the marker inside a longer line", "x\nsource: Ostrel and more\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string md = dir / "standup.md";
        writeFile(md, transcript);
        writeFile(dir / "standup.txt", c.twin);
        ASSERT_TRUE(writer::write("## Summary\nx", md));
        EXPECT_EQ(readFile(dir / "standup.txt"), c.rewritten ? readFile(md) : c.twin);
        ASSERT_TRUE(writer::clear(md));
        // The twin is judged again on each call. One rewritten by the write now holds the
        // transcript's own source line, so the clear updates it too.
        EXPECT_EQ(readFile(dir / "standup.txt"), c.rewritten ? readFile(md) : c.twin);
    }
}

TEST(NotesBlockWriter, AWriteReplacesItsOwnBlockOrRefuses) {
    // Each layout is the text above the block, the block (empty: none yet)
    // and the text below it. Writing twice and clearing must change the
    // block alone; where its start cannot be told, every call refuses.
    const std::string front = "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\n";
    const std::string turns = "## Transcript\n\n**Mirel:** Agreed.\n";
    // Starts with the newline before the heading and stops right after the end marker, so the
    // newline that follows belongs to the text below and must survive.
    const std::string oldBlock =
        "\n## Summary\nOld.\n\n_Written by your agent on Mar 1, 2026. "
        "Regenerate or delete anytime._\n\n<!-- /ostrel:ai -->";
    struct Layout {
        const char* name;
        std::string above;
        std::string block;
        std::string below;
        // True where the start of the block can be told, and so the expected answer of the first
        // write and of the clear.
        bool told;
        // False where the user's own "## Action Items" stands above the
        // block: the reader would take those, so a block holding that
        // section is refused.
        bool itemsReadBack = true;
    };
    // Headings that merely begin like "## Transcript" must not be taken for it. Below the turns,
    // "## Agenda" is harmless because it is no block heading, but the user's "## Action Items"
    // could be the start of a block, so those layouts refuse even when a real block follows. "##
    // Meeting Notes" is a known heading too, yet alone it does not open a block.
    const Layout layouts[] = {
        {"plain", front + "mine\n\n" + turns, "", "", true},
        {"plain, with a block", front + "mine\n\n" + turns, oldBlock, "\n", true},
        {"a look-alike heading above the user's action items",
         front + "### Transcript excerpts to quote\n- q\n\n## Action Items\n- mine\n\n" + turns, "", "", true, false},
        {"the same, with a block", front + "## Transcripts to review\n- r\n\n## Action Items\n- mine\n\n" + turns,
         oldBlock, "\nafter\n", true, false},
        {"a heading of the user's below the turns", front + turns + "\n## Agenda\n- mine\n", "", "", true},
        {"the user's action items below the turns", front + turns + "\n## Action Items\n- my own todo\n", "", "",
         false},
        {"the same, with a block appended after them", front + turns + "\n## Action Items\n- my own todo\n", oldBlock,
         "\n", false},
        {"no transcript line", front + "mine\n", "", "", false},
        {"only meeting notes are not a block", front + turns, "\n## Meeting Notes\nm\n\n<!-- /ostrel:ai -->", "\n",
         false},
    };
    const auto rstrip = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    };
    const std::string marker = "<!-- /ostrel:ai -->";
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempDir dir;
        const std::string md = dir / "Sync.md";
        const std::string original = layout.above + layout.block + layout.below;
        // A first block is appended after the trailing newlines and spaces are cut, with one blank
        // line between. An existing block is swapped in place, with the text on both sides kept
        // byte for byte.
        const auto written = [&](const std::string& payload) {
            return layout.block.empty() ? rstrip(original) + "\n\n" + payload + "\n\n" + marker + "\n"
                                        : layout.above + "\n" + payload + "\n\n" + marker + layout.below;
        };
        // After an appended block, two newlines remain: one from before the block and one from
        // after its marker.
        const std::string cleared = layout.block.empty() ? rstrip(original) + "\n\n" : layout.above + layout.below;

        // Write twice.
        writeFile(md, original);
        EXPECT_EQ(writer::write("## Summary\nFirst.", md), layout.told);
        EXPECT_EQ(readFile(md), layout.told ? written("## Summary\nFirst.") : original);
        const bool second = layout.told && layout.itemsReadBack;
        // Runs on the file the first write left, so it replaces a block even in layouts that began
        // without one.
        EXPECT_EQ(writer::write("## Summary\nSecond.\n\n## Action Items\n- deck", md), second);
        // Three outcomes: the second payload, the first one kept because the action items were
        // refused, or the untouched original.
        EXPECT_EQ(readFile(md), second        ? written("## Summary\nSecond.\n\n## Action Items\n- deck")
                                : layout.told ? written("## Summary\nFirst.")
                                              : original);
        // Write, then clear; a second clear finds no block.
        writeFile(md, original);
        EXPECT_EQ(writer::write("## Key Moments\n- 00:10", md), layout.told);
        EXPECT_EQ(writer::clear(md), layout.told);
        EXPECT_EQ(readFile(md), layout.told ? cleared : original);
        EXPECT_FALSE(writer::clear(md));
    }
}

TEST(NotesBlockWriter, FailedWritesAnswerFalseButATwinFailureDoesNot) {
    TempDir dir;
    std::string md = dir / "Sync.md";
    writeFile(md, transcript);
    const std::string twin = "old twin\nsource: Ostrel\n";
    writeFile(dir / "Sync.txt", twin);

    FailingWrites failMarkdown(".md");
    EXPECT_FALSE(writer::write("## Summary\nx", md, failMarkdown));
    EXPECT_EQ(readFile(md), transcript);
    // The twin keeps its old text as well, so a failed markdown write can't leave the twin ahead
    // of it.
    EXPECT_EQ(readFile(dir / "Sync.txt"), twin);

    FailingWrites failTwin(".txt");
    // The result speaks for the markdown file alone. It is already written when the twin fails, so
    // the answer is true and the twin stays out of date.
    EXPECT_TRUE(writer::write("## Summary\nx", md, failTwin));
    EXPECT_EQ(readFile(md), transcript + "\n## Summary\nx\n\n<!-- /ostrel:ai -->\n");
    EXPECT_EQ(readFile(dir / "Sync.txt"), twin);
}

} // namespace
