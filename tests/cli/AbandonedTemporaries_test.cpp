// A writer killed between creating its temporary and renaming it leaves the
// temporary behind; the next write by that writer to that folder removes it.
// Only the exact form, only old enough that no live writer still fills it,
// and never a look-alike of the user's.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "OstrelAnswerKit/SemanticIndex.h"
#include "OstrelMarkdownKit/AgentActivityFeed.h"
#include "OstrelMarkdownKit/AgentActivityLog.h"
#include "OstrelMarkdownKit/NotesBlockWriter.h"
#include "OstrelPlatform/FileSystem.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;

// A file whose last write was `seconds` ago.
void writeAged(const std::string& path, long seconds) {
    // The content goes in first, because writing would set the file's time to now and undo the
    // ageing.
    writeFile(path, "partial");
    const time_t then = ::time(nullptr) - seconds;
    struct utimbuf times {
        then, then
    };
    // A failed assertion leaves only this helper, not the test that called it; the failure is
    // still recorded.
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

TEST(AbandonedTemporaries, EachWritersNextWriteRemovesItsOwn) {
    // Holds a Notes heading with nothing under it and a Transcript section, so the notes writer
    // has a file of the shape it works on.
    const std::string transcript = "---\ntitle: Sync\nsource: Ostrel\n---\n\n## Notes\n\n## Transcript\n\n**A:** Hi.\n";
    // One writer, the file name its temporaries are built from, and one ordinary write by it into
    // the given folder.
    struct Row {
        const char* writer;
        std::string name; // the destination's name
        std::function<void(const std::string& folder)> write;
    };
    const Row rows[] = {
        {"notes writer", "Sync.md",
         [&](const std::string& folder) {
             writeFile(folder + "/Sync.md", transcript);
             ASSERT_TRUE(ostrel::NotesBlockWriter::write("## Summary\nS", folder + "/Sync.md"));
         }},
        {"text twin", "Sync.txt",
         [&](const std::string& folder) {
             // The note and its text twin both exist. Only the .md path is passed to the writer,
             // so the twin's leftover goes only if that same call also takes care of Sync.txt.
             writeFile(folder + "/Sync.md", transcript);
             writeFile(folder + "/Sync.txt", transcript);
             ASSERT_TRUE(ostrel::NotesBlockWriter::write("## Summary\nS", folder + "/Sync.md"));
         }},
        {"activity log", "", // named below from the support directory
         [](const std::string& folder) {
             ostrel::AgentActivityLog::recordCall("search_meetings", ostrel::AgentActivityLog::fileURL(folder),
                                                  ostrel::platform::Instant{1.8e9});
         }},
        {"activity feed", "",
         [](const std::string& folder) {
             ostrel::AgentActivityFeed::Entry entry;
             entry.ts = ostrel::platform::Instant{1.8e9};
             entry.tool = "search_meetings";
             ostrel::AgentActivityFeed::append(entry, folder, ostrel::platform::Instant{1.8e9});
         }},
        {"web-eval script", "web-eval-1.js",
         [](const std::string& folder) {
             // Writes web-eval-2.js while the leftover belongs to web-eval-1.js: for these scripts
             // the clean-up goes by the family of names, not by one exact destination.
             ostrel::platform::files().writeAtomicallyWithPermissions(folder + "/web-eval-2.js", "1", 0600);
         }},
        {"semantic index", "semantic-index.json",
         [](const std::string& folder) { ostrel::SemanticIndex{}.save(folder + "/semantic-index.json"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.writer);
        // A new folder for each row, so that no writer sees the files of the row before.
        TempDir dir;
        const std::string folder = dir.path();
        std::string name = row.name;
        // The two activity files choose their own names, so the name is taken from the path each
        // gives for this folder.
        if (name.empty()) {
            name = fs::path(std::string(row.writer) == "activity log" ? ostrel::AgentActivityLog::fileURL(folder)
                                                                      : ostrel::AgentActivityFeed::fileURL(folder))
                       .filename()
                       .string();
        }
        // The form of a temporary: a dot, the destination's name, a dot and six letters or digits
        // of mixed kind.
        const std::string abandoned = folder + "/." + name + ".aB3xQ9";
        const std::string live = folder + "/." + name + ".Zk41mP"; // a writer filling it now
        // "backup" also has six letters, so length alone would take it for a temporary. The three
        // spellings cover a suffix in lower case, capitalised and in capitals, and each must stay.
        const std::string word = folder + "/." + name + ".backup"; // the user's
        const std::string capitalised = folder + "/." + name + ".Backup";
        const std::string capitals = folder + "/." + name + ".BACKUP";
        // Begins like a temporary but has a further ending after the six characters.
        const std::string other = folder + "/." + name + ".Ab12Cd.x"; // not the form
        // The suffix has the right form and the file is old enough; only the destination's name
        // keeps it from this writer.
        const std::string otherKind = folder + "/.notes.rtf.Qw12Er";  // another writer's kind of file
        writeAged(abandoned, 3600);
        // Five seconds against an hour for the others: the age is all that separates this file
        // from the abandoned one.
        writeAged(live, 5);
        writeAged(word, 3600);
        writeAged(capitalised, 3600);
        writeAged(capitals, 3600);
        writeAged(other, 3600);
        writeAged(otherKind, 3600);
        // A link whose own name has the form of a temporary, pointing at the file that is about to
        // be removed.
        fs::create_symlink(abandoned, folder + "/." + name + ".Lk9Lk9");
        row.write(folder);
        // The one file that has the form, the age and the writer's own name.
        EXPECT_FALSE(fs::exists(abandoned));
        EXPECT_TRUE(fs::exists(live));
        EXPECT_TRUE(fs::exists(word));
        EXPECT_TRUE(fs::exists(capitalised));
        EXPECT_TRUE(fs::exists(capitals));
        EXPECT_TRUE(fs::exists(other));
        EXPECT_TRUE(fs::exists(otherKind));
        // Asked as a link, because exists() follows it and would say false now that its target is
        // gone.
        EXPECT_TRUE(fs::is_symlink(folder + "/." + name + ".Lk9Lk9"));
    }
}

} // namespace
