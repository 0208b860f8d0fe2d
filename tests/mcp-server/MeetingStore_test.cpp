// The meeting store over a real folder tree: which files count as meetings,
// their order, search filters and paging, participant aggregation, and the
// refusals that keep reads inside the folder.
#include "OstrelMCP/MeetingStore.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "McpTestSupport.h"
#include "OstrelPlatform/Paths.h"

namespace {

using ostrel::MeetingStore;
using ostrel::testing::TempDir;
using ostrel::testing::TranscriptSpec;
using ostrel::testing::writeFile;
using ostrel::testing::writeTranscript;
using Case = MeetingStore::StoreError::Case;

// Strips the root and the slash after it, so the root must be passed without a trailing slash:
// with root /t/Ostrel, /t/Ostrel/sub/B.MD becomes sub/B.MD. A set loses the order, which has its
// own test.
std::set<std::string> relativePaths(const std::vector<MeetingStore::Meeting>& meetings, const std::string& root) {
    std::set<std::string> out;
    for (const auto& meeting : meetings) out.insert(meeting.path.substr(root.size() + 1));
    return out;
}

// Keeps the order of the hits, so comparing the result checks sorting as well as content.
std::vector<std::string> titles(const std::vector<MeetingStore::SearchHit>& hits) {
    std::vector<std::string> out;
    for (const auto& hit : hits) out.push_back(hit.meeting.doc.title);
    return out;
}

// An empty result means the path was accepted. On refusal it also checks that the error carries
// the path as the caller passed it, not a resolved form.
std::optional<Case> refusal(const MeetingStore& store, const std::string& path) {
    try {
        store.resolveInsideFolder(path);
        return std::nullopt;
    } catch (const MeetingStore::StoreError& error) {
        EXPECT_EQ(error.path, path);
        return error.errorCase;
    }
}

TEST(MeetingStoreTest, ScanFindsOnlyOwnTranscriptsThatCanBeRead) {
    TempDir dir;
    TempDir outside;
    const std::string root = dir / "Ostrel";
    // Most files get this same valid content, so only their name or place can be the reason they
    // are left out.
    const TranscriptSpec own{.title = "Own", .date = "2026-01-01"};
    writeTranscript(root + "/a.md", own);
    // The extension is matched without regard to case.
    writeTranscript(root + "/sub/B.MD", own);
    writeTranscript(root + "/c.txt", own);
    writeTranscript(root + "/noext", own);
    writeTranscript(root + "/.hidden.md", own);
    writeTranscript(root + "/.hid/d.md", own);
    // Notes directly in the memory folder count as meetings; only its Skills subfolder is
    // excluded.
    writeTranscript(root + "/Memory/notes.md", own);
    writeTranscript(root + "/Memory/Skills/s.md", own);
    // The skills folder is recognised in another letter case and at greater depth.
    writeTranscript(root + "/memory/SKILLS/deep/t.md", own);
    // With the memory folder named Memory, this is an ordinary subfolder and must be found.
    writeTranscript(root + "/Brain/Skills/u.md", own);
    writeTranscript(root + "/nomarker.md", TranscriptSpec{.title = "x", .marker = false});
    // The source line alone is not enough; it has to stand in front matter.
    writeFile(root + "/nofront.md", "source: Ostrel\n# Not a transcript\n");
    // The byte E9 alone is not valid UTF-8, so the file cannot be read as text and is skipped.
    writeFile(root + "/latin1.md", "---\ntitle: caf\xE9\nsource: Ostrel\n---\n");
    // Opening a FIFO for reading normally waits for a writer, so a scan that opened it like a
    // plain file would hang the test.
    ASSERT_EQ(::mkfifo((root + "/fifo.md").c_str(), 0600), 0);
    writeTranscript(outside / "secret.md", own);
    // Links are judged by their target: this one leads outside and is dropped, the next stays
    // inside and is listed under its own name, and the last ends in the skills folder and is
    // dropped.
    std::filesystem::create_symlink(outside / "secret.md", root + "/linkout.md");
    std::filesystem::create_symlink(root + "/a.md", root + "/linkin.md");
    std::filesystem::create_symlink(root + "/Memory/Skills/s.md", root + "/linkskill.md");

    const MeetingStore store{root, "Memory"};
    EXPECT_EQ(relativePaths(store.scan(), root),
              (std::set<std::string>{"a.md", "sub/B.MD", "Memory/notes.md", "Brain/Skills/u.md", "linkin.md"}));

    // Another memory folder name moves the skills folder.
    const MeetingStore brain{root, "Brain"};
    // Only the two skills folders are checked, since they are what swaps: Brain/Skills is now
    // excluded and Memory/Skills is ordinary.
    std::set<std::string> found = relativePaths(brain.scan(), root);
    EXPECT_EQ(found.count("Brain/Skills/u.md"), 0u);
    EXPECT_EQ(found.count("Memory/Skills/s.md"), 1u);
}

// A path that names a regular file is refused in the same way as one that does not exist.
TEST(MeetingStoreTest, ScanOfAMissingFolderFails) {
    TempDir dir;
    writeFile(dir / "file", "x");
    for (const std::string& folder : {dir / "missing", dir / "file"}) {
        try {
            MeetingStore{folder, "Memory"}.scan();
            // Reached only if scan returns without throwing, which would otherwise pass unnoticed.
            ADD_FAILURE() << folder;
        } catch (const MeetingStore::StoreError& error) {
            EXPECT_EQ(error.errorCase, Case::folderMissing);
            EXPECT_EQ(error.path, folder);
            EXPECT_EQ(std::string(error.what()),
                      "Transcript folder not found at " + folder +
                          ". Ostrel may not have recorded any meetings yet, or the folder moved — check "
                          "output_folder_display_path in ~/Library/Application Support/Ostrel/config.json.");
        }
    }
}

// The start time is the sort key when present, and the date otherwise. The last file has the
// oldest date but the latest start and comes first; the one with only a date follows two files
// whose own dates are earlier but whose starts are later. A meeting with neither goes last.
TEST(MeetingStoreTest, ScanOrdersNewestFirstWithPathBreakingTies) {
    TempDir dir;
    writeTranscript(dir / "a.md",
                    {.title = "same start, lesser path", .date = "2026-01-01", .startedAt = "2026-03-01T09:00:00Z"});
    writeTranscript(dir / "b.md",
                    {.title = "same start, greater path", .date = "2026-01-01", .startedAt = "2026-03-01T09:00:00Z"});
    writeTranscript(dir / "c.md", {.title = "date only", .date = "2026-02-15"});
    writeTranscript(dir / "d.md", {.title = "nothing"});
    writeTranscript(dir / "e.md", {.title = "latest start", .date = "2025-01-01", .startedAt = "2026-04-01T00:00:00Z"});
    std::vector<std::string> order;
    for (const auto& meeting : MeetingStore{dir.path(), "Memory"}.scan()) order.push_back(meeting.doc.title);
    EXPECT_EQ(order, (std::vector<std::string>{"latest start", "same start, greater path", "same start, lesser path",
                                               "date only", "nothing"}));
}

class MeetingStoreSearchTest : public ::testing::Test {
protected:
    // The expected lists in the tests below rest on these four meetings. The word "budget" is in
    // the title and both turns of the first, in one turn of the third and only in the title of the
    // fourth, which has no date and no turns. Changing a word or a date here shifts several of
    // those lists.
    void SetUp() override {
        writeTranscript(dir / "1.md", {.title = "Budget sync",
                                       .date = "2026-03-03",
                                       .participants = {"Ana Ruiz", "Bo"},
                                       .turns = {{"Ana Ruiz", "The budget is tight."}, {"Bo", "Budget again."}}});
        writeTranscript(dir / "2.md", {.title = "Roadmap",
                                       .date = "2026-03-02",
                                       .participants = {"Bo"},
                                       .turns = {{"Bo", "No money talk here."}}});
        writeTranscript(dir / "3.md", {.title = "Hiring",
                                       .date = "2026-03-01",
                                       .participants = {"Zoë Ångström"},
                                       .turns = {{"Zoë Ångström", "We need budget for two roles."}}});
        writeTranscript(dir / "4.md", {.title = "Undated budget", .participants = {"Ana Ruiz"}});
    }
    // Builds a new store for each search, so no result can depend on an earlier one.
    MeetingStore::SearchResult search(MeetingStore::SearchFilters filters) const {
        return MeetingStore{dir.path(), "Memory"}.search(filters);
    }
    // The fixture is constructed anew for each test, so every test works in its own folder.
    TempDir dir;
};

TEST_F(MeetingStoreSearchTest, FiltersCombine) {
    struct Row {
        const char* label;
        MeetingStore::SearchFilters filters;
        std::vector<std::string> expected;
    };
    // The rows pin down how the filters treat gaps: an undated meeting fails a lower date bound
    // but passes an upper one, and a single missing term rules a meeting out even when the other
    // term matches.
    const std::vector<Row> rows = {
        {"no filters: newest first, undated last", {}, {"Budget sync", "Roadmap", "Hiring", "Undated budget"}},
        {"term anywhere incl. title", {.query = "budget"}, {"Budget sync", "Hiring", "Undated budget"}},
        {"terms AND together", {.query = "budget roles"}, {"Hiring"}},
        {"phrase", {.query = "\"budget is tight\""}, {"Budget sync"}},
        {"participant drops a matching meeting",
         {.query = "budget", .participant = "ana"},
         {"Budget sync", "Undated budget"}},
        {"participant ignores diacritics", {.participant = "zoe angstrom"}, {"Hiring"}},
        {"dateFrom inclusive, undated dropped", {.dateFrom = "2026-03-02"}, {"Budget sync", "Roadmap"}},
        {"dateTo keeps undated", {.dateTo = "2026-03-01"}, {"Hiring", "Undated budget"}},
        {"empty query lists all", {.query = ""}, {"Budget sync", "Roadmap", "Hiring", "Undated budget"}},
        {"no match", {.query = "budget nowhere"}, {}},
    };
    for (const Row& row : rows) {
        auto result = search(row.filters);
        EXPECT_EQ(titles(result.hits), row.expected) << row.label;
        // The total can be compared with the length of the list because all four meetings fit on a
        // default page.
        EXPECT_EQ(result.total, static_cast<int64_t>(row.expected.size())) << row.label;
    }
}

TEST_F(MeetingStoreSearchTest, RelevanceOrderAndMatchCounts) {
    auto result = search({.query = "budget", .sort = "RELEVANCE"});
    // Budget sync: 2 turns + title; Undated budget: title only; Hiring: 1 turn.
    EXPECT_EQ(titles(result.hits), (std::vector<std::string>{"Budget sync", "Undated budget", "Hiring"}));
    // Counts matching turns only; the match in the title affects the rank but is not included.
    EXPECT_EQ(result.hits[0].matchCount, 2);
    // A title match alone ranks above one matching turn, yet it counts no turns and brings no
    // snippets.
    EXPECT_EQ(result.hits[1].matchCount, 0);
    EXPECT_TRUE(result.hits[1].snippets.empty());
    EXPECT_FALSE(result.hits[2].snippets.empty());
    // Equal scores keep the newest-first order.
    auto tie = search({.query = "bo", .sort = "relevance"});
    EXPECT_EQ(titles(tie.hits), (std::vector<std::string>{"Budget sync", "Roadmap"}));
    // Any other sort is newest first.
    EXPECT_EQ(titles(search({.query = "budget", .sort = "oldest"}).hits),
              (std::vector<std::string>{"Budget sync", "Hiring", "Undated budget"}));
}

TEST_F(MeetingStoreSearchTest, PagingClampsLimitAndOffset) {
    struct Row {
        int64_t limit, offset;
        int64_t expectedOffset;
        std::vector<std::string> expected;
    };
    // A limit of 0 or -7 acts as 1 and an offset of -4 as 0, while an offset past the end is
    // reported unchanged with an empty page. The row of largest values checks that adding offset
    // and limit does not overflow.
    const std::vector<Row> rows = {
        {2, 0, 0, {"Budget sync", "Roadmap"}},
        {2, 3, 3, {"Undated budget"}},
        {20, 5, 5, {}},
        {0, 0, 0, {"Budget sync"}},
        {-7, 1, 1, {"Roadmap"}},
        {20, -4, 0, {"Budget sync", "Roadmap", "Hiring", "Undated budget"}},
        {INT64_MAX, INT64_MAX, INT64_MAX, {}},
    };
    for (const Row& row : rows) {
        auto result = search({.limit = row.limit, .offset = row.offset});
        // The total covers all matches, whatever page is asked for.
        EXPECT_EQ(result.total, 4) << row.limit << "/" << row.offset;
        EXPECT_EQ(result.offset, row.expectedOffset) << row.limit << "/" << row.offset;
        EXPECT_EQ(titles(result.hits), row.expected) << row.limit << "/" << row.offset;
    }
}

TEST(MeetingStoreTest, LimitIsCappedAtOneHundred) {
    TempDir dir;
    // Five more files than the cap, so the page and the total must differ: 100 hits out of 105.
    for (int i = 0; i < 105; ++i) writeTranscript(dir / ("m" + std::to_string(i) + ".md"), {.title = "t"});
    auto result = MeetingStore{dir.path(), "Memory"}.search({.limit = 500});
    EXPECT_EQ(result.total, 105);
    EXPECT_EQ(result.hits.size(), 100u);
}

// The missing folder serves as a probe: a scan would throw, so getting a result at all proves that
// none took place.
TEST(MeetingStoreTest, QueryWithoutTermsDoesNotScan) {
    TempDir dir;
    // Blanks, an empty quoted phrase and an empty phrase in curly quotes all yield no terms.
    for (const char* query : {"   ", "\"\"", " \u201C\u201D "}) {
        auto result = MeetingStore{dir / "missing", "Memory"}.search({.query = query, .offset = -3});
        // The offset of -3 comes back as 0, so clamping applies on this early path as well.
        EXPECT_EQ(result, (MeetingStore::SearchResult{0, 0, {}})) << query;
    }
    // The counterpart: with no query the folder has to be scanned, and the same store throws.
    EXPECT_THROW((MeetingStore{dir / "missing", "Memory"}.search({})), MeetingStore::StoreError);
}

TEST(MeetingStoreTest, ParticipantsAreCountedNewestFirst) {
    TempDir dir;
    // Names are trimmed before they are counted, so the padded "Ana" joins the one in the older
    // file. "Bo" appears twice in this list and nowhere else, yet is expected with a count of 2:
    // each entry adds one, even within one meeting.
    writeTranscript(dir / "new.md",
                    {.title = "New", .date = "2026-05-02", .participants = {"  Ana\t", "Bo", "Bo", "Speaker 1"}});
    // Letter case keeps "ana" apart from "Ana", and the blank name is dropped.
    writeTranscript(dir / "old.md",
                    {.title = "Old", .date = "2026-05-01", .participants = {"Ana", "ana", "Speaker 1", " "}});
    // The date and title come from the newest meeting that names the person, and the last field
    // marks a generic speaker label.
    std::vector<MeetingStore::ParticipantSummary> expected = {
        {"Ana", 2, "2026-05-02", "New", false},
        {"Bo", 2, "2026-05-02", "New", false},
        {"Speaker 1", 2, "2026-05-02", "New", true},
        {"ana", 1, "2026-05-01", "Old", false},
    };
    EXPECT_EQ((MeetingStore{dir.path(), "Memory"}.participants()), expected);
}

TEST(MeetingStoreTest, GenericSpeakerLabels) {
    struct Row {
        const char* name;
        bool generic;
    };
    // A generic label is exactly "Speaker", one space and then digits to the end. Digits of other
    // scripts count, but a lower-case s, a second space or a trailing character makes it an
    // ordinary name.
    const std::vector<Row> rows = {
        {"Speaker 3", true},  {"Speaker 12", true},  {"Speaker \u0663", true}, // Arabic-Indic three
        {"Speaker", false},   {"Speaker ", false},   {"Speaker 2b", false},
        {"speaker 2", false}, {"Speaker  2", false}, {"Speaker 2 ", false},
    };
    for (const Row& row : rows) EXPECT_EQ(MeetingStore::isGenericLabel(row.name), row.generic) << row.name;
}

TEST(MeetingStoreTest, ResolveInsideFolderRefusals) {
    TempDir dir;
    TempDir outside;
    const std::string root = dir / "Ostrel";
    writeTranscript(root + "/a.md", {.title = "a"});
    writeTranscript(root + "/sub/b.md", {.title = "b"});
    writeTranscript(root + "/Memory/Skills/s.md", {.title = "s"});
    // The sibling's name begins with the root's name, so comparing prefixes without the slash
    // after the root would let it through.
    writeTranscript(dir / "Ostrel2/c.md", {.title = "c"});
    writeTranscript(outside / "x.md", {.title = "x"});
    // The link itself lies inside the folder, but its target does not.
    std::filesystem::create_symlink(outside / "x.md", root + "/out.md");
    std::filesystem::create_symlink(root + "/Memory/Skills", root + "/skills-link");
    ASSERT_EQ(::mkfifo((root + "/fifo.md").c_str(), 0600), 0);
    // A ".." after a folder link climbs from the link's target, out of the
    // folder, though the same text with its ".." dropped names x.md inside.
    std::filesystem::create_directory_symlink(outside.path(), root + "/outside-link");
    // This file has to exist: a resolver that dropped ".." as text would land on it and accept the
    // path instead of refusing it.
    writeTranscript(root + "/x.md", {.title = "inside x"});

    const MeetingStore store{root, "Memory"};
    struct Row {
        std::string path;
        std::optional<Case> refused;
    };
    // The containment check follows links and "..", so a path may leave the folder and come back,
    // as in the row that climbs from the link's target to the parent shared by both temporary
    // folders. The row with a NUL byte gives its length of 14, since a plain C string would end at
    // "/a.md" and be accepted. The root itself is inside but has no .md ending.
    const std::vector<Row> rows = {
        {root + "/a.md", std::nullopt},
        {root + "/sub/../a.md", std::nullopt},
        {root + "/../Ostrel/sub/b.md", std::nullopt},
        {root + "/../outside.md", Case::outsideFolder},
        {root + "/sub/../../Ostrel2/c.md", Case::outsideFolder},
        {dir / "Ostrel2/c.md", Case::outsideFolder},
        {root + "/out.md", Case::outsideFolder},
        {root + "/outside-link/../x.md", Case::outsideFolder},
        {root + "/outside-link/../" + std::filesystem::path(root).parent_path().filename().string() + "/Ostrel/a.md",
         std::nullopt},
        {root + std::string("/a.md\0/../x.md", 14), Case::outsideFolder},
        {root, Case::notMarkdown},
        {root + "/", Case::notMarkdown},
        {root + "/a.txt", Case::notMarkdown},
        {root + "/Memory/Skills/s.md", Case::skillFile},
        {root + "/memory/./skills/s.md", Case::skillFile},
        {root + "/skills-link/s.md", Case::skillFile},
        {root + "/missing.md", std::nullopt}, // existence is the reader's concern
        {root + "/fifo.md", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(refusal(store, row.path), row.refused) << row.path;

    // The returned path has the ".." steps worked out, so the caller gets one plain spelling of
    // the file.
    EXPECT_EQ(store.resolveInsideFolder(root + "/sub/../a.md"), root + "/a.md");
    EXPECT_EQ(store.resolveInsideFolder(root + "/outside-link/../" +
                                        std::filesystem::path(root).parent_path().filename().string() + "/Ostrel/a.md"),
              root + "/a.md");
    // The reader never blocks on a FIFO and never reads through a link.
    EXPECT_EQ(MeetingStore::readResolved(root + "/fifo.md"), std::nullopt);
    EXPECT_EQ(MeetingStore::readResolved(root + "/out.md"), std::nullopt);
    // Shows that the two empty results above come from the kind of file and not from a reader that
    // always fails.
    EXPECT_NE(MeetingStore::readResolved(root + "/a.md"), std::nullopt);

    // A root of "/" holds everything.
    EXPECT_EQ((MeetingStore{"/", "Memory"}.resolveInsideFolder(root + "/a.md")), root + "/a.md");
}

// A path from an agent may be of any length: it is resolved in work linear
// in its length, with the same few lookups at 1 MB as at 8 MB, and refused
// or kept as a short one would be.
TEST(MeetingStoreTest, ResolvingInsideTheFolderCostsTheSameLookupsAtAnyLength) {
    TempDir dir;
    const std::string root = dir / "Ostrel";
    writeTranscript(root + "/a.md", {.title = "A"});
    const MeetingStore store{root, "Memory"};
    std::vector<size_t> lookups;
    // The lengths are 4 KB, 1 MB and 8 MB.
    for (const size_t length : {size_t{4} << 10, size_t{1} << 20, size_t{8} << 20}) {
        std::string tail;
        while (tail.size() < length) tail += "/x";
        // The counter keeps running across calls, so the cost of one round is the difference
        // between two readings; each round covers the three resolutions below.
        const size_t before = ostrel::platform::path::kernelLookups().count;
        // Nothing exists below the root at this path. It is still accepted and returned unchanged,
        // as a short missing path would be.
        EXPECT_EQ(store.resolveInsideFolder(root + tail + ".md"), root + tail + ".md") << length;
        // The leading ".." leaves the root before the long tail begins, so the whole path is
        // outside.
        EXPECT_EQ(refusal(store, root + "/.." + tail + ".md"), Case::outsideFolder) << length;
        EXPECT_EQ(refusal(store, root + tail), Case::notMarkdown) << length;
        lookups.push_back(ostrel::platform::path::kernelLookups().count - before);
    }
    // Only the two longest paths have to cost the same; the 4 KB round is recorded but not
    // compared.
    EXPECT_EQ(lookups[1], lookups[2]);
    // Equal counts could both be large, so this also caps the number: 120 for three resolutions,
    // or 40 each on average.
    EXPECT_LE(lookups[2], 120u);
}

// A folder whose path is not UTF-8 is looked up by its bytes and shown
// repaired: every meeting path is the shown folder plus the name below it, and
// read accepts exactly those paths.
TEST(MeetingStoreTest, AFolderNamedByBytesThatAreNotUTF8) {
    TempDir dir;
    // The byte FF cannot occur in UTF-8. The shown form below puts the replacement character, EF
    // BF BD, in its place.
    const std::string root = dir / "dir-\xFF";
    const std::string shown = dir / "dir-\xEF\xBF\xBD";
    writeTranscript(root + "/a.md", {.title = "a", .date = "2026-01-02", .participants = {"Ana"}});
    writeTranscript(root + "/sub/b.md", {.title = "b", .date = "2026-01-01", .participants = {"Ana"}});
    // Below the folder a name that is not UTF-8 still could be no path to show.
    writeTranscript(root + "/caf\xE9.md", {.title = "c"});
    // A real folder whose name is the repaired spelling is not the served one.
    writeTranscript(shown + "/x.md", {.title = "x"});

    const MeetingStore store{root, "Memory"};
    const std::vector<MeetingStore::Meeting> meetings = store.scan();
    // The file with the bad byte in its own name is skipped, and x.md belongs to the other folder,
    // so two of the four files remain.
    ASSERT_EQ(meetings.size(), 2u);
    EXPECT_EQ(meetings[0].path, shown + "/a.md");
    EXPECT_EQ(meetings[1].path, shown + "/sub/b.md");
    MeetingStore::SearchFilters filters;
    filters.query = "a";
    EXPECT_EQ(store.search(filters).hits.at(0).meeting.path, shown + "/a.md");
    EXPECT_EQ(store.search({}).total, 2);
    EXPECT_EQ(store.participants().at(0).meetingCount, 2);

    // Resolving goes the other way, from the shown spelling back to the real bytes, because only
    // those open the file on disk.
    EXPECT_EQ(store.resolveInsideFolder(shown + "/a.md"), root + "/a.md");
    EXPECT_EQ(store.resolveInsideFolder(shown + "/sub/../a.md"), root + "/a.md");
    // The full round trip: a path as shown is resolved and then read.
    EXPECT_NE(MeetingStore::readResolved(store.resolveInsideFolder(shown + "/sub/b.md")), std::nullopt);
    // The path maps to x.md under the real root, where no such file exists. The file in the folder
    // that really bears the shown name must not be read instead.
    EXPECT_EQ(MeetingStore::readResolved(store.resolveInsideFolder(shown + "/x.md")), std::nullopt);
    // The path climbs out to a sibling whose name starts with the shown folder's name. The literal
    // is split because the 2 would otherwise be read as part of the hex escape.
    EXPECT_EQ(refusal(store, shown + "/../dir-\xEF\xBF\xBD"
                                     "2/y.md"),
              Case::outsideFolder);
    // The shown folder's name followed by something other than a slash is a different entry beside
    // it.
    EXPECT_EQ(refusal(store, dir / "dir-\xEF\xBF\xBD.md"), Case::outsideFolder);
}

TEST(MeetingStoreTest, ErrorMessages) {
    // The wording for a missing folder is checked in full by the scan test above, so it is absent
    // here; the loop further down includes it.
    const std::vector<std::pair<Case, std::string>> rows = {
        {Case::outsideFolder,
         "Refused: /p is outside the transcript folder. Pass a path exactly as returned by search_meetings."},
        {Case::notMarkdown,
         "Refused: /p is not a .md transcript file. Pass a path exactly as returned by search_meetings."},
        {Case::notFound,
         "No transcript at /p. It may have been renamed or filed into a subfolder — re-run search_meetings for a fresh "
         "path."},
        {Case::notOstrelTranscript, "Refused: /p is not a Ostrel transcript (no 'source: Ostrel')."},
        {Case::skillFile,
         "Refused: /p is one of the user's skills, not a meeting. Pass a path exactly as returned by search_meetings."},
    };
    for (const auto& [errorCase, message] : rows) {
        EXPECT_EQ(std::string(MeetingStore::StoreError(errorCase, "/p").what()), message);
    }
    // A path that is not UTF-8 is shown repaired in every message; the error keeps its bytes.
    for (Case errorCase : {Case::folderMissing, Case::outsideFolder, Case::notMarkdown, Case::notFound,
                           Case::notOstrelTranscript, Case::skillFile}) {
        const MeetingStore::StoreError error(errorCase, "/p\xFF");
        // The expected text is the message for the plain path, with the first "/p" replaced by the
        // repaired spelling. This checks the repair without writing out every message again.
        std::string expected = MeetingStore::StoreError::message(errorCase, "/p");
        expected.replace(expected.find("/p"), 2, "/p\xEF\xBF\xBD");
        EXPECT_EQ(std::string(error.what()), expected);
        // A caller can still use the error's path to find the file, which the repaired text would
        // not allow.
        EXPECT_EQ(error.path, "/p\xFF");
    }
}

} // namespace
