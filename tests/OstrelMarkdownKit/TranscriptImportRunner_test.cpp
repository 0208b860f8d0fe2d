// The import runner in temporary folders: destinations and collisions, reruns
// that write nothing, sources with several meetings, the folder walk and its
// order, and failures that must never overwrite or lose a file.
#include "OstrelMarkdownKit/TranscriptImportRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Time.h"
#include "SwapAtReopen.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using Runner = TranscriptImportRunner;
using Outcome = Runner::Outcome;
using Kind = Outcome::Kind;
using Format = TranscriptImport::Format;

// Two cues by two speakers, which is why the imports of this text below expect a turn count of 2.
const char* const kVTT =
    "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Ann>Hello there</v>\n\n"
    "00:02.000 --> 00:03.000\n<v Bob>Hi Ann</v>\n";

// Three lifelogs with 1, 2 and 3 turns.
const char* const kThreeMeetings = R"({"lifelogs": [
    {"title": "One", "contents": [{"type": "blockquote", "content": "a", "speakerName": "Ann"}]},
    {"title": "Two", "contents": [{"type": "blockquote", "content": "a", "speakerName": "Ann"},
                                  {"type": "blockquote", "content": "b", "speakerName": "Bob"}]},
    {"title": "Three", "contents": [{"type": "blockquote", "content": "a", "speakerName": "Ann"},
                                    {"type": "blockquote", "content": "b", "speakerName": "Bob"},
                                    {"type": "blockquote", "content": "c", "speakerName": "Ann"}]}
]})";

// Sorted because a directory iterator promises no order. It lists subfolders by name without
// entering them and includes dot files, so a leftover temporary would show up. A missing folder
// throws, so a call also requires that the folder exists.
std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TranscriptImportRunner, ImportThenRerunWritesNothing) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/call.vtt", kVTT);
    auto first = Runner::importFile(dir / "in/call.vtt", dir / "out");
    EXPECT_EQ(first.source, dir / "in/call.vtt");
    EXPECT_EQ(first.outcome, Outcome::imported(dir / "out/call.md", Format::webVTT, 2));
    const std::string written = testing::readFile(dir / "out/call.md");
    // The file records its source by name, without the folder. This line is what a rerun looks for
    // to recognise an earlier import.
    EXPECT_NE(written.find("imported_from: call.vtt\n"), std::string::npos);

    auto second = Runner::importFile(dir / "in/call.vtt", dir / "out");
    // The name call.md is in use now, but by an import of this same source, so the runner reports
    // it instead of moving on to a numbered name.
    EXPECT_EQ(second.outcome, Outcome::alreadyImported(dir / "out/call.md"));
    EXPECT_EQ(listing(dir / "out"), std::vector<std::string>{"call.md"});
    // Comparing the contents shows that the file was not rewritten, which the folder listing alone
    // could not.
    EXPECT_EQ(testing::readFile(dir / "out/call.md"), written);
}

TEST(TranscriptImportRunner, DestinationNames) {
    testing::TempDir dir;
    testing::writeFile(dir / "Notes.MARKDOWN", "Ann: hello\nBob: hi\n");
    // Notes.md is free here, yet a Markdown source imported into its own folder gets the
    // "(imported)" suffix. The upper-case extension is recognised and dropped like a lower-case
    // one.
    EXPECT_EQ(Runner::importFile(dir / "Notes.MARKDOWN", dir.path()).outcome.destination(),
              dir / "Notes (imported).md");
    testing::writeFile(dir / "plain", "Ann: hello\n");
    // A name without an extension is kept whole before ".md" is added.
    EXPECT_EQ(Runner::destinationURL(dir / "plain", dir / "x"), dir / "x/plain.md");
    // Neither day.json nor the folder x exists, so the name comes from the path and the two
    // numbers: meeting 2 of 3.
    EXPECT_EQ(Runner::destinationURL(dir / "day.json", dir / "x", 2, 3), dir / "x/day (2 of 3).md");
}

