// answerRank against the plain reference (every field tokenised whole and
// every keyword counted in the token list, no rule-out), and the ranker that
// takes transcripts one at a time against answerRank, over generated
// transcripts and texts that fold, decompose or break UTF-8.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AnswerRankReference.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/OwnTranscriptScan.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::QueryTokenizer;
using ostrel::TranscriptDocument;
using Search = ostrel::RankedTranscriptSearch;
using Items = std::vector<std::pair<std::string, TranscriptDocument>>;

using ReferenceHit = ostrel::testing::ReferenceAnswerHit;

std::vector<ReferenceHit> reference(const Items& items, std::string_view question, double k) {
    return ostrel::testing::referenceAnswerRank(items, question, k);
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

// Speakers the participation boost counts, start times that reorder the
// scan, and dates that tie, over the generated transcripts.
Items withScanDetails(Items items, unsigned seed) {
    std::mt19937 random(seed);
    for (auto& [id, document] : items) {
        for (auto& turn : document.turns) {
            if (random() % 3 == 0) turn.speaker = random() % 2 ? "Me" : "You";
        }
        if (random() % 3 == 0) document.startedAt = document.date + "T0" + std::to_string(random() % 10) + ":00";
        if (random() % 5 == 0) document.date = "2025-12-3" + std::to_string(random() % 2);
    }
    return items;
}

std::vector<Search::AnswerHit<std::string>> firstOf(std::vector<Search::AnswerHit<std::string>> hits, size_t limit) {
    if (hits.size() > limit) hits.resize(limit);
    return hits;
}

// Every factor the ranker's dropping has to respect.
Search::AnswerRankOptions everyFactor() {
    Search::AnswerRankOptions options;
    options.useIDF = true;
    options.tfSaturationK = 1.5;
    options.recencyHalfLifeDays = 30;
    options.participation = Search::ParticipationBoost{{"Me", "You"}, 0.6, 2};
    options.unmatchedMassLimit = 0.5;
    options.now = ostrel::platform::Calendar::utc().date(2026, 12, 14).value();
    return options;
}

TEST(AnswerRankDifferential, RankerKeepsOnlyWhatReachesThePageAndGivesItsHitsExactly) {
    const std::vector<std::string> questions = {
        "pricing",
        "what about the policies budget",
        "Strasse café hiring",
        "\"price policy\" finance",
        "1:1 Q3",
        "prices budgets hire",
        "the and",
        "launch 🚀 naïve x",
    };
    Search::AnswerRankOptions full = everyFactor();
    Search::AnswerRankOptions unsaturated = full; // every positive count gives the same term
    unsaturated.tfSaturationK = 0;
    unsaturated.recencyHalfLifeDays = std::nullopt;
    Search::AnswerRankOptions lowered = full; // a factor below 1 switches the dropping off
    lowered.participation->boost = -0.5;
    Search::AnswerRankOptions plain;

    for (unsigned seed : {4u, 5u}) {
        const Items items = withScanDetails(generated(seed, 150), seed);
        Items scanOrder = items;
        ostrel::OwnTranscriptScan::sortNewestFirst(scanOrder);
        for (const auto* options : {&full, &unsaturated, &lowered, &plain}) {
            for (const std::string& question : questions) {
                const auto expected = Search::answerRank(items, question, ostrel::AnswerScope::all(), *options);
                const auto expectedScan = Search::answerRank(scanOrder, question, ostrel::AnswerScope::all(), *options);
                for (size_t limit : {size_t{0}, size_t{1}, size_t{3}, size_t{5}, SIZE_MAX}) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", question " + question + ", limit " +
                                 std::to_string(limit));
                    using Ranker = Search::AnswerRanker;
                    Ranker added(question, *options, limit);
                    Ranker newest(question, *options, limit, Ranker::Order::newestFirst);
                    for (const auto& [id, document] : items) {
                        added.add(id, TranscriptDocument(document));
                        newest.add(id, TranscriptDocument(document));
                    }
                    // The scan's order ranks the same whatever order the
                    // transcripts come in: the answer walk reads names last first.
                    Ranker backwards(question, *options, limit, Ranker::Order::newestFirst);
                    for (auto it = items.rbegin(); it != items.rend(); ++it) {
                        backwards.add(it->first, TranscriptDocument(it->second));
                    }
                    const Ranker::Result byAdded = added.finish();
                    const Ranker::Result byScan = newest.finish();
                    EXPECT_EQ(byAdded.hits, firstOf(expected.hits, limit));
                    EXPECT_EQ(byScan.hits, firstOf(expectedScan.hits, limit));
                    EXPECT_EQ(backwards.finish(), byScan);
                    for (const Ranker::Result* result : {&byAdded, &byScan}) {
                        EXPECT_EQ(result->scannedCount, expected.scannedCount);
                        EXPECT_EQ(result->totalMatched, expected.totalMatched());
                    }
                }
            }
        }
    }
}

