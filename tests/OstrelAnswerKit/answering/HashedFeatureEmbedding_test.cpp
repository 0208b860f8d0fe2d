// The hashed bag-of-features embedding: what it refuses, unit vectors, that
// shared words bring texts closer, and the frozen scheme's exact vector.
#include "OstrelAnswerKit/HashedFeatureEmbedding.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel {
namespace {

double cosine(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0;
    for (size_t i = 0; i < a.size(); ++i) dot += static_cast<double>(a[i]) * b[i];
    return dot;
}

TEST(HashedFeatureEmbeddingTest, NothingWithoutTokens) {
    HashedFeatureEmbedding embedding;
    EXPECT_EQ(embedding.dimension(), 256);
    for (const char* text : {"", "   ", "  \u2026  ", "?!", "\n\t", "\U0001F600"}) {
        EXPECT_EQ(embedding.vector(text), std::nullopt) << text;
    }
}

TEST(HashedFeatureEmbeddingTest, UnitVectorsCloserForSharedWords) {
    HashedFeatureEmbedding embedding;
    auto budget = embedding.vector("budget review");
    auto reworded = embedding.vector("review of the budget");
    auto lunch = embedding.vector("lunch plans on friday");
    ASSERT_TRUE(budget && reworded && lunch);
    for (const auto* v : {&*budget, &*reworded, &*lunch}) {
        ASSERT_EQ(v->size(), 256u);
        EXPECT_NEAR(cosine(*v, *v), 1.0, 1e-5);
    }
    EXPECT_GT(cosine(*budget, *reworded), cosine(*budget, *lunch) + 0.3);
    // Case and diacritics are folded away.
    EXPECT_EQ(embedding.vector("BUDGET R\u00c9VIEW"), budget);
    EXPECT_EQ(embedding.vector("budget, review!"), budget);
}

// Stored indexes keep their vectors, so the scheme must never drift.
TEST(HashedFeatureEmbeddingTest, FrozenScheme) {
    HashedFeatureEmbedding embedding;
    std::optional<std::vector<float>> v = embedding.vector("Go 2x");
    ASSERT_TRUE(v.has_value());
    std::vector<std::pair<size_t, float>> nonZero;
    for (size_t i = 0; i < v->size(); ++i) {
        if ((*v)[i] != 0) nonZero.emplace_back(i, (*v)[i]);
    }
    // Features: "wgo" and "w2x" (1.0), "c<go", "cgo>", "c<2x" and "c2x>" (0.5),
    // no two in one bucket; the norm is the square root of 3.
    const std::vector<std::pair<size_t, float>> golden = {{98, 0.2886751f},   {124, 0.5773503f}, {136, -0.2886751f},
                                                          {154, -0.2886751f}, {196, 0.5773503f}, {240, -0.2886751f}};
    ASSERT_EQ(nonZero.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i) {
        EXPECT_EQ(nonZero[i].first, golden[i].first) << i;
        EXPECT_FLOAT_EQ(nonZero[i].second, golden[i].second) << i;
    }
}

} // namespace
} // namespace ostrel