TEST(TranscriptImportRunner, CollisionsAreNeverOverwritten) {
    testing::TempDir dir;
    testing::writeFile(dir / "call.vtt", kVTT);
    // Without an imported_from line for call.vtt this counts as someone else's file, so the import
    // moves to the next name.
    testing::writeFile(dir / "out/call.md", "my own notes\n");
    EXPECT_EQ(Runner::importFile(dir / "call.vtt", dir / "out").outcome.destination(),
              dir / "out/call (imported 2).md");
    EXPECT_EQ(testing::readFile(dir / "out/call.md"), "my own notes\n");

    // Taken: an unrelated file, a folder, a file that is not UTF-8, a dangling link.
    testing::TempDir other;
    testing::writeFile(other / "call.vtt", kVTT);
    // A folder holds the first name, and nothing can be written there.
    std::filesystem::create_directories(other / "out/call.md");
    // These bytes are not valid UTF-8, so no source line can be read from the file and it must
    // count as a stranger's.
    testing::writeFile(other / "out/call (imported 2).md", "\xff\xfe binary");
    // A check that follows links would find no target and call this name free. The link itself
    // still occupies it.
    std::filesystem::create_symlink(other / "nowhere", other / "out/call (imported 3).md");
    // Looks like an import of this source, but the carriage return belongs to the line, so the
    // name does not match. With four names taken, the fifth is the answer.
    testing::writeFile(other / "out/call (imported 4).md", "imported_from: call.vtt\r\n");
    EXPECT_EQ(Runner::destinationURL(other / "call.vtt", other / "out"), other / "out/call (imported 5).md");
}

// The user's call.md pushed the import to a numbered name; with call.md gone,
// a rerun finds that import rather than writing the first free name again.
TEST(TranscriptImportRunner, ARerunFindsAnEarlierImportBehindAFreedName) {
    testing::TempDir dir;
    testing::writeFile(dir / "call.vtt", kVTT);
    testing::writeFile(dir / "out/call.md", "the user's own notes\n");
    // The first numbered name is 2, as the plain name counts as the first.
    const std::string pushed = dir / "out/call (imported 2).md";
    EXPECT_EQ(Runner::importFile(dir / "call.vtt", dir / "out").outcome.destination(), pushed);
    std::filesystem::remove(dir / "out/call.md");
    // call.md is free again, but the search goes on past a free name to look for an existing
    // import. Stopping at the gap would import the same source twice.
    EXPECT_EQ(Runner::destinationURL(dir / "call.vtt", dir / "out"), pushed);
    EXPECT_EQ(Runner::importFile(dir / "call.vtt", dir / "out").outcome, Outcome::alreadyImported(pushed));
    EXPECT_EQ(listing(dir / "out").size(), 1u);

    // Behind a gap further down too, and for a meeting of several.
    testing::writeFile(dir / "day.json", kThreeMeetings);
    // Blocks the first two names of the middle meeting. For one of several, the retry suffix is a
    // plain number after the "(2 of 3)" part, without the word "imported".
    testing::writeFile(dir / "out/day (2 of 3).md", "mine\n");
    testing::writeFile(dir / "out/day (2 of 3) (2).md", "mine too\n");
    auto first = Runner::importFile(dir / "day.json", dir / "out").outcome;
    ASSERT_EQ(first.kind, Kind::importedMany);
    // Each meeting looks for its own name, so the second lands on the third try whatever names the
    // other two got.
    EXPECT_EQ(first.destinations[1], dir / "out/day (2 of 3) (3).md");
    std::filesystem::remove(dir / "out/day (2 of 3).md");
    std::filesystem::remove(dir / "out/day (2 of 3) (2).md");
    EXPECT_EQ(Runner::destinationURL(dir / "day.json", dir / "out", 2, 3), dir / "out/day (2 of 3) (3).md");
    // When no meeting is missing, the outcome names the file of the first.
    EXPECT_EQ(Runner::importFile(dir / "day.json", dir / "out").outcome,
              Outcome::alreadyImported(dir / "out/day (1 of 3).md"));
    // A free name still goes to the first of them when no name holds an import.
    EXPECT_EQ(Runner::destinationURL(dir / "other.vtt", dir / "out"), dir / "out/other.md");
}

TEST(TranscriptImportRunner, ExhaustedNamesAreUnreadable) {
    testing::TempDir dir;
    testing::writeFile(dir / "call.vtt", kVTT);
    testing::writeFile(dir / "out/call.md", "taken\n");
    // Together with call.md, the numbers 2 to 50 make fifty taken names, which is the whole range
    // the runner tries.
    for (int k = 2; k <= 50; ++k)
        testing::writeFile(dir / ("out/call (imported " + std::to_string(k) + ").md"), "taken\n");
    // No name is a normal answer of destinationURL. importFile turns it into an outcome with a
    // reason.
    EXPECT_EQ(Runner::destinationURL(dir / "call.vtt", dir / "out"), std::nullopt);
    EXPECT_EQ(Runner::importFile(dir / "call.vtt", dir / "out").outcome,
              Outcome::unreadable("no free destination name"));
    EXPECT_EQ(listing(dir / "out").size(), 50u);
    EXPECT_EQ(testing::readFile(dir / "out/call (imported 50).md"), "taken\n");
    // The fifty-first name is never tried.
    EXPECT_FALSE(std::filesystem::exists(dir / "out/call (imported 51).md"));
}

