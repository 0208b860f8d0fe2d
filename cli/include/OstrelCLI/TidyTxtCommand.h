// "tidy-txt": lists the ".txt" twins beside transcripts in a folder tree
// and, only with --trash, moves them to the Trash.
#pragma once

#include "OstrelCLI/CommandTable.h"

namespace ostrel {

struct TidyTxtCommand {
    TidyTxtCommand() = delete;
    static CommandNode node();
};

} // namespace ostrel
