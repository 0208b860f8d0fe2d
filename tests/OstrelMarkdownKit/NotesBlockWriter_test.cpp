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

const std::string transcript =
    "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\nmine\n\n"
    "## Transcript\n\n**Ana:** Hello.\n";

// Fails every atomic write to a path with the given suffix.
class FailingWrites : public ostrel::platform::FileManager {
public:
    explicit FailingWrites(std::string suffix) : suffix_(std::move(suffix)) {}
    void writeAtomically(const std::string& path, std::string_view data) const override {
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
        std::optional<std::string> expected;
    };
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
    EXPECT_EQ(writer::provenanceLine(at("2026-03-01T12:00:00Z"), Calendar::utc()),
              "_Written by your agent on Mar 1, 2026. Regenerate or delete anytime._");
    EXPECT_EQ(writer::provenanceLine("Claude", "via the local route", at("2026-03-05T23:30:00Z"), "UTC"),
              "_Written by Claude via the local route on Mar 5, 2026. Regenerate or delete any time._");
    EXPECT_EQ(writer::provenanceLine("Claude", "via MCP", at("2026-03-05T23:30:00Z"), "Asia/Tokyo"),
              "_Written by Claude via MCP on Mar 6, 2026. Regenerate or delete any time._");
    EXPECT_EQ(writer::provenanceLine(at("2026-03-05T03:00:00Z"), Calendar("America/Los_Angeles")),
              "_Written by your agent on Mar 4, 2026. Regenerate or delete anytime._");
    EXPECT_EQ(writer::sectionsPayload("notes", at("2026-12-25T10:00:00Z"), Calendar::utc()),
              "## Summary\nnotes\n\n_Written by your agent on Dec 25, 2026. Regenerate or delete anytime._");
    EXPECT_EQ(writer::sectionsPayload(" \n", at("2026-12-25T10:00:00Z"), Calendar::utc()), std::nullopt);
}

TEST(NotesBlockWriter, MirrorPath) {
    EXPECT_EQ(writer::mirrorURL("/a/b/m.md"), "/a/b/m.txt");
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
    EXPECT_FALSE(writer::write("Decided to ship.", md, now.advanced(3600), Calendar::utc()));
    EXPECT_EQ(readFile(md), expected);
    EXPECT_FALSE(ostrel::platform::files().exists(dir / "Sync.txt"));

    // A new day rewrites the block in place.
    EXPECT_TRUE(writer::write("Decided to ship.", md, at("2026-03-02T09:00:00Z"), Calendar::utc()));
    EXPECT_EQ(readFile(md), ostrel::platform::text::replaceAll(expected, "Mar 1,", "Mar 2,"));
}

TEST(NotesBlockWriter, ExistingTwinGetsTheSameText) {
    TempDir dir;
    std::string md = dir / "Sync.md";
    writeFile(md, transcript);
    writeFile(dir / "Sync.txt", "old twin");
    ASSERT_TRUE(writer::write("## Action Items\n- Ana: deck\n\n_by hand_", md));
    EXPECT_EQ(readFile(md), transcript + "\n## Action Items\n- Ana: deck\n\n_by hand_\n\n<!-- /ostrel:ai -->\n");
    EXPECT_EQ(readFile(dir / "Sync.txt"), readFile(md));

    ASSERT_TRUE(writer::clear(md));
    EXPECT_EQ(readFile(md), transcript + "\n");
    EXPECT_EQ(readFile(dir / "Sync.txt"), readFile(md));
    EXPECT_FALSE(writer::clear(md));
}

TEST(NotesBlockWriter, RefusalsLeaveTheFileAlone) {
    TempDir dir;
    std::string md = dir / "Sync.md";
    writeFile(md, transcript);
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
    writeFile(bad, transcript + "\xff\xfe");
    EXPECT_FALSE(writer::write("## Summary\nx", bad));
    EXPECT_EQ(readFile(bad), transcript + "\xff\xfe");
}

TEST(NotesBlockWriter, FileWithoutTranscriptHeadingGetsABlockAtEveryWrite) {
    TempDir dir;
    std::string md = dir / "Notes.md";
    writeFile(md, "---\ntitle: x\n---\n\n## Notes\n\nmine\n");
    ASSERT_TRUE(writer::write("## Summary\ns", md));
    ASSERT_TRUE(writer::write("## Summary\ns", md));
    EXPECT_EQ(readFile(md),
              "---\ntitle: x\n---\n\n## Notes\n\nmine\n\n## Summary\ns\n\n<!-- /ostrel:ai -->\n"
              "\n## Summary\ns\n\n<!-- /ostrel:ai -->\n");
}

TEST(NotesBlockWriter, FailedWritesAnswerFalseButATwinFailureDoesNot) {
    TempDir dir;
    std::string md = dir / "Sync.md";
    writeFile(md, transcript);
    writeFile(dir / "Sync.txt", "old twin");

    FailingWrites failMarkdown(".md");
    EXPECT_FALSE(writer::write("## Summary\nx", md, failMarkdown));
    EXPECT_EQ(readFile(md), transcript);
    EXPECT_EQ(readFile(dir / "Sync.txt"), "old twin");

    FailingWrites failTwin(".txt");
    EXPECT_TRUE(writer::write("## Summary\nx", md, failTwin));
    EXPECT_EQ(readFile(md), transcript + "\n## Summary\nx\n\n<!-- /ostrel:ai -->\n");
    EXPECT_EQ(readFile(dir / "Sync.txt"), "old twin");
}

} // namespace
