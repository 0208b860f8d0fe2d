// Internal to the command-line tool: what the meetings and dictations commands
// share over the store, so both report a missing database and a bad limit or
// id in the same words.
#pragma once

#include <cstdint>
#include <string>

#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/CommandTable.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelCore/DictationStore.h"
#include "OstrelPlatform/Json.h"

namespace ostrel::store_commands {

inline constexpr const char* noDatabase = "No Ostrel database exists at the resolved path.";
inline constexpr const char* noDatabaseFix =
    "Launch Ostrel once or pass --db-path/--support-dir to point at the correct data directory.";
inline constexpr const char* limitMessage = "--limit must be greater than zero.";
inline constexpr const char* limitFix = "Pass a positive integer such as --limit 10.";

// The store at the resolved path; never created here, so a missing file is an error.
inline DictationStore openExisting(const CLIContext& context) {
    DictationStore store(context.databaseURL);
    if (!store.databaseExists()) throw CLIError::databaseUnavailable(noDatabase, noDatabaseFix);
    return store;
}

// `noun` is what the group lists ("meeting"), `group` its command name ("meetings").
inline CLIError notFoundById(const std::string& noun, const std::string& group, int64_t id) {
    return CLIError::notFound("No " + noun + " exists with id " + std::to_string(id) + ".",
                              "Run `ostrel-cli " + group + " list` to find a valid ID.");
}

// A list command: "--limit" of at least one; with no database yet an empty
// list and a warning rather than an error; else `rows(store, limit)`.
template <class Rows>
void emitRecentList(const platform::ParsedArguments& parsed, const CLIContext& context, CommandIO& io,
                    const char* command, Rows rows) {
    int64_t limit = parsed.integer("limit");
    if (limit < 1) throw CLIError::invalidInput(limitMessage, limitFix);
    DictationStore store(context.databaseURL);
    if (!store.databaseExists()) {
        emitSuccess(io, command, platform::Json::array(), context.databaseURL, {noDatabase});
        return;
    }
    emitSuccess(io, command, rows(store, limit), context.databaseURL);
}

} // namespace ostrel::store_commands