TEST(TranscriptImportRunner, SeveralMeetings) {
    testing::TempDir dir;
    testing::writeFile(dir / "call.json", kThreeMeetings);
    const std::vector<std::string> files = {dir / "out/call (1 of 3).md", dir / "out/call (2 of 3).md",
                                            dir / "out/call (3 of 3).md"};
    // The last argument counts the turns of the whole source: 1 + 2 + 3 = 6.
    EXPECT_EQ(Runner::importFile(dir / "call.json", dir / "out").outcome,
              Outcome::importedMany(files, Format::limitlessLifelog, 6));
    EXPECT_EQ(Runner::importFile(dir / "call.json", dir / "out").outcome, Outcome::alreadyImported(files[0]));
    EXPECT_EQ(listing(dir / "out").size(), 3u);

    // With one file deleted, the rerun must fill the gap and leave its neighbours alone.
    std::filesystem::remove(files[1]);
    // The list holds just the file written now, while the turn count is still 6, because it covers
    // the source and not the files of this run.
    EXPECT_EQ(Runner::importFile(dir / "call.json", dir / "out").outcome,
              Outcome::importedMany({files[1]}, Format::limitlessLifelog, 6));
    // The title proves that the second meeting went back under the second name.
    EXPECT_NE(testing::readFile(files[1]).find("title: Two\n"), std::string::npos);

    // Two meetings now: new names, the three earlier files stay.
    testing::writeFile(dir / "call.json", R"({"lifelogs": [
        {"contents": [{"type": "blockquote", "content": "x"}]}, {"contents": [{"type": "blockquote", "content": "y"}]}]})");
    // The total is part of each name, so "1 of 2" does not meet the earlier "1 of 3" and both
    // meetings are written as new.
    auto changed = Runner::importFile(dir / "call.json", dir / "out").outcome;
    EXPECT_EQ(changed.kind, Kind::importedMany);
    EXPECT_EQ(changed.destinations,
              (std::vector<std::string>{dir / "out/call (1 of 2).md", dir / "out/call (2 of 2).md"}));
    // Three earlier files and two new ones.
    EXPECT_EQ(listing(dir / "out").size(), 5u);
}

TEST(TranscriptImportRunner, EarlierSingleImportWinsOverNewMeetings) {
    testing::TempDir dir;
    testing::writeFile(dir / "call.json", R"({"segments": [{"speaker": "Ann", "text": "hi"}]})");
    EXPECT_EQ(Runner::importFile(dir / "call.json", dir / "out").outcome.kind, Kind::imported);
    // The same path now holds three meetings, while out/call.md still names call.json as its
    // source.
    testing::writeFile(dir / "call.json", kThreeMeetings);
    // An import under the plain single name settles the source, even though its contents have
    // changed since. None of the three meetings is written.
    EXPECT_EQ(Runner::importFile(dir / "call.json", dir / "out").outcome,
              Outcome::alreadyImported(dir / "out/call.md"));
}

