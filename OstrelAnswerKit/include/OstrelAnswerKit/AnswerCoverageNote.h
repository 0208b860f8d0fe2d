// The one-line note under an answer saying which meetings it drew on and
// how: read in full, from their transcripts, or from the user's notes only.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/AnswerContextPack.h"

namespace ostrel {

struct CoverageMeeting {
    std::string path; // the meeting's identifier
    std::string title;
    std::string date; // normally "yyyy-MM-dd"

    const std::string& id() const { return path; }
    bool operator==(const CoverageMeeting&) const = default;
};

struct AnswerCoverageNote {
    AnswerCoverageNote() = delete;

    // A list of meetings names at most this many titles.
    static constexpr size_t namedCap = 2;

    // Nothing when no meeting was sent.
    static std::optional<std::string> line(const std::vector<CoverageMeeting>& sent,
                                           const std::set<std::string>& readPaths);
    // Nothing when no meeting of the pack carries turns, notes or action items.
    static std::optional<std::string> line(const std::vector<AnswerContextPack::Meeting>& sentPack);

    // "Mar 4" for "2026-03-04"; nothing for other texts.
    static std::optional<std::string> shortDate(std::string_view date);
};

} // namespace ostrel
