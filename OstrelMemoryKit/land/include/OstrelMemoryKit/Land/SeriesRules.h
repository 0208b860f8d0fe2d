// Which of the user's meetings are instances of one recurring meeting (a
// series), which series an upcoming call continues, and which other meetings
// were held with the same people. The host turns its meetings into a pool
// once (`SeriesRules::pool`) and asks any number of questions of it. Pure
// functions; the five title patterns are compiled once, on first use.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Foundations/PersonAliases.h"
#include "OstrelPlatform/Regex.h"

namespace ostrel {

// One found series: `id` is the series id its meetings share, or "title:" and
// the normalised title; `title` the newest meeting's title as shown;
// `meetingIDs` newest first, at least SeriesRules::minInstances of them.
struct MeetingSeries {
    std::string id;
    std::string title;
    std::vector<std::string> meetingIDs;

    bool operator==(const MeetingSeries&) const = default;
};

namespace SeriesRules {

// Meetings that make a series, and meetings of a pool that must carry one
// calendar event id before it becomes a series id.
inline constexpr size_t minInstances = 2;

// The host's description of one meeting. `date` and `startedAt` are ordered
// as text; an empty `calendarEventID` means none.
struct File {
    std::string id;
    std::string title;
    std::string date;
    std::string startedAt;
    std::string calendarEventID;
    std::vector<std::string> participants; // as recorded: names, labels

    bool operator==(const File&) const = default;
};

// One prepared meeting of a pool, with its normalised title and person keys
// worked out once.
class Meeting {
public:
    // `id`, `title`, `date` and `start` are kept as given; the title is
    // normalised; both ids are trimmed of white space and line breaks, and an
    // empty result is absent; repeated people are dropped (canonically
    // equivalent text is the same person; first occurrence kept, order kept).
    // Titles and people are compared in their canonical composed forms, so a
    // title or key typed composed and decomposed is one.
    Meeting(std::string id, std::string title, std::string date, std::string start,
            const std::optional<std::string>& calendarEventID, const std::optional<std::string>& seriesID,
            std::vector<std::string> people);

    const std::string& id() const { return id_; }
    const std::string& title() const { return title_; }
    const std::string& normalizedTitle() const { return normalizedTitle_; }
    const std::string& date() const { return date_; }
    const std::string& start() const { return start_; }
    const std::optional<std::string>& calendarEventID() const { return calendarEventID_; }
    const std::optional<std::string>& seriesID() const { return seriesID_; }
    const std::vector<std::string>& people() const { return people_; } // person keys, each once
    // The normalised title and the people as compared (composed forms).
    const std::string& comparedTitle() const { return comparedTitle_; }
    const std::vector<std::string>& comparedPeople() const { return comparedPeople_; }

    bool operator==(const Meeting&) const = default;

private:
    std::string id_;
    std::string title_;
    std::string normalizedTitle_;
    std::string date_;
    std::string start_;
    std::optional<std::string> calendarEventID_;
    std::optional<std::string> seriesID_;
    std::vector<std::string> people_;
    std::string comparedTitle_;
    std::vector<std::string> comparedPeople_;
};

// The four date patterns ("2024-3-05", "3/5/24", "jan 5th", "12 march") and
// the punctuation pattern (neither letter, number nor white space), matched
// case-sensitively against lower-cased titles.
const std::array<platform::Regex, 4>& datePatterns();
const platform::Regex& punctuation();

// Lower-cased, every date and then every punctuation character made a space,
// split at white space and line breaks, joined by single spaces. May be "".
std::string normalizeTitle(std::string_view title);

// Person keys of the other participants: "me" and "you" (any case, trimmed)
// dropped, then ThreadDetector::memberKeys.
std::vector<std::string> people(const std::vector<std::string>& participants, std::string_view userName,
                                const PersonAliases& aliases);

// The other participants' names as recorded: "me" and "you" dropped, then
// LandInputBuilder::remoteParticipants.
std::vector<std::string> peopleIn(const std::vector<std::string>& participants, std::string_view userName);

// One meeting per file, in order. A calendar event id carried by at least
// minInstances files (trimmed, blank ids skipped) is the series id of each.
std::vector<Meeting> pool(const std::vector<File>& files, std::string_view userName, const PersonAliases& aliases);

// Equal series ids when both have one; otherwise equal normalised titles and
// people overlapping both ways (detail::samePeople). A meeting without
// people joins a series only through a shared series id.
bool sameSeries(const Meeting& x, const Meeting& y);

// The series of the first meeting with `id`: it and every meeting of the
// pool with the same id or sameSeries with it, newest first. Absent when the
// id is not pooled or fewer than minInstances meetings are collected.
std::optional<MeetingSeries> seriesOf(std::string_view id, const std::vector<Meeting>& pool);

// Ids of the meetings outside the meeting's series (and other than it) that
// at least half of its people (or its only person) attended, newest first.
// Empty for an id that is not pooled.
std::vector<std::string> relatedTo(std::string_view id, const std::vector<Meeting>& pool);

// The series an upcoming call continues: through the newest pooled meeting
// with the trimmed calendar event id when one carries it, else through the
// newest meeting with the call's normalised title whose people overlap the
// attendees' both ways. Absent when nothing matches or the match has no
// second instance.
std::optional<MeetingSeries> seriesOfCall(std::string_view title, const std::optional<std::string>& calendarEventID,
                                          const std::vector<std::string>& attendees, const std::vector<Meeting>& pool,
                                          std::string_view userName, const PersonAliases& aliases);

// The steps of the questions, for tests.
namespace detail {

// One-way overlap of person keys: false for an empty `a`; for one entry,
// whether `b` holds it; else whether at least half of `a`'s entries are in `b`.
bool samePeople(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Stable: date descending, then start descending (byte order), then input order.
std::vector<Meeting> newestFirst(const std::vector<Meeting>& meetings);

} // namespace detail
} // namespace SeriesRules
} // namespace ostrel
