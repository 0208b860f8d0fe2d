// answerRank against a plain reference kept here: every field tokenised
// whole and every keyword counted in the token list, no rule-out, over
// generated transcripts and texts that fold, decompose or break UTF-8.
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::QueryTokenizer;
using ostrel::TranscriptDocument;
using Search = ostrel::RankedTranscriptSearch;
using Items = std::vector<std::pair<std::string, TranscriptDocument>>;

struct ReferenceHit {
    std::string id;
    int64_t matchedKeywords = 0;
    int64_t matchingTurns = 0;
    int64_t score = 0;
    double relevance = 0;
};

std::vector<ReferenceHit> reference(const Items& items, std::string_view question, double k) {
    std::vector<std::vector<std::string>> keywords;
    for (const std::string& keyword : QueryTokenizer::keywords(question)) {
        std::vector<std::string> stems;
        for (const std::string& piece : ostrel::platform::text::split(keyword, " "))
            if (!piece.empty()) stems.push_back(piece);
        keywords.push_back(std::move(stems));
    }
    std::vector<ReferenceHit> hits;
    if (keywords.empty()) return hits;
    auto count = [](const std::vector<std::string>& keyword, const std::string& field) {
        return static_cast<double>(QueryTokenizer::count(keyword, QueryTokenizer::tokens(field)));
    };
    struct Evidence {
        double tf = 0;
        std::vector<bool> turns;
        bool title = false;
        bool participant = false;
    };
    std::vector<std::vector<Evidence>> all;
    std::vector<double> frequency(keywords.size(), 0);
    for (const auto& [id, document] : items) {
        std::vector<Evidence> perKeyword;
        for (size_t w = 0; w < keywords.size(); ++w) {
            Evidence e;
            for (const auto& turn : document.turns) {
                double n = count(keywords[w], turn.text);
                e.turns.push_back(n > 0);
                e.tf += n;
            }
            for (const std::string* field :
                 {&document.notes, &document.summary, &document.actionItems, &document.keyMoments})
                e.tf += count(keywords[w], *field);
            double inTitle = count(keywords[w], document.title);
            e.title = inTitle > 0;
            e.tf += Search::titleTermWeight * inTitle;
            double inNames = 0;
            for (const std::string& name : document.participants) inNames += count(keywords[w], name);
            e.participant = inNames > 0;
            e.tf += Search::participantTermWeight * inNames;
            if (e.tf > 0) ++frequency[w];
            perKeyword.push_back(std::move(e));
        }
        all.push_back(std::move(perKeyword));
    }
    const double n = static_cast<double>(items.size());
    for (size_t d = 0; d < items.size(); ++d) {
        ReferenceHit hit;
        hit.id = items[d].first;
        std::vector<bool> turns(items[d].second.turns.size(), false);
        bool title = false;
        bool participant = false;
        for (size_t w = 0; w < keywords.size(); ++w) {
            const Evidence& e = all[d][w];
            if (!(e.tf > 0)) continue;
            ++hit.matchedKeywords;
            double weight = 1 + std::log((n + 1) / (frequency[w] + 1));
            hit.relevance += weight * e.tf * (k + 1) / (e.tf + k);
            for (size_t t = 0; t < turns.size(); ++t) turns[t] = turns[t] || e.turns[t];
            title = title || e.title;
            participant = participant || e.participant;
        }
        if (hit.matchedKeywords == 0) continue;
        for (bool t : turns) hit.matchingTurns += t ? 1 : 0;
        hit.score = hit.matchingTurns + (title ? Search::titleBonus : 0) + (participant ? Search::participantBonus : 0);
        hits.push_back(std::move(hit));
    }
    return hits;
}