// The answer walk reads a folder's names from the last to the first, so the
// scan's order must rank the same whatever order the transcripts come in,
// also where copies of a transcript under other ids tie on everything but
// the id, and where the dropping meets them in any order.
TEST(AnswerRankDifferential, RankerInScanOrderHangsOnNoOrderOfAdding) {
    Items items = withScanDetails(generated(6, 40), 6);
    for (size_t i = 0, n = items.size(); i < n; ++i) {
        items.emplace_back((i % 2 ? "a" : "z") + items[i].first, items[i].second);
    }
    Items scanOrder = items;
    ostrel::OwnTranscriptScan::sortNewestFirst(scanOrder);
    const Search::AnswerRankOptions options = everyFactor();
    std::mt19937 random(6);
    for (const std::string question : {"pricing", "what about the policies budget", "prices budgets hire"}) {
        const auto expected = Search::answerRank(scanOrder, question, ostrel::AnswerScope::all(), options);
        for (size_t limit : {size_t{1}, size_t{2}, size_t{3}, size_t{8}}) {
            SCOPED_TRACE(question + ", limit " + std::to_string(limit));
            using Ranker = Search::AnswerRanker;
            Items order = items;
            for (int shuffle = 0; shuffle < 6; ++shuffle) {
                if (shuffle == 1) std::reverse(order.begin(), order.end());
                if (shuffle > 1) std::shuffle(order.begin(), order.end(), random);
                Ranker ranker(question, options, limit, Ranker::Order::newestFirst);
                for (const auto& [id, document] : order) ranker.add(id, TranscriptDocument(document));
                const Ranker::Result result = ranker.finish();
                EXPECT_EQ(result.hits, firstOf(expected.hits, limit)) << "order " << shuffle;
                EXPECT_EQ(result.totalMatched, expected.totalMatched());
            }
        }
    }
}

// A caller that parses every file into one document hands the ranker that
// same document again and again: what the ranker keeps must be its own copy.
TEST(AnswerRankDifferential, RankerFedOneReusedDocumentKeepsItsOwnCopies) {
    Search::AnswerRankOptions options;
    options.useIDF = true;
    options.tfSaturationK = 1.5;
    options.recencyHalfLifeDays = 30;
    options.participation = Search::ParticipationBoost{{"Me", "You"}, 0.6, 2};
    options.now = ostrel::platform::Calendar::utc().date(2026, 12, 14).value();
    const Items items = withScanDetails(generated(6, 120), 6);
    using Ranker = Search::AnswerRanker;
    for (const std::string question : {"pricing budget", "\"price policy\" hiring", "finance Q3"}) {
        for (Ranker::Order order : {Ranker::Order::added, Ranker::Order::newestFirst}) {
            for (size_t limit : {size_t{1}, size_t{5}, SIZE_MAX}) {
                SCOPED_TRACE(question + ", limit " + std::to_string(limit));
                Ranker moved(question, options, limit, order);
                Ranker copied(question, options, limit, order);
                TranscriptDocument reused;
                for (const auto& [id, document] : items) {
                    moved.add(id, TranscriptDocument(document));
                    reused = document;
                    copied.add(id, reused);
                }
                reused = TranscriptDocument{};
                const Ranker::Result expected = moved.finish();
                EXPECT_FALSE(expected.hits.empty());
                EXPECT_EQ(copied.finish(), expected);
            }
        }
    }
}

