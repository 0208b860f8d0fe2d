// Fuzzes the semantic index file's decoder on any bytes: whatever decodes
// encodes to bytes that decode again and encode to the very same bytes. The
// same input, embedded as text, gives nothing or a finite unit vector.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OstrelAnswerKit/HashedFeatureEmbedding.h"
#include "OstrelAnswerKit/SemanticIndex.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (std::optional<ostrel::SemanticIndex> index = ostrel::SemanticIndex::decode(bytes)) {
        std::optional<std::string> encoded = index->encode();
        if (!encoded) std::abort();
        std::optional<ostrel::SemanticIndex> again = ostrel::SemanticIndex::decode(*encoded);
        if (!again) std::abort();
        if (again->encode() != encoded) std::abort();
        if (again->chunkCount() != index->chunkCount() || again->entries.size() != index->entries.size()) std::abort();
    }

    static const ostrel::HashedFeatureEmbedding embedding;
    const std::string text = ostrel::platform::text::repairUTF8(bytes);
    if (std::optional<std::vector<float>> vector = embedding.vector(text)) {
        if (static_cast<int64_t>(vector->size()) != embedding.dimension()) std::abort();
        double squares = 0;
        for (float value : *vector) {
            if (!std::isfinite(value)) std::abort();
            squares += static_cast<double>(value) * value;
        }
        if (std::fabs(squares - 1.0) > 1e-4) std::abort();
    }
    return 0;
}
