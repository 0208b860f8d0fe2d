// Generated exports of every format and the shared real-world samples,
// converted and read back through the transcript parser. An ordinary export
// must convert to exactly the bytes recorded before the readers learnt to
// keep the text the others lost (fixtures/import/generated-outputs.tsv); an
// export that carries one of those shapes was read with text missing then,
// and must now read back whole: every turn's speaker and text as exported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ImportExports.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/TranscriptImport.h"
#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using testing::ExpectedMeeting;
using testing::ExpectedTurn;
using testing::GeneratedExport;

// The snapshot is looked up by export id and compared by fingerprint, so these three values must
// be the same when it is written and when it is read. Changing one calls for writing the snapshot
// anew.
constexpr uint64_t kSeed = 20240305;
constexpr size_t kPerFormat = 40;
constexpr size_t kHardRounds = 3;

std::string snapshotPath() {
    return testing::sourceDir() + "/tests/OstrelMarkdownKit/fixtures/import/generated-outputs.tsv";
}

// TZ for the length of a conversion.
class ZoneScope {
public:
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not outlive the change. tzset then makes the C library take up the new zone. The environment
    // belongs to the whole process, so scopes must nest and no other thread may be using the zone
    // meanwhile.
    explicit ZoneScope(const std::string& zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }
    ~ZoneScope() {
        // A TZ that was not set has to be removed again, because leaving it set, even to an empty
        // value, is not the same as having none.
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would restore the zone a second time, possibly after a later scope has set its own.
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> saved_;
};

// What a conversion gave: its rendered files, or the failure.
struct Converted {
    std::vector<TranscriptImport::Result> results;
    std::string failure; // empty when it converted
    // A failure is recorded by its name, so that a change from one failure to another shows as
    // well. Otherwise each file's markdown is closed with a separator byte before hashing: the
    // files "ab" and "c" thus differ from "a" and "bc". The first 16 hex digits, 64 bits of the
    // hash, are kept.
    std::string fingerprint() const {
        if (!failure.empty()) return "failure:" + failure;
        std::string all;
        for (const auto& result : results) all += result.markdown + '\x1e';
        return platform::sha256Hex(all).substr(0, 16);
    }
};

// These names become part of the recorded fingerprints, as in "failure:noSpeech", so renaming one
// makes its rows differ from the snapshot.
std::string failureName(TranscriptImport::Failure::Kind kind) {
    switch (kind) {
        case TranscriptImport::Failure::Kind::unrecognizedFormat: return "unrecognizedFormat";
        case TranscriptImport::Failure::Kind::noSpeech: return "noSpeech";
        case TranscriptImport::Failure::Kind::alreadyOstrel: return "alreadyOstrel";
    }
    return "?";
}

Converted convert(const std::string& text, const std::string& filename, const std::string& zone,
                  const std::optional<std::string>& fallback = std::string("2023-12-31")) {
    // Declared before the try, so the caller's zone comes back whether the conversion returns or
    // throws. Exceptions other than Failure pass through to the test.
    ZoneScope scope(zone);
    Converted out;
    try {
        out.results = TranscriptImport::convertAll(text, filename, fallback);
    } catch (const TranscriptImport::Failure& failure) {
        out.failure = failureName(failure.kind);
    }
    return out;
}

// Empty when every meeting reads back as exported; else what differs.
std::string readBackDifference(const GeneratedExport& e, const Converted& converted) {
    // An export without meetings is one that must be refused; which failure it gives is not
    // checked here, only by the fingerprint.
    if (e.meetings.empty()) return converted.failure.empty() ? "converted, but it is no text" : "";
    if (!converted.failure.empty()) return "failed: " + converted.failure;
    if (converted.results.size() != e.meetings.size()) {
        return std::to_string(converted.results.size()) + " meetings of " + std::to_string(e.meetings.size());
    }
    for (size_t m = 0; m < e.meetings.size(); ++m) {
        const ExpectedMeeting& expected = e.meetings[m];
        auto document = MarkdownTranscriptParser::parse(converted.results[m].markdown);
        if (!document) return "meeting " + std::to_string(m + 1) + " does not parse";
        std::vector<ExpectedTurn> turns;
        // Only speaker and text are compared, in order.
        for (const auto& turn : document->turns) turns.push_back({turn.speaker, turn.text});
        if (turns != expected.turns) {
            std::ostringstream out;
            out << "meeting " << m + 1 << ": " << turns.size() << " turns of " << expected.turns.size();
            // Runs to the longer of the two lists and reports the first difference only. With 2
            // turns read of 3 exported and the first two equal, it stops at the third and prints
            // just the "exported" line.
            for (size_t i = 0; i < std::max(turns.size(), expected.turns.size()); ++i) {
                const bool same = i < turns.size() && i < expected.turns.size() && turns[i] == expected.turns[i];
                if (same) continue;
                if (i < turns.size()) out << "\n  read:     " << turns[i].speaker << " | " << turns[i].text;
                if (i < expected.turns.size())
                    out << "\n  exported: " << expected.turns[i].speaker << " | " << expected.turns[i].text;
                break;
            }
            return out.str();
        }
        // Dates are compared only where the export states one, and only once the turns agree, so a
        // wrong date can stay hidden behind a text difference.
        if (expected.date && converted.results[m].date != expected.date) {
            return "meeting " + std::to_string(m + 1) + " dated " + converted.results[m].date.value_or("(none)") +
                   ", not " + *expected.date;
        }
    }
    return "";
}

struct Recorded {
    std::string fingerprint;
    bool whole = false;
};

// Comment lines and rows without exactly three cells are skipped, so a damaged row later shows as
// "not in the snapshot". If an id occurs twice, the later row wins.
std::map<std::string, Recorded> readSnapshot() {
    std::map<std::string, Recorded> out;
    std::istringstream in(testing::readFile(snapshotPath()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells = platform::text::split(line, "\t");
        if (cells.size() != 3) continue;
        // Anything but "whole" counts as not whole, including the "-" of the sample rows, whose
        // flag is not consulted.
        out[cells[0]] = Recorded{cells[1], cells[2] == "whole"};
    }
    return out;
}

// The shared samples, read as the runner reads a source: UTF-8 or nothing,
// without a byte-order mark.
std::vector<std::pair<std::string, std::string>> sampleTexts() {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string dir = testing::samplesDir();
    if (dir.empty()) return out;
    for (const char* sub : {"webvtt", "srt"}) {
        std::vector<std::string> names;
        std::error_code error;
        // With the error code, a missing subfolder gives an empty listing instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/" + sub, error)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".expected.") != std::string::npos || name == "SOURCES.md") continue;
            names.push_back(name);
        }
        // Directory order is unspecified; sorting keeps the snapshot's rows in the same order from
        // one writing to the next.
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            out.emplace_back(std::string(sub) + "/" + name, testing::readFile(dir + "/" + sub + "/" + name));
    }
    return out;
}

// The converter gets the bare file name, "a.vtt" for "webvtt/a.vtt", and no fallback date. Bytes
// that are not UTF-8 never reach it and are recorded as "failure:unreadable".
Converted convertSample(const std::string& file, const std::string& bytes) {
    if (!platform::text::isValidUTF8(bytes)) return Converted{{}, "unreadable"};
    return convert(std::string(platform::text::dropByteOrderMark(bytes)), file.substr(file.rfind('/') + 1), "UTC",
                   std::nullopt);
}

// The samples whose reading changed, each by one of the mends: the caption
// header block dropped whole (two carry "Kind:" and "Language:", two a text
// line under "WEBVTT"), lone carriage returns folded as line ends.
const std::map<std::string, std::string> kSamplesThatChanged = {
    {"webvtt/webvtt-py_metadata_headers.vtt", "captionHeader"},
    {"webvtt/webvtt-py_youtube_dl_settings_karaoke.vtt", "captionHeader"},
    {"webvtt/webvtt-py_comments_note_blocks.vtt", "captionHeader"},
    {"webvtt/wpt_header-garbage.vtt", "captionHeader"},
    {"webvtt/wpt_newlines.vtt", "loneCR"},
};

TEST(TranscriptImportExports, OrdinaryExportsConvertAsBeforeAndEveryExportReadsBackWhole) {
    const std::vector<GeneratedExport> exports = testing::generatedExports(kSeed, kPerFormat, kHardRounds);
    // In updating mode the test rewrites the snapshot from the present readers and ends as
    // skipped, comparing nothing.
    if (testing::updatingGoldens()) {
        std::ofstream out(snapshotPath(), std::ios::binary | std::ios::trunc);
        out << "# id\tfingerprint of the converted files\twhether they read back as exported\n";
        for (const GeneratedExport& e : exports) {
            const Converted converted = convert(e.text, e.filename, e.timeZone);
            out << e.id << '\t' << converted.fingerprint() << '\t'
                << (readBackDifference(e, converted).empty() ? "whole" : "lossy") << '\n';
        }
        for (const auto& [file, bytes] : sampleTexts()) {
            // The "-" fills the third column, without which readSnapshot would drop the row.
            out << "sample:" << file << '\t' << convertSample(file, bytes).fingerprint() << "\t-\n";
        }
        GTEST_SKIP() << "wrote " << snapshotPath();
    }
    const std::map<std::string, Recorded> before = readSnapshot();
    ASSERT_FALSE(before.empty());
    size_t ordinary = 0;
    size_t mended = 0;
    for (const GeneratedExport& e : exports) {
        SCOPED_TRACE(e.id + " " + e.filename);
        const auto recorded = before.find(e.id);
        ASSERT_NE(recorded, before.end()) << "not in the snapshot";
        const Converted converted = convert(e.text, e.filename, e.timeZone);
        EXPECT_EQ(readBackDifference(e, converted), "");
        // An empty fault marks an ordinary export, which must match its recorded fingerprint; the
        // others need only read back whole, since their bytes were expected to change.
        if (e.fault.empty()) {
            ++ordinary;
            EXPECT_TRUE(recorded->second.whole) << "an ordinary export that did not read back whole before";
            EXPECT_EQ(converted.fingerprint(), recorded->second.fingerprint) << "an ordinary export changed";
        } else {
            ++mended;
            // This holds only against a snapshot whose row for the export says "lossy"; a row
            // rewritten by readers that keep the text says "whole" and fails here.
            EXPECT_FALSE(recorded->second.whole) << "this shape was read whole before";
        }
    }
    // Catches a generator that yields too few exports, which the loop alone would pass: 13 times
    // 40 makes 520 ordinary ones.
    EXPECT_EQ(ordinary, 13 * kPerFormat);
    EXPECT_GT(mended, 0u);
}

TEST(TranscriptImportExports, SamplesConvertAsBeforeButWhereAMendApplies) {
    const auto samples = sampleTexts();
    if (samples.empty()) GTEST_SKIP() << "no shared samples";
    const std::map<std::string, Recorded> before = readSnapshot();
    for (const auto& [file, bytes] : samples) {
        SCOPED_TRACE(file);
        const auto recorded = before.find("sample:" + file);
        ASSERT_NE(recorded, before.end()) << "not in the snapshot";
        const bool same = convertSample(file, bytes).fingerprint() == recorded->second.fingerprint;
        // Works both ways: an unlisted sample must match its record, and a listed one must differ
        // from it. Only the map's keys matter here; its values tell the reader which mend applies.
        EXPECT_EQ(same, kSamplesThatChanged.count(file) == 0);
    }
}

} // namespace
} // namespace ostrel
