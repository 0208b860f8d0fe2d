// The served folder and memory folder name come from config.json, with the
// defaults for anything missing or malformed, and the command line's folder
// replacing only the folder.
#include "OstrelMCP/TranscriptFolderResolver.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "McpTestSupport.h"

namespace {

using ostrel::TranscriptFolderResolver;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;

TEST(TranscriptFolderResolverTest, FolderFromConfiguration) {
    TempDir home;
    const std::string config = home / "Library/Application Support/Ostrel/config.json";
    const std::string fallback = home / "Documents/Ostrel";
    struct Row {
        const char* label;
        std::optional<std::string> contents; // nullopt: no file
        std::string expected;
    };
    // Blanks around the path go first, then a leading "~" alone or before "/" becomes the home
    // folder: "  ~/Notes/Calls \n" gives home/Notes/Calls. The \n stands in a raw string, so it is
    // a JSON escape that turns into a line feed only when parsed. "~root/x" counts as a relative
    // path and lands under the current directory.
    const std::vector<Row> rows = {
        {"no file", std::nullopt, fallback},
        {"tilde path with blanks and line feed", R"({"output_folder_display_path": "  ~/Notes/Calls \n"})",
         home / "Notes/Calls"},
        {"lone tilde", R"({"output_folder_display_path": "~"})", home.path()},
        {"absolute with dot-dots", R"({"output_folder_display_path": "/srv/a/../b/./c"})", "/srv/b/c"},
        {"tilde user is not expanded", R"({"output_folder_display_path": "/x/~bob"})", "/x/~bob"},
        {"leading tilde user is not expanded either", R"({"output_folder_display_path": "~root/x"})",
         std::filesystem::current_path().string() + "/~root/x"},
        {"empty", R"({"output_folder_display_path": ""})", fallback},
        {"blank", R"({"output_folder_display_path": " \n\t"})", fallback},
        {"number", R"({"output_folder_display_path": 4})", fallback},
        {"array at top", R"(["/srv"])", fallback},
        {"not JSON", "output_folder_display_path=/srv", fallback},
        {"key missing", R"({"engine_folder_name": "Brain"})", fallback},
    };
    // Built once, before any configuration exists, yet expected to follow each row's file: the
    // configuration has to be read when resolve() is called, not when the resolver is made.
    const TranscriptFolderResolver resolver{home.path(), std::nullopt};
    for (const Row& row : rows) {
        // Clears the previous row's file, so a row without contents really runs with none.
        // Removing a file that does not exist is not an error here.
        std::filesystem::remove(config);
        if (row.contents) writeFile(config, *row.contents);
        EXPECT_EQ(resolver.resolve(), row.expected) << row.label;
    }
}

TEST(TranscriptFolderResolverTest, MemoryFolderNameAndOverride) {
    TempDir home;
    const std::string config = home / "Library/Application Support/Ostrel/config.json";
    struct Row {
        const char* label;
        std::optional<std::string> contents;
        std::string expected;
    };
    // The name follows the folder's rules for bad input: a missing file, broken JSON, a wrong type
    // or a blank text gives "Memory", and blanks around a real name are dropped.
    const std::vector<Row> rows = {
        {"no file", std::nullopt, "Memory"},
        {"trimmed", R"({"engine_folder_name": "  Brain \n"})", "Brain"},
        {"blank", R"({"engine_folder_name": "  "})", "Memory"},
        {"not a string", R"({"engine_folder_name": true})", "Memory"},
        {"not JSON", "{", "Memory"},
    };
    // The override is normalized like a configured path: "/srv/x/../calls" comes back as
    // "/srv/calls" below.
    const TranscriptFolderResolver overridden{home.path(), std::string("/srv/x/../calls")};
    for (const Row& row : rows) {
        std::filesystem::remove(config);
        if (row.contents) writeFile(config, *row.contents);
        EXPECT_EQ(overridden.memoryFolderName(), row.expected) << row.label;
    }

    // The override wins over the configured folder but not over the memory folder name.
    writeFile(config, R"({"output_folder_display_path": "/elsewhere", "engine_folder_name": "Brain"})");
    EXPECT_EQ(overridden.resolve(), "/srv/calls");
    EXPECT_EQ(overridden.memoryFolderName(), "Brain");
    // settings() returns both values together and must agree with the two separate calls above.
    const TranscriptFolderResolver::Settings settings = overridden.settings();
    EXPECT_EQ(settings.folder, "/srv/calls");
    EXPECT_EQ(settings.memoryFolderName, "Brain");
    // Reads the same file without an override. Getting "/elsewhere" shows that the file does hold
    // a usable folder, so "/srv/calls" above came from the override winning.
    const TranscriptFolderResolver configured{home.path(), std::nullopt};
    EXPECT_EQ(configured.settings().folder, "/elsewhere");
    EXPECT_EQ(overridden.supportDirectory(), home / "Library/Application Support/Ostrel");
}

} // namespace

namespace {

// base/L -> cloud/Z: "base/L/.." is "cloud" to the kernel. Every source of
// the folder names the folder the kernel finds, whatever follows the "..".
TEST(TranscriptFolderResolverTest, ParentStepAfterALinkedFolderNamesWhatTheKernelFinds) {
    // Collapsing ".." as text would turn base/L/../T into base/T. Following the link first goes to
    // cloud/Z, then up to cloud, and so to cloud/T, which is what the rows expect.
    TempDir dir;
    std::filesystem::create_directories(dir / "cloud/Z");
    std::filesystem::create_directories(dir / "cloud/T");
    std::filesystem::create_directories(dir / "base");
    std::filesystem::create_directory_symlink(dir / "cloud/Z", dir / "base/L");
    // The home folder itself passes through the link, so it really is cloud/H. The configuration
    // is written under that direct name and must be found through the linked one.
    const std::string home = dir / "base/L/../H";
    const std::string config = dir / "cloud/H/Library/Application Support/Ostrel/config.json";
    struct Row {
        const char* label;
        std::optional<std::string> override;
        std::optional<std::string> configured;
        std::string expected;
    };
    // Only cloud/T is created above. "new" does not exist, so the second row shows that a missing
    // tail is still appended after the linked part is resolved, with its "." dropped.
    const std::vector<Row> rows = {
        {"command line", dir / "base/L/../T", std::nullopt, dir / "cloud/T"},
        {"command line, missing tail", dir / "base/L/../T/./new", std::nullopt, dir / "cloud/T/new"},
        {"configured", std::nullopt, dir / "base/L/../T", dir / "cloud/T"},
        {"default below the home folder", std::nullopt, std::nullopt, dir / "cloud/H/Documents/Ostrel"},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(config);
        // The path is pasted into the JSON unescaped, so it must not contain a quote or a
        // backslash.
        if (row.configured) writeFile(config, R"({"output_folder_display_path": ")" + *row.configured + "\"}");
        // Made anew for each row because the override differs. With neither an override nor a
        // file, the default Documents/Ostrel is placed below the resolved home.
        const TranscriptFolderResolver resolver{home, row.override};
        EXPECT_EQ(resolver.resolve(), row.expected) << row.label;
    }
}

} // namespace
