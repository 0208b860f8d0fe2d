// Fuzzes window-text matching: the input's lines are the window title, the
// field text, the near text, today, and then meetings (title, date and
// participants separated by tabs). The world holds at most four candidates,
// each from the pool, newest first, with terms of three or more characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/KeyMatcher.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace text = ostrel::platform::text;
    using ostrel::AskMeeting;
    using ostrel::KeyMatcher;
    const std::string input = text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> lines = text::split(input, "\n");
    while (lines.size() < 4) lines.emplace_back();

    std::vector<AskMeeting> pool;
    std::map<std::string, std::string> threads;
    for (size_t i = 4; i < lines.size() && pool.size() < 64; ++i) {
        std::vector<std::string> fields = text::split(lines[i], "\t");
        while (fields.size() < 2) fields.emplace_back();
        std::vector<std::string> participants(fields.begin() + 2, fields.end());
        std::string id = "/n/" + std::to_string(i % 7) + ".md"; // ids may repeat
        pool.emplace_back(id, fields[0], fields[1], "", participants, i % 3 == 0 ? fields[0] : "");
        if (i % 2 == 0) threads[id] = fields[0];
    }
    const KeyMatcher::Surface surface{lines[0], "", lines[1], lines[2]};
    const ostrel::KeyPress::World world =
        KeyMatcher::world(surface, pool, threads, "Venna Brenk", {"vb@kestrel.example"}, lines[3]);

    if (world.candidates.size() > KeyMatcher::maxCandidates) std::abort();
    std::set<std::string> ids;
    for (const AskMeeting& meeting : pool) ids.insert(meeting.id);
    for (size_t i = 0; i < world.candidates.size(); ++i) {
        const auto& candidate = world.candidates[i];
        if (ids.count(candidate.id) == 0) std::abort();
        if (i > 0 && world.candidates[i - 1].date < candidate.date) std::abort();
        for (const std::string& term : candidate.terms) {
            if (text::graphemeCount(term) < 3 || !text::isValidUTF8(term)) std::abort();
        }
    }
    return 0;
}