TEST(TranscriptImportRunner, FailureOutcomes) {
    testing::TempDir dir;
    // The byte FC followed by a letter is not valid UTF-8, so the file fails as text before its
    // format matters.
    testing::writeFile(dir / "latin1.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\nM\xfcller: hi\n");
    // The front matter names Ostrel as the source, which marks the file as the engine's own and
    // not as something to import.
    testing::writeFile(dir / "own.md", "---\nsource: Ostrel\n---\n");
    testing::writeFile(dir / "prose.txt", "nothing to see here\n");
    // A header without cues is still a known format, so the result is noSpeech and not
    // unrecognized.
    testing::writeFile(dir / "empty.vtt", "WEBVTT\n");
    testing::writeFile(dir / "bom.vtt", "\xEF\xBB\xBFWEBVTT\n\n00:01.000 --> 00:02.000\nhello\n");
    std::filesystem::create_directories(dir / "folder.md");
    EXPECT_EQ(Runner::importFile(dir / "latin1.vtt", dir / "o").outcome, Outcome::unreadable("not readable as text"));
    // A missing file, a folder and undecodable bytes share one reason, so a caller cannot tell
    // them apart by it.
    EXPECT_EQ(Runner::importFile(dir / "missing.vtt", dir / "o").outcome, Outcome::unreadable("not readable as text"));
    EXPECT_EQ(Runner::importFile(dir / "folder.md", dir / "o").outcome, Outcome::unreadable("not readable as text"));
    EXPECT_EQ(Runner::importFile(dir / "own.md", dir / "o").outcome, Outcome::alreadyOstrel());
    EXPECT_EQ(Runner::importFile(dir / "prose.txt", dir / "o").outcome, Outcome::unrecognized());
    EXPECT_EQ(Runner::importFile(dir / "empty.vtt", dir / "o").outcome, Outcome::noSpeech());
    // A byte-order mark is no part of the text.
    auto bom = Runner::importFile(dir / "bom.vtt", dir / "o").outcome;
    ASSERT_EQ(bom.kind, Kind::imported);
    // The cue has no voice tag, so its speaker gets a numbered label.
    EXPECT_NE(testing::readFile(bom.destination()).find("**Speaker 1:** hello\n"), std::string::npos);
    // A header left in the output would mean that the mark had hidden it from the reader and it
    // had been taken for speech.
    EXPECT_EQ(testing::readFile(bom.destination()).find("WEBVTT"), std::string::npos);
}

TEST(TranscriptImportRunner, NamesThisSource) {
    testing::TempDir dir;
    // The line counts wherever it stands, so it does not have to be in front matter.
    testing::writeFile(dir / "a.md", "body\nimported_from: call.vtt\n");
    testing::writeFile(dir / "b.md", "imported_from: call.vtt\r\n");
    testing::writeFile(dir / "c.md", "imported_from: cafe\xCC\x81.vtt\n"); // decomposed é
    testing::writeFile(dir / "d.md", "imported_from: call.vtt.bak\n");
    // The folder /x does not exist: just the last part of the source path is compared, and the
    // source is not opened.
    EXPECT_TRUE(Runner::namesThisSource(dir / "a.md", "/x/call.vtt"));
    // A carriage return before the line break makes the value differ.
    EXPECT_FALSE(Runner::namesThisSource(dir / "b.md", "/x/call.vtt"));
    // One side spells é as e plus a combining accent, the other as a single character. They must
    // compare equal, since the same file name can reach the runner in either form.
    EXPECT_TRUE(Runner::namesThisSource(dir / "c.md", "/x/caf\xC3\xA9.vtt"));
    // The whole value has to match; a name that merely begins with the source's is another file.
    EXPECT_FALSE(Runner::namesThisSource(dir / "d.md", "/x/call.vtt"));
    // A file that is not there gives false and not an error.
    EXPECT_FALSE(Runner::namesThisSource(dir / "none.md", "/x/call.vtt"));
}

TEST(TranscriptImportRunner, SourceNamesWithLineBreaksStayRecognisable) {
    testing::TempDir dir;
    // A raw line break in the name would cut the imported_from line in two.
    testing::writeFile(dir / "a\nb.vtt", kVTT);
    auto first = Runner::importFile(dir / "a\nb.vtt", dir / "out").outcome;
    ASSERT_EQ(first.kind, Kind::imported);
    // The break is written as a space, which keeps the name on one line.
    EXPECT_NE(testing::readFile(first.destination()).find("imported_from: a b.vtt\n"), std::string::npos);
    // The rerun has to apply the same replacement to the source's name before comparing. Otherwise
    // it would never match and each run would write another copy.
    EXPECT_EQ(Runner::importFile(dir / "a\nb.vtt", dir / "out").outcome.kind, Kind::alreadyImported);
}

