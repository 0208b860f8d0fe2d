// tidy-txt: validate the folder, print the plan, move only when asked.
// The plan lines are printed before anything moves, in both modes.
#include "OstrelCLI/TidyTxtCommand.h"

#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelMarkdownKit/TxtTwinTidy.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;

namespace {

void runTidy(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    // Looked up by the bytes typed; shown (the text the entry repaired) only.
    const std::string& shown = parsed.string("folder");
    const std::string folder = givenString(parsed, io, "folder").value_or(shown);
    // No tilde expansion: a "~" that reached us unexpanded is refused.
    if (folder.empty() || folder[0] != '/' || !platform::files().exists(folder)) {
        throw CLIError::invalidInput("Folder not found: '" + shown + "'.",
                                     "Pass the absolute path of your transcripts folder.");
    }
    const std::string root = CLIContext::fileURLPath(folder);
    std::vector<std::string> planned = TxtTwinTidy::plan(root);
    for (const auto& file : planned) io.out.write(printedField(file) + "\n");

    Json data = Json::object();
    data["folder"] = shown;
    data["planned"] = std::to_string(planned.size());
    data["trashed"] = "0";
    if (parsed.flag("trash")) data["trashed"] = std::to_string(TxtTwinTidy::trash(root, planned));
    emitSuccess(io, "ostrel-cli tidy-txt", data, context.databaseURL);
}

} // namespace

CommandNode TidyTxtCommand::node() {
    return leafCommand(
        "tidy-txt", "List (or, with --trash, move to the Trash) the .txt twins beside Ostrel transcripts in a folder.",
        {ArgumentDefinition::option("folder", "folder",
                                    "The transcripts folder to tidy (absolute path). Subfolders are included; hidden "
                                    "folders are skipped.",
                                    ArgumentDefinition::ValueType::string, std::nullopt, true)
             .completingPaths(),
         ArgumentDefinition::flag("trash",
                                  "Move the planned files to the Trash. Without it, only the plan is printed.")},
        runTidy);
}

} // namespace ostrel
