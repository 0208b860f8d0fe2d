// A generated transcripts folder for the tests that hold a scan's outputs
// at several thread counts to the one-thread run: many small transcripts on
// few dates (so ties decide), words in several scripts, and every kind of
// file the walk passes over or reads another way (links in and out of the
// folder, unmarked and ill-formed files, hidden and skills folders, names
// that are not UTF-8, files copied byte for byte).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace ostrel::testing {

inline const std::vector<std::string>& scanWords() {
    static const std::vector<std::string> words = {"pricing",      "launch",
                                                   "roadmap",      "budget",
                                                   "hiring",       "zephyrine",
                                                   "Omar",         "Stra\u00dfe",
                                                   "Pr\u00fcfung", "\u0431\u044e\u0434\u0436\u0435\u0442",
                                                   "\u4e88\u7b97", "\u03c3\u03bf\u03c6\u03cc\u03c2",
                                                   "decide",       "commit",
                                                   "owe",          "Kestrel",
                                                   "\u0130stanbul"};
    return words;
}

// `count` transcripts below `folder`, the same for the same seed.
inline void writeScanFolder(const std::string& folder, size_t count, uint64_t seed) {
    XorShift pick{seed};
    const std::vector<std::string>& words = scanWords();
    const std::vector<std::string> speakers = {"Hannah Cole", "Omar Said", "Priya Natarajan", "Speaker 2",
                                               "J\u00fcrgen Wei\u00df"};
    const std::vector<std::string> dates = {
        "2026-11-02", "2026-11-10", "2026-12-01", "2026-12-08", "2026-12-30", "2025-06-01", ""};
    auto sentence = [&] {
        std::string text;
        const size_t length = 3 + pick(12);
        for (size_t w = 0; w < length; ++w) {
            if (w > 0) text += " ";
            text += pick(3) == 0 ? words[pick(words.size())] : std::string("the") + char('a' + pick(26));
        }
        if (pick(5) == 0) text += " I will send the " + words[pick(words.size())] + " note by Friday.";
        return text;
    };
    std::string previous;
    for (size_t i = 0; i < count; ++i) {
        const std::string& date = dates[pick(dates.size())];
        std::string text = "---\ntitle: " + words[pick(words.size())] + " " + std::to_string(pick(4)) + "\n";
        if (!date.empty()) text += "date: " + date + "\n";
        if (pick(3) == 0 && !date.empty()) text += "started_at: " + date + "T1" + std::to_string(pick(3)) + ":00:00Z\n";
        text += "participants:\n";
        const size_t people = 1 + pick(3);
        for (size_t p = 0; p < people; ++p) text += "  - " + speakers[pick(speakers.size())] + "\n";
        text += "duration_min: 30\n";
        if (pick(12) != 0) text += "source: Ostrel\n";
        text +=
            "---\n\n## Notes\n\n" + (pick(4) == 0 ? sentence() : std::string("_(empty)_")) + "\n\n## Transcript\n\n";
        const size_t turns = 1 + pick(pick(8) == 0 ? 60 : 8);
        for (size_t t = 0; t < turns; ++t)
            text += "**" + speakers[pick(speakers.size())] + ":** " + sentence() + "\n\n";
        // Some files are byte-for-byte copies of the one before: only the id tells them apart.
        if (pick(10) == 0 && !previous.empty()) text = previous;
        previous = text;
        std::string place = pick(4) == 0 ? "" : "20" + std::to_string(24 + pick(3)) + "/" + std::to_string(1 + pick(3));
        if (pick(9) == 0) place += "/deeper";
        writeFile(folder + "/" + place + (place.empty() ? "" : "/") + "m" + std::to_string(i) + ".md", text);
    }
    namespace fs = std::filesystem;
    std::error_code ignored;
    // What the walk passes over or reads through a checked link.
    writeFile(folder + "/.hidden/m-hidden.md", previous);
    writeFile(folder + "/Memory/Skills/prep.md", previous);
    writeFile(folder + "/notes.txt", previous);
    writeFile(folder + "/ill-formed.md", previous + "\xff\xfe");
    writeFile(folder + "/name-\xff.md", previous);
    writeFile(folder + "/UPPER.MD", previous);
    fs::create_symlink(folder + "/m0.md", folder + "/linked-inside.md", ignored);
    fs::create_symlink("/etc/hostname", folder + "/linked-outside.md", ignored);
    fs::create_symlink(folder + "/2025", folder + "/linked-folder", ignored);
    writeFile(folder + "/unreadable.md", previous);
    ::chmod((folder + "/unreadable.md").c_str(), 0);
}

// The thread counts every scan is held to at one thread.
inline const std::vector<int>& scanThreadCounts() {
    static const std::vector<int> counts = {2, 3, 4, 8, 16};
    return counts;
}

} // namespace ostrel::testing