TEST(TranscriptImportRunner, FallbackDateIsTheModifiedDay) {
    testing::TempDir dir;
    testing::writeFile(dir / "call.vtt", kVTT);
    // Noon lies well away from midnight on both sides, so the expected day does not hang on a
    // boundary.
    auto noon = platform::Calendar::current().date(2024, 3, 5, 12, 0, 0);
    ASSERT_TRUE(noon.has_value());
    struct timespec times[2];
    // The first entry is the access time and the second the modification time. The second is the
    // one that gives the fallback date.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(noon->seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "call.vtt").c_str(), times, 0), 0);
    EXPECT_EQ(Runner::modifiedDay(dir / "call.vtt"), "2024-03-05");
    // A missing file has no modified day, and that is no error.
    EXPECT_EQ(Runner::modifiedDay(dir / "missing"), std::nullopt);
    auto outcome = Runner::importFile(dir / "call.vtt", dir / "out").outcome;
    EXPECT_NE(testing::readFile(outcome.destination()).find("date: 2024-03-05\n"), std::string::npos);

    // Without attributes there is no fallback date.
    struct NoDates : platform::FileManager {
        std::optional<platform::Instant> modificationDate(const std::string&) const override { return std::nullopt; }
    } noDates;
    // Goes to a folder of its own: in "out" the earlier import would be found and nothing new
    // written.
    auto undated = Runner::importFile(dir / "call.vtt", dir / "out2", noDates).outcome;
    EXPECT_EQ(testing::readFile(undated.destination()).find("date:"), std::string::npos);
}

// Injects faults into the steps of the batch that every import writes
// through: the n-th write refused as a full disk would, the flushes failing
// with a write-back error, the n-th rename failing.
struct FailingWrites : platform::FileManager {
    // The overridden methods are const, so the counters must be mutable to count calls.
    mutable int writes = 0;
    mutable int renames = 0;
    // Counting starts at 1, so the default 0 matches no call and leaves that step working. The
    // value 2 fails the second call and lets later ones through.
    int failWriteAt = 0;
    int failRenameAt = 0;
    // Holds the error code to return; 0 passes the call on to the real flush.
    int fileSystemFlushError = 0;
    int fileFlushError = 0;
    void writeStaged(const platform::StagingFolder& folder, std::string& temporary, const std::string& destination,
                     std::string_view data, unsigned mode) const override {
        // The counter moves before the comparison, so a refused call counts too. The throw comes
        // before the real write, and nothing of that file reaches the disk.
        if (++writes == failWriteAt) {
            throw platform::FileError(destination, ENOSPC,
                                      "Could not write '" + destination + "': No space left on device");
        }
        FileManager::writeStaged(folder, temporary, destination, data, mode);
    }
    int flushFileSystem(const platform::StagingFolder& folder) const override {
        return fileSystemFlushError != 0 ? fileSystemFlushError : FileManager::flushFileSystem(folder);
    }
    int flushFile(const platform::StagingFolder& folder, const std::string& file) const override {
        return fileFlushError != 0 ? fileFlushError : FileManager::flushFile(folder, file);
    }
    int renameStaged(const platform::StagingFolder& folder, const std::string& from, const std::string& to,
                     bool replace) const override {
        // This step reports failure by returning a code where writeStaged throws, so the runner is
        // tested on both paths.
        if (++renames == failRenameAt) return EIO;
        return FileManager::renameStaged(folder, from, to, replace);
    }
};

TEST(TranscriptImportRunner, WriteFailures) {
    testing::TempDir dir;
    testing::writeFile(dir / "call.json", kThreeMeetings);
    FailingWrites failing;
    // The first meeting goes through and the second is refused.
    failing.failWriteAt = 2;
    auto outcome = Runner::importFile(dir / "call.json", dir / "out", failing).outcome;
    // The source counts as failed although one of its files was written.
    EXPECT_EQ(outcome.kind, Kind::unreadable);
    EXPECT_NE(outcome.reason.find("No space left"), std::string::npos);
    // The exact listing shows three things: the first file is kept, the third was not tried on its
    // own, and no temporary stayed behind.
    EXPECT_EQ(listing(dir / "out"), std::vector<std::string>{"call (1 of 3).md"});
    // The next run finds the first file as an earlier import and writes the rest.
    EXPECT_EQ(Runner::importFile(dir / "call.json", dir / "out").outcome,
              Outcome::importedMany({dir / "out/call (2 of 3).md", dir / "out/call (3 of 3).md"},
                                    Format::limitlessLifelog, 6));

    // A failed rename ends the source there: the file before it stays, the
    // one after it is dropped, and no temporary is left.
    testing::writeFile(dir / "renamed/call.json", kThreeMeetings);
    FailingWrites renaming;
    renaming.failRenameAt = 2;
    outcome = Runner::importFile(dir / "renamed/call.json", dir / "out2", renaming).outcome;
    EXPECT_EQ(outcome.kind, Kind::unreadable);
    // The reason names the destination that could not be put in place, not the source.
    EXPECT_NE(outcome.reason.find("call (2 of 3).md"), std::string::npos) << outcome.reason;
    EXPECT_EQ(listing(dir / "out2"), std::vector<std::string>{"call (1 of 3).md"});

    // A destination folder that cannot be created.
    testing::writeFile(dir / "single.vtt", kVTT);
    testing::writeFile(dir / "blocker", "a file");
    // "blocker" is a regular file, so no folder can be made below it.
    EXPECT_EQ(Runner::importFile(dir / "single.vtt", dir / "blocker/sub").outcome.kind, Kind::unreadable);
}

