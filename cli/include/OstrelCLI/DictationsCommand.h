// The "dictations" group: list and get over the store, with the list row
// and detail payloads they print.
#pragma once

#include "OstrelCLI/CommandTable.h"
#include "OstrelCore/Records.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct DictationsCommand {
    DictationsCommand() = delete;
    static CommandNode node();

    // DictationListRow and DictationDetailPayload of a stored dictation.
    static platform::Json listRow(const DictationRecord& record);
    static platform::Json detailPayload(const DictationRecord& record);
};

} // namespace ostrel
