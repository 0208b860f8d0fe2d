// Hybrid ranking: min-max normalisation of both sides, rescue of close
// semantic matches, and the blended order.
#include "OstrelAnswerKit/HybridAnswerRanker.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ostrel {

namespace {

using Hit = HybridAnswerRanker::Hit;

// Min-max over the values that are numbers; equal values (or a single one)
// all become 1. A NaN stays NaN, so it ranks last instead of scrambling the
// bounds for everyone else.
std::map<std::string, double> normalized(const std::map<std::string, double>& values) {
    bool any = false;
    double least = 0;
    double greatest = 0;
    for (const auto& [id, value] : values) {
        if (std::isnan(value)) continue;
        // The first number sets both bounds, so the starting zeros never count as values; without
        // this, scores that are all positive would get 0 as their least.
        if (!any || value < least) least = value;
        if (!any || value > greatest) greatest = value;
        any = true;
    }
    std::map<std::string, double> out;
    for (const auto& [id, value] : values) {
        // The values 2, 4 and 6 become 0, 0.5 and 1. A NaN passes through the arithmetic of the
        // first branch unchanged, so only the second branch has to test for it.
        out[id] = any && least < greatest ? (value - least) / (greatest - least) : (std::isnan(value) ? value : 1.0);
    }
    return out;
}

double valueOr(const std::map<std::string, double>& values, const std::string& id, double fallback) {
    auto found = values.find(id);
    return found == values.end() ? fallback : found->second;
}

struct RankedHit {
    Hit hit;
    double combined;
};

} // namespace

// Blends two score sets that are first brought to the same 0 to 1 range. Only ids in the scoped
// list can come out: a lexical hit outside it is dropped, and a document without a lexical hit
// needs to be rescued. With no semantic scores at all the lexical hits are returned untouched,
// without the scope filter or a new sort.
std::vector<Hit> HybridAnswerRanker::rank(const std::vector<std::pair<std::string, TranscriptDocument>>& scoped,
                                          const std::vector<Hit>& lexicalHits,
                                          const std::map<std::string, SemanticDocScore>& semantic, double alpha) {
    if (semantic.empty()) return lexicalHits;

    std::map<std::string, double> lexicalRaw;
    std::map<std::string, const Hit*> lexicalByID;
    for (const Hit& hit : lexicalHits) {
        // For a repeated id the first hit wins. The map holds pointers into lexicalHits, so that
        // vector must not change while this runs.
        if (lexicalByID.emplace(hit.id, &hit).second) lexicalRaw[hit.id] = hit.relevance;
    }
    std::map<std::string, double> semanticRaw;
    for (const auto& [id, score] : semantic) semanticRaw[id] = score.score;
    const std::map<std::string, double> lexical = normalized(lexicalRaw);
    const std::map<std::string, double> semanticNormalized = normalized(semanticRaw);

    std::set<std::string> scopedIDs;
    for (const auto& item : scoped) scopedIDs.insert(item.first);

    std::vector<std::pair<double, std::string>> candidates;
    for (const auto& [id, score] : semantic) {
        if (lexicalByID.count(id) > 0 || scopedIDs.count(id) == 0) continue;
        // Both floors are needed: the best of a poor set still normalises to 1, so only the raw
        // score shows whether it is close in itself. A NaN score fails the comparison and never
        // reaches the sort below.
        if (score.score >= rescueFloorAbsolute && semanticNormalized.at(id) >= rescueFloorNormalized) {
            candidates.emplace_back(score.score, id);
        }
    }
    // The id breaks ties, so the cut at the limit picks the same documents on each run.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second < b.second;
    });
    std::set<std::string> rescued;
    for (const auto& candidate : candidates) {
        if (static_cast<int64_t>(rescued.size()) >= rescueLimit) break;
        rescued.insert(candidate.second);
    }

    std::vector<RankedHit> kept;
    std::set<std::string> seen;
    for (const auto& [id, document] : scoped) {
        if (!seen.insert(id).second) continue;
        // A missing side counts as 0. With alpha 0.25, a lexical 0.8 and a semantic 0.4 give 0.6 +
        // 0.1 = 0.7.
        const double combined = (1 - alpha) * valueOr(lexical, id, 0) + alpha * valueOr(semanticNormalized, id, 0);
        if (auto hit = lexicalByID.find(id); hit != lexicalByID.end()) {
            kept.push_back(RankedHit{*hit->second, combined});
        } else if (rescued.count(id) > 0) {
            // Rescued ids come from the semantic map, so the lookup cannot fail. The made hit has
            // no lexical relevance and carries the best chunk in its match.
            Hit made{id, document, 0, RankedTranscriptSearch::DocumentMatch{0, 0, {semantic.at(id).bestChunk}}, 0};
            kept.push_back(RankedHit{std::move(made), combined});
        }
    }
    std::sort(kept.begin(), kept.end(), [](const RankedHit& a, const RankedHit& b) {
        // NaN is handled before any comparison of values, because std::sort needs a consistent
        // order and NaN compares false with everything. Ids are unique here, so the last line
        // settles every remaining tie.
        const bool aNaN = std::isnan(a.combined);
        const bool bNaN = std::isnan(b.combined);
        if (aNaN != bNaN) return bNaN;
        if (!aNaN && a.combined != b.combined) return a.combined > b.combined;
        if (a.hit.document.date != b.hit.document.date) return a.hit.document.date > b.hit.document.date;
        return a.hit.id < b.hit.id;
    });
    std::vector<Hit> out;
    out.reserve(kept.size());
    for (RankedHit& scored : kept) out.push_back(std::move(scored.hit));
    return out;
}

} // namespace ostrel
