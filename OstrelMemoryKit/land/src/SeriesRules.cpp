/*
 * Groups meetings into recurring series and finds other meetings with much the same people. pool
 * comes first: it turns files into Meetings and gives a series ID to those whose calendar event ID
 * enough files carry. seriesOf, relatedTo and seriesOfCall then search that pool. Two meetings
 * that both have a series ID are compared by it alone; otherwise the compared titles must be equal
 * and the people must overlap in both directions. Titles and names are normalized once, in the
 * Meeting constructor, so the searches compare ready strings.
 */
#include "OstrelMemoryKit/Land/SeriesRules.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "OstrelMemoryKit/Land/LandInputBuilder.h"
#include "OstrelMemoryKit/Land/ThreadDetector.h"
#include "OstrelPlatform/Text.h"
#include "SeriesShared.h"

namespace ostrel {

namespace text = platform::text;

namespace SeriesRules {
namespace {

using land_series::pointersTo;

// Marks a series ID made from a title, such as "title:weekly sync", and keeps it apart from one
// taken from the calendar.
constexpr std::string_view kTitlePrefix = "title:";

// A blank ID becomes absent, so two meetings with blank IDs are not taken for the same event.
std::optional<std::string> trimmedOrAbsent(const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(*id);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Every date pattern needs a decimal digit (\d is \p{Nd}), so a title
// without one cannot match any of them.
bool hasDecimalDigit(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c >= '0' && c <= '9') return true;
            ++i;
            continue;
        }
        // Digits of other scripts count too, as \d takes them. The loop relies on a length of at
        // least 1, even for invalid bytes, to move on.
        const text::DecodedCodePoint cp = text::codePointAt(s, i);
        if (cp.valid && text::isDecimalDigit(cp.value)) return true;
        i += cp.length;
    }
    return false;
}

// Lower-case ASCII letters, digits and spaces: nothing the punctuation
// pattern could match.
bool isPlainWords(std::string_view s) {
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')) return false;
    return true;
}

// Whether a comes before b newest first: later date, then later start.
bool newer(const Meeting& a, const Meeting& b) {
    // Dates and starts are compared as text, which is also time order as long as they are written
    // at fixed width, largest unit first. Equal meetings give false both ways, as the sort
    // requires.
    if (a.date() != b.date()) return a.date() > b.date();
    return a.start() > b.start();
}

// Positions in the pool, newest first; ties keep pool order.
std::vector<size_t> newestFirstOrder(const std::vector<const Meeting*>& meetings) {
    std::vector<size_t> order(meetings.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return newer(*meetings[a], *meetings[b]); });
    return order;
}

// With a repeated ID the first meeting in the pool wins. The pointer reaches into the pool and is
// good only while the pool is unchanged.
const Meeting* firstWithID(std::string_view id, const std::vector<Meeting>& pool) {
    for (const Meeting& meeting : pool)
        if (meeting.id() == id) return &meeting;
    return nullptr;
}

// The people of one asked meeting, hashed once for a whole pass over the
// pool. Both lists of a pooled meeting are repeat-free, so the entries of
// one found in the other are as many either way round, and one count
// answers samePeople in both directions.
class PeopleOverlap {
public:
    // The set holds views of the given strings, so the list must outlive this object and stay
    // unchanged.
    explicit PeopleOverlap(const std::vector<std::string>& people)
        : size_(people.size()), people_(people.begin(), people.end()) {}

    // samePeople(asked, other) and samePeople(other, asked).
    std::pair<bool, bool> with(const std::vector<std::string>& other) const {
        size_t shared = 0;
        for (const std::string& person : other)
            if (people_.contains(person)) ++shared;
        // Two asked people who both sit in a meeting of six give true forward (2 <= 4) and false
        // backward (6 <= 4): related, but not the same series.
        return {enough(size_, shared), enough(other.size(), shared)};
    }

