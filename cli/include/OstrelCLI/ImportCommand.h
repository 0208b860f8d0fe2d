// "import": converts another tool's export, or every export in a folder
// tree, into transcripts, printing one report line per source before the
// envelope. A dry run goes through exactly the same steps but writes nothing.
#pragma once

#include <string>
#include <vector>

#include "OstrelCLI/CommandTable.h"
#include "OstrelMarkdownKit/TranscriptImportRunner.h"

namespace ostrel {

struct ImportCommand {
    ImportCommand() = delete;
    static CommandNode node();

    // The outcomes a real import of `source` (a file or, with `isDirectory`,
    // a folder tree) into `folder` would have, computed against a view of the
    // file system in which the files it would write already exist. Nothing is
    // written.
    static std::vector<TranscriptImportRunner::FileOutcome> plan(const std::string& source, bool isDirectory,
                                                                 const std::optional<std::string>& folder);

    // The report lines of one outcome, each ending in a line feed.
    static std::string reportLines(const TranscriptImportRunner::FileOutcome& outcome, bool dryRun);
};

} // namespace ostrel
