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
// members never hold the user, also when a sidecar lists "Me". Both also come
// in the form they are compared in, composed, so that a name typed composed
// in one sidecar and decomposed in another is one person.
class RemoteCache {
public:
    RemoteCache(const std::vector<const LandSidecar*>& sidecars, std::string_view userName,
                const PersonAliases& aliases)
        : sidecars_(sidecars), userName_(userName), aliases_(aliases), lists_(sidecars.size()),
          comparedLists_(sidecars.size()), keys_(sidecars.size()), comparedKeys_(sidecars.size()) {}

    const std::vector<std::string>& of(size_t index) {
        std::optional<std::vector<std::string>>& slot = lists_[index];
        if (!slot) slot = LandInputBuilder::remoteParticipants(sidecars_[index]->participants, userName_);
        return *slot;
    }

    // The remote participants lower-cased, in their composed forms.
    const std::vector<std::string>& comparedOf(size_t index) {
        std::optional<std::vector<std::string>>& slot = comparedLists_[index];
        if (!slot) {
            slot.emplace();
            for (const std::string& participant : of(index)) slot->push_back(composedLower(participant));
        }
        return *slot;
    }

    const std::vector<std::string>& keysOf(size_t index) {
        std::optional<std::vector<std::string>>& slot = keys_[index];
        if (!slot)
            slot = memberKeys(LandInputBuilder::withoutSelfLabels(sidecars_[index]->participants), userName_, aliases_);
        return *slot;
    }

    // keysOf, one for one, composed.
    const std::vector<std::string>& comparedKeysOf(size_t index) {
        std::optional<std::vector<std::string>>& slot = comparedKeys_[index];
        if (!slot) {
            slot.emplace();
            for (const std::string& key : keysOf(index)) slot->push_back(text::nfc(key));
        }
        return *slot;
    }

    // Lower-cased from the composed form and composed again, so that
    // canonically equivalent texts come out byte for byte alike.
    static std::string composedLower(std::string_view s) { return text::nfc(text::lowercased(text::nfc(s))); }

private:
    const std::vector<const LandSidecar*>& sidecars_;
    std::string_view userName_;
    const PersonAliases& aliases_;
    std::vector<std::optional<std::vector<std::string>>> lists_;
    std::vector<std::optional<std::vector<std::string>>> comparedLists_;
    std::vector<std::optional<std::vector<std::string>>> keys_;
    std::vector<std::optional<std::vector<std::string>>> comparedKeys_;
};