// A file's text rules a transcript out only when no field parsed from it
// holds a keyword, also where folding makes the letters: a ligature, an
// accent, a sharp s or a dotted capital I (a fullwidth letter stays apart).
TEST(AnswerRankDifferential, FileTextRulesOutOnlyTranscriptsThatHoldNoKeyword) {
    struct Case {
        const char* question;
        const char* text;
        bool mayMatch;
    };
    const Case cases[] = {
        {"pricing", "---\ntitle: Sync\n---\n**Me:** the price is fine", true},
        {"pricing", "---\ntitle: Sync\n---\n**Me:** the budget is fine", false},
        {"pricing", "**Zo\u00EB:** the budget, caf\u00E9 and na\u00EFve", false},
        {"finance", "**Zo\u00EB:** the \uFB01nance plan", true},
        {"finance", "**Zo\u00EB:** a \uFB01ne plan", false},
        {"cafe", "**Me:** we met at the caf\u00E9", true},
        {"cafe", "**Me:** we met at the cafe\u0301 again", true},
        {"strasse", "**Me:** Stra\u00DFe", true},
        {"roadmap", "**Me:** \uFF32\uFF4F\uFF41\uFF44\uFF4D\uFF41\uFF50", false},
        {"istanbul", "**Me:** \u0130stanbul", true},
        {"deja vu", "title: D\u00E9j\u00E0 vu", true},
        {"zephyrine", "**Tom\u00E1s Ib\u00E1\u00F1ez:** a zephyr, no more", false},
        {"zephyrine", "**Tom\u00E1s Ib\u00E1\u00F1ez:** ZEPHYRINE", true},
    };
    Search::AnswerRankOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.question) + " in " + c.text);
        size_t held = 0;
        for (const std::string& keyword : QueryTokenizer::keywords(c.question)) {
            held += QueryTokenizer::count(ostrel::platform::text::split(keyword, " "), QueryTokenizer::tokens(c.text));
        }
        EXPECT_EQ(held > 0, c.mayMatch);
        EXPECT_EQ(Search::AnswerRanker(c.question, options, 5).mayMatch(c.text), c.mayMatch);
    }
}

// Fed file texts, the ranker gives the hits it gives for their parsed
// documents: whether it skips the texts that cannot hold a keyword, keeps
// the texts of what it keeps, or keeps fingerprints and reads the hits again.
TEST(AnswerRankDifferential, RankerFedFileTextsGivesTheHitsOfTheirDocuments) {
    const Search::AnswerRankOptions options = everyFactor();
    std::map<std::string, std::string> files;
    Items parsed;
    for (const auto& [id, document] : withScanDetails(generated(7, 150), 7)) {
        const std::string text = ostrel::testing::transcriptMarkdown(document);
        std::optional<TranscriptDocument> read = ostrel::MarkdownTranscriptParser::parse(text);
        ASSERT_TRUE(read.has_value()) << text;
        files[id] = text;
        parsed.emplace_back(id, std::move(*read));
    }
    using Ranker = Search::AnswerRanker;
    const auto readFile = [&](const std::string& id) -> std::optional<std::string> { return files.at(id); };
    size_t skipped = 0;
    for (const std::string question : {"pricing", "Strasse café", "ﬁnance İstanbul", "\"deja vu\" hiring", "ohm Ω",
                                       "1:1 budget", "naive", "launch 🚀", "policies x", "nothing here"}) {
        for (size_t limit : {size_t{1}, size_t{5}}) {
            SCOPED_TRACE(question + ", limit " + std::to_string(limit));
            Ranker documents(question, options, limit, Ranker::Order::newestFirst);
            Ranker texts(question, options, limit, Ranker::Order::newestFirst);
            Ranker fingerprints(question, options, limit, Ranker::Order::newestFirst);
            for (const auto& [id, document] : parsed) {
                documents.add(id, document);
                const std::string& text = files.at(id);
                if (!texts.mayMatch(text)) {
                    texts.skip();
                    fingerprints.skip();
                    ++skipped;
                    continue;
                }
                texts.add(id, document, std::string(text));
                fingerprints.addRereadable(id, document, text);
            }
            const Ranker::Result expected = documents.finish();
            EXPECT_EQ(texts.finish(), expected);
            EXPECT_EQ(fingerprints.finish(readFile), expected);
        }
    }
    EXPECT_GT(skipped, 0u);
}

