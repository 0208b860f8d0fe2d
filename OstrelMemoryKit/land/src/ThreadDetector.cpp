#include "OstrelMemoryKit/Land/ThreadDetector.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelMemoryKit/Land/LandInputBuilder.h"
#include "OstrelPlatform/Text.h"
#include "SeriesShared.h"

namespace ostrel {

namespace text = platform::text;

std::string_view rawValue(DetectedThread::Series series) {
    switch (series) {
        case DetectedThread::Series::recurring: return "recurring";
        case DetectedThread::Series::folder: return "folder";
    }
    return "recurring";
}

std::optional<DetectedThread::Series> detectedThreadSeriesFromRawValue(std::string_view raw) {
    if (raw == "recurring") return DetectedThread::Series::recurring;
    if (raw == "folder") return DetectedThread::Series::folder;
    return std::nullopt;
}

namespace ThreadDetector {
namespace {

using land_series::pointersTo;

constexpr std::string_view kThreadPrefix = "thread:";

WordSet makeSet(std::initializer_list<std::string_view> words) {
    WordSet out;
    for (std::string_view word : words) out.emplace(word);
    return out;
}

bool isASCIIAlphanumeric(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Grapheme clusters; the break iterator is only needed beyond ASCII, where
// every byte of a word made of letters and digits is a cluster of its own.
size_t clusterCount(std::string_view s) { return text::isASCII(s) ? s.size() : text::graphemeCount(s); }

// A number, alone or with one of the digit suffixes ("2024", "10am", "3rd").
bool isNumberWord(std::string_view word) {
    size_t i = 0;
    while (i < word.size()) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c < 0x80) {
            if (c < '0' || c > '9') break;
            ++i;
            continue;
        }
        const text::DecodedCodePoint cp = text::codePointAt(word, i);
        if (!cp.valid || !text::isNumber(cp.value)) break;
        i += cp.length;
    }
    if (i == 0) return false;
    const std::string_view rest = word.substr(i);
    if (rest.empty()) return true;
    const auto& suffixes = digitSuffixes();
    return std::find(suffixes.begin(), suffixes.end(), rest) != suffixes.end();
}

bool isSingleLetter(std::string_view word) {
    const text::DecodedCodePoint first = text::codePointAt(word, 0);
    return first.valid && text::isLetter(first.value) && clusterCount(word) == 1;
}

bool isDropped(std::string_view word) {
    return isNumberWord(word) || cadenceWords().contains(word) || months().contains(word) ||
           weekdays().contains(word) || isSingleLetter(word);
}

// Steps 2 to 5 of the person keys, over participants already reduced to the
// remote ones; each key once, in order of first appearance.
std::vector<std::string> keysOfRemote(const std::vector<std::string>& remote, const PersonAliases& aliases) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& participant : remote) {
        const std::optional<std::string> key = EntityKeys::normalizeKey(participant, std::nullopt);
        if (!key || EntityKeys::isGenericKey(*key)) continue;
        std::string canonical = aliases.canonical(*key);
        // One person, however their name's accents were typed.
        if (seen.insert(text::nfc(canonical)).second) out.push_back(std::move(canonical));
    }
    return out;
}

// Per sidecar, worked out once and only for the sidecars that reach a
// candidate: the remote participants, and the member keys. The members drop
// the self labels before the remote pass, as the series rules do: a thread's
// members never hold the user, also when a sidecar lists "Me".
class RemoteCache {
public:
    RemoteCache(const std::vector<const LandSidecar*>& sidecars, std::string_view userName,
                const PersonAliases& aliases)
        : sidecars_(sidecars), userName_(userName), aliases_(aliases), lists_(sidecars.size()), keys_(sidecars.size()) {
    }

    const std::vector<std::string>& of(size_t index) {
        std::optional<std::vector<std::string>>& slot = lists_[index];
        if (!slot) slot = LandInputBuilder::remoteParticipants(sidecars_[index]->participants, userName_);
        return *slot;
    }

    const std::vector<std::string>& keysOf(size_t index) {
        std::optional<std::vector<std::string>>& slot = keys_[index];
        if (!slot)
            slot = memberKeys(LandInputBuilder::withoutSelfLabels(sidecars_[index]->participants), userName_, aliases_);
        return *slot;
    }

private:
    const std::vector<const LandSidecar*>& sidecars_;
    std::string_view userName_;
    const PersonAliases& aliases_;
    std::vector<std::optional<std::vector<std::string>>> lists_;
    std::vector<std::optional<std::vector<std::string>>> keys_;
};

