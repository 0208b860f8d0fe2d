// Semantic index: chunking, content hashes, incremental updates, cosine
// scores, and the index file's codec.
#include "OstrelAnswerKit/SemanticIndex.h"

#include <cmath>
#include <cstring>

#include "OstrelPlatform/Base64.h"
#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/UTF8.h"
#include "OstrelPlatform/Vector.h"

namespace ostrel {

namespace {

using platform::Json;

// Keeps embedding vectors for pieces of transcripts and scores a question against them. An update
// splits a document into a header chunk and windows of turns, embeds each one and stores them
// under the document id with a content hash, which lets an unchanged document skip the work.
// Scoring gives each document its best cosine and the chunk that earned it. The entries travel to
// and from disk as JSON, with vectors as Base64. Scores mean something only if the question and
// the stored chunks went through the same embedding.
constexpr size_t windowTurns = 3;
constexpr size_t windowWords = 80;

// Counts runs of bytes other than the plain space, so words parted only by a tab or line break
// count as one. Scanning bytes works for UTF-8, where no multi-byte character contains the space
// byte.
size_t wordCount(std::string_view text) {
    size_t count = 0;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

// Vectors are stored as their IEEE 754 binary32 bytes, little-endian,
// whatever the machine's own order.
std::string vectorBytes(const std::vector<float>& vector) {
    std::string bytes;
    bytes.reserve(vector.size() * 4);
    for (float value : vector) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        // The lowest byte goes first: 1.0 has the bits 0x3F800000 and is stored as 00 00 80 3F.
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(bits >> shift & 0xFF);
    }
    return bytes;
}

std::vector<float> vectorFromBytes(std::string_view bytes) {
    // The division rounds down, so 10 bytes give two floats and the last two bytes are not read.
    std::vector<float> vector(bytes.size() / 4);
    for (size_t i = 0; i < vector.size(); ++i) {
        uint32_t bits = 0;
        // Reads the highest byte first to undo the little-endian order. The cast to unsigned char
        // matters: a negative char would be sign-extended and overwrite the higher bits.
        for (int k = 3; k >= 0; --k)
            bits = bits << 8 | static_cast<unsigned char>(bytes[i * 4 + static_cast<size_t>(k)]);
        std::memcpy(&vector[i], &bits, 4);
    }
    return vector;
}

float length(const std::vector<float>& vector) {
    return std::sqrt(platform::sumOfSquares(vector.data(), vector.size()));
}

// Reports bad input by throwing, which decode catches and turns into an empty result for the whole
// index.
SemanticIndex::Chunk decodeChunk(const Json& json) {
    platform::json::requireObject(json, "chunk");
    SemanticIndex::Chunk chunk;
    chunk.text = platform::json::requiredString(json, "text");
    std::optional<std::string> bytes = platform::base64Decode(platform::json::requiredString(json, "data"));
    if (!bytes) {
        throw platform::JsonDecodingError(platform::JsonDecodingError::Kind::dataCorrupted, "data",
                                          "chunk data is not Base64");
    }
    chunk.vector = vectorFromBytes(*bytes);
    return chunk;
}

} // namespace

size_t SemanticIndex::chunkCount() const {
    size_t count = 0;
    for (const auto& [id, entry] : entries) count += entry.chunks.size();
    return count;
}

// The header comes first, so the list is never empty, even for a document without turns. The
// windows hold turn texts without their speakers.
std::vector<std::string> SemanticIndex::chunkTexts(const TranscriptDocument& document) {
    std::vector<std::string> texts;
    std::string header = document.title + ". With ";
    for (size_t i = 0; i < document.participants.size(); ++i) {
        if (i > 0) header += ", ";
        header += document.participants[i];
    }
    texts.push_back(header + ".");

    std::string window;
    size_t turns = 0;
    size_t words = 0;
    for (const TranscriptDocument::Turn& turn : document.turns) {
        const size_t count = wordCount(turn.text);
        // Closes the window before a turn that would overfill it: with turns of 30 words each, the
        // third would make 90, so the window ends after two. The test for an open window lets a
        // single turn of over 80 words stand alone, unsplit.
        if (turns > 0 && (turns >= windowTurns || words + count > windowWords)) {
            texts.push_back(std::move(window));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            window.clear();
            turns = 0;
            words = 0;
        }
        if (turns > 0) window += ' ';
        window += turn.text;
        ++turns;
        words += count;
    }
    if (turns > 0) texts.push_back(std::move(window));
    return texts;
}

// The line break after each field keeps "ab" and "c" from hashing like "a" and "bc". Speakers are
// included although no window holds them, so renaming one causes a new embedding pass.
std::string SemanticIndex::contentHash(const TranscriptDocument& document) {
    uint64_t hash = platform::fnv1a64OffsetBasis;
    auto add = [&hash](std::string_view text) {
        hash = platform::fnv1a64(text, hash);
        hash = platform::fnv1a64("\n", hash);
    };
    add(document.title);
    for (const std::string& participant : document.participants) add(participant);
    for (const TranscriptDocument::Turn& turn : document.turns) {
        add(turn.speaker);
        add(turn.text);
    }
    return std::to_string(hash);
}

// Returns true only when a new entry was stored. False covers an unchanged document, a refused one
// and one where nothing could be embedded, and a refusal may still have removed an entry.
bool SemanticIndex::update(const std::string& docID, const TranscriptDocument& document,
                           const SentenceEmbedding& embedding) {
    // The file holds ids and chunk texts as JSON text, which must be UTF-8;
    // one entry that cannot be written would stop every later save. A refused
    // document loses its earlier entry too, which holds text it no longer has.
    const auto refuse = [&] {
        entries.erase(docID);
        return false;
    };
    if (!platform::text::isValidUTF8(docID)) return refuse();
    std::string hash = contentHash(document);
    auto existing = entries.find(docID);
    // The hash covers the document alone, so a change of embedding does not by itself cause an
    // update.
    if (existing != entries.end() && existing->second.contentHash == hash) return false;
    std::vector<std::string> texts = chunkTexts(document);
    // All texts are checked before any is embedded, so one bad chunk refuses the whole document.
    for (const std::string& text : texts)
        if (!platform::text::isValidUTF8(text)) return refuse();
    std::vector<Chunk> kept;
    for (std::string& text : texts) {
        std::optional<std::vector<float>> vector = embedding.vector(text);
        if (vector) kept.push_back(Chunk{std::move(text), std::move(*vector)});
    }
    // Storing an empty entry would pin the document as indexed until it
    // changes; leaving it lets the next pass try again.
    if (kept.empty()) return false;
    entries[docID] = Entry{std::move(hash), std::move(kept)};
    return true;
}

void SemanticIndex::prune(const std::set<std::string>& keeping) {
    for (auto it = entries.begin(); it != entries.end();) {
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
        if (keeping.count(it->first) == 0)
            it = entries.erase(it);
        else
            ++it;
    }
}

// Documents without a usable chunk are left out of the result instead of getting a zero. It is
// empty when the question has no vector or one of zero length.
std::map<std::string, SemanticDocScore> SemanticIndex::scores(std::string_view question,
                                                              const SentenceEmbedding& embedding) const {
    std::map<std::string, SemanticDocScore> result;
    std::optional<std::vector<float>> q = embedding.vector(question);
    if (!q) return result;
    const float questionLength = length(*q);
    if (!(questionLength > 0)) return result;
    for (const auto& [id, entry] : entries) {
        std::optional<SemanticDocScore> best;
        for (const Chunk& chunk : entry.chunks) {
            // The dot product reads as many floats from the chunk as the question has, so a
            // shorter stored vector would be read past its end.
            if (chunk.vector.size() != q->size()) continue;
            const float dot = platform::dotProduct(q->data(), chunk.vector.data(), q->size());
            const float lengths = questionLength * length(chunk.vector);
            if (!(lengths > 0)) continue;
            const double cosine = static_cast<double>(dot / lengths);
            // A question (1, 0) and a chunk (3, 4) give 3 / 5 = 0.6. The strict comparison keeps
            // the earlier chunk on a tie, and a NaN cosine never passes it.
            if ((!best && cosine > -1) || (best && cosine > best->score)) best = SemanticDocScore{cosine, chunk.text};
        }
        if (best) result.emplace(id, std::move(*best));
    }
    return result;
}

std::optional<std::string> SemanticIndex::encode() const {
    Json entriesJson = Json::object();
    for (const auto& [id, entry] : entries) {
        Json chunks = Json::array();
        for (const Chunk& chunk : entry.chunks) {
            chunks.push_back(Json{{"text", chunk.text}, {"data", platform::base64Encode(vectorBytes(chunk.vector))}});
        }
        entriesJson[id] = Json{{"contentHash", entry.contentHash}, {"chunks", std::move(chunks)}};
    }
    try {
        return platform::writeJson(Json{{"entries", std::move(entriesJson)}},
                                   platform::JsonWriteOptions{.escapeSlashes = true});
    } catch (const platform::JsonEncodingError&) {
        return std::nullopt;
    }
}

// Decoding is all or nothing: one malformed entry or chunk discards the index, so callers never
// get a partial one.
std::optional<SemanticIndex> SemanticIndex::decode(std::string_view bytes) {
    std::optional<Json> json = platform::tryParseJson(bytes);
    if (!json) return std::nullopt;
    try {
        platform::json::requireObject(*json, "index");
        const Json& entriesJson =
            platform::json::requireObject(platform::json::requiredMember(*json, "entries"), "entries");
        SemanticIndex index;
        for (const auto& [id, value] : entriesJson.items()) {
            platform::json::requireObject(value, id);
            Entry entry;
            entry.contentHash = platform::json::requiredString(value, "contentHash");
            entry.chunks = platform::json::decodeArray<Chunk>(platform::json::requiredMember(value, "chunks"),
                                                              decodeChunk, "chunks");
            index.entries[id] = std::move(entry);
        }
        return index;
    } catch (const platform::JsonDecodingError&) {
        return std::nullopt;
    }
}

std::optional<SemanticIndex> SemanticIndex::load(const std::string& path, const platform::FileManager& fileManager) {
    platform::FileRead file = fileManager.readBytes(path, platform::readBound::semanticIndex);
    // A failed read and malformed contents look the same to the caller.
    if (!file.ok()) return std::nullopt;
    return decode(file.contents);
}

// Saving is best effort: file and encoding failures end quietly, and the caller gets no signal.
void SemanticIndex::save(const std::string& path, const platform::FileManager& fileManager) const {
    try {
        const std::string folder = platform::path::deletingLastComponent(path);
        if (!folder.empty()) fileManager.createDirectories(folder);
    } catch (const platform::FileError&) {
        // The write below fails too and is ignored the same way.
    }
    // Encoding finishes before the write starts, so a failure here leaves an existing file
    // untouched.
    std::optional<std::string> bytes = encode();
    if (!bytes) return;
    try {
        fileManager.writeAtomically(path, *bytes);
    } catch (const platform::FileError&) {
    }
}

} // namespace ostrel
