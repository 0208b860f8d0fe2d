// Ask meeting records: building one from a parsed transcript, the folder
// below the root, and the newest-first order every ask uses.
#include "OstrelAnswerKit/AskMeeting.h"

#include <algorithm>

namespace ostrel {

// Builds meeting records, works out the folder each transcript sits in, and sorts meetings newest
// first. One constructor takes finished fields; the other copies them from a parsed transcript,
// uses the path as the id and gets the folder from folderOf. Both newestFirst overloads share one
// comparison, so records and pointers come out in the same order.
AskMeeting::AskMeeting(std::string id, std::string title, std::string date, std::string start,
                       std::vector<std::string> participants, std::string folder)
    : id(std::move(id)), title(std::move(title)), date(std::move(date)), start(std::move(start)),
      participants(std::move(participants)), folder(std::move(folder)) {}

AskMeeting::AskMeeting(std::string path, const TranscriptDocument& document, std::string_view root)
    : id(std::move(path)), title(document.title), date(document.date), start(document.startedAt),
      participants(document.participants) {
    // Reads id because path has already been moved from.
    folder = folderOf(id, root);
}

std::string AskMeeting::folderOf(std::string_view path, std::string_view root) {
    if (!root.empty() && root.back() == '/') root.remove_suffix(1);
    // The character after the root must be a slash, so root "/a/notes" is not taken as a parent of
    // "/a/notes2/x.md". A path outside the root keeps its whole directory part.
    if (!root.empty() && path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/') {
        path.remove_prefix(root.size() + 1);
    }
    std::vector<std::string_view> pieces;
    size_t begin = 0;
    // Empty pieces from leading or doubled slashes are skipped.
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        if (end > begin) pieces.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    // The last piece is the file name. With root "/notes", "/notes/work/team/a.md" gives
    // "work/team", while "/notes/a.md" gives an empty folder.
    if (pieces.size() <= 1) return "";
    pieces.pop_back();
    std::string joined;
    for (std::string_view piece : pieces) {
        if (!joined.empty()) joined += '/';
        joined += piece;
    }
    return joined;
}

namespace {

// Dates and starts are compared as text, so the order is chronological only for forms that sort
// that way, such as "2024-05-10" after "2024-05-09".
bool isNewerMeeting(const AskMeeting& a, const AskMeeting& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.start > b.start;
}

} // namespace

std::vector<AskMeeting> AskMeeting::newestFirst(std::vector<AskMeeting> meetings) {
    // The stable sort keeps meetings with equal date and start in their incoming order.
    std::stable_sort(meetings.begin(), meetings.end(), isNewerMeeting);
    return meetings;
}

std::vector<const AskMeeting*> AskMeeting::newestFirst(std::vector<const AskMeeting*> meetings) {
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const AskMeeting* a, const AskMeeting* b) { return isNewerMeeting(*a, *b); });
    return meetings;
}

// The pointers refer into the caller's vector, which must outlive them and must not reallocate
// meanwhile.
std::vector<const AskMeeting*> AskMeeting::pointersTo(const std::vector<AskMeeting>& meetings) {
    std::vector<const AskMeeting*> pointers;
    pointers.reserve(meetings.size());
    for (const AskMeeting& meeting : meetings) pointers.push_back(&meeting);
    return pointers;
}

} // namespace ostrel
