// The threads of work that run through the user's landed meetings: recurring
// meetings whose titles agree once dates, cadence and filler words are gone,
// and folders holding two or more landed meetings. Reads land sidecars only.
// Also the person-key builder the meeting series rules share. Pure functions;
// the word tables are built once, on first use.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "OstrelMemoryKit/Foundations/PersonAliases.h"
#include "OstrelMemoryKit/Land/LandSidecar.h"

namespace ostrel {

// One thread. `key` is "thread:" and the normalised name, unique within one
// detection, and no two keys of one detection canonically equivalent;
// `display` the folder's name as written or the most common meeting title;
// `meetingKeys` oldest first (repeats kept); `members` person keys without
// the user, the self labels or generic labels, each person once (however its
// name was composed), in byte order.
struct DetectedThread {
    enum class Series { recurring, folder };

    std::string key{};
    std::string display{};
    Series series = Series::recurring;
    std::vector<std::string> meetingKeys{};
    std::vector<std::string> members{};

    bool operator==(const DetectedThread&) const = default;
};

// "recurring" and "folder"; reading is exact and gives nothing for any other text.
std::string_view rawValue(DetectedThread::Series series);
std::optional<DetectedThread::Series> detectedThreadSeriesFromRawValue(std::string_view raw);

namespace ThreadDetector {

// Meetings a group needs to become a thread, for either kind.
inline constexpr size_t minMeetings = 2;

struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Lower-case words; looked up by std::string_view without a copy.
using WordSet = std::unordered_set<std::string, WordHash, std::equal_to<>>;

const WordSet& cadenceWords();  // 22 words: "weekly" … "rd"
const WordSet& months();        // 24: "jan" … "december"
const WordSet& weekdays();      // 17: "mon" … "sunday"
const WordSet& stopWords();     // 12: dropped only at either end of a name
const WordSet& genericTitles(); // 29 names that say nothing ("sync", "stand up", …)
// What may follow a leading number in a word that still counts as a number:
// "am", "pm", "x", "st", "nd", "rd", "th".
const std::vector<std::string>& digitSuffixes();

// The distinctive part of a meeting title or folder name: lower-cased, every
// code point that is not a letter, mark or number made a space, numbers
// (also "10am", "2x", "3rd"), cadence words, months, weekdays and one-letter
// words dropped, stop words stripped from both ends, single spaces. Absent
// when fewer than three characters are left or a generic title remains.
std::optional<std::string> normalizeTitle(std::string_view title);

// Every slash-separated, non-empty piece of the path but the last, joined by
// single slashes; absent for fewer than two pieces (a top-level file).
std::optional<std::string> folderPath(std::string_view relativePath);

// The "name:" keys of the remote participants (LandInputBuilder), generic
// labels left out, each mapped to its canonical key through `aliases`, each
// once, in order of first appearance. "me" and "you" are kept.
std::vector<std::string> memberKeys(const std::vector<std::string>& participants, std::string_view userName,
                                    const PersonAliases& aliases);

// The threads of the sidecars, in ascending key order. Sidecars are ordered
// by date, then landedAt (stable), and never deduplicated. Titles, folder
// paths and names, and people are compared with canonically equivalent text
// as equal, so one title typed composed and decomposed is one thread. The
// name of a thread is that of its first sidecar's title (or of its folder as
// that sidecar spells the path): a thread whose texts are all stored one way
// keeps its key and display byte for byte. When two folders' names normalise
// alike, the folder whose path is first in byte order stands for the key; a
// recurring thread under the same key replaces either. A thread whose name is
// a word of a participant's name is dropped.
std::vector<DetectedThread> detect(const std::vector<LandSidecar>& sidecars, std::string_view userName,
                                   const PersonAliases& aliases);

// The steps of detect, for tests.
namespace detail {

// memberKeys of every sidecar's participants less the self labels "me" and
// "you", each person once as first met, in byte order.
std::vector<std::string> memberKeys(const std::vector<LandSidecar>& sidecars, std::string_view userName,
                                    const PersonAliases& aliases);

// The title most sidecars carry, canonically equivalent titles counted as
// one and written as the first of their sidecars writes them; of those, the
// one with fewest grapheme clusters, then the first in byte order. "" for no
// sidecars.
std::string commonTitle(const std::vector<LandSidecar>& sidecars);

// True when some sidecar's remote participant, lower-cased, is `name` or has
// `name` as one of its space-separated words, canonically equivalent text
// taken as equal.
bool namesAPerson(std::string_view name, const std::vector<LandSidecar>& sidecars, std::string_view userName);

} // namespace detail
} // namespace ThreadDetector
} // namespace ostrel