// The ranker's result for `parsed`, in its order, each transcript read
// apart from the ranker `ahead` transcripts before it is added, as the
// scan's workers read; with `skipping`, one whose text cannot hold a keyword
// is skipped unread; with `deferring`, as the workers parse, each file is
// parsed again into the document of its slot with its turns read only as
// far as the reading asks, and that document added.
std::optional<Search::AnswerRanker::Result> rankReadAhead(const Items& parsed,
                                                          const std::map<std::string, std::string>& files,
                                                          const std::string& question,
                                                          const Search::AnswerRankOptions& options, size_t limit,
                                                          size_t ahead, bool skipping, bool deferring = false) {
    using Ranker = Search::AnswerRanker;
    Ranker ranker(question, options, limit, Ranker::Order::newestFirst);
    Ranker::Reader reader(ranker);
    std::vector<Ranker::Reading> readings(ahead + 1);
    std::vector<TranscriptDocument> documents(ahead + 1);
    std::vector<ostrel::MarkdownTranscriptParser::DeferredTurns> turns(ahead + 1);
    std::vector<bool> readable(parsed.size(), true);
    auto readOne = [&](size_t i) {
        const std::string& text = files.at(parsed[i].first);
        if (skipping) readable[i] = reader.mayMatch(text);
        if (!readable[i]) return;
        const size_t slot = i % readings.size();
        if (!deferring) {
            reader.read(parsed[i].second, readings[slot], text);
            return;
        }
        EXPECT_TRUE(ostrel::MarkdownTranscriptParser::parseIntoDeferringTurns(text, documents[slot], turns[slot]));
        reader.read(documents[slot], readings[slot], text, turns[slot]);
    };
    for (size_t i = 0; i < ahead && i < parsed.size(); ++i) readOne(i);
    for (size_t i = 0; i < parsed.size(); ++i) {
        if (i + ahead < parsed.size()) readOne(i + ahead);
        if (!readable[i]) {
            ranker.skip();
            continue;
        }
        const size_t slot = i % readings.size();
        const auto& [id, document] = parsed[i];
        ranker.addRereadable(id, deferring ? documents[slot] : document, readings[slot], files.at(id));
    }
    return ranker.finish([&](const std::string& id) -> std::optional<std::string> { return files.at(id); });
}

