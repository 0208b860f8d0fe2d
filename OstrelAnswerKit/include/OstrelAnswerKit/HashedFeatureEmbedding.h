// A deterministic stand-in sentence embedding: a hashed bag of words and
// character trigrams. It is not a model of meaning; it makes texts that share
// words and word pieces close, which is what a host without a platform
// sentence embedding can offer the semantic index.
//
// The scheme is frozen, because stored indexes keep their vectors: fold the
// text (case and diacritics, then lower-case); tokens are maximal runs of
// letters (with their combining marks) and number characters; each token adds
// 1.0, and each trigram of code points of "<" + token + ">" adds 0.5, to
// bucket h mod 256, where h is the 64-bit FNV-1a of "w" + token or
// "c" + trigram, negated when h's top bit is set; the vector is then scaled to
// unit length (norm taken in double, elements rounded to float).
#pragma once

#include "OstrelAnswerKit/SentenceEmbedding.h"

namespace ostrel {

class HashedFeatureEmbedding final : public SentenceEmbedding {
public:
    static constexpr int64_t buckets = 256;

    int64_t dimension() const override { return buckets; }
    // Nothing for a text without tokens, or whose features cancel out.
    std::optional<std::vector<float>> vector(std::string_view text) const override;
};

} // namespace ostrel
