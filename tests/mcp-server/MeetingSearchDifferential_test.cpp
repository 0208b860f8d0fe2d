// The folder search against the straightforward one it replaced: scan every
// transcript, filter, match, sort, page. Both run over generated folders and
// over a table of files that folding and parsing make tricky, for many
// queries, sort orders, filters and pages, and must agree exactly.
#include "OstrelMCP/MeetingStore.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "McpTestSupport.h"
#include "OstrelMarkdownKit/AnswerScope.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::MeetingStore;
using ostrel::RankedTranscriptSearch;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;
using Filters = MeetingStore::SearchFilters;

// Scan, scope check, term splitting and matching come from the library, so agreement shows that
// search gives what applying them one after another gives, not that each is right by itself.
// Sorting and paging are written out here.
MeetingStore::SearchResult referenceSearch(const MeetingStore& store, const Filters& filters) {
    const int64_t offset = std::max<int64_t>(filters.offset, 0);
    // A limit of 0 or below becomes 1 and one of 500 becomes 100, so a page has room for at least
    // one hit.
    const int64_t limit = std::clamp<int64_t>(filters.limit, 1, 100);
    std::optional<std::string_view> query;
    if (filters.query) query = *filters.query;
    const std::vector<std::string> terms = RankedTranscriptSearch::terms(query);
    // A query that has text but yields no terms, such as quoted blanks, matches nothing. Without
    // this return it would reach the loop with no terms and list every meeting, as an absent query
    // does.
    if (filters.query && !filters.query->empty() && terms.empty()) return {0, offset, {}};
    ostrel::AnswerScope scope;
    scope.dateFrom = filters.dateFrom;
    scope.dateTo = filters.dateTo;
    scope.participant = filters.participant;
    std::vector<std::pair<MeetingStore::SearchHit, int64_t>> scored;
    for (MeetingStore::Meeting& meeting : store.scan()) {
        if (!scope.admits(meeting.path, meeting.doc)) continue;
        if (terms.empty()) {
            // Without terms each admitted meeting gets the same score of 0, so even a relevance
            // sort leaves the scan order alone. The meeting is moved out of the scanned list,
            // which nothing reads again.
            scored.push_back({MeetingStore::SearchHit{std::move(meeting), 0, {}}, 0});
            continue;
        }
        auto match = RankedTranscriptSearch::match(meeting.doc, terms);
        if (!match) continue;
        // The match is taken before the meeting is moved, since matching reads its document.
        scored.push_back(
            {MeetingStore::SearchHit{std::move(meeting), match->matchingTurns, match->snippets}, match->score});
    }
    // The sort name is compared without regard to case; any other value keeps the order of the
    // scan. The sort must be stable so that equal scores stay in that order too.
    if (filters.sort && ostrel::platform::text::lowercased(*filters.sort) == "relevance") {
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    // The total counts all matches before paging, and the offset is reported as clamped at zero
    // but not cut to the total.
    MeetingStore::SearchResult result{static_cast<int64_t>(scored.size()), offset, {}};
    // Capping the start at the total keeps a huge offset from overflowing when the limit is added.
    // With 5 matches, offset 1 and limit 2, the loop takes indexes 1 and 2; with offset 9 it
    // starts at 5 and takes none.
    const size_t start = static_cast<size_t>(std::min<int64_t>(offset, result.total));
    for (size_t i = start; i < std::min(scored.size(), start + static_cast<size_t>(limit)); ++i) {
        result.hits.push_back(std::move(scored[i].first));
    }
    return result;
}

std::string describe(const Filters& f) {
    return "query=" + f.query.value_or("<none>") + " participant=" + f.participant.value_or("<none>") +
           " from=" + f.dateFrom.value_or("") + " to=" + f.dateTo.value_or("") + " sort=" + f.sort.value_or("") +
           " limit=" + std::to_string(f.limit) + " offset=" + std::to_string(f.offset);
}

// Runs both searches on the same store and compares the totals, the page size and each hit in
// order.
void expectSame(const MeetingStore& store, const Filters& filters) {
    MeetingStore::SearchResult expected = referenceSearch(store, filters);
    MeetingStore::SearchResult actual = store.search(filters);
    EXPECT_EQ(actual.total, expected.total) << describe(filters);
    EXPECT_EQ(actual.offset, expected.offset) << describe(filters);
    // A size mismatch leaves this helper at once, as the loop below would otherwise index past the
    // shorter list. The caller still goes on to its next filter.
    ASSERT_EQ(actual.hits.size(), expected.hits.size()) << describe(filters);
    for (size_t i = 0; i < actual.hits.size(); ++i) {
        EXPECT_EQ(actual.hits[i].meeting.path, expected.hits[i].meeting.path) << describe(filters) << " #" << i;
        // Equality of whole hits also covers match counts and snippets; the path is compared
        // separately above so that a plain order mismatch is easy to read.
        EXPECT_TRUE(actual.hits[i] == expected.hits[i]) << describe(filters) << " #" << i;
    }
}

// Texts whose folded forms differ from their bytes, or that the parser rewrites.
struct Tricky {
    // File name below the store's folder; the text is written byte for byte.
    const char* name;
    std::string text;
};

// Some literals are split in the middle of a word because a hex escape takes in every hex digit
// after it: \x9F directly followed by "e" would be read as one longer escape. The composed and
// decomposed files spell the same accented words in two ways, and the same-key pair shares one
// start time, so only the path can order them.
std::vector<Tricky> trickyFiles() {
    // The front matter is left open here, so each entry that uses it has to add its own closing
    // dashes.
    const std::string head = "---\nsource: Ostrel\n";
    return {
        {"bom.md",
         "\xEF\xBB\xBF---\ntitle: Pricing with a mark\ndate: 2025-01-02\nsource: Ostrel\n---\n\n"
         "## Transcript\n\n**Ann:** the budget is set\n"},
        {"crlf.md",
         "---\r\ntitle: Line ends\r\ndate: 2025-01-03\r\nparticipants:\r\n  - Zo\xC3\xAB Brandt\r\n"
         "source: Ostrel\r\n---\r\n\r\n## Transcript\r\n\r\n**Zo\xC3\xAB:** budget\r\nreview soon\r\n\r\n"
         "**Bob:** the budget review\r\n"},
        {"invalid.md", head + "title: pricing \xFF\n---\n\n## Transcript\n\n**A:** pricing\n"},
        {"decomposed.md", head + "title: Cafe\xCC\x81 talk\ndate: 2025-02-01\n---\n\n## Transcript\n\n"
                                 "**Jose\xCC\x81:** the cafe\xCC\x81 budget plan\n"},
        {"composed.md", head + "title: Caf\xC3\xA9 talk\ndate: 2025-02-01\n---\n\n## Transcript\n\n"
                               "**Jos\xC3\xA9:** the caf\xC3\xA9 plan\n"},
        {"eszett.md", head + "date: 2025-02-03\n---\n\n## Transcript\n\n**Ann:** meet at Hauptstra\xC3\x9F"
                             "e 5\n\n"
                             "**Bob:** STRASSE it is\n"},
        {"emoji.md", head +
                         "title: Launch \xF0\x9F\x9A\x80 review\ndate: 2025-02-04\n---\n\n## Transcript\n\n"
                         "**Ann:** \xF0\x9F\x9A\x80\xF0\x9F\x9A\x80 launch budget \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\n"},
        {"title-only.md", head + "title: Kubernetes offsite\ndate: 2025-03-01\n---\n\n## Transcript\n\n"
                                 "**Ann:** nothing here\n"},
        {"participant-only.md", head + "date: 2025-03-02\nparticipants:\n  - Priya Kubernetes\n  - \xE2\x84\xAA"
                                       "elvin Fi\n"
                                       "---\n\n## Transcript\n\n**Ann:** still nothing\n"},
        {"quoted-title.md", head + "title: \"the \\\"budget\\\" review\"\ndate: 2025-03-03\n---\n\n## Notes\n\n"
                                   "a\t\xCC\x81"
                                   "b\n\n## Transcript\n\n**Ann:** ok\n"},
        {"ligature.md",
         head + "date: 2025-03-04\n---\n\n## Transcript\n\n**Ann:** the \xEF\xAC\x81nal \xEF\xBC\xB0ricing\n"},
        {"sections.md", head + "date: 2025-03-05\n---\n\n## Notes\n\nbudget in notes\n\n## Transcript\n\n"
                               "**Ann:** one\n\nplain paragraph with pricing\n\n## Summary\n\n<!-- x -->\nreview\n"
                               "<!-- /ostrel:ai -->\n"},
        {"no-marker.md", "---\ntitle: pricing budget\n---\n\n## Transcript\n\n**A:** pricing\n"},
        {"no-front-matter.md", "source: Ostrel\n\n**A:** pricing budget\n"},
        {"same-key-a.md", head + "started_at: 2025-04-01T10:00:00Z\n---\n\n## Transcript\n\n**A:** pricing\n"},
        {"same-key-b.md", head + "started_at: 2025-04-01T10:00:00Z\n---\n\n## Transcript\n\n**A:** pricing budget\n"},
        {"empty-keys.md", head + "---\n\n## Transcript\n\n**A:** pricing\n"},
    };
}

// Most entries aim at a file in the tricky table: "kelvin" at the name that begins with the Kelvin
// sign, "strasse" at the spelling with a sharp s, "final pricing" at the ligature and the
// fullwidth letter. The empty entry makes a filter with no query at all.
const std::vector<std::string> queries = {
    "pricing",
    "budget",
    "budget review",
    "\"budget review\"",
    "caf\xC3\xA9",
    "cafe\xCC\x81",
    "CAFE",
    "jose",
    "strasse",
    "stra\xC3\x9F"
    "e",
    "\xF0\x9F\x9A\x80",
    "kubernetes",
    "priya",
    "kelvin",
    "final pricing",
    "fi",
    "\"a\tb\"",
    "\"a b\"",
    "review",
    "\xE2\x80\x9C"
    "the budget\xE2\x80\x9D",
    "nothing",
    "e",
    "\"  \"",
    "",
    "plan\xF0\x9F\x91\x8D",
    "zo\xC3\xAB budget",
    "\"budget\nreview\"",
    "ok",
};

// Each query gives six filters: three sort settings, each with the default page and with a short
// page starting at the second hit.
std::vector<Filters> filterTable() {
    std::vector<Filters> out;
    for (const std::string& q : queries) {
        for (const char* sort : {"", "relevance", "RELEVANCE"}) {
            Filters f;
            // The query stays unset for the empty entry, so that case lists all meetings.
            if (!q.empty()) f.query = q;
            if (*sort) f.sort = sort;
            out.push_back(f);
            // The same filter is reused, so query and sort carry over and only the page changes.
            f.limit = 2;
            f.offset = 1;
            out.push_back(f);
        }
    }
    Filters dates;
    // Both bounds equal dates found in the tricky files, so a bound treated as exclusive on one
    // side only would show up.
    dates.dateFrom = "2025-02-01";
    dates.dateTo = "2025-03-03";
    out.push_back(dates);
    dates.query = "budget";
    out.push_back(dates);
    Filters person;
    // Written without the diaeresis, so it finds Zoë only if names are folded.
    person.participant = "zoe";
    out.push_back(person);
    person.query = "budget";
    // In the tricky folder only crlf.md names Zoë, so offset 5 lies past the end and asks for an
    // empty page with the total still reported.
    person.offset = 5;
    out.push_back(person);
    Filters none;
    // Both values are out of range and must be clamped, to a limit of 1 and an offset of 0.
    none.limit = 0;
    none.offset = -3;
    out.push_back(none);
    return out;
}

TEST(MeetingSearchDifferential, TrickyFilesAgreeWithTheStraightforwardSearch) {
    TempDir dir;
    for (const Tricky& file : trickyFiles()) writeFile(dir / ("t/" + std::string(file.name)), file.text);
    MeetingStore store{dir / "t", "Memory"};
    // One store answers all the filters, so a result must not depend on the searches made before
    // it.
    for (const Filters& filters : filterTable()) expectSame(store, filters);
}

// A seeded folder of meetings built from words that fold in several ways.
TEST(MeetingSearchDifferential, GeneratedFoldersAgreeWithTheStraightforwardSearch) {
    // The list includes a lone combining mark, a tab and pieces of the speaker markup, so a random
    // phrase can attach a mark to a space or look like the start of a turn.
    const std::vector<std::string> words = {
        "pricing",
        "Pricing",
        "budget",
        "BUDGET",
        "review",
        "caf\xC3\xA9",
        "cafe\xCC\x81",
        "stra\xC3\x9F"
        "e",
        "strasse",
        "\xF0\x9F\x9A\x80",
        "kubernetes",
        "na\xC3\xAFve",
        "\xEF\xAC\x81nal",
        "the",
        "and",
        "we",
        "plan",
        "\xE2\x84\xAA"
        "ey",
        "r\xC3\xA9sum\xC3\xA9",
        "1:1",
        "q3",
        "\xCC\x81",
        "\t",
        "-",
        "**",
        ":**",
    };
    const std::vector<std::string> people = {"Ann", "Jos\xC3\xA9", "Zo\xC3\xAB Brandt", "Speaker 1", "PRIYA"};
    // Fixed seeds make a failure repeatable with the same build. The standard fixes the
    // generator's numbers but not how the distribution uses them, nor the order of several picks
    // within one expression, so another toolchain may produce other folders.
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        // Gives an index from 0 to n - 1, so n must be at least 1. Used as a condition, pick(4) is
        // true three times in four.
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
        // A count of zero gives an empty string, which is how some files get blank notes.
        auto phrase = [&](size_t n) {
            std::string out;
            for (size_t i = 0; i < n; ++i) out += (i ? " " : "") + words[pick(words.size())];
            return out;
        };
        TempDir dir;
        for (int i = 0; i < 60; ++i) {
            std::string text = "---\ntitle: " + phrase(2) + "\n";
            // The month is 1 to 9 and the last digit of the day 0 to 9, so both stay two digits
            // wide: picks of 4 and 7 give 2025-05-17. About one file in four has no date.
            if (pick(4)) text += "date: 2025-0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(10)) + "\n";
            // Only three start times exist, so many files share one and the path has to settle
            // their order.
            if (pick(2)) text += "started_at: 2025-05-0" + std::to_string(1 + pick(3)) + "T10:00:00Z\n";
            text += "participants:\n";
            for (size_t p = pick(3); p > 0; --p) text += "  - " + people[pick(people.size())] + "\n";
            text += "source: Ostrel\n---\n\n## Notes\n\n" + phrase(pick(5)) + "\n\n## Transcript\n\n";
            for (size_t t = 1 + pick(6); t > 0; --t) {
                text += "**" + people[pick(people.size())] + ":** " + phrase(1 + pick(12)) + "\n\n";
                // Adds a paragraph with no speaker label after about one turn in four.
                if (!pick(4)) text += phrase(3) + "\n\n";
            }
            if (pick(2)) text += "## Summary\n\n" + phrase(4) + "\n";
            // Line ends are converted once the text is complete, so the whole file uses one style.
            if (!pick(5)) text = ostrel::platform::text::replaceAll(text, "\n", "\r\n");
            // Added last, because a byte order mark counts as one only at the very start of the
            // file.
            if (!pick(7)) text = "\xEF\xBB\xBF" + text;
            writeFile(dir / ("g/sub" + std::to_string(i % 3) + "/m" + std::to_string(i) + ".md"), text);
        }
        MeetingStore store{dir / "g", "Memory"};
        for (const Filters& filters : filterTable()) expectSame(store, filters);
        for (int q = 0; q < 40; ++q) {
            Filters f;
            // Two queries in three are one or two loose words; the others are a quoted phrase of
            // two words.
            f.query = pick(3) ? phrase(1 + pick(2)) : "\"" + phrase(2) + "\"";
            if (pick(2)) f.sort = "relevance";
            f.limit = static_cast<int64_t>(1 + pick(30));
            // Offsets go up to 19, so a query with few matches often gets a page past its end.
            f.offset = static_cast<int64_t>(pick(20));
            expectSame(store, f);
        }
    }
}

} // namespace
