// Envelope records and their one writer over the platform's JSON writer.
#include "OstrelCLI/Envelopes.h"

#include <algorithm>
#include <string_view>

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

namespace {

const platform::JsonWriteOptions envelopeOptions{true, true, true};

void reportEncodingFailure(CommandIO& io, const std::string& reason) {
    io.err.write("Failed to encode JSON output: " + reason + "\n");
    io.encodingFailed = true;
}

// Elements sit two levels deep in the envelope, after its "data" key.
constexpr std::string_view elementIndent = "\n    ";
constexpr std::string_view emptyData = "\"data\" : []";
constexpr size_t chunkBytes = size_t{1} << 20;

} // namespace

void JsonArrayText::append(const Json& element) {
    if (encodingFailure_) return;
    std::string text;
    try {
        text = platform::writeJson(element, envelopeOptions);
    } catch (const std::exception& error) {
        encodingFailure_ = error.what();
        return;
    }
    if (chunks_.empty() || chunks_.back().size() + text.size() + 64 > chunkBytes) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(chunkBytes, text.size() * 2));
    }
    std::string& out = chunks_.back();
    if (count_ > 0) out.push_back(',');
    out.append(elementIndent);
    // Encoded strings hold no raw line feeds: every one starts a line.
    size_t from = 0;
    for (size_t lineEnd = text.find('\n'); lineEnd != std::string::npos; lineEnd = text.find('\n', from)) {
        out.append(text, from, lineEnd - from);
        out.append(elementIndent);
        from = lineEnd + 1;
    }
    out.append(text, from, std::string::npos);
    ++count_;
}

void emitSuccess(CommandIO& io, const std::string& command, const JsonArrayText& data, const std::string& dbPath,
                 const std::vector<std::string>& warnings) {
    if (data.encodingFailure_) {
        reportEncodingFailure(io, *data.encodingFailure_);
        return;
    }
    SuccessEnvelope envelope{command, Json::array(), MetaBody{1, platform::iso8601(platform::now()), dbPath, warnings}};
    std::string text;
    try {
        text = platform::writeJson(envelope.toJson(), envelopeOptions);
    } catch (const std::exception& error) {
        reportEncodingFailure(io, error.what());
        return;
    }
    // Keys are sorted, so "data" follows only "command", whose value cannot
    // hold this text unescaped.
    const size_t at = text.find(emptyData);
    if (data.count_ == 0 || at == std::string::npos) {
        io.out.write(text);
        io.out.write("\n");
        return;
    }
    const size_t open = at + emptyData.size() - 1;
    io.out.write(std::string_view(text).substr(0, open));
    for (const std::string& chunk : data.chunks_) io.out.write(chunk);
    io.out.write("\n  ");
    io.out.write(std::string_view(text).substr(open));
    io.out.write("\n");
}

bool emitJSON(CommandIO& io, const Json& value) {
    std::string text;
    try {
        text = platform::writeJson(value, envelopeOptions);
    } catch (const std::exception& error) {
        reportEncodingFailure(io, error.what());
        return false;
    }
    io.out.write(text);
    io.out.write("\n");
    return true;
}

} // namespace ostrel