// Each person once, as first met in the group's order, then in byte order.
std::vector<std::string> membersOf(const std::vector<size_t>& group, RemoteCache& remote) {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> seen;
    for (size_t index : group) {
        const std::vector<std::string>& keys = remote.keysOf(index);
        const std::vector<std::string>& compared = remote.comparedKeysOf(index);
        for (size_t i = 0; i < keys.size(); ++i)
            if (seen.insert(compared[i]).second) out.push_back(keys[i]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool namesAPersonIn(std::string_view name, const std::vector<size_t>& group, RemoteCache& remote) {
    const std::string compared = RemoteCache::composedLower(name);
    for (size_t index : group)
        for (const std::string& lower : remote.comparedOf(index)) {
            if (lower == compared) return true;
            for (const std::string& word : text::split(lower, " "))
                if (word == compared) return true;
        }
    return false;
}

// Titles are counted as one when canonically equivalent (`composed` holds
// each sidecar's title composed); such a title stands as the first of its
// sidecars in the group's order wrote it.
std::string commonTitleOf(const std::vector<const LandSidecar*>& sidecars, const std::vector<size_t>& group,
                          const std::vector<std::string>& composed) {
    struct Tally {
        size_t count = 0;
        size_t first = 0;
    };
    std::unordered_map<std::string_view, Tally> counts;
    size_t highest = 0;
    for (size_t index : group) {
        Tally& tally = counts.try_emplace(composed[index], Tally{0, index}).first->second;
        highest = std::max(highest, ++tally.count);
    }
    std::optional<std::string_view> best;
    size_t bestClusters = 0;
    for (const auto& [ignored, tally] : counts) {
        if (tally.count != highest) continue;
        const std::string_view title = sidecars[tally.first]->title;
        const size_t clusters = clusterCount(title);
        if (!best || clusters < bestClusters || (clusters == bestClusters && title < *best)) {
            best = title;
            bestClusters = clusters;
        }
    }
    return best ? std::string(*best) : std::string();
}

std::vector<std::string> composedTitles(const std::vector<const LandSidecar*>& sidecars) {
    std::vector<std::string> out;
    out.reserve(sidecars.size());
    for (const LandSidecar* sidecar : sidecars) out.push_back(text::nfc(sidecar->title));
    return out;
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

// The names of titles and folder names, in classes that take canonically
// equivalent text as equal: each text links the name it gives as stored with
// the name its composed form gives, and names are held composed. Text that is
// already composed links a name only to itself, so its names keep the groups
// they always had; a class never splits the sidecars of one name as stored.
class NameClasses {
public:
    size_t add(std::string_view name) {
        const auto [slot, added] = ids_.try_emplace(text::nfc(name), parents_.size());
        if (added) parents_.push_back(parents_.size());
        return slot->second;
    }

    void join(size_t a, size_t b) {
        a = root(a);
        b = root(b);
        if (a != b) parents_[std::max(a, b)] = std::min(a, b);
    }

    size_t root(size_t id) {
        while (parents_[id] != id) {
            parents_[id] = parents_[parents_[id]];
            id = parents_[id];
        }
        return id;
    }

private:
    std::unordered_map<std::string, size_t> ids_;
    std::vector<size_t> parents_;
};

// A title's or folder name's normalised names: from the text as stored, and
// from its composed form (`compared`, the one person names are tested
// against). `own` is the stored one, or the composed one when only that is
// distinctive; its class is the text's, and it is the name a thread takes
// when the text stands for it.
struct TextNames {
    std::optional<std::string> own;
    std::string compared;
    std::optional<size_t> node;
};

TextNames namesOf(std::string_view stored, const std::string& composed, NameClasses& classes) {
    std::optional<std::string> asStored = normalizeTitle(stored);
    std::optional<std::string> asComposed = composed == stored ? asStored : normalizeTitle(composed);
    TextNames out;
    if (asStored) out.node = classes.add(*asStored);
    if (asComposed) {
        const size_t node = classes.add(*asComposed);
        if (out.node)
            classes.join(*out.node, node);
        else
            out.node = node;
    }
    out.own = asStored ? std::move(asStored) : asComposed;
    out.compared = asComposed ? std::move(*asComposed) : out.own.value_or("");
    return out;
}

struct Candidate {
    std::string name;     // the key without "thread:"
    std::string compared; // the name person names are tested against
    std::string display;
    DetectedThread::Series series;
    const std::vector<size_t>* group;
};

// One folder's sidecars, however the spellings of its path were composed;
// the path as the group's first sidecar spells it stands for the folder.
struct FolderGroup {
    std::string_view path;
    TextNames names;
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

    // Indices into `ordered`, so every group keeps the date order. A folder is
    // one whichever composition its path was stored in (file systems differ).
    const std::vector<std::string> composed = composedTitles(ordered);
    NameClasses classes;
    std::vector<TextNames> titleNames;
    titleNames.reserve(ordered.size());
    std::vector<std::string> folderPaths(ordered.size());
    std::map<std::string, std::vector<size_t>> byFolder;
    for (size_t i = 0; i < ordered.size(); ++i) {
        titleNames.push_back(namesOf(ordered[i]->title, composed[i], classes));
        if (std::optional<std::string> folder = folderPath(ordered[i]->relativePath)) {
            byFolder[text::nfc(*folder)].push_back(i);
            folderPaths[i] = std::move(*folder);
        }
    }

    std::vector<FolderGroup> folders;
    for (const auto& [ignored, group] : byFolder) {
        if (group.size() < minMeetings) continue;
        const std::string_view path = folderPaths[group.front()];
        const std::string_view folderName = lastComponent(path);
        TextNames names = namesOf(folderName, text::nfc(folderName), classes);
        if (!names.node) continue;
        // Every other spelling of the folder's name is of the same class.
        for (size_t index : group) {
            const std::string_view spelling = lastComponent(folderPaths[index]);
            if (spelling == folderName) continue;
            if (const TextNames other = namesOf(spelling, text::nfc(spelling), classes); other.node)
                classes.join(*names.node, *other.node);
        }
        folders.push_back(FolderGroup{path, std::move(names), &group});
    }

    std::unordered_map<size_t, std::vector<size_t>> byTitle;
    for (size_t i = 0; i < ordered.size(); ++i)
        if (titleNames[i].node) byTitle[classes.root(*titleNames[i].node)].push_back(i);

    // One candidate per class of names. Folders go in byte order of their
    // paths as spelled and try_emplace keeps the first, so of two folders
    // whose names normalise alike the first path wins whatever the order of
    // the sidecars.
    std::sort(folders.begin(), folders.end(),
              [](const FolderGroup& a, const FolderGroup& b) { return a.path < b.path; });
    std::unordered_map<size_t, Candidate> candidates;
    for (FolderGroup& folder : folders)
        candidates.try_emplace(classes.root(*folder.names.node),
                               Candidate{std::move(*folder.names.own), std::move(folder.names.compared),
                                         std::string(lastComponent(folder.path)), DetectedThread::Series::folder,
                                         folder.group});
    // A class's first sidecar in date order names its thread: a title typed
    // one way keeps its name as stored, and when forms mix, the thread keeps
    // the name its earliest meeting gave it as later meetings join.
    for (const auto& [root, group] : byTitle) {
        if (group.size() < minMeetings) continue;
        const TextNames& first = titleNames[group.front()];
        candidates.insert_or_assign(root, Candidate{*first.own, first.compared, commonTitleOf(ordered, group, composed),
                                                    DetectedThread::Series::recurring, &group});
    }

    RemoteCache remote(ordered, userName, aliases);
    std::vector<DetectedThread> out;
    for (auto& [ignored, candidate] : candidates) {
        if (namesAPersonIn(candidate.compared, *candidate.group, remote)) continue;
        DetectedThread thread{.key = std::string(kThreadPrefix) + candidate.name,
                              .display = std::move(candidate.display),
                              .series = candidate.series};
        thread.meetingKeys.reserve(candidate.group->size());
        for (size_t index : *candidate.group) thread.meetingKeys.push_back(ordered[index]->meetingKey);
        thread.members = membersOf(*candidate.group, remote);
        out.push_back(std::move(thread));
    }
    // Every class gives one key, its own, so the keys are unique.
    std::sort(out.begin(), out.end(), [](const DetectedThread& a, const DetectedThread& b) { return a.key < b.key; });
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
    const std::vector<const LandSidecar*> all = pointersTo(sidecars);
    return commonTitleOf(all, everyIndex(all.size()), composedTitles(all));
}

bool namesAPerson(std::string_view name, const std::vector<LandSidecar>& sidecars, std::string_view userName) {
    const std::vector<const LandSidecar*> all = pointersTo(sidecars);
    RemoteCache remote(all, userName, PersonAliases::empty());
    return namesAPersonIn(name, everyIndex(all.size()), remote);
}

} // namespace detail
} // namespace ThreadDetector
} // namespace ostrel
