// The light record of one meeting transcript that question answering,
// key-press assist and the command-line program pass around instead of whole
// documents: the file path as identity and the few fields routing and
// matching read, including the folder below the transcripts root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

struct AskMeeting {
    std::string id; // the transcript's path as the scan found it
    std::string title;
    std::string date;                      // "yyyy-MM-dd"
    std::string start;                     // ISO 8601 time, or ""
    std::vector<std::string> participants; // document order
    std::string folder;                    // relative to the root, "/"-joined; "" at the root

    AskMeeting() = default;
    AskMeeting(std::string id, std::string title, std::string date, std::string start,
               std::vector<std::string> participants, std::string folder);
    // The record of one parsed transcript at `path` below the transcripts `root`.
    AskMeeting(std::string path, const TranscriptDocument& document, std::string_view root);

    // Field by field, bytes compared exactly.
    bool operator==(const AskMeeting&) const = default;

    // The path's folder relative to `root`, components joined by "/"; "" for
    // a file directly in the root. A path outside the root keeps its own
    // directories ("/tmp/x/y.md" gives "tmp/x").
    static std::string folderOf(std::string_view path, std::string_view root);
    // A stable sort: later `date` first, then later `start` (both as texts);
    // meetings equal in both keep their order.
    static std::vector<AskMeeting> newestFirst(std::vector<AskMeeting> meetings);
    // The same order over records held elsewhere, so a large pool is sorted
    // without copying it; the pointers must outlive their use.
    static std::vector<const AskMeeting*> newestFirst(std::vector<const AskMeeting*> meetings);
    // Each record's address, in order.
    static std::vector<const AskMeeting*> pointersTo(const std::vector<AskMeeting>& meetings);
};

} // namespace ostrel
