// dictations list / get: read-only views of the store's dictations.
#include "OstrelCLI/DictationsCommand.h"

#include "StoreCommands_internal.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;
using ValueType = ArgumentDefinition::ValueType;

namespace {

// Lists recent dictations as short rows and returns a single one by id with its text. The list
// handler passes a row-building callback to a shared helper, while the get handler opens the store
// and emits its own envelope. Both shape records through the same row builder, so a field added to
// listRow appears in both outputs.
const char* const dictationsListCommand = "ostrel-cli dictations list";
const char* const dictationsGetCommand = "ostrel-cli dictations get";

void runDictationsList(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    store_commands::emitRecentList(
        parsed, context, io, dictationsListCommand, [](DictationStore& store, int64_t limit) {
            // Starts as an array so that a store with no dictations yields [] instead of null.
            Json rows = Json::array();
            for (const auto& record : store.recentDictations(limit, 0, std::nullopt, std::nullopt)) {
                rows.push_back(DictationsCommand::listRow(record));
            }
            return rows;
        });
}

void runDictationsGet(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    DictationStore store = store_commands::openExisting(context);
    int64_t id = parsed.integer("id");
    auto record = store.dictation(id);
    // An unknown id ends here as an error, so the dereference below always has a record.
    if (!record) throw store_commands::notFoundById("dictation", "dictations", id);
    emitSuccess(io, dictationsGetCommand, DictationsCommand::detailPayload(*record), context.databaseURL);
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

// Extends a fresh list row with rawText. The text is kept out of listRow so that lists stay short.
Json DictationsCommand::detailPayload(const DictationRecord& record) {
    Json payload = listRow(record);
    payload["rawText"] = record.rawText;
    return payload;
}

// The names "limit" and "id" are the keys under which the parsed values are looked up;
// runDictationsGet reads "id" as an integer, matching the type declared here.
CommandNode DictationsCommand::node() {
    return groupCommand(
        "dictations", "Inspect Ostrel dictations.",
        {
            leafCommand("list", "List recent dictations.",
                        {ArgumentDefinition::option("limit", "n", "Maximum number of dictations to return.",
                                                    ValueType::integer, "10")},
                        runDictationsList),
            leafCommand("get", "Return a full dictation record.",
                        {ArgumentDefinition::positional("id", "id", "Dictation ID", ValueType::integer)},
                        runDictationsGet),
        });
}

} // namespace ostrel
