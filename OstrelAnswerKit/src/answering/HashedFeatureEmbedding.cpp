// The hashed bag-of-features embedding.
#include "OstrelAnswerKit/HashedFeatureEmbedding.h"

#include <cmath>
#include <string>

#include "FoldedForm.h"
#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;

// Turns text into a fixed-length unit vector without any trained model. The folded input is cut
// into alphanumeric runs, and each run adds one whole-word feature and a set of three-character
// features to a shared array of sums, which is finally divided by its Euclidean length. A
// feature's hash picks both its slot, by remainder, and its sign, by the top bit, so two features
// that land in one slot may cancel instead of always adding up.
void addFeature(std::vector<double>& sums, std::string_view feature, double weight) {
    const uint64_t h = platform::fnv1a64(feature);
    const double signedWeight = (h >> 63) != 0 ? -weight : weight;
    sums[h % HashedFeatureEmbedding::buckets] += signedWeight;
}

void addToken(std::vector<double>& sums, const std::vector<char32_t>& token) {
    // The "w" and "c" prefixes keep a whole word apart from a trigram with the same letters.
    addFeature(sums, "w" + text::fromCodePoints(token), 1.0);
    std::vector<char32_t> marked;
    marked.reserve(token.size() + 2);
    marked.push_back(U'<');
    marked.insert(marked.end(), token.begin(), token.end());
    marked.push_back(U'>');
    // With the two markers a token of n characters gives n trigrams, so even a single letter gives
    // one, and letters at the edge of a word hash differently from the same letters inside it.
    for (size_t i = 0; i + 3 <= marked.size(); ++i) {
        addFeature(sums, "c" + text::fromCodePoints({marked[i], marked[i + 1], marked[i + 2]}), 0.5);
    }
}

} // namespace

std::optional<std::vector<float>> HashedFeatureEmbedding::vector(std::string_view input) const {
    std::vector<double> sums(buckets, 0.0);
    bool anyToken = false;
    std::vector<char32_t> token;
    for (char32_t c : text::codePoints(answerkit::foldedForm(input))) {
        if (text::isAlphanumeric(c)) {
            token.push_back(c);
            continue;
        }
        if (!token.empty()) {
            addToken(sums, token);
            anyToken = true;
            token.clear();
        }
    }
    // A token that runs to the end of the input has no separator after it to flush it.
    if (!token.empty()) {
        addToken(sums, token);
        anyToken = true;
    }
    if (!anyToken) return std::nullopt;
    double squares = 0;
    for (double value : sums) squares += value * value;
    // Signed weights can cancel to zero in every slot, which would make the division below
    // meaningless.
    if (!(squares > 0)) return std::nullopt;
    const double norm = std::sqrt(squares);
    std::vector<float> out(buckets);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(sums[i] / norm);
    return out;
}

} // namespace ostrel