std::vector<std::string> membersOf(const std::vector<size_t>& group, RemoteCache& remote) {
    std::vector<std::string> out;
    for (size_t index : group) {
        const std::vector<std::string>& keys = remote.keysOf(index);
        out.insert(out.end(), keys.begin(), keys.end());
    }
    std::stable_sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool namesAPersonIn(std::string_view name, const std::vector<size_t>& group, RemoteCache& remote) {
    for (size_t index : group)
        for (const std::string& participant : remote.of(index)) {
            const std::string lower = platform::text::lowercased(participant);
            if (lower == name) return true;
            for (const std::string& word : text::split(lower, " "))
                if (word == name) return true;
        }
    return false;
}

std::string commonTitleOf(const std::vector<const LandSidecar*>& sidecars, const std::vector<size_t>& group) {
    std::unordered_map<std::string_view, size_t> counts;
    size_t highest = 0;
    for (size_t index : group) highest = std::max(highest, ++counts[sidecars[index]->title]);
    std::optional<std::string_view> best;
    size_t bestClusters = 0;
    for (const auto& [title, count] : counts) {
        if (count != highest) continue;
        const size_t clusters = clusterCount(title);
        if (!best || clusters < bestClusters || (clusters == bestClusters && title < *best)) {
            best = title;
            bestClusters = clusters;
        }
    }
    return best ? std::string(*best) : std::string();
}

std::vector<size_t> everyIndex(size_t count) {
    std::vector<size_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = i;
    return out;
}

std::string_view lastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct Candidate {
    std::string name; // the normalised name, the key without "thread:"
    std::string display;
    DetectedThread::Series series;
    const std::vector<size_t>* group;
};

} // namespace

const WordSet& cadenceWords() {
    static const WordSet words = makeSet(
        {"weekly", "biweekly", "fortnightly", "monthly", "quarterly", "daily", "recurring", "bi", "wk", "week", "weeks",
         "month",  "am",       "pm",          "x",       "part",      "no",    "session",   "th", "st", "nd",   "rd"});
    return words;
}

const WordSet& months() {
    static const WordSet words =
        makeSet({"jan",  "january",   "feb",  "february", "mar",  "march",    "apr",    "april",
                 "may",  "jun",       "june", "jul",      "july", "aug",      "august", "sep",
                 "sept", "september", "oct",  "october",  "nov",  "november", "dec",    "december"});
    return words;
}

const WordSet& weekdays() {
    static const WordSet words = makeSet({"mon", "monday", "tue", "tues", "tuesday", "wed", "wednesday", "thu", "thur",
                                          "thurs", "thursday", "fri", "friday", "sat", "saturday", "sun", "sunday"});
    return words;
}

const WordSet& stopWords() {
    static const WordSet words = makeSet({"with", "the", "a", "an", "and", "for", "re", "our", "my", "of", "on", "to"});
    return words;
}

const WordSet& genericTitles() {
    static const WordSet words =
        makeSet({"meeting",    "meetings",  "call",      "calls",   "sync",   "syncs",      "standup", "stand up",
                 "check in",   "checkin",   "catch up",  "catchup", "1 1",    "one on one", "huddle",  "chat",
                 "touch base", "touchbase", "update",    "updates", "review", "reviews",    "intro",   "kickoff",
                 "kick off",   "demo",      "interview", "coffee",  "lunch"});
    return words;
}

const std::vector<std::string>& digitSuffixes() {
    static const std::vector<std::string> suffixes = {"am", "pm", "x", "st", "nd", "rd", "th"};
    return suffixes;
}

std::optional<std::string> normalizeTitle(std::string_view title) {
    const std::string lower = platform::text::lowercased(title);
    std::string spaced;
    spaced.reserve(lower.size());
    for (size_t i = 0; i < lower.size();) {
        const auto c = static_cast<unsigned char>(lower[i]);
        if (c < 0x80) {
            spaced += isASCIIAlphanumeric(c) ? static_cast<char>(c) : ' ';
            ++i;
            continue;
        }
        const text::DecodedCodePoint cp = text::codePointAt(lower, i);
        if (cp.valid && text::isAlphanumeric(cp.value))
            spaced.append(lower, i, cp.length);
        else
            spaced += ' ';
        i += cp.length;
    }

    std::vector<std::string_view> kept;
    const std::string_view all(spaced);
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find(' ', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view word = all.substr(start, end - start);
        if (!word.empty() && !isDropped(word)) kept.push_back(word);
        start = end + 1;
    }

    size_t first = 0;
    size_t last = kept.size();
    while (first < last && stopWords().contains(kept[first])) ++first;
    while (last > first && stopWords().contains(kept[last - 1])) --last;

    std::string out;
    for (size_t i = first; i < last; ++i) {
        if (i > first) out += ' ';
        out += kept[i];
    }
    if (clusterCount(out) < 3 || genericTitles().contains(out)) return std::nullopt;
    return out;
}