// Words that stem, fold, decompose, split or break: each may or may not
// meet a question's keyword only through the tokenizer's rules.
const std::vector<std::string> vocabulary = {
    "pricing",
    "prices",
    "price",
    "policies",
    "policy",
    "budget",
    "budgets",
    "Straße",
    "STRASSE",
    "strasse",
    "café",
    "cafe\xcc\x81",
    "CAFE",
    "naïve",
    "nai\xcc\x88ve",
    "🚀",
    "launch🚀",
    "one-on-one",
    "1:1",
    "one on one",
    "1o1s",
    "roadmap's",
    "road-map",
    "\xff\xfe",
    "broken\xc3",
    "\xef\xbb\xbfstart",
    "line\r\nbreak",
    "İstanbul",
    "istanbul",
    "ﬁnance",
    "finance",
    "hiring",
    "hire",
    "the",
    "and",
    "Q3",
    "x",
    "déjà vu",
    "deja vu",
    "Ω",
    "ohm",
    "\"quoted\"",
};

std::string sentence(std::mt19937& random, size_t words) {
    std::uniform_int_distribution<size_t> pick(0, vocabulary.size() - 1);
    std::string out;
    for (size_t i = 0; i < words; ++i) {
        if (!out.empty()) out += (random() % 7 == 0) ? "\r\n" : " ";
        out += vocabulary[pick(random)];
    }
    return out;
}

Items generated(unsigned seed, size_t count) {
    std::mt19937 random(seed);
    Items items;
    for (size_t i = 0; i < count; ++i) {
        TranscriptDocument document;
        document.title = sentence(random, random() % 4);
        document.date = "2026-0" + std::to_string(1 + random() % 9) + "-1" + std::to_string(random() % 10);
        for (size_t p = random() % 3; p > 0; --p) document.participants.push_back(sentence(random, 1 + random() % 2));
        for (size_t t = random() % 6; t > 0; --t)
            document.turns.push_back({sentence(random, 1), sentence(random, random() % 12)});
        if (random() % 2) document.notes = sentence(random, random() % 8);
        if (random() % 3 == 0) document.summary = sentence(random, random() % 8);
        if (random() % 4 == 0) document.actionItems = sentence(random, random() % 5);
        if (random() % 5 == 0) document.keyMoments = sentence(random, random() % 5);
        items.push_back({"m" + std::to_string(i), std::move(document)});
    }
    return items;
}

TEST(AnswerRankDifferential, MatchesThePlainReferenceOverGeneratedTranscripts) {
    const std::vector<std::string> questions = {
        "pricing",           "what about the policies",
        "Strasse café",      "CAFÉ naive",
        "one-on-one",        "1:1 budget",
        "\"road map\"",      "\"deja vu\" hiring",
        "launch 🚀",          "ﬁnance İstanbul",
        "\"price policy\"",  "ohm Ω",
        "the and",           "x",
        "broken start line", "\"one on one\" prices",
    };
    Search::AnswerRankOptions options;
    options.useIDF = true;
    options.tfSaturationK = 1.2;
    for (unsigned seed : {1u, 2u, 3u}) {
        const Items items = generated(seed, 60);
        for (const std::string& question : questions) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", question " + question);
            const Search::ScopedAnswerResult result =
                Search::answerRank(items, question, ostrel::AnswerScope::all(), options);
            std::vector<ReferenceHit> expected = reference(items, question, options.tfSaturationK);
            ASSERT_EQ(result.hits.size(), expected.size());
            for (const auto& hit : result.hits) {
                auto found = std::find_if(expected.begin(), expected.end(),
                                          [&](const ReferenceHit& e) { return e.id == hit.id; });
                ASSERT_NE(found, expected.end()) << hit.id;
                EXPECT_EQ(hit.matchedKeywords, found->matchedKeywords) << hit.id;
                EXPECT_EQ(hit.match.matchingTurns, found->matchingTurns) << hit.id;
                EXPECT_EQ(hit.match.score, found->score) << hit.id;
                EXPECT_NEAR(hit.relevance, found->relevance, 1e-9 * std::max(1.0, found->relevance)) << hit.id;
            }
            for (size_t i = 1; i < result.hits.size(); ++i)
                EXPECT_GE(result.hits[i - 1].relevance, result.hits[i].relevance);

            // Handing the transcripts over gives the same hits, documents included.
            Items copy = items;
            EXPECT_EQ(Search::answerRank(std::move(copy), question, ostrel::AnswerScope::all(), options), result);
        }
    }
}

} // namespace
