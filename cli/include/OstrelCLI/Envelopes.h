// The JSON envelopes every command prints: success around a payload,
// failure around an error body, both with the same meta block. Printed
// pretty, with sorted keys and "/" escaped, followed by one line feed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/CommandIO.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct MetaBody {
    int schemaVersion = 1;
    std::string generatedAt;
    std::string dbPath;
    std::vector<std::string> warnings;

    platform::Json toJson() const;
};

struct SuccessEnvelope {
    std::string command;
    platform::Json data;
    MetaBody meta;

    platform::Json toJson() const;
};

struct FailureEnvelope {
    std::string command;
    ErrorBody error;
    MetaBody meta;

    platform::Json toJson() const;
};

// Prints the success envelope; `dbPath` is the run's database file.
void emitSuccess(CommandIO& io, const std::string& command, const platform::Json& data, const std::string& dbPath,
                 const std::vector<std::string>& warnings = {});
// Prints the failure envelope; only the entry calls it, without a database.
void emitFailure(CommandIO& io, const std::string& command, const ErrorBody& error,
                 const std::optional<std::string>& dbPath = std::nullopt);
// Writes the value and then, separately, one line feed. A value that cannot
// be encoded (a non-finite number) writes "Failed to encode JSON output: "
// and the reason to standard error instead, sets io.encodingFailed and
// returns false.
bool emitJSON(CommandIO& io, const platform::Json& value);

} // namespace ostrel