TEST(TranscriptImportRunner, AFailedFlushReportsNothingImported) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/a.vtt", kVTT);
    testing::writeFile(dir / "in/b.json", kThreeMeetings);

    // The file system's flush fails and so does each file's own: nothing is
    // durable, so nothing gets a name and every source of the step fails.
    FailingWrites broken;
    // Both must fail here, because a failed flush of the file system alone is made good by
    // flushing the files one by one, as the second half shows.
    broken.fileSystemFlushError = EIO;
    broken.fileFlushError = EIO;
    auto outcomes = Runner::importFolder(dir / "in", dir / "out", "Memory", broken);
    // One failed flush covers both sources, so the folder gives two failures, one per source and
    // not one per meeting.
    ASSERT_EQ(outcomes.size(), 2u);
    for (const auto& o : outcomes) {
        EXPECT_EQ(o.outcome.kind, Kind::unreadable) << o.source;
        EXPECT_NE(o.outcome.reason.find("Input/output error"), std::string::npos) << o.outcome.reason;
    }
    // Reading the listing needs the folder to exist, so it was created although nothing in it got
    // a name.
    EXPECT_TRUE(listing(dir / "out").empty()) << "no file and no temporary";

    // Only the file system's flush fails (another program's lost write-back,
    // say): each file's own flush shows the run's data safe.
    FailingWrites others;
    // fileFlushError stays 0, so the flush of each single file is the real one and succeeds.
    others.fileSystemFlushError = EIO;
    outcomes = Runner::importFolder(dir / "in", dir / "out", "Memory", others);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::imported(dir / "out/a.md", Format::webVTT, 2));
    EXPECT_EQ(outcomes[1].outcome.kind, Kind::importedMany);
    // One file from a.vtt and three from b.json, written into the folder that the failed run left
    // empty.
    EXPECT_EQ(listing(dir / "out").size(), 4u);
}

TEST(TranscriptImportRunner, ANameThatIsNotUTF8GetsAnOutcome) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/ok.vtt", kVTT);
    // The byte E9 before a dot is not valid UTF-8. Creating this file needs a file system that
    // accepts such names, as those on Linux commonly do.
    testing::writeFile(dir / "in/caf\xE9.vtt", kVTT);
    auto outcomes = Runner::importFolder(dir / "in", dir / "out", "Memory");
    ASSERT_EQ(outcomes.size(), 2u);
    // The source keeps its raw bytes in the outcome, so a caller can still find the file. It comes
    // first because "c" sorts before "o".
    EXPECT_EQ(outcomes[0].source, dir / "in/caf\xE9.vtt");
    EXPECT_EQ(outcomes[0].outcome, Outcome::unreadable("the file name is not valid UTF-8"));
    // The bad name costs just its own source; the one after it is still imported.
    EXPECT_EQ(outcomes[1].outcome, Outcome::imported(dir / "out/ok.md", Format::webVTT, 2));
}

