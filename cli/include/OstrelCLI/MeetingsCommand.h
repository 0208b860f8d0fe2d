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

// Shared by the meetings and dictations commands.
namespace MeetingsMessages {
inline constexpr const char* noDatabase = "No Ostrel database exists at the resolved path.";
inline constexpr const char* noDatabaseFix =
    "Launch Ostrel once or pass --db-path/--support-dir to point at the correct data directory.";
inline constexpr const char* limitMessage = "--limit must be greater than zero.";
inline constexpr const char* limitFix = "Pass a positive integer such as --limit 10.";
} // namespace MeetingsMessages

} // namespace ostrel
