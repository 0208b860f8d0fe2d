// The semantic index: every indexed transcript cut into short chunks with one
// sentence vector per chunk, so a question can be scored against meetings by
// meaning. Entries are rebuilt only when a document's content hash changes,
// so the host may update every transcript on every pass. The index is kept in
// one JSON file of the host's choosing (docs/formats/semantic-index.md).
// Nothing here reports an error.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/SentenceEmbedding.h"
#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelPlatform/FileSystem.h"

namespace ostrel {

// A meeting's best cosine similarity with a question, and that chunk's text.
struct SemanticDocScore {
    double score = 0;
    std::string bestChunk;
    bool operator==(const SemanticDocScore&) const = default;
};

struct SemanticIndex {
    struct Chunk {
        std::string text;          // exactly as embedded
        std::vector<float> vector; // as the embedding returned it, not normalised
        // Element by element as floats (so a NaN element never compares equal).
        bool operator==(const Chunk&) const = default;
    };

    struct Entry {
        std::string contentHash;   // contentHash() of the document, decimal
        std::vector<Chunk> chunks; // in chunkTexts() order; texts without a vector left out
        bool operator==(const Entry&) const = default;
    };

    // Keyed by the host's document id, which the index never interprets.
    std::map<std::string, Entry> entries;

    bool operator==(const SemanticIndex&) const = default;

    bool isEmpty() const { return entries.empty(); }
    size_t chunkCount() const;

    // The header "<title>. With <participants joined by ", ">.", then windows
    // of 1 to 3 consecutive turn texts of at most 80 words (a longer turn
    // stands alone), joined by spaces. Words are split at spaces only.
    static std::vector<std::string> chunkTexts(const TranscriptDocument& document);
    // 64-bit FNV-1a over the title, the participants, and each turn's speaker
    // and text, each followed by a line feed; unsigned decimal.
    static std::string contentHash(const TranscriptDocument& document);

    // Builds or rebuilds the document's entry and returns true; returns false
    // and calls nothing when the stored entry carries the same content hash.
    // When the embedding gives no vector for any chunk, nothing changes (an
    // earlier entry stays) and the result is false, so a later pass retries.
    // An id or chunk text that is not valid UTF-8 (a Linux file name may hold
    // any bytes) is refused before the embedding is asked: false, and the
    // document's earlier entry is dropped, so no entry can keep save from
    // writing the file and none goes on citing text the document lost.
    bool update(const std::string& docID, const TranscriptDocument& document, const SentenceEmbedding& embedding);
    // Removes every entry whose id is not kept.
    void prune(const std::set<std::string>& keeping);
    // Each document's best chunk by cosine with the question's vector; chunks
    // of another length, of zero length or with a NaN cosine are passed over,
    // and a document whose best cosine is -1 is absent. Empty when the
    // question gets no vector or a zero one.
    std::map<std::string, SemanticDocScore> scores(std::string_view question, const SentenceEmbedding& embedding) const;

    // Nothing when the file is missing or unreadable or does not decode.
    static std::optional<SemanticIndex> load(const std::string& path,
                                             const platform::FileManager& fileManager = platform::files());
    // Creates missing folders and writes atomically; every failure is ignored.
    void save(const std::string& path, const platform::FileManager& fileManager = platform::files()) const;

    // The file's bytes; nothing when a text is not valid UTF-8.
    std::optional<std::string> encode() const;
    // Nothing for anything but a well-formed index file.
    static std::optional<SemanticIndex> decode(std::string_view bytes);
};

} // namespace ostrel
