// The scope statement's count, window and filter clauses.
#include "OstrelAnswerKit/AnswerScopeStatement.h"

#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

// One line tells the user how many meetings an answer covers and what narrowed them. The line is
// assembled from clauses in a fixed order: the count, the time window, the participant, the folder
// and the single meeting. The count is always there, and the others join only when their field
// holds something, an empty string counting as absent. A policy note comes last, after the wording
// has been settled.
bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

std::string countClause(const AnswerScopeStatement::Input& in) {
    const std::string s = std::to_string(in.scanned);
    const std::string t = std::to_string(in.totalMatched);
    const std::string p = std::to_string(in.packed);
    // The order of these tests matters: an empty scope is reported before browsing or matching is
    // considered, and no match before a partial pack.
    if (in.scanned == 0) return "0 meetings in scope";
    if (in.browsing) return in.totalMatched == 1 ? std::string("1 meeting in scope") : t + " meetings in scope";
    if (in.totalMatched == 0) return "0 of " + s + " meetings in scope matched";
    // With 40 scanned, 12 matched and 8 packed this reads "8 of 12 matching meetings"; with all 12
    // packed it is just "12 matching meetings".
    if (in.packed < in.totalMatched) return p + " of " + t + " matching meetings";
    if (in.totalMatched == 1) return "1 matching meeting";
    return t + " matching meetings";
}

// The first source that applies wins and the rest are not mentioned: the user's own time words,
// the policy window, the last-N limit, then the dates. A policy window below 1 is passed over, and
// an end date without a start date yields no clause.
std::optional<std::string> windowClause(const AnswerScopeStatement::Input& in) {
    if (!in.timePhrases.empty()) return platform::text::join(in.timePhrases, ", ");
    if (in.policyWindowDays && *in.policyWindowDays >= 1) {
        return "the past " + std::to_string(*in.policyWindowDays) + " days";
    }
    if (in.scope.lastN) return "the last " + std::to_string(*in.scope.lastN);
    if (present(in.scope.dateFrom)) {
        if (present(in.scope.dateTo)) return *in.scope.dateFrom + " to " + *in.scope.dateTo;
        return "since " + *in.scope.dateFrom;
    }
    return std::nullopt;
}

// Keeps the last non-empty component, so "Work/Design/" gives "Design". A name made only of
// slashes is returned whole.
std::string folderName(const std::string& folder) {
    std::string last;
    for (const std::string& part : platform::text::split(folder, "/")) {
        if (!part.empty()) last = part;
    }
    return last.empty() ? folder : last;
}

} // namespace

std::string AnswerScopeStatement::line(const Input& in) {
    std::vector<std::string> clauses{countClause(in)};
    if (auto window = windowClause(in)) clauses.push_back(*window);
    if (present(in.scope.participant)) clauses.push_back("with " + *in.scope.participant);
    if (present(in.scope.folder)) clauses.push_back("in " + folderName(*in.scope.folder));
    if (in.scope.meetingIDs && in.scope.meetingIDs->size() == 1) clauses.push_back("this meeting");

    std::string out;
    // A lone clause does not prove an open scope, as several meeting ids or a lone end date narrow
    // it without adding one; hence the isAll() test.
    if (clauses.size() == 1 && in.scope.isAll() && in.scanned >= 1) {
        out = clauses.front() + " across your library, newest first";
    } else {
        out = platform::text::join(clauses, " \u00b7 ");
    }
    if (present(in.policyNote)) out += " \u00b7 " + *in.policyNote;
    return out;
}

} // namespace ostrel