// Read apart from the ranker, as the scan's workers read, a transcript is
// read against the ranker as it stood some files before: the hits are those
// of the documents fed in turn, whatever the lag, also for questions where
// one keyword is rare and the others are everywhere, and when the user's
// turns raise an old transcript above newer ones.
TEST(AnswerRankDifferential, RankerFedReadingsMadeAheadGivesTheHitsOfItsDocuments) {
    Items items = withScanDetails(generated(9, 200), 9);
    // Older years, where recency alone puts most transcripts out of reach,
    // and a rare word in two of them.
    for (size_t i = 0; i < items.size(); ++i) {
        TranscriptDocument& document = items[i].second;
        if (i % 3 == 0) document.date = "20" + std::to_string(18 + i % 8) + document.date.substr(4);
        if (i == 40 || i == 150) document.turns.push_back({"Me", "quillwort pricing budget"});
    }
    // Many turns of the user's and many keywords in one old transcript.
    items[7].second.date = "2025-11-30";
    for (int t = 0; t < 12; ++t) items[7].second.turns.push_back({"Me", "pricing budget hiring finance Straße"});
    Items scanOrder = items;
    ostrel::OwnTranscriptScan::sortNewestFirst(scanOrder);
    std::map<std::string, std::string> files;
    Items parsed;
    for (const auto& [id, document] : scanOrder) {
        std::string text = ostrel::testing::transcriptMarkdown(document);
        std::optional<TranscriptDocument> read = ostrel::MarkdownTranscriptParser::parse(text);
        ASSERT_TRUE(read.has_value()) << text;
        files[id] = std::move(text);
        parsed.emplace_back(id, std::move(*read));
    }
    Search::AnswerRankOptions unsaturated = everyFactor();
    unsaturated.tfSaturationK = 0;
    Search::AnswerRankOptions raised = everyFactor();
    raised.participation->boost = 40;
    for (const auto* options : {&raised, &unsaturated}) {
        for (const std::string question : {"pricing", "quillwort budget", "pricing hiring finance", "Strasse café",
                                           "\"deja vu\" budget", "1:1 quillwort"}) {
            for (size_t limit : {size_t{1}, size_t{3}, size_t{10}}) {
                const auto expected = Search::answerRank(parsed, question, ostrel::AnswerScope::all(), *options);
                for (size_t ahead : {size_t{0}, size_t{1}, size_t{7}}) {
                    for (bool deferring : {false, true}) {
                        SCOPED_TRACE(question + ", limit " + std::to_string(limit) + ", read " + std::to_string(ahead) +
                                     " ahead" + (deferring ? ", turns on demand" : ""));
                        const std::optional<Search::AnswerRanker::Result> result =
                            rankReadAhead(parsed, files, question, *options, limit, ahead, false, deferring);
                        ASSERT_TRUE(result.has_value());
                        EXPECT_EQ(result->hits, firstOf(expected.hits, limit));
                        EXPECT_EQ(result->scannedCount, expected.scannedCount);
                        EXPECT_EQ(result->totalMatched, expected.totalMatched());
                    }
                }
            }
        }
    }
}

