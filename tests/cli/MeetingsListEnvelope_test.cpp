// The meetings list printed from rows kept as text, against the same list
// built as one JSON tree: the same bytes for any elements, the same failure
// when one cannot be encoded, and through the built program over long
// transcripts the bytes the tree gives; a database error met after some rows
// is still the single error envelope.
#include <cstdio>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "CLITestSupport.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelCLI/MeetingsCommand.h"
#include "OstrelCore/DictationStore.h"
#include "OstrelPlatform/Time.h"

namespace {

using ostrel::CommandIO;
using ostrel::JsonArrayText;
using ostrel::StringSink;
using ostrel::platform::Json;
using ostrel::testing::CLIHome;

// The time of printing differs between two otherwise equal runs, so it is replaced by "-" before
// comparing. The pattern includes the spaces around the colon, so a change in the printed layout
// would leave the time unmasked.
std::string maskTime(const std::string& text) {
    static const std::regex generatedAt("\"generatedAt\" : \"[^\"]*\"");
    return std::regex_replace(text, generatedAt, "\"generatedAt\" : \"-\"");
}

// Equality covers all three fields, so two runs agree only if output, message and failure flag are
// all the same.
struct Printed {
    std::string out;
    std::string err;
    bool encodingFailed = false;
    bool operator==(const Printed&) const = default;
};

// GoogleTest uses this operator to show both sides of a failed comparison.
std::ostream& operator<<(std::ostream& stream, const Printed& printed) {
    return stream << "out:\n" << printed.out << "\nerr: " << printed.err << " failed: " << printed.encodingFailed;
}

// Gives the expected side: all elements are gathered into one JSON array and printed in a single
// step. The command name and path are the same as in asText, so the form of the array is the one
// difference.
Printed asTree(const std::vector<Json>& elements, const std::vector<std::string>& warnings = {}) {
    StringSink out, err;
    CommandIO io{out, err, {}, {}};
    Json array = Json::array();
    for (const Json& element : elements) array.push_back(element);
    ostrel::emitSuccess(io, "ostrel-cli meetings list", array, "/data/ostrel.db", warnings);
    return {maskTime(out.text), err.text, io.encodingFailed};
}

// Elements are handed over one at a time. Nothing here catches an exception, so an element that
// cannot be encoded must not throw on append; its failure has to appear in what emitSuccess
// reports.
Printed asText(const std::vector<Json>& elements, const std::vector<std::string>& warnings = {}) {
    StringSink out, err;
    CommandIO io{out, err, {}, {}};
    JsonArrayText array;
    for (const Json& element : elements) array.append(element);
    ostrel::emitSuccess(io, "ostrel-cli meetings list", array, "/data/ostrel.db", warnings);
    return {maskTime(out.text), err.text, io.encodingFailed};
}

TEST(MeetingsListEnvelope, RowsKeptAsTextPrintTheTreesBytes) {
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<Json> many;
    // With 6000 titles of 200 bytes each, the text comes to over 1.2 million bytes.
    for (int i = 0; i < 6000; ++i)
        many.push_back(Json{{"id", i}, {"title", std::string(200, static_cast<char>('a' + i % 26))}});
    const struct {
        const char* name;
        std::vector<Json> elements;
    } cases[] = {
        {"none", {}},
        {"one number", {Json(7)}},
        {"rows",
         {Json{{"id", 2}, {"title", "Pricing / review"}, {"durationSeconds", 912.5}, {"folderID", 1}},
          Json{{"id", 1}, {"title", "Line\nbreak \"quoted\" \\ tab\t"}, {"durationSeconds", 0.0}}}},
        {"nested and empty",
         {Json{{"list", Json::array({1, Json::array(), Json::object(), Json{{"k", "v"}}})}, {"empty", Json::object()}},
          Json::array(), Json::object(), Json("Zürich — ∈ 🎉"), Json(nullptr), Json(true)}},
        {"past one text chunk", many},
        {"an infinite number", {Json(1), Json{{"durationSeconds", infinity}}, Json(2)}},
        {"broken text before an infinite number", {Json("ok"), Json("\xFF"), Json(-infinity)}},
    };
    for (const auto& c : cases) {
        Printed tree = asTree(c.elements);
        EXPECT_EQ(asText(c.elements), tree) << c.name;
        // The second comparison carries a warning, since the envelope's other parts must match
        // around the array too.
        EXPECT_EQ(asText(c.elements, {"a warning"}), asTree(c.elements, {"a warning"})) << c.name;
    }
    // Index 6 is the last case, so a case inserted before it would shift this check. The broken
    // text stands before the infinite number, and the first element to fail decides the message.
    Printed failed = asText(cases[6].elements);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Failed to encode JSON output: Text is not valid UTF-8.\n");
}

// The row written directly against the row object through the writer.
TEST(MeetingsListEnvelope, ARowWrittenDirectlyIsTheObjectsText) {
    using ostrel::MeetingListRow;
    using ostrel::MeetingNotesState;
    const double infinity = std::numeric_limits<double>::infinity();
    // The values sit where two writers are likely to part: negative zero, numbers written with an
    // exponent, an id near the top of 64 bits, control characters, text beyond ASCII, and folders
    // that are absent, zero or negative. The last two rows cannot be encoded at all.
    const MeetingListRow rows[] = {
        {1, "Kickoff", "2026-01-01T10:00:00Z", 1800, 300, std::nullopt, MeetingNotesState::missing},
        {2, "Pricing / review", "2026-01-02T10:00:00Z", 912.4, 0, int64_t{1}, MeetingNotesState::structuredNotes},
        {-3, "", "", -0.0, -5, int64_t{0}, MeetingNotesState::rawTranscriptFallback},
        {int64_t{1} << 62, "\"quoted\" \\ tab\t nl\n cr\r \x01\x1f \x7f", "x", 1e-05, 1, int64_t{-7},
         MeetingNotesState::missing},
        {5, "Z\xC3\xBCrich \xE2\x80\x94 \xF0\x9F\x8E\x89", "2026", 1e+16, 2, std::nullopt,
         MeetingNotesState::structuredNotes},
        {6, "t", "s", 123456789.125, 3, std::nullopt, MeetingNotesState::missing},
        {7, "t", "s", infinity, 3, int64_t{2}, MeetingNotesState::missing},
        {8, "broken \xFF", "s", 1, 3, std::nullopt, MeetingNotesState::missing},
    };
    // The direct writer takes no options, so its text can match only while these are the ones its
    // layout follows.
    const ostrel::platform::JsonWriteOptions options{true, true, true};
    for (const MeetingListRow& row : rows) {
        // An exception is turned into text on both sides, so a row that must fail passes only if
        // both ways throw the same message.
        std::string expected, written;
        try {
            expected = ostrel::platform::writeJson(ostrel::MeetingsCommand::listRow(row), options);
        } catch (const std::exception& error) {
            expected = std::string("threw: ") + error.what();
        }
        try {
            ostrel::MeetingsCommand::writeListRow(written, row);
        } catch (const std::exception& error) {
            // Assigning replaces whatever the writer had appended before it threw, so partial text
            // does not count.
            written = std::string("threw: ") + error.what();
        }
        EXPECT_EQ(written, expected) << row.id;
    }
}

// Whole phrases of 23 bytes are added until the size is reached, so the result may run slightly
// over: 30000 asked for gives 1305 phrases, or 30015 bytes.
std::string longText(size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "words spoken at length ";
    return text;
}

// Meetings with long transcripts and notes of every state, some in a folder.
std::string makeLongDatabase(const CLIHome& home, int meetings) {
    std::string path = home.path("data/ostrel.db");
    ostrel::DictationStore store(path);
    store.migrateIfNeeded();
    const int64_t folder = store.createFolder("Clients");
    ostrel::platform::Instant start{1765800000};
    // Each meeting starts an hour after the one before, so the highest id is the newest. The
    // remainder by 3 picks the notes' state, and every ninth transcript is 400000 bytes instead of
    // 20000.
    for (int i = 0; i < meetings; ++i) {
        const std::string notes = i % 3 == 0   ? ""
                                  : i % 3 == 1 ? "## Summary\nShip it."
                                               : "## Raw transcript\n" + longText(30000);
        store.insertMeeting("Meeting " + std::to_string(i) + " / \"weekly\"", std::nullopt, start.advanced(i * 3600.0),
                            start.advanced(i * 3600.0 + 1234.5), longText(i % 9 == 0 ? 400000 : 20000), notes,
                            std::nullopt, std::nullopt);
        // Ids start at 1 while the counter starts at 0. With 60 meetings, every fifth one puts 12
        // in the folder.
        if (i % 5 == 0) store.moveMeeting(i + 1, folder);
    }
    return path;
}

// Builds the expected listing from the store's full records, without going through the program,
// and masks the time as the test does for the program's output.
std::string treeListing(const std::string& db, int64_t limit, std::optional<int64_t> folder = std::nullopt) {
    ostrel::DictationStore store(db);
    Json rows = Json::array();
    for (const ostrel::MeetingRecord& record : store.recentMeetings(limit, folder))
        rows.push_back(ostrel::MeetingsCommand::listRow(record));
    StringSink out, err;
    CommandIO io{out, err, {}, {}};
    ostrel::emitSuccess(io, "ostrel-cli meetings list", rows, db);
    return maskTime(out.text);
}

TEST(MeetingsListEnvelope, TheProgramPrintsTheTreesBytesOverLongTranscripts) {
    CLIHome home;
    const std::string db = makeLongDatabase(home, 60);
    // The limits lie above and below the 60 meetings. Where no limit is passed, 10 is the
    // command's default. Folder 2 does not exist, so the empty list is compared as well.
    for (const auto& [arguments, limit, folder] :
         std::vector<std::tuple<std::vector<std::string>, int64_t, std::optional<int64_t>>>{
             {{"--limit", "100000"}, 100000, std::nullopt},
             {{"--limit", "7"}, 7, std::nullopt},
             {{}, 10, std::nullopt},
             {{"--limit", "100", "--folder-id", "1"}, 100, int64_t{1}},
             {{"--folder-id", "2"}, 10, int64_t{2}},
         }) {
        std::vector<std::string> argv = {"meetings", "list", "--db-path", db};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto run = home.run(argv);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(maskTime(run.out), treeListing(db, limit, folder)) << limit;
    }
}

// Overwrites pages in the middle of the file, where older meetings' long
// transcripts lie, so the walk fails only after the newest rows were read;
// the newest row also cannot be encoded. The database error still wins, as
// when every row was read before anything was encoded: nothing on standard
// output, the database's message on standard error.
TEST(MeetingsListEnvelope, ADatabaseErrorAfterSomeRowsPrintsNoRows) {
    CLIHome home;
    const std::string db = makeLongDatabase(home, 60);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    // Meeting 60 is the newest and therefore the first row read, so the encoding failure is met
    // before the damaged pages.
    ASSERT_EQ(
        sqlite3_exec(raw, "UPDATE meetings SET duration_seconds = 9e999 WHERE id = 60", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Moves everything from the write-ahead log into the main file and empties the log. Otherwise
    // good copies of the overwritten pages could still be read from it.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    {
        // Opening for both reading and writing keeps the existing contents; output alone would
        // empty the file. The block closes the stream, so the garbage is written out before the
        // program runs.
        std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        const std::string garbage(4096 * 8, '\xFF');
        // Takes a third of the size and rounds it down to a multiple of 4096: for 10000000 bytes
        // that is 813 * 4096 = 3330048. The eight blocks written from there overwrite whole pages.
        file.seekp(size / 3 / 4096 * 4096);
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    auto run = home.run({"meetings", "list", "--limit", "100000", "--db-path", db});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    // Both failures end with status 1, so the message is what shows which of them was reported.
    EXPECT_EQ(run.err.find("Failed to encode"), std::string::npos) << run.err;
    // A short list ends before the damage: the infinite duration fails it.
    auto fewer = home.run({"meetings", "list", "--limit", "5", "--db-path", db});
    EXPECT_EQ(fewer.status, 1);
    EXPECT_EQ(fewer.err.rfind("Failed to encode JSON output: ", 0), 0u) << fewer.err;
}

} // namespace