    // At least half of the people must be shared: one of two, two of three, three of five. The
    // zero test is needed because 0 <= 0 would otherwise let a meeting without people match any
    // other.
    static bool enough(size_t size, size_t shared) {
        if (size == 0) return false;
        if (size == 1) return shared == 1;
        return size <= 2 * shared;
    }

private:
    size_t size_;
    std::unordered_set<std::string_view> people_;
};

// Gives the answer of sameSeries without hashing m's people again, so the two must change
// together. The overlap has to be built from m's compared people.
bool sameSeriesAs(const Meeting& m, const PeopleOverlap& overlap, const Meeting& x) {
    if (m.seriesID() && x.seriesID()) return *m.seriesID() == *x.seriesID();
    if (m.comparedTitle() != x.comparedTitle()) return false;
    const auto [forward, backward] = overlap.with(x.comparedPeople());
    return forward && backward;
}

// The first meeting, newest first, that passes `test`: one pass instead of a
// sort, keeping the earliest of equals as the stable order would.
template <typename Test>
const Meeting* newestWhere(const std::vector<Meeting>& pool, Test test) {
    // The date is compared before the test is run, so the test is spent only on meetings that
    // would replace the best so far.
    const Meeting* best = nullptr;
    for (const Meeting& x : pool)
        if ((!best || newer(x, *best)) && test(x)) best = &x;
    return best;
}

std::vector<std::string> idsOf(const std::vector<const Meeting*>& meetings, const std::vector<size_t>& order) {
    std::vector<std::string> out;
    out.reserve(order.size());
    for (size_t index : order) out.push_back(meetings[index]->id());
    return out;
}

} // namespace

// normalizedTitle_ is computed from the member title_, as the parameter has been moved from by
// then; title_ must therefore stay declared before it. The normalized title goes into series IDs,
// while comparedTitle_ decides equality.
Meeting::Meeting(std::string id, std::string title, std::string date, std::string start,
                 const std::optional<std::string>& calendarEventID, const std::optional<std::string>& seriesID,
                 std::vector<std::string> people)
    : id_(std::move(id)), title_(std::move(title)), normalizedTitle_(normalizeTitle(title_)), date_(std::move(date)),
      start_(std::move(start)), calendarEventID_(trimmedOrAbsent(calendarEventID)),
      seriesID_(trimmedOrAbsent(seriesID)) {
    // Composed again after lower-casing, which can decompose a letter (a
    // capital J with a caron has no composed form, its small letter has),
    // before the punctuation pattern would take the loose mark for a blank.
    comparedTitle_ = normalizeTitle(text::nfc(text::lowercased(text::nfc(title_))));
    // Names that differ only in how their accents are composed count as one person, and the first
    // spelling is kept. people_ and comparedPeople_ grow together, so an index means the same
    // person in both.
    std::unordered_set<std::string> seen;
    people_.reserve(people.size());
    for (std::string& person : people) {
        std::string compared = platform::text::nfc(person);
        if (seen.insert(compared).second) {
            people_.push_back(std::move(person));
            comparedPeople_.push_back(std::move(compared));
        }
    }
}

// The month names are in lower case, so a title has to be lower-cased before these are applied.
const std::array<platform::Regex, 4>& datePatterns() {
    static const std::array<platform::Regex, 4> patterns = {
        platform::Regex(R"(\b\d{4}-\d{1,2}-\d{1,2}\b)"),
        platform::Regex(R"(\b\d{1,2}/\d{1,2}(?:/\d{2,4})?\b)"),
        platform::Regex(
            R"(\b(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|)"
            R"(sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\.?\s+\d{1,2}(?:st|nd|rd|th)?\b)"),
        platform::Regex(
            R"(\b\d{1,2}(?:st|nd|rd|th)?\s+(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|)"
            R"(june?|july?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\.?\b)"),
    };
    return patterns;
}

const platform::Regex& punctuation() {
    static const platform::Regex pattern(R"([^\p{L}\p{N}\s])");
    return pattern;
}