// A reading of a transcript out of reach reads its turns only as far as its
// keywords are found: none past the first (which the ceiling asks for) when
// the title holds one, the first batch when the first turn does, the batches
// up to the one that does, and all when none does; one in reach, or of a
// question without keywords, reads them all.
TEST(AnswerRankDifferential, AReadingOutOfReachReadsTheTurnsOnlyAsFarAsItsKeywords) {
    using Ranker = Search::AnswerRanker;
    constexpr size_t nowhere = SIZE_MAX;
    constexpr size_t turnCount = 40;
    auto transcript = [](const std::string& date, const std::string& title, size_t keywordAt) {
        TranscriptDocument document;
        document.date = date;
        document.title = title;
        for (size_t t = 0; t < turnCount; ++t)
            document.turns.push_back({"Ann", t == keywordAt ? "the pricing plan" : "nothing of note"});
        return ostrel::testing::transcriptMarkdown(document);
    };
    struct Case {
        const char* name;
        const char* question;
        std::string text;
        size_t read;
    };
    const Case cases[] = {
        {"out of reach, the title holding it", "pricing", transcript("2019-01-01", "pricing", nowhere), 1},
        {"out of reach, the first turn holding it", "pricing", transcript("2019-01-01", "", 0), 4},
        {"out of reach, the sixth turn holding it", "pricing", transcript("2019-01-01", "", 5), 12},
        // The title makes the text seem to hold it.
        {"out of reach, no turn holding it", "pricing", transcript("2019-01-01", "repricing", nowhere), turnCount},
        {"in reach", "pricing", transcript("2026-12-13", "", 0), turnCount},
        {"no keywords", "", transcript("2019-01-01", "pricing", 0), turnCount},
    };
    TranscriptDocument newest;
    newest.date = "2026-12-13";
    for (int t = 0; t < 20; ++t) newest.turns.push_back({"Ann", "pricing budget pricing"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ranker ranker(c.question, everyFactor(), 1, Ranker::Order::newestFirst);
        ranker.add("newest", newest);
        Ranker::Reader reader(ranker);
        TranscriptDocument document;
        ostrel::MarkdownTranscriptParser::DeferredTurns turns;
        ASSERT_TRUE(ostrel::MarkdownTranscriptParser::parseIntoDeferringTurns(c.text, document, turns));
        Ranker::Reading reading;
        reader.read(document, reading, c.text, turns);
        EXPECT_EQ(document.turns.size(), c.read);
        turns.readAll(document);
        EXPECT_TRUE(document == ostrel::MarkdownTranscriptParser::parse(c.text).value());
    }
}

// `words` said `times` times over, each followed by a blank.
std::string repeated(const std::string& words, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += words + " ";
    return out;
}

// Ranks `items` for a page of one, fed as documents and as readings of their
// files made apart from the ranker: both give answerRank's first hit, the
// transcript named "older".
void expectTheOlderFirst(const Items& items, const std::string& question, const Search::AnswerRankOptions& options) {
    const auto expected = Search::answerRank(items, question, ostrel::AnswerScope::all(), options);
    ASSERT_FALSE(expected.hits.empty());
    ASSERT_EQ(expected.hits[0].id, "older");
    using Ranker = Search::AnswerRanker;
    Ranker ranker(question, options, 1, Ranker::Order::newestFirst);
    Ranker apart(question, options, 1, Ranker::Order::newestFirst);
    Ranker::Reader reader(apart);
    for (const auto& [id, document] : items) {
        ranker.add(id, document);
        const std::string text = ostrel::testing::transcriptMarkdown(document);
        const std::optional<TranscriptDocument> parsed = ostrel::MarkdownTranscriptParser::parse(text);
        ASSERT_TRUE(parsed.has_value());
        Ranker::Reading reading;
        reader.read(*parsed, reading, text);
        apart.add(id, *parsed, reading, text);
    }
    EXPECT_EQ(ranker.finish().hits, firstOf(expected.hits, 1));
    const Ranker::Result fromReadings = apart.finish();
    ASSERT_EQ(fromReadings.hits.size(), 1u);
    EXPECT_EQ(fromReadings.hits[0].id, "older");
}

// An older transcript that holds much of a rare keyword outranks a newer
// one that holds it once, under strong saturation: the newer one alone must
// not put the older out of reach, however much it holds of the common one.
TEST(AnswerRankDifferential, AnOlderTranscriptWithMoreOfARareKeywordIsNotPutOutOfReach) {
    Items items;
    TranscriptDocument newer;
    newer.date = "2026-12-01";
    newer.turns = {{"Ann", repeated("pricing", 100) + "budget"}};
    items.emplace_back("newer", newer);
    TranscriptDocument older;
    older.date = "2026-10-31";
    older.turns = {{"Ann", repeated("pricing", 100) + repeated("budget", 100)}};
    items.emplace_back("older", older);
    for (int i = 0; i < 20; ++i) {
        TranscriptDocument filler;
        filler.date = "2026-01-0" + std::to_string(1 + i % 9);
        filler.turns = {{"Ann", "pricing"}};
        items.emplace_back("filler" + std::to_string(i), filler);
    }
    Search::AnswerRankOptions options = everyFactor();
    options.tfSaturationK = 10;
    options.participation = std::nullopt;
    expectTheOlderFirst(items, "pricing budget", options);
}

// A newer transcript bounds only what holds no keyword it lacks: an older
// one that shares one of its keywords and holds much of two others
// outranks it, whether the question has few keywords, each set with a bar
// of its own, or so many that only all of them together have one.
TEST(AnswerRankDifferential, ANewerTranscriptOfOneKeywordPutsNoneOfOthersOutOfReach) {
    Items items;
    TranscriptDocument newer;
    newer.date = "2026-12-10";
    newer.turns = {{"Ann", repeated("pricing budget", 100)}};
    items.emplace_back("newer", newer);
    TranscriptDocument older;
    older.date = "2026-12-07";
    older.turns = {{"Ann", repeated("budget hiring finance", 100)}};
    items.emplace_back("older", older);
    Search::AnswerRankOptions options = everyFactor();
    options.participation = std::nullopt;
    options.unmatchedMassLimit = 1; // most of the many keywords are in neither
    for (const std::string question :
         {"pricing budget hiring finance", "pricing budget hiring finance policy launch roadmap istanbul"}) {
        SCOPED_TRACE(question);
        expectTheOlderFirst(items, question, options);
    }
}

// Factors so large or small that the products of the ranking overflow, or
// round among the subnormal numbers, where the exact numbers would rank the
// newer transcript first: the older one ranks first, by an infinite
// relevance, by a tie its date text wins (it sorts after the newer's), or
// as the newer one's relevance is no number, and must be neither put out of
// reach nor dropped for the newer.
TEST(AnswerRankDifferential, FactorsThatOverflowOrRoundAwayKeepTheTranscriptTheyRankFirst) {
    struct Case {
        std::string name;
        double k;
        double halfLifeDays;
        double boost;
        int nowYear, nowMonth, nowDay;
        std::string question;
        TranscriptDocument newer;
        TranscriptDocument older;
    };
    auto turns = [](const std::string& text, int times) {
        std::string out = "so we went over";
        for (int i = 0; i < times; ++i) out += " " + text;
        return std::vector<TranscriptDocument::Turn>{{"Me", out}};
    };
    auto document = [](std::string date, std::string title, std::vector<TranscriptDocument::Turn> spoken) {
        TranscriptDocument made;
        made.date = std::move(date);
        made.title = std::move(title);
        made.turns = std::move(spoken);
        return made;
    };
    const std::vector<Case> cases = {
        // A title's three counts saturate past the largest number: the older
        // one's relevance is infinite, however small its recency.
        {"saturated past the largest number", 1e308, 1, 0, 2026, 6, 1, "pricing",
         document("2026-06-01", "", turns("pricing", 1)), document("2023-08-06", "pricing", {})},
        // The same saturation at a recency of 0: the newer one's three
        // counts give no number at all, which ranks below the older's 0.
        {"saturated past the largest number at no recency", 1e308, 1, 0, 2026, 6, 1, "pricing",
         document("2020-01-02", "pricing", {}), document("2020-01-01", "", turns("pricing", 1))},
        // Both relevances are past the largest number, so tie.
        {"raised past the largest number", 0, 1000, 1e308, 2026, 6, 1, "pricing budget",
         document("2026-06-01", "", turns("pricing budget", 1)), document("2026-5-30", "", turns("pricing budget", 1))},
        // Recencies of two and one of the least subnormal: 2.97 and 2.65 of
        // it both round to 3 before the boost is applied.
        {"rounded among the subnormals", 1.9, 1, 1e300, 2026, 6, 12, "pricing",
         document("2023-07-05", "", turns("pricing", 2)), document("2023-7-4", "", turns("pricing", 20))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Search::AnswerRankOptions options;
        options.tfSaturationK = c.k;
        options.recencyHalfLifeDays = c.halfLifeDays;
        if (c.boost > 0) options.participation = Search::ParticipationBoost{{"Me"}, c.boost, 1};
        options.now = ostrel::platform::Calendar::utc().date(c.nowYear, c.nowMonth, c.nowDay).value();
        const Items items = {{"newer", c.newer}, {"older", c.older}};
        expectTheOlderFirst(items, c.question, options);
    }
}

// Long transcripts, whose turns the walk for which keywords a transcript
// holds reads a batch at a time, questions of more keywords than have a bar
// of each set, files with carriage returns and a byte order mark, and
// factors at their edges: read ahead of the ranker, the hits, counts and
// totals are answerRank's.
TEST(AnswerRankDifferential, RankerReadingAheadMatchesOverLongTranscriptsManyKeywordsAndEdgeFactors) {
    Items items = withScanDetails(generated(12, 160), 12);
    std::mt19937 random(12);
    for (size_t i = 0; i < items.size(); ++i) {
        TranscriptDocument& document = items[i].second;
        if (i % 2 == 0) document.date = "20" + std::to_string(14 + i % 13) + document.date.substr(4);
        if (i % 4 == 1) {
            for (size_t t = 6 + random() % 40; t > 0; --t)
                document.turns.push_back({random() % 2 ? "Me" : "Ann", sentence(random, random() % 10)});
        }
        if (i % 9 == 4) document.turns.push_back({"Ann", "quillwort"});
    }
    std::map<std::string, std::string> files;
    Items parsed;
    for (const auto& [id, document] : items) {
        std::string text = ostrel::testing::transcriptMarkdown(document);
        if (parsed.size() % 3 == 0) text = "\xef\xbb\xbf" + ostrel::platform::text::replaceAll(text, "\n", "\r\n");
        std::optional<TranscriptDocument> read = ostrel::MarkdownTranscriptParser::parse(text);
        ASSERT_TRUE(read.has_value()) << text;
        files[id] = std::move(text);
        parsed.emplace_back(id, std::move(*read));
    }
    ostrel::OwnTranscriptScan::sortNewestFirst(parsed);
    auto with = [](auto change) {
        Search::AnswerRankOptions options = everyFactor();
        change(options);
        return options;
    };
    const std::vector<std::pair<std::string, Search::AnswerRankOptions>> optionSets = {
        {"every factor", everyFactor()},
        {"unsaturated", with([](auto& o) { o.tfSaturationK = 0; })},
        {"negative saturation", with([](auto& o) { o.tfSaturationK = -3; })},
        {"barely saturated", with([](auto& o) { o.tfSaturationK = 1e6; })},
        {"half a day", with([](auto& o) { o.recencyHalfLifeDays = 0.5; })},
        {"no recency", with([](auto& o) { o.recencyHalfLifeDays = std::nullopt; })},
        {"no boost", with([](auto& o) { o.participation->boost = 0; })},
        {"strong boost", with([](auto& o) { o.participation->boost = 1e6; })},
        {"no IDF", with([](auto& o) { o.useIDF = false; })},
        {"tight mass", with([](auto& o) { o.unmatchedMassLimit = 0.2; })},
    };
    for (const auto& [name, options] : optionSets) {
        for (const std::string question :
             {"pricing", "quillwort budget hiring", "\"deja vu\" strasse 1:1",
              "pricing budget hiring finance strasse café policy istanbul", "ohm naive launch x"}) {
            const auto expected = Search::answerRank(parsed, question, ostrel::AnswerScope::all(), options);
            for (size_t limit : {size_t{1}, size_t{4}}) {
                for (bool deferring : {false, true}) {
                    SCOPED_TRACE(name + ", " + question + ", limit " + std::to_string(limit) +
                                 (deferring ? ", turns on demand" : ""));
                    const std::optional<Search::AnswerRanker::Result> result =
                        rankReadAhead(parsed, files, question, options, limit, 2, true, deferring);
                    ASSERT_TRUE(result.has_value());
                    EXPECT_EQ(result->hits, firstOf(expected.hits, limit));
                    EXPECT_EQ(result->scannedCount, expected.scannedCount);
                    EXPECT_EQ(result->totalMatched, expected.totalMatched());
                }
            }
        }
    }
}

// A hit whose file changed, or went, after it was ranked gives no result:
// its document would no longer be the one ranked.
TEST(AnswerRankDifferential, RankerReadingAHitAgainRefusesAChangedText) {
    const std::string text = "---\ntitle: Pricing\ndate: 2026-12-01\n---\n\n## Transcript\n\n**Me:** pricing\n";
    const std::optional<TranscriptDocument> document = ostrel::MarkdownTranscriptParser::parse(text);
    ASSERT_TRUE(document.has_value());
    using Ranker = Search::AnswerRanker;
    const std::vector<std::optional<std::string>> readings = {std::nullopt, text + " ", std::string()};
    for (const std::optional<std::string>& reading : readings) {
        Ranker ranker("pricing", Search::AnswerRankOptions{}, 5);
        ranker.addRereadable("a", *document, text);
        EXPECT_FALSE(ranker.finish([&](const std::string&) { return reading; }).has_value());
    }
    Ranker same("pricing", Search::AnswerRankOptions{}, 5);
    same.addRereadable("a", *document, text);
    const std::optional<Ranker::Result> result = same.finish([&](const std::string&) { return text; });
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->hits.size(), 1u);
    EXPECT_EQ(result->hits[0].document, *document);
}

} // namespace
