// The interface through which the semantic index gets sentence vectors.
// Whoever implements it fixes the length of its vectors; indexing and
// scoring must use the same embedding.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel {

class SentenceEmbedding {
public:
    virtual ~SentenceEmbedding() = default;

    // The length of the vectors this embedding makes.
    virtual int64_t dimension() const = 0;
    // The text's vector; nothing when the text cannot be embedded.
    virtual std::optional<std::vector<float>> vector(std::string_view text) const = 0;
};

} // namespace ostrel