// Reduces a title to the words that stay the same from one meeting to the next: "Weekly Sync -
// 2025-03-04" becomes "weekly sync". A title that is nothing but a date becomes empty.
std::string normalizeTitle(std::string_view title) {
    std::string current = platform::text::lowercased(title);
    // Dates go before punctuation: once the hyphens were blanks, 2025-03-04 would no longer match
    // and its numbers would stay in the title.
    if (hasDecimalDigit(current))
        for (const platform::Regex& pattern : datePatterns()) current = pattern.replaceAll(current, " ");
    if (!isPlainWords(current)) current = punctuation().replaceAll(current, " ");

    std::string out;
    out.reserve(current.size());
    bool pendingSpace = false;
    for (size_t i = 0; i < current.size();) {
        const text::DecodedCodePoint cp = text::codePointAt(current, i);
        if (text::isWhitespaceOrNewline(cp.value)) {
            // A blank is only noted here and written when another character follows, so runs
            // shrink to one and none is left at either end.
            pendingSpace = !out.empty();
        } else {
            if (pendingSpace) out += ' ';
            pendingSpace = false;
            out.append(current, i, cp.length);
        }
        i += cp.length;
    }
    return out;
}

// Both pool and seriesOfCall get their people from here, which keeps a call's attendees comparable
// with those of stored meetings.
std::vector<std::string> people(const std::vector<std::string>& participants, std::string_view userName,
                                const PersonAliases& aliases) {
    return ThreadDetector::memberKeys(LandInputBuilder::withoutSelfLabels(participants), userName, aliases);
}

std::vector<std::string> peopleIn(const std::vector<std::string>& participants, std::string_view userName) {
    return LandInputBuilder::remoteParticipants(LandInputBuilder::withoutSelfLabels(participants), userName);
}

// Needs two passes, since whether the first file belongs to a series depends on how many later
// files carry its event ID. Both passes trim the ID alike, so the count is found again. An ID with
// fewer than minInstances files is kept as the calendar event ID but gives no series ID.
std::vector<Meeting> pool(const std::vector<File>& files, std::string_view userName, const PersonAliases& aliases) {
    std::unordered_map<std::string, size_t> carriers;
    for (const File& file : files) {
        const std::string_view id = text::trimWhitespaceAndNewlines(file.calendarEventID);
        if (!id.empty()) ++carriers[std::string(id)];
    }
    std::vector<Meeting> out;
    out.reserve(files.size());
    for (const File& file : files) {
        std::optional<std::string> eventID = trimmedOrAbsent(file.calendarEventID);
        std::optional<std::string> seriesID;
        if (eventID && carriers[*eventID] >= minInstances) seriesID = eventID;
        out.emplace_back(file.id, file.title, file.date, file.startedAt, eventID, seriesID,
                         people(file.participants, userName, aliases));
    }
    return out;
}

// For a single pair. Without series IDs on both sides, meetings with no people are never one
// series, even under the same title, because samePeople is false for an empty list.
bool sameSeries(const Meeting& x, const Meeting& y) {
    if (x.seriesID() && y.seriesID()) return *x.seriesID() == *y.seriesID();
    return x.comparedTitle() == y.comparedTitle() && detail::samePeople(x.comparedPeople(), y.comparedPeople()) &&
           detail::samePeople(y.comparedPeople(), x.comparedPeople());
}

