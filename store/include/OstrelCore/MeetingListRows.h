// What a meetings list shows of each meeting, read without the texts it does
// not show: a list of many meetings then costs what its rows hold, not what
// their transcripts and notes weigh.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelCore/DictationStore.h"
#include "OstrelCore/Records.h"

namespace ostrel {

struct MeetingListRow {
    int64_t id = 0;
    std::string title;
    std::string startTime;
    double durationSeconds = 0;
    int64_t wordCount = 0;
    std::optional<int64_t> folderID;
    MeetingNotesState notesState = MeetingNotesState::missing;
    bool operator==(const MeetingListRow&) const = default;
};

struct MeetingListRows {
    MeetingListRows() = delete;

    // The rows of DictationStore::recentMeetings(limit, folderID) without a
    // search, in its order, each with the notes state its record would give.
    // Throws StoreError as the store does.
    static std::vector<MeetingListRow> recent(const DictationStore& store, int64_t limit,
                                              std::optional<int64_t> folderID = std::nullopt);
    // The same rows, handed to `visit` one at a time as they are read, so a
    // long list need not be held whole. Throws StoreError as recent() does,
    // possibly after some rows were visited.
    static void forEachRecent(const DictationStore& store, int64_t limit, std::optional<int64_t> folderID,
                              const std::function<void(const MeetingListRow&)>& visit);
    // MeetingRecord::notesState() of a record with these notes.
    static MeetingNotesState notesStateOf(std::string_view formattedNotes);
};

} // namespace ostrel
