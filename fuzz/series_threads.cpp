// Fuzzes both title normalisers, thread detection and the series questions.
// Each input line is one meeting: title, relative path, participants
// (separated by commas), date and calendar event id, separated by tabs.
// Aborts when a result breaks its promised shape: no two thread keys, and no
// two members of a thread, canonically equivalent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "OstrelMemoryKit/Land/SeriesRules.h"
#include "OstrelMemoryKit/Land/ThreadDetector.h"
#include "OstrelPlatform/Text.h"

namespace {

using namespace ostrel;
namespace text = platform::text;

// Lines past the 64th are ignored. The cap matters because the series questions below run once per
// meeting over the whole pool.
constexpr size_t kMaxMeetings = 64;

// Unlike assert, this still aborts when NDEBUG is defined, so a broken promise always stops the
// run.
void check(bool condition) {
    if (!condition) std::abort();
}

// Empty pieces are kept and the result is never empty: "a,,b" gives three fields, the middle one
// empty, and "" gives one empty field.
std::vector<std::string> fields(std::string_view line, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t end = line.find(separator, start);
        out.emplace_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// Code points that pass `allowed`, parted by single spaces, none at either end.
void checkWords(const std::string& s, bool (*allowed)(char32_t)) {
    check(text::isValidUTF8(s));
    // An empty string passes; testing for it first keeps front() and back() from being called on
    // one.
    check(s.empty() || (s.front() != ' ' && s.back() != ' '));
    check(s.find("  ") == std::string::npos);
    for (char32_t c : text::codePoints(s)) check(c == U' ' || allowed(c));
}

bool isLetterOrNumber(char32_t c) { return text::isLetter(c) || text::isNumber(c); }

// No name at all is an accepted answer. The length check also guarantees a non-empty name before
// its first and last words are taken. Stop words are refused only at the two ends, so one in the
// middle passes.
void checkThreadName(const std::optional<std::string>& name) {
    if (!name) return;
    checkWords(*name, text::isAlphanumeric);
    check(text::graphemeCount(*name) >= 3);
    check(!ThreadDetector::genericTitles().contains(*name));
    const std::vector<std::string> words = text::split(*name, " ");
    check(!ThreadDetector::stopWords().contains(words.front()));
    check(!ThreadDetector::stopWords().contains(words.back()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<LandSidecar> sidecars;
    std::vector<SeriesRules::File> files;
    for (const std::string& line : fields(input, '\n')) {
        if (sidecars.size() == kMaxMeetings) break;
        std::vector<std::string> parts = fields(line, '\t');
        // Pads a short line with empty fields and drops extra ones, so indexes 0 to 4 below always
        // exist.
        parts.resize(5);
        // Splitting an empty column would give one participant with an empty name, so it is turned
        // into an empty list instead.
        const std::vector<std::string> participants =
            parts[2].empty() ? std::vector<std::string>{} : fields(parts[2], ',');
        // Taken before the sidecar is added, so keys run m0, m1, m2 and the sidecar and file of
        // one line share theirs.
        const std::string key = "m" + std::to_string(sidecars.size());

        checkWords(SeriesRules::normalizeTitle(parts[0]), isLetterOrNumber);
        checkThreadName(ThreadDetector::normalizeTitle(parts[0]));
        checkThreadName(ThreadDetector::normalizeTitle(parts[1]));
        if (const auto folder = ThreadDetector::folderPath(parts[1])) check(!folder->empty());

        // Landing times cycle through 0, 1 and 2, so from the fourth meeting on some share the
        // same time.
        sidecars.push_back(LandSidecar{.meetingKey = key,
                                       .relativePath = parts[1],
                                       .title = parts[0],
                                       .date = parts[3],
                                       .participants = participants,
                                       .landedAt = platform::Instant{static_cast<double>(sidecars.size() % 3)}});
        // The fifth column fills both the start time and the calendar event id.
        files.push_back(SeriesRules::File{.id = key,
                                          .title = parts[0],
                                          .date = parts[3],
                                          .startedAt = parts[4],
                                          .calendarEventID = parts[4],
                                          .participants = participants});
    }

    // The first participant of the first line plays the user, so the input itself decides how
    // often the user appears among the participants.
    const std::string userName = files.empty() || files[0].participants.empty() ? "" : files[0].participants[0];
    const std::vector<DetectedThread> threads = ThreadDetector::detect(sidecars, userName, PersonAliases::empty());
    std::unordered_set<std::string> composedKeys;
    for (size_t i = 0; i < threads.size(); ++i) {
        // Strictly rising keys rule out byte-equal ones but not two spellings of one text, such as
        // a single accented letter against a letter plus combining mark. The set of NFC forms
        // catches those.
        if (i > 0) check(threads[i - 1].key < threads[i].key);
        // Canonically equivalent keys would be one entity to the memory.
        check(composedKeys.insert(text::nfc(threads[i].key)).second);
        check(threads[i].meetingKeys.size() >= ThreadDetector::minMeetings);
        const std::vector<std::string>& members = threads[i].members;
        // Searches for a neighbour pair whose left side is not smaller, so finding none proves
        // strict ascending order: "a", "b", "b" fails at the second pair.
        check(std::adjacent_find(members.begin(), members.end(), std::greater_equal<>()) == members.end());
        std::unordered_set<std::string> composedMembers;
        for (const std::string& member : members) check(composedMembers.insert(text::nfc(member)).second);
    }

    const std::vector<SeriesRules::Meeting> pool = SeriesRules::pool(files, userName, PersonAliases::empty());
    for (const SeriesRules::Meeting& meeting : pool) {
        // A meeting may belong to no series, but a series that is returned must contain the
        // meeting asked about.
        if (const auto series = SeriesRules::seriesOf(meeting.id(), pool)) {
            const auto& ids = series->meetingIDs;
            check(ids.size() >= SeriesRules::minInstances);
            check(std::find(ids.begin(), ids.end(), meeting.id()) != ids.end());
        }
        const std::vector<std::string> related = SeriesRules::relatedTo(meeting.id(), pool);
        // A meeting must not be listed as related to itself.
        check(std::find(related.begin(), related.end(), meeting.id()) == related.end());
    }
    // The answer is discarded, so this call only looks for crashes. The guard is needed because
    // back() on an empty vector is undefined.
    if (!files.empty())
        SeriesRules::seriesOfCall(files.back().title, files.back().calendarEventID, files.back().participants, pool,
                                  userName, PersonAliases::empty());
    return 0;
}
