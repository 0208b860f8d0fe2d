// dictations list / get: read-only views of the store's dictations.
#include "OstrelCLI/DictationsCommand.h"

#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelCLI/MeetingsCommand.h"
#include "OstrelCore/DictationStore.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;
using ValueType = ArgumentDefinition::ValueType;

namespace {

const char* const listCommand = "ostrel-cli dictations list";
const char* const getCommand = "ostrel-cli dictations get";

void runList(const ParsedArguments& parsed, CommandIO& io) {
    CLIContext context = GlobalOptions::from(parsed).context();
    int64_t limit = parsed.integer("limit");
    if (limit < 1) throw CLIError::invalidInput(MeetingsMessages::limitMessage, MeetingsMessages::limitFix);
    DictationStore store(context.databaseURL);
    if (!store.databaseExists()) {
        emitSuccess(io, listCommand, Json::array(), context.databaseURL, {MeetingsMessages::noDatabase});
        return;
    }
    Json rows = Json::array();
    for (const auto& record : store.recentDictations(limit, 0, std::nullopt, std::nullopt)) {
        rows.push_back(DictationsCommand::listRow(record));
    }
    emitSuccess(io, listCommand, rows, context.databaseURL);
}

void runGet(const ParsedArguments& parsed, CommandIO& io) {
    CLIContext context = GlobalOptions::from(parsed).context();
    DictationStore store(context.databaseURL);
    if (!store.databaseExists()) {
        throw CLIError::databaseUnavailable(MeetingsMessages::noDatabase, MeetingsMessages::noDatabaseFix);
    }
    int64_t id = parsed.integer("id");
    auto record = store.dictation(id);
    if (!record) {
        throw CLIError::notFound("No dictation exists with id " + std::to_string(id) + ".",
                                 "Run `ostrel-cli dictations list` to find a valid ID.");
    }
    emitSuccess(io, getCommand, DictationsCommand::detailPayload(*record), context.databaseURL);
}

} // namespace

Json DictationsCommand::listRow(const DictationRecord& record) {
    Json row = Json::object();
    row["id"] = record.id;
    row["timestamp"] = record.timestamp;
    row["durationSeconds"] = record.durationSeconds;
    row["wordCount"] = record.wordCount;
    row["appContext"] = record.appContext;
    return row;
}

Json DictationsCommand::detailPayload(const DictationRecord& record) {
    Json payload = listRow(record);
    payload["rawText"] = record.rawText;
    return payload;
}

CommandNode DictationsCommand::node() {
    return groupCommand(
        "dictations", "Inspect Ostrel dictations.",
        {
            leafCommand("list", "List recent dictations.",
                        {ArgumentDefinition::option("limit", "n", "Maximum number of dictations to return.",
                                                    ValueType::integer, "10")},
                        runList),
            leafCommand("get", "Return a full dictation record.",
                        {ArgumentDefinition::positional("id", "id", "Dictation ID", ValueType::integer)}, runGet),
        });
}

} // namespace ostrel