// Collects what matches the asked meeting; the collected ones are not compared with each other.
// The title is the newest meeting's and the IDs run newest first. An unknown ID or too small a
// group gives nothing.
std::optional<MeetingSeries> seriesOf(std::string_view id, const std::vector<Meeting>& pool) {
    const Meeting* m = firstWithID(id, pool);
    if (!m) return std::nullopt;
    const PeopleOverlap overlap(m->comparedPeople());
    std::vector<const Meeting*> collected;
    // The ID test keeps the asked meeting in its own group: with no people and no series ID it
    // would not match even itself. It also means the group is never empty when front() is read.
    for (const Meeting& x : pool)
        if (x.id() == m->id() || sameSeriesAs(*m, overlap, x)) collected.push_back(&x);
    if (collected.size() < minInstances) return std::nullopt;

    const std::vector<size_t> order = newestFirstOrder(collected);
    MeetingSeries series{.id = std::string(kTitlePrefix) + m->normalizedTitle(),
                         .title = collected[order.front()]->title(),
                         .meetingIDs = idsOf(collected, order)};
    // The newest calendar-based ID in the group replaces the title-based one, even if the asked
    // meeting has none.
    for (size_t index : order)
        if (const auto& seriesID = collected[index]->seriesID()) {
            series.id = *seriesID;
            break;
        }
    return series;
}

// Other meetings, newest first, that hold at least half of the asked meeting's people. Only the
// forward direction counts, so a much larger meeting qualifies; the meeting itself and its series
// are left out.
std::vector<std::string> relatedTo(std::string_view id, const std::vector<Meeting>& pool) {
    const Meeting* m = firstWithID(id, pool);
    if (!m) return {};
    std::unordered_set<std::string> excluded = {m->id()};
    if (std::optional<MeetingSeries> series = seriesOf(m->id(), pool))
        excluded.insert(series->meetingIDs.begin(), series->meetingIDs.end());

    const PeopleOverlap overlap(m->comparedPeople());
    std::vector<const Meeting*> kept;
    for (const Meeting& x : pool)
        if (!excluded.contains(x.id()) && overlap.with(x.comparedPeople()).first) kept.push_back(&x);
    return idsOf(kept, newestFirstOrder(kept));
}

std::optional<MeetingSeries> seriesOfCall(std::string_view title, const std::optional<std::string>& calendarEventID,
                                          const std::vector<std::string>& attendees, const std::vector<Meeting>& pool,
                                          std::string_view userName, const PersonAliases& aliases) {
    // When a pooled meeting carries the event ID, its answer is final, even if that is no series.
    // The title is tried only when none carries it.
    if (const std::optional<std::string> eventID = trimmedOrAbsent(calendarEventID))
        if (const Meeting* x =
                newestWhere(pool, [&](const Meeting& meeting) { return meeting.calendarEventID() == eventID; }))
            return seriesOf(x->id(), pool);

    // A stand-alone Meeting puts the call's title and attendees through the same normalizing as
    // the pool. It must live as long as the overlap, which views its names.
    const Meeting probe("", std::string(title), "", "", std::nullopt, std::nullopt,
                        people(attendees, userName, aliases));
    const PeopleOverlap overlap(probe.comparedPeople());
    const Meeting* match = newestWhere(pool, [&](const Meeting& x) {
        if (x.comparedTitle() != probe.comparedTitle()) return false;
        const auto [forward, backward] = overlap.with(x.comparedPeople());
        return forward && backward;
    });
    // The call itself is not counted: the matched meeting needs a large enough series within the
    // pool.
    return match ? seriesOf(match->id(), pool) : std::nullopt;
}

namespace detail {

// One direction only: whether b holds enough of a's people. Callers ask again with the lists
// swapped for a mutual match.
bool samePeople(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty()) return false;
    const std::unordered_set<std::string_view> others(b.begin(), b.end());
    size_t shared = 0;
    for (const std::string& person : a)
        if (others.contains(person)) ++shared;
    return PeopleOverlap::enough(a.size(), shared);
}

std::vector<Meeting> newestFirst(const std::vector<Meeting>& meetings) {
    const std::vector<const Meeting*> all = pointersTo(meetings);
    std::vector<Meeting> out;
    out.reserve(meetings.size());
    for (size_t index : newestFirstOrder(all)) out.push_back(*all[index]);
    return out;
}

} // namespace detail
} // namespace SeriesRules
} // namespace ostrel
