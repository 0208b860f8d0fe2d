// Tests of the engine's fixed names and its own-file test.
#include "OstrelMemoryKit/Foundations/EnginePaths.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

// Checks that the engine's path constants nest inside one another as expected, and that a file is
// recognized as the engine's own by an exact source line in its text.
TEST(EnginePathsTest, Names) {
    EXPECT_EQ(EnginePaths::jobsFile, std::string(EnginePaths::engineFolder) + "/jobs.json");
    EXPECT_EQ(EnginePaths::catchUpFile, std::string(EnginePaths::engineFolder) + "/catchup.json");
    EXPECT_EQ(EnginePaths::aliasesFile, std::string(EnginePaths::engineFolder) + "/aliases.json");
    // The slash is part of the prefix, so a sibling folder whose name merely begins with the
    // hidden folder's name would not pass.
    for (const std::string_view folder :
         {EnginePaths::landFolder, EnginePaths::prepareFolder, EnginePaths::movesFolder, EnginePaths::engineFolder}) {
        EXPECT_TRUE(folder.starts_with(std::string(EnginePaths::hiddenFolderName) + "/")) << folder;
    }
    // The sources are addressed by position, so reordering the list fails here even if the names
    // stay the same.
    EXPECT_EQ(EnginePaths::engineSources[0], "Ostrel Follow Ups");
    EXPECT_EQ(EnginePaths::engineSources[3], "Ostrel Next Move");
}

TEST(EnginePathsTest, DeclaresEngineFile) {
    struct Case {
        const char* name;
        std::string text;
        bool expected;
    };
    // A match needs a line feed before the source line and one after it, with an optional CR in
    // front of the latter. Case, blanks and the full name count, so a transcript's plain "Ostrel"
    // is not taken for an engine file. The text is searched beyond the closing "---" as well.
    const Case cases[] = {
        {"memory file", "---\nsource: Ostrel Memory\ntitle: Mirel\n---\n", true},
        {"follow-ups file", "---\nsource: Ostrel Follow Ups\n---\n", true},
        {"before card", "---\nsource: Ostrel Before\n---\n", true},
        {"CR LF next-move file", "---\r\nsource: Ostrel Next Move\r\n---\r\n", true},
        {"below the front matter too", "---\n---\nsource: Ostrel Memory\n", true},
        {"lower case", "---\nsource: ostrel memory\n", false},
        {"no blank", "---\nsource:Ostrel Memory\n", false},
        {"trailing blank", "---\nsource: Ostrel Memory \n", false},
        {"transcript", "---\nsource: Ostrel\n---\n", false},
        {"first line", "source: Ostrel Before\n", false},
        {"no line feed after", "---\nsource: Ostrel Memory", false},
        {"lone CR ends the line", "---\nsource: Ostrel Memory\r---\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(EnginePaths::declaresEngineFile(c.text), c.expected) << c.name;
}

} // namespace
} // namespace ostrel