TEST(TranscriptImportRunner, FolderWalkTakesCandidatesInPathOrder) {
    testing::TempDir dir;
    const std::string root = dir / "in";
    // Mixes extensions in several cases, a lower-case "memory" folder, hidden names and an
    // extension that is not a candidate, in an order unlike the expected one.
    for (const char* name :
         {"a.vtt", "B.vtt", "a b.vtt", "a/x.vtt", "deep/er/c.SRT", "memory/m.vtt", "notes.pdf", "Memory/skip.vtt",
          "x/Memory/skip.vtt", ".hidden.vtt", ".hid/h.vtt", "sub/a.vtt", "z.Json"}) {
        testing::writeFile(root + "/" + name, kVTT);
    }
    // A folder whose name ends like a transcript's. The walk lists it as a source, and reading it
    // then fails.
    std::filesystem::create_directories(root + "/dir.md");
    auto outcomes = Runner::importFolder(root, dir / "out", "Memory");
    std::vector<std::string> sources;
    // Cuts the root and the slash after it, leaving paths relative to the imported folder.
    for (const auto& o : outcomes) sources.push_back(o.source.substr(root.size() + 1));
    // Paths sort by byte value: upper case before lower case, and a space before a dot before a
    // slash, so "a b.vtt", "a.vtt", "a/x.vtt". "Memory" is left out at any depth, while "memory"
    // is an ordinary folder.
    EXPECT_EQ(sources, (std::vector<std::string>{"B.vtt", "a b.vtt", "a.vtt", "a/x.vtt", "deep/er/c.SRT", "dir.md",
                                                 "memory/m.vtt", "sub/a.vtt", "z.Json"}));
    ASSERT_EQ(outcomes.size(), 9u);
    EXPECT_EQ(outcomes[5].outcome, Outcome::unreadable("not readable as text"));
    // Detection reads the text, not the extension.
    EXPECT_EQ(outcomes[8].outcome, Outcome::imported(dir / "out/z.md", Format::webVTT, 2));

    // Two sources of one name: the second is known by its name alone.
    EXPECT_EQ(outcomes[2].outcome, Outcome::imported(dir / "out/a.md", Format::webVTT, 2));
    // sub/a.vtt finds out/a.md naming "a.vtt" and takes it for its own import, because the folder
    // is not recorded.
    EXPECT_EQ(outcomes[7].outcome, Outcome::alreadyImported(dir / "out/a.md"));
}

// The engine's own folders are left out by their place inside the imported
// folder; a folder of that name above it is the user's, and its exports
// import. A folder that cannot be read says so.
TEST(TranscriptImportRunner, EngineFoldersAreToldInsideTheImportedFolder) {
    testing::TempDir dir;
    // The first two rows put the special name above the imported folder, where it must not matter;
    // the third puts it inside, where it must.
    struct Row {
        const char* what;
        std::string folder;
        std::vector<std::string> files; // below `folder`
        std::vector<std::string> taken; // the sources taken, below `folder`
    };
    for (const Row& row : {
             Row{"below a Memory folder", "Memory/in", {"a.vtt"}, {"a.vtt"}},
             Row{"below an .ostrel folder", ".ostrel/in", {"a.vtt"}, {"a.vtt"}},
             Row{"the engine's own inside",
                 "mine",
                 {"a.vtt", "Memory/m.vtt", ".ostrel/o.vtt", "x/Memory/y.vtt"},
                 {"a.vtt"}},
         }) {
        for (const std::string& file : row.files) testing::writeFile(dir / (row.folder + "/" + file), kVTT);
        std::vector<std::string> taken;
        // Each row writes to its own folder. With a shared one, the second a.vtt would come back
        // as already imported.
        for (const auto& o : Runner::importFolder(dir / row.folder, dir / ("out-" + row.folder), "Memory")) {
            taken.push_back(o.source.substr((dir / row.folder).size() + 1));
            EXPECT_EQ(o.outcome.kind, Kind::imported) << row.what << ": " << o.source;
        }
        // Sources that were left out get no outcome at all, so the list must equal the expected
        // one exactly.
        EXPECT_EQ(taken, row.taken) << row.what;
    }
    const auto missing = Runner::importFolder(dir / "missing", dir / "out", "Memory");
    // An unreadable folder gives one outcome with the folder itself as source. An empty list would
    // look like a folder without transcripts.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].source, dir / "missing");
    EXPECT_EQ(missing[0].outcome, Outcome::unreadable("No such file or directory"));
}

