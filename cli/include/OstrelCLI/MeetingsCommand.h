// The "meetings" group: list, get and update-notes over the store, with
// the list row and detail payloads they print.
#pragma once

#include <string>

#include "OstrelCLI/CommandTable.h"
#include "OstrelCore/MeetingListRows.h"
#include "OstrelCore/Records.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct MeetingsCommand {
    MeetingsCommand() = delete;
    static CommandNode node();

    // MeetingListRow and MeetingDetailPayload of a stored meeting.
    static platform::Json listRow(const MeetingRecord& record);
    // The same row from what a list reads of the meeting.
    static platform::Json listRow(const MeetingListRow& row);
    // Appends the text platform::writeJson gives listRow(row) (pretty, "/"
    // escaped), without building the object; throws what it would throw.
    static void writeListRow(std::string& out, const MeetingListRow& row);
    static platform::Json detailPayload(const MeetingRecord& record);
};

} // namespace ostrel
