// Benchmark of listing meetings from the store: fills a temporary database
// with 100,000 meetings (short titles, transcripts of a few hundred words,
// short notes), then times recentMeetings with and without a search.
//   store_recent_meetings [meetings] [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "MeetingRowsFill.h"
#include "OstrelCore/DictationStore.h"

namespace {

// The searches in main depend on this list. "budget" is one of 35 words, so a transcript of at
// least 150 words contains it with a chance above 98%, while "quarterly" and "okr" are absent and
// must stay so for the search without a match.
const char* const vocabulary[] = {
    "budget",  "roadmap", "launch", "customer", "design", "review", "hiring",  "quarter", "metrics",
    "pricing", "we",      "should", "the",      "and",    "then",   "next",    "week",    "team",
    "plan",    "follow",  "up",     "on",       "with",   "ship",   "feature", "bug",     "deadline",
    "meeting", "notes",   "agenda", "decision", "risk",   "owner",  "update",  "draft",
};

std::string words(std::mt19937& random, int count) {
    // The distribution includes its upper bound, hence the size less one.
    std::uniform_int_distribution<size_t> pick(0, std::size(vocabulary) - 1);
    std::string out;
    for (int i = 0; i < count; ++i) {
        // Breaks the line after every twelfth word, with no separator before the first word or
        // after the last.
        if (i > 0) out += (i % 12 == 0) ? "\n" : " ";
        out += vocabulary[pick(random)];
    }
    return out;
}

void fill(const std::string& path, int meetings) {
    std::mt19937 random(42);
    ostrel::bench::insertMeetingRows(path, meetings, [&random](int i) {
        std::string title = "Weekly sync " + std::to_string(i);
        // Gives 150 to 349 words. The transcript is drawn before the notes, and the fixed seed
        // repeats the same sequence on each run.
        std::string transcript = words(random, 150 + static_cast<int>(random() % 200));
        return ostrel::bench::MeetingRowText{std::move(title), std::move(transcript),
                                             "## Summary\n" + words(random, 40)};
    });
}

// For an even number of repetitions this is the upper of the two middle times: with 4 it takes the
// third smallest. `rows` keeps the count of the last run.
double medianMs(int repetitions, const std::function<size_t()>& run, size_t& rows) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        auto start = std::chrono::steady_clock::now();
        rows = run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int meetings = argc > 1 ? std::atoi(argv[1]) : 100000;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;

    // mkdtemp replaces the six X characters in place, so the string must be writable and end with
    // them.
    std::string folder = (std::filesystem::temp_directory_path() / "ostrel-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    std::string path = folder + "/ostrel.db";
    ostrel::DictationStore store(path);
    store.migrateIfNeeded();
    // The folder query below asks for ID 1, which relies on this being the first folder created in
    // a fresh database.
    store.createFolder("Every tenth");
    auto fillStart = std::chrono::steady_clock::now();
    fill(path, meetings);
    double fillMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fillStart).count();
    std::error_code ignored;
    std::printf("filled %d meetings in %.0f ms (%.1f MB)\n", meetings, fillMs,
                static_cast<double>(std::filesystem::file_size(path, ignored)) / 1e6);

    struct Run {
        const char* name;
        std::function<size_t()> run;
    };
    // The lambdas hold the store by reference. For the last search, 11,111 of the default 100,000
    // titles contain "sync 9", since every number starting with 9 counts: 1 + 10 + 100 + 1,000 +
    // 10,000.
    const Run runs[] = {
        {"latest 50, no search", [&] { return store.recentMeetings(50).size(); }},
        {"every meeting, no search", [&] { return store.recentMeetings(-1).size(); }},
        {"latest 50 of one folder", [&] { return store.recentMeetings(50, 1).size(); }},
        {"latest 50, common word",
         [&] { return store.recentMeetings(50, std::nullopt, std::string("budget")).size(); }},
        {"latest 50, no match (full scan)",
         [&] { return store.recentMeetings(50, std::nullopt, std::string("quarterly okr")).size(); }},
        {"every match, title word",
         [&] { return store.recentMeetings(-1, std::nullopt, std::string("sync 9")).size(); }},
    };
    for (const Run& r : runs) {
        size_t rows = 0;
        double ms = medianMs(repetitions, r.run, rows);
        std::printf("%-34s %9.2f ms  (%zu rows, median of %d)\n", r.name, ms, rows, repetitions);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
