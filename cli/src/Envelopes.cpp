// Envelope records and their one writer over the platform's JSON writer.
#include "OstrelCLI/Envelopes.h"

#include "OstrelPlatform/Time.h"

namespace ostrel {

using platform::Json;

Json MetaBody::toJson() const {
    Json object = Json::object();
    object["schemaVersion"] = schemaVersion;
    object["generatedAt"] = generatedAt;
    object["dbPath"] = dbPath;
    object["warnings"] = Json::array();
    for (const auto& warning : warnings) object["warnings"].push_back(warning);
    return object;
}

Json SuccessEnvelope::toJson() const {
    Json object = Json::object();
    object["ok"] = true;
    object["command"] = command;
    object["data"] = data;
    object["meta"] = meta.toJson();
    return object;
}

Json FailureEnvelope::toJson() const {
    Json object = Json::object();
    object["ok"] = false;
    object["command"] = command;
    object["error"] = error.toJson();
    object["meta"] = meta.toJson();
    return object;
}

void emitSuccess(CommandIO& io, const std::string& command, const Json& data, const std::string& dbPath,
                 const std::vector<std::string>& warnings) {
    SuccessEnvelope envelope{command, data, MetaBody{1, platform::iso8601(platform::now()), dbPath, warnings}};
    emitJSON(io, envelope.toJson());
}

void emitFailure(CommandIO& io, const std::string& command, const ErrorBody& error,
                 const std::optional<std::string>& dbPath) {
    FailureEnvelope envelope{command, error, MetaBody{1, platform::iso8601(platform::now()), dbPath.value_or(""), {}}};
    emitJSON(io, envelope.toJson());
}

bool emitJSON(CommandIO& io, const Json& value) {
    std::string text;
    try {
        text = platform::writeJson(value, platform::JsonWriteOptions{true, true, true});
    } catch (const std::exception& error) {
        io.err.write(std::string("Failed to encode JSON output: ") + error.what() + "\n");
        io.encodingFailed = true;
        return false;
    }
    io.out.write(text);
    io.out.write("\n");
    return true;
}

} // namespace ostrel
