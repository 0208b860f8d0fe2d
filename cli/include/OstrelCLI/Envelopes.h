// The JSON envelopes every command prints: success around a payload,
// failure around an error body, both with the same meta block. Printed
// pretty, with sorted keys and "/" escaped, followed by one line feed.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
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
// The elements of a success envelope's data array kept as their printed
// text, appended one at a time: a long list then holds its printed bytes
// rather than a tree of values. An element that cannot be encoded is
// remembered rather than thrown, so an error the caller meets later still
// wins, as it would had the whole envelope been encoded at the end.
class JsonArrayText {
public:
    void append(const platform::Json& element);
    // For callers that write an element's text themselves, exactly as
    // platform::writeJson (pretty, sorted keys, "/" escaped) writes it alone:
    // `write` appends it to the string it is given. What `write` throws is
    // kept as append() keeps an encoding failure.
    void appendWritten(const std::function<void(std::string&)>& write);
    size_t size() const { return count_; }

private:
    friend void emitSuccess(CommandIO&, const std::string&, const JsonArrayText&, const std::string&,
                            const std::vector<std::string>&);
    // Blocks of text, each allocated whole and filled in turn.
    struct Chunk {
        std::unique_ptr<char, void (*)(void*)> bytes{nullptr, std::free};
        size_t size = 0;
        size_t capacity = 0;
    };
    std::vector<Chunk> chunks_;
    size_t count_ = 0;
    std::optional<std::string> encodingFailure_;
    std::string scratch_;
};

// The same envelope, byte for byte, as emitSuccess with a Json array of the
// same elements, and the same failure when one of them cannot be encoded.
void emitSuccess(CommandIO& io, const std::string& command, const JsonArrayText& data, const std::string& dbPath,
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
