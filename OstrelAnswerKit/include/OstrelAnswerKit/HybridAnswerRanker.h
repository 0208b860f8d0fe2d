// Blends the keyword ranking of transcripts with the semantic index's
// per-meeting scores: both sides are normalised to 0...1 and mixed by
// `alpha`, and a few scoped meetings no keyword found but whose meaning is
// very close to the question are rescued into the list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "OstrelAnswerKit/SemanticIndex.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

struct HybridAnswerRanker {
    HybridAnswerRanker() = delete;

    using Hit = RankedTranscriptSearch::AnswerHit<std::string>;

    static constexpr double defaultAlpha = 0.3;          // semantic weight offered to callers
    static constexpr double rescueFloorAbsolute = 0.27;  // least raw cosine of a rescued meeting
    static constexpr double rescueFloorNormalized = 0.8; // least normalised semantic score
    static constexpr int64_t rescueLimit = 3;            // most meetings rescued per ranking

    // With no semantic scores, `lexicalHits` unchanged. Otherwise only scoped
    // meetings: lexical hits (unchanged records) and up to three rescued ones
    // (relevance 0, the best chunk as the one snippet), by combined score
    // (1 - alpha) * lexical + alpha * semantic, then later date, then smaller
    // id; a NaN combined score ranks last. Rescue candidates with equal raw
    // scores go by ascending id. An id repeated in `scoped` or `lexicalHits`
    // counts once, at its first place.
    static std::vector<Hit> rank(const std::vector<std::pair<std::string, TranscriptDocument>>& scoped,
                                 const std::vector<Hit>& lexicalHits,
                                 const std::map<std::string, SemanticDocScore>& semantic, double alpha);
};

} // namespace ostrel
