// The six fire-and-forget debug commands: each checks its argument against
// a fixed list or rule, posts one "com.ostrel.app." notification and
// prints the argument back. No reply is awaited.
#pragma once

#include <string>
#include <vector>

#include "OstrelCLI/CommandTable.h"

namespace ostrel {

struct DebugCommands {
    DebugCommands() = delete;

    static CommandNode forceScheduledEndNode();
    static CommandNode forceNotificationNode();
    static CommandNode forceRecordingChipNode();
    static CommandNode seedUpcomingNode();
    static CommandNode captureWindowNode();
    static CommandNode routeNode();

    static const std::vector<std::string>& notificationKinds();
    static const std::vector<std::string>& pillStates();
    static const std::vector<std::string>& routeHeads();
    // The first non-empty piece between slashes; the route itself when none.
    static std::string routeHead(const std::string& route);
};

} // namespace ostrel
