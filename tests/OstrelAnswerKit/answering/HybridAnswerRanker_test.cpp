// Hybrid ranking: normalisation, blending, rescue of close semantic matches,
// scope membership, tie order, repeated ids and NaN scores.
#include "OstrelAnswerKit/HybridAnswerRanker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel {
namespace {

using Hit = HybridAnswerRanker::Hit;
using Scoped = std::vector<std::pair<std::string, TranscriptDocument>>;

TranscriptDocument doc(const std::string& date) { return TranscriptDocument{.title = "T", .date = date}; }

Hit hit(const std::string& id, double relevance, const std::string& date = "2024-05-01") {
    return Hit{id, doc(date), 2, RankedTranscriptSearch::DocumentMatch{5, 2, {"keyword snippet"}}, relevance};
}

Scoped scopedOf(const std::vector<std::string>& ids, const std::string& date = "2024-05-01") {
    Scoped scoped;
    for (const std::string& id : ids) scoped.emplace_back(id, doc(date));
    return scoped;
}

std::vector<std::string> hitIDs(const std::vector<Hit>& hits) {
    std::vector<std::string> out;
    for (const Hit& h : hits) out.push_back(h.id);
    return out;
}

std::map<std::string, SemanticDocScore> semantic(std::vector<std::pair<std::string, double>> scores) {
    std::map<std::string, SemanticDocScore> out;
    for (auto& [id, score] : scores) out[id] = SemanticDocScore{score, "best chunk of " + id};
    return out;
}

TEST(HybridAnswerRankerTest, WithoutSemanticScoresLexicalHitsStand) {
    std::vector<Hit> lexical{hit("outside", 1), hit("b", 5)};
    EXPECT_EQ(HybridAnswerRanker::rank(scopedOf({"b"}), lexical, {}, 0.3), lexical);
}

TEST(HybridAnswerRankerTest, NormalisesAndBlends) {
    // Relevances 2, 4, 6 become 0, 0.5, 1; with alpha 0 only they count.
    std::vector<Hit> lexical{hit("low", 2), hit("mid", 4), hit("top", 6)};
    auto sem = semantic({{"low", 0.9}, {"mid", 0.1}, {"top", 0.1}});
    EXPECT_EQ(hitIDs(HybridAnswerRanker::rank(scopedOf({"low", "mid", "top"}), lexical, sem, 0.0)),
              (std::vector<std::string>{"top", "mid", "low"}));
    // With alpha 1 only the semantic side counts; mid and top tie at 0 and go by id.
    EXPECT_EQ(hitIDs(HybridAnswerRanker::rank(scopedOf({"low", "mid", "top"}), lexical, sem, 1.0)),
              (std::vector<std::string>{"low", "mid", "top"}));
    // 0.7 * 0.5 + 0.3 * 0 = 0.35 for mid beats 0.7 * 0 + 0.3 * 1 = 0.3 for low.
    EXPECT_EQ(hitIDs(HybridAnswerRanker::rank(scopedOf({"low", "mid", "top"}), lexical, sem, 0.3)),
              (std::vector<std::string>{"top", "mid", "low"}));

    // Hits come back unchanged.
    std::vector<Hit> one{hit("a", 3)};
    std::vector<Hit> ranked = HybridAnswerRanker::rank(scopedOf({"a"}), one, semantic({{"a", 0.5}}), 0.3);
    EXPECT_EQ(ranked, one);
}

TEST(HybridAnswerRankerTest, Rescue) {
    struct Case {
        const char* name;
        double raw;
        bool rescued;
    };
    // "anchor" at 0.33 and "floor" at 0.03 fix the bounds: raw 0.30 normalises to 0.9.
    const Case cases[] = {
        {"raw 0.30, normalised 0.9", 0.30, true}, {"raw 0.26", 0.26, false}, {"normalised 0.79", 0.267, false}};
    for (const Case& c : cases) {
        auto sem = semantic({{"anchor", 0.33}, {"floor", 0.03}, {"quiet", c.raw}});
        std::vector<Hit> out = HybridAnswerRanker::rank(scopedOf({"anchor", "quiet"}), {hit("anchor", 1)}, sem, 0.3);
        bool found = false;
        for (const Hit& h : out) {
            if (h.id != "quiet") continue;
            found = true;
            EXPECT_EQ(h.relevance, 0);
            EXPECT_EQ(h.matchedKeywords, 0);
            EXPECT_EQ(h.match, (RankedTranscriptSearch::DocumentMatch{0, 0, {"best chunk of quiet"}}));
            EXPECT_EQ(h.document, doc("2024-05-01"));
        }
        EXPECT_EQ(found, c.rescued) << c.name;
    }
    // The low-end bound: 0.26 raw stays out even at the top of its own range.
    EXPECT_TRUE(HybridAnswerRanker::rank(scopedOf({"q"}), {}, semantic({{"q", 0.26}}), 0.3).empty());
}

TEST(HybridAnswerRankerTest, RescuesAtMostThreeByRawScore) {
    auto sem =
        semantic({{"a", 0.50}, {"b", 0.95}, {"c", 0.94}, {"d", 0.93}, {"e", 0.93}, {"f", 0.92}, {"outside", 0.96}});
    // Nothing lexical: only rescued meetings, the three highest raw scores of
    // the five that qualify; d and e tie and the smaller id wins. "outside"
    // is not scoped, and "a" sets the low bound.
    std::vector<Hit> out = HybridAnswerRanker::rank(scopedOf({"a", "b", "c", "d", "e", "f"}), {}, sem, 0.3);
    EXPECT_EQ(hitIDs(out), (std::vector<std::string>{"b", "c", "d"}));
}

TEST(HybridAnswerRankerTest, OnlyScopedMeetingsOnceThereAreScores) {
    std::vector<Hit> lexical{hit("outside", 10), hit("in", 1)};
    auto sem = semantic({{"in", 0.1}, {"other", 0.05}});
    EXPECT_EQ(hitIDs(HybridAnswerRanker::rank(scopedOf({"in", "unmatched"}), lexical, sem, 0.3)),
              std::vector<std::string>{"in"});
    EXPECT_TRUE(HybridAnswerRanker::rank({}, lexical, sem, 0.3).empty());
}

TEST(HybridAnswerRankerTest, TiesGoToLaterDateThenSmallerID) {
    Scoped scoped{{"b-old", doc("2024-04-01")}, {"z-new", doc("2024-05-02")}, {"a-old", doc("2024-04-01")}};
    std::vector<Hit> lexical{hit("b-old", 1, "2024-04-01"), hit("z-new", 1, "2024-05-02"),
                             hit("a-old", 1, "2024-04-01")};
    EXPECT_EQ(hitIDs(HybridAnswerRanker::rank(scoped, lexical, semantic({{"x", 0.5}}), 0.3)),
              (std::vector<std::string>{"z-new", "a-old", "b-old"}));
}

TEST(HybridAnswerRankerTest, RepeatedIDsCountOnceAtTheirFirstPlace) {
    Scoped scoped = scopedOf({"a", "b", "a"});
    std::vector<Hit> lexical{hit("a", 6), hit("b", 2), hit("a", 0)};
    std::vector<Hit> out = HybridAnswerRanker::rank(scoped, lexical, semantic({{"a", 0.1}, {"b", 0.1}}), 0.3);
    ASSERT_EQ(hitIDs(out), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(out[0].relevance, 6);
}

TEST(HybridAnswerRankerTest, NaNScoresRankLast) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Hit> lexical{hit("infinite", inf), hit("one", 1), hit("two", 2), hit("nan", NAN)};
    std::vector<Hit> out =
        HybridAnswerRanker::rank(scopedOf({"nan", "infinite", "one", "two"}), lexical, semantic({{"one", 0.5}}), 0.3);
    EXPECT_EQ(hitIDs(out), (std::vector<std::string>{"one", "two", "infinite", "nan"}));
    // A NaN weight makes every score NaN; the order still holds: date, then id.
    std::vector<Hit> all = HybridAnswerRanker::rank(scopedOf({"two", "one"}), {hit("two", 2), hit("one", 1)},
                                                    semantic({{"one", 0.5}}), NAN);
    EXPECT_EQ(hitIDs(all), (std::vector<std::string>{"one", "two"}));
}

} // namespace
} // namespace ostrel
