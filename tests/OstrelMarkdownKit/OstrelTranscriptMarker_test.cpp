// Tests of the two rules every transcript scan applies: the own-file marker
// line and the skills folder below the memory folder.
#include "OstrelMarkdownKit/OstrelTranscriptMarker.h"

#include <gtest/gtest.h>

#include <string>

#include "OstrelMarkdownKit/SkillsFolder.h"

namespace ostrel {
namespace {

// The true rows show that the marker line counts wherever it stands: before any fence, inside the
// front matter or below it.
TEST(OstrelTranscriptMarkerTest, Declares) {
    struct Case {
        const char* name;
        std::string text;
        bool expected;
    };
    // The marker must be a whole line, starting the text or following a line feed, and closed by
    // LF or CR LF. "source: Ostrel" alone is false for want of a line feed, and "\r\r\n" is false
    // because one CR is still left on the line. In the false-start row the first line fails on its
    // trailing blank, so the search has to go on to the second.
    const Case cases[] = {
        {"in the front matter", "---\ntitle: A\nsource: Ostrel\n---\n", true},
        {"CR LF line ends", "---\r\ntitle: A\r\nsource: Ostrel\r\n---\r\n", true},
        {"first line, no fence", "source: Ostrel\nbody", true},
        {"below the front matter", "---\ntitle: A\n---\nsource: Ostrel\n", true},
        {"after a false start on the same text", "source: Ostrel \nsource: Ostrel\n", true},
        {"exactly the marker", "source: Ostrel", false},
        {"last line without a line feed", "---\nsource: Ostrel", false},
        {"capital S", "---\nSource: Ostrel\n", false},
        {"product word in lower case", "---\nsource: ostrel\n", false},
        {"two blanks after the colon", "---\nsource:  Ostrel\n", false},
        {"trailing blank", "---\nsource: Ostrel \n", false},
        {"indented", "---\n  source: Ostrel\n", false},
        {"a longer value", "---\nsource: Ostrels\n", false},
        {"a longer key", "---\nxsource: Ostrel\n", false},
        {"ended by a lone CR", "---\nsource: Ostrel\r---\n", false},
        {"preceded by a lone CR", "---\rsource: Ostrel\n", false},
        {"CR CR LF", "---\nsource: Ostrel\r\r\n", false},
        {"other source", "---\nsource: Otter\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OstrelTranscriptMarker::declares(c.text), c.expected) << c.name;
    }
}

// Letter case is pinned here because the rows of Holds accept "memory/SKILLS" too.
TEST(SkillsFolderTest, Constants) {
    EXPECT_EQ(SkillsFolder::defaultMemoryFolderName, "Memory");
    EXPECT_EQ(SkillsFolder::folderName, "Skills");
}

TEST(SkillsFolderTest, Holds) {
    struct Case {
        const char* path;
        // One folder name, not a path: "" and "ana/Memory" match nothing, though the path contains
        // that text.
        const char* memory;
        bool expected;
    };
    // A path is held when the memory folder is directly followed by the skills folder and
    // something lies below that. Doubled and trailing slashes add no step, so
    // "/Users/ana/Memory/Skills/" ends at the skills folder itself and is false.
    const Case cases[] = {
        {"Memory/Skills/triage.md", "Memory", true},
        {"/Users/ana/Transcripts/memory/SKILLS/sales/calls/SKILL.md", "Memory", true},
        {"//Users//ana/Memory//Skills/x.md/", "Memory", true},
        {"/Users/ana/Memory/Skills/", "Memory", false},
        {"/Users/ana/Memory/Skills", "Memory", false},
        {"Memory/Skills", "Memory", false},
        {"/Users/ana/Memory/Notes/Skills/x.md", "Memory", false},
        {"/Users/ana/Memory/Skills/x.md", "Engine", false},
        {"/Users/ana/Engine/Skills/x.md", "Engine", true},
        {"/Users/ana/Memory/Skills/x.md", "", false},
        {"/Users/ana/Memory/Skills/x.md", "ana/Memory", false},
        {"/Users/ana/Memory/Skillset/x.md", "Memory", false},
        {"/Users/ana/MemoryX/Skills/x.md", "Memory", false},
        {"/Users/ana/Transcripts/weekly.md", "Memory", false},
        {"", "Memory", false},
        {"///", "Memory", false},
        // Full Unicode lower-casing on both sides, and canonical equivalence.
        {"/T/M\u00C9MOIRE/Skills/x.md", "m\u00E9moire", true},
        {"/T/Me\u0301moire/Skills/x.md", "M\u00E9moire", true},
        {"/T/\u0130nfo/Skills/x.md", "\u0130NFO", true},
    };
    for (const Case& c : cases) {
        // Both values are printed because the same path recurs with different memory names.
        EXPECT_EQ(SkillsFolder::holds(c.path, c.memory), c.expected) << c.path << " / " << c.memory;
    }
}

} // namespace
} // namespace ostrel
