// Envelope records and their one writer over the platform's JSON writer.
#include "OstrelCLI/Envelopes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include <sys/mman.h>

#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

using platform::Json;

namespace {

// The database is looked up by its bytes; the envelope, which holds only
// text, shows them repaired.
std::string shownPath(const std::string& path) { return platform::text::repairUTF8(path); }

} // namespace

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
    SuccessEnvelope envelope{command, data,
                             MetaBody{1, platform::iso8601(platform::now()), shownPath(dbPath), warnings}};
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
// Text blocks are whole huge pages where the system grants them: each fresh
// small page costs a fault, and a long list fills thousands of them.
constexpr size_t chunkBytes = size_t{2} << 20;

void* allocateChunk(size_t bytes) {
    void* memory = std::aligned_alloc(chunkBytes, bytes);
    if (memory == nullptr) throw std::bad_alloc();
    ::madvise(memory, bytes, MADV_HUGEPAGE); // a hint: refused, small pages serve
    return memory;
}

} // namespace

void JsonArrayText::append(const Json& element) {
    appendWritten([&element](std::string& out) { out += platform::writeJson(element, envelopeOptions); });
}

void JsonArrayText::appendWritten(const std::function<void(std::string&)>& write) {
    if (encodingFailure_) return;
    std::string& text = scratch_;
    text.clear();
    try {
        write(text);
    } catch (const std::exception& error) {
        encodingFailure_ = error.what();
        return;
    }
    // The separator and indentation come before the element and each of its lines.
    const size_t lines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    const size_t room = 1 + text.size() + lines * elementIndent.size();
    if (chunks_.empty() || chunks_.back().size + room > chunks_.back().capacity) {
        const size_t capacity = (std::max(chunkBytes, room) + chunkBytes - 1) / chunkBytes * chunkBytes;
        Chunk chunk;
        chunk.bytes.reset(static_cast<char*>(allocateChunk(capacity)));
        chunk.capacity = capacity;
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks_.back();
    char* out = chunk.bytes.get() + chunk.size;
    const auto put = [&out](std::string_view bytes) {
        std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
    };
    if (count_ > 0) put(",");
    put(elementIndent);
    // Encoded strings hold no raw line feeds: every one starts a line.
    std::string_view rest = text;
    for (size_t lineEnd = rest.find('\n'); lineEnd != std::string_view::npos; lineEnd = rest.find('\n')) {
        put(rest.substr(0, lineEnd));
        put(elementIndent);
        rest.remove_prefix(lineEnd + 1);
    }
    put(rest);
    chunk.size = static_cast<size_t>(out - chunk.bytes.get());
    ++count_;
}

void emitSuccess(CommandIO& io, const std::string& command, const JsonArrayText& data, const std::string& dbPath,
                 const std::vector<std::string>& warnings) {
    if (data.encodingFailure_) {
        reportEncodingFailure(io, *data.encodingFailure_);
        return;
    }
    SuccessEnvelope envelope{command, Json::array(),
                             MetaBody{1, platform::iso8601(platform::now()), shownPath(dbPath), warnings}};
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
    for (const JsonArrayText::Chunk& chunk : data.chunks_)
        io.out.write(std::string_view(chunk.bytes.get(), chunk.size));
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