std::optional<std::string> folderPath(std::string_view relativePath) {
    std::vector<std::string_view> pieces;
    for (size_t start = 0; start <= relativePath.size();) {
        size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        if (end > start) pieces.push_back(relativePath.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() < 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i > 0) out += '/';
        out += pieces[i];
    }
    return out;
}

std::vector<std::string> memberKeys(const std::vector<std::string>& participants, std::string_view userName,
                                    const PersonAliases& aliases) {
    return keysOfRemote(LandInputBuilder::remoteParticipants(participants, userName), aliases);
}

std::vector<DetectedThread> detect(const std::vector<LandSidecar>& sidecars, std::string_view userName,
                                   const PersonAliases& aliases) {
    std::vector<const LandSidecar*> ordered = pointersTo(sidecars);
    std::stable_sort(ordered.begin(), ordered.end(), [](const LandSidecar* a, const LandSidecar* b) {
        if (a->date != b->date) return a->date < b->date;
        return a->landedAt < b->landedAt;
    });

    // Indices into `ordered`, so every group keeps the date order.
    std::map<std::string, std::vector<size_t>> byFolder;
    std::unordered_map<std::string, std::vector<size_t>> byTitle;
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (std::optional<std::string> folder = folderPath(ordered[i]->relativePath))
            byFolder[std::move(*folder)].push_back(i);
        if (std::optional<std::string> name = normalizeTitle(ordered[i]->title)) byTitle[std::move(*name)].push_back(i);
    }

    std::map<std::string, Candidate> candidates;
    // byFolder runs in byte order of the paths and try_emplace keeps the first,
    // so of two folders whose names normalise alike the first path wins
    // whatever the order of the sidecars.
    for (const auto& [path, group] : byFolder) {
        if (group.size() < minMeetings) continue;
        const std::string_view folderName = lastComponent(path);
        std::optional<std::string> name = normalizeTitle(folderName);
        if (!name) continue;
        std::string key = std::string(kThreadPrefix) + *name;
        candidates.try_emplace(std::move(key), Candidate{std::move(*name), std::string(folderName),
                                                         DetectedThread::Series::folder, &group});
    }
    for (const auto& [name, group] : byTitle) {
        if (group.size() < minMeetings) continue;
        candidates.insert_or_assign(
            std::string(kThreadPrefix) + name,
            Candidate{name, commonTitleOf(ordered, group), DetectedThread::Series::recurring, &group});
    }

    RemoteCache remote(ordered, userName, aliases);
    std::vector<DetectedThread> out;
    for (auto& [key, candidate] : candidates) {
        if (namesAPersonIn(candidate.name, *candidate.group, remote)) continue;
        DetectedThread thread{.key = key, .display = std::move(candidate.display), .series = candidate.series};
        thread.meetingKeys.reserve(candidate.group->size());
        for (size_t index : *candidate.group) thread.meetingKeys.push_back(ordered[index]->meetingKey);
        thread.members = membersOf(*candidate.group, remote);
        out.push_back(std::move(thread));
    }
    // Already in key order (the candidates' map); kept explicit for the contract.
    std::stable_sort(out.begin(), out.end(),
                     [](const DetectedThread& a, const DetectedThread& b) { return a.key < b.key; });
    return out;
}

namespace detail {

std::vector<std::string> memberKeys(const std::vector<LandSidecar>& sidecars, std::string_view userName,
                                    const PersonAliases& aliases) {
    const std::vector<const LandSidecar*> all = pointersTo(sidecars);
    RemoteCache remote(all, userName, aliases);
    return membersOf(everyIndex(all.size()), remote);
}

std::string commonTitle(const std::vector<LandSidecar>& sidecars) {
    return commonTitleOf(pointersTo(sidecars), everyIndex(sidecars.size()));
}

bool namesAPerson(std::string_view name, const std::vector<LandSidecar>& sidecars, std::string_view userName) {
    const std::vector<const LandSidecar*> all = pointersTo(sidecars);
    RemoteCache remote(all, userName, PersonAliases::empty());
    return namesAPersonIn(name, everyIndex(all.size()), remote);
}

} // namespace detail
} // namespace ThreadDetector
} // namespace ostrel
