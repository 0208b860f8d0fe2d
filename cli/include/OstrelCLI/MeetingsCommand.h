// The "meetings" group: list, get and update-notes over the store, with
// the list row and detail payloads they print.
#pragma once

#include "OstrelCLI/CommandTable.h"
#include "OstrelCore/Records.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct MeetingsCommand {
    MeetingsCommand() = delete;
    static CommandNode node();

    // MeetingListRow and MeetingDetailPayload of a stored meeting.
    static platform::Json listRow(const MeetingRecord& record);
    static platform::Json detailPayload(const MeetingRecord& record);
};

} // namespace ostrel