// Between the walk and the read, the folder a source was listed in becomes a
// link to a folder outside holding a file of the same name: the source is
// refused, and nothing of the outside file is imported. For a link the walk
// found, the same holds for the folder its checked target lies in.
TEST(TranscriptImportRunner, AFolderSwappedForALinkAfterTheWalkIsNeverReadOutOfTheFolder) {
    // A valid transcript with words found nowhere else, so any leak into the output can be
    // searched for.
    const char* const secret = "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Eve>Secret outside words</v>\n";
    struct Row {
        const char* what;
        const char* source; // below the imported folder
        const char* when;   // the reopened path that triggers the swap
    };
    // For the link entry the trigger is the target's name, inner.vtt, because that is the file
    // reopened when link.vtt is read.
    for (const Row& row :
         {Row{"a plain entry", "sub/call.vtt", "call.vtt"}, Row{"a link entry", "link.vtt", "inner.vtt"}}) {
        testing::TempDir dir;
        testing::writeFile(dir / "in/sub/call.vtt", kVTT);
        testing::writeFile(dir / "in/sub/inner.vtt", kVTT);
        std::filesystem::create_symlink(dir / "in/sub/inner.vtt", dir / "in/link.vtt");
        // Both outside files bear the names of the inside ones, so a read by path alone would
        // succeed and go unnoticed.
        testing::writeFile(dir / "secret/call.vtt", secret);
        testing::writeFile(dir / "secret/inner.vtt", secret);
        std::vector<Runner::FileOutcome> outcomes;
        {
            const testing::SwapAtReopen swap(dir / "in/sub", dir / "secret", row.when);
            outcomes = Runner::importFolder(dir / "in", dir / "out", "Memory");
            // If the swap had not happened, the checks below would prove nothing.
            ASSERT_TRUE(swap.swapped()) << row.what;
        }
        bool seen = false;
        for (const auto& o : outcomes) {
            // Checks the kind of the row's own source alone; the search through the output below
            // covers the others.
            if (o.source != dir / ("in/" + std::string(row.source))) continue;
            seen = true;
            EXPECT_EQ(o.outcome.kind, Kind::unreadable) << row.what;
        }
        // Guards against a source that gets no outcome, since the loop above would then have
        // checked nothing.
        EXPECT_TRUE(seen) << row.what;
        // Nothing at all is written when every source was refused.
        if (!std::filesystem::exists(dir / "out")) continue;
        for (const std::string& name : listing(dir / "out")) {
            EXPECT_EQ(testing::readFile(dir / ("out/" + name)).find("Secret outside"), std::string::npos)
                << row.what << ": " << name;
        }
    }
}

TEST(TranscriptImportRunner, FolderIntoItselfTwice) {
    testing::TempDir dir;
    testing::writeFile(dir / "call.vtt", kVTT);
    testing::writeFile(dir / "sub/day.json", kThreeMeetings);
    testing::writeFile(dir / "sub/chat.md", "Ann: hello\nBob: hi\n");
    // Without a destination the imports land inside the folder being walked, where the next run
    // meets them as Markdown candidates.
    auto first = Runner::importFolder(dir.path(), std::nullopt, "Memory");
    // Files written during the run do not join it: the three sources found by the walk are the
    // whole list.
    ASSERT_EQ(first.size(), 3u);
    for (const auto& o : first) EXPECT_TRUE(o.outcome.kind == Kind::imported || o.outcome.kind == Kind::importedMany);
    const auto before = listing(dir.path());

    auto second = Runner::importFolder(dir.path(), std::nullopt, "Memory");
    // Any outcome other than these two means that the rerun imported something or failed.
    size_t already = 0, own = 0;
    for (const auto& o : second) {
        if (o.outcome.kind == Kind::alreadyImported)
            ++already;
        else if (o.outcome.kind == Kind::alreadyOstrel)
            ++own;
        else
            ADD_FAILURE() << o.source;
    }
    EXPECT_EQ(already, 3u);
    // 1 from call.vtt, 1 from chat.md and 3 from day.json. Were they taken as sources, each rerun
    // would import the output of the last.
    EXPECT_EQ(own, 5u) << "call.md, chat (imported).md and the three meetings";
    // Compares the names at the top level, since the listing does not enter subfolders.
    EXPECT_EQ(listing(dir.path()), before);
}

TEST(TranscriptImportRunner, DestinationFolderIsCreatedAtTheFirstWrite) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/call.vtt", kVTT);
    // Neither "new" nor "deeper" exists, so both levels have to be created.
    auto outcomes = Runner::importFolder(dir / "in", dir / "new/deeper", "Memory");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].outcome.destination(), dir / "new/deeper/call.md");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "new/deeper/call.md"));
}

TEST(TranscriptImportRunner, CandidateExtensions) {
    // Written in lower case and without the dot. The walk ignores case when matching, as the .SRT
    // and .Json sources above show, so a new entry belongs here in lower case.
    EXPECT_EQ(Runner::candidateExtensions(),
              (std::set<std::string>{"vtt", "srt", "txt", "md", "markdown", "json", "csv"}));
}

} // namespace
} // namespace ostrel
