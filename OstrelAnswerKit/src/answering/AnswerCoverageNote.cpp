// The coverage note's sentences and their meeting lists.
#include "OstrelAnswerKit/AnswerCoverageNote.h"

#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

namespace {

// Coverage notes tell the reader which meetings an answer rests on, and whether it used their full
// text or only their notes. One entry point splits the sent meetings by the paths that were read,
// the other by whether a packed meeting carries turns. Both build their sentences from the same
// meeting phrase, which names at most two meetings and counts the rest. When there is nothing to
// report, the result is absent rather than an empty string.
std::string phrase(const std::vector<CoverageMeeting>& meetings) {
    if (meetings.empty()) return "";
    if (meetings.size() == 1) {
        std::string out = meetings[0].title;
        // A date that shortDate cannot read is dropped, leaving the title alone.
        if (auto day = AnswerCoverageNote::shortDate(meetings[0].date)) out += ", " + *day;
        return out;
    }
    if (meetings.size() == 2) return meetings[0].title + " and " + meetings[1].title;
    // Two titles are written out here, so namedCap has to agree with that: with a cap of 2, five
    // meetings read "A, B and 3 more".
    return meetings[0].title + ", " + meetings[1].title + " and " +
           std::to_string(meetings.size() - AnswerCoverageNote::namedCap) + " more";
}

std::string readClause(const std::vector<CoverageMeeting>& meetings) {
    // Repeats the test phrase() makes, so the closing comma appears just when a date was added:
    // "Read Standup, Sep 3, in full." but "Read Standup in full."
    bool datedSingle = meetings.size() == 1 && AnswerCoverageNote::shortDate(meetings[0].date).has_value();
    return "Read " + phrase(meetings) + (datedSingle ? "," : "") + " in full.";
}

// Starts with a space because it is appended to a finished sentence. Callers check for zero first.
std::string moreFromNotes(size_t count) {
    return " Notes from " + (count == 1 ? std::string("1 more") : std::to_string(count) + " more") + ".";
}

} // namespace

std::optional<std::string> AnswerCoverageNote::shortDate(std::string_view date) {
    // Only the full ten-character form goes on to the parser, so "2026-9-3" gives nothing.
    if (platform::text::graphemeCount(date) != 10) return std::nullopt;
    // The same UTC calendar parses and formats, so the day cannot shift between the two:
    // "2026-09-03" becomes "Sep 3".
    platform::Calendar utc = platform::Calendar::utc();
    auto day = platform::parseDate(date, "yyyy-MM-dd", utc);
    if (!day) return std::nullopt;
    return platform::formatDate(*day, "MMM d", utc);
}

std::optional<std::string> AnswerCoverageNote::line(const std::vector<CoverageMeeting>& sent,
                                                    const std::set<std::string>& readPaths) {
    if (sent.empty()) return std::nullopt;
    std::vector<CoverageMeeting> read;
    size_t fromNotes = 0;
    for (const CoverageMeeting& meeting : sent) {
        if (readPaths.count(meeting.path) > 0) {
            read.push_back(meeting);
        } else {
            ++fromNotes;
        }
    }
    // With no meeting read in full, all of those sent are named as notes. Otherwise only the read
    // ones are named and the others are counted.
    if (read.empty()) return "From the notes of " + phrase(sent) + ".";
    std::string out = readClause(read);
    if (fromNotes > 0) out += moreFromNotes(fromNotes);
    return out;
}

std::optional<std::string> AnswerCoverageNote::line(const std::vector<AnswerContextPack::Meeting>& sentPack) {
    std::vector<CoverageMeeting> withTurns;
    std::vector<CoverageMeeting> notesOnly;
    for (const auto& meeting : sentPack) {
        CoverageMeeting named{meeting.id, meeting.title, meeting.date};
        // Turns outrank notes: a meeting with both counts as a transcript. One with neither is
        // skipped, so even a non-empty pack can end without a note.
        if (!meeting.turns.empty()) {
            withTurns.push_back(std::move(named));
        } else if (meeting.notes || meeting.actionItems) {
            notesOnly.push_back(std::move(named));
        }
    }
    if (!withTurns.empty()) {
        // Two meetings with turns and one with notes only give "From the transcripts of A and B.
        // Notes from 1 more."
        std::string out = std::string("From the ") + (withTurns.size() == 1 ? "transcript" : "transcripts") + " of " +
                          phrase(withTurns) + ".";
        if (!notesOnly.empty()) out += moreFromNotes(notesOnly.size());
        return out;
    }
    if (!notesOnly.empty()) return "From the notes of " + phrase(notesOnly) + ".";
    return std::nullopt;
}

} // namespace ostrel
