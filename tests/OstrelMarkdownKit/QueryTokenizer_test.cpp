// Stemming, normalisation, the one-on-one shadow, keywords, counting and the
// first range of a stem run.
#include "OstrelMarkdownKit/KeywordCounter.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"

#include <gtest/gtest.h>

#include <random>

#include "ChunkForm.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using Strings = std::vector<std::string>;

TEST(QueryTokenizer, Stem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"decisions", "decid"},
        {"decided", "decid"},
        {"decide", "decid"},
        {"decision", "decid"},
        {"meetings", "meet"},
        {"meeting", "meet"},
        {"companies", "company"},
        {"boxes", "box"},
        {"notes", "note"},
        {"note", "note"},
        {"ties", "tie"},
        {"status", "status"},
        {"analysis", "analysis"},
        {"class", "class"},
        {"planning", "plan"},
        {"running", "run"},
        {"calling", "call"},
        {"shipped", "ship"},
        {"created", "creat"},
        {"create", "creat"},
        {"sing", "sing"},
        {"thing", "thing"},
        {"noted", "noted"},
        {"pricing", "pric"},
        {"changes", "chang"},
        {"agreed", "agre"},
        {"prioritise", "priority"},
        {"buzzing", "buzz"},
        {"passed", "pass"},
        {"churches", "church"},
        {"wishes", "wish"},
        // A doubled character is a whole cluster, a consonant with its vowel sign included.
        {"ab\u0915\u0940\u0915\u0940ing", "ab\u0915\u0940"},
        {"ab\u0915\u0915ing", "ab\u0915"},
        {"ab\u0915\u093E\u0915\u0940ing", "ab\u0915\u093E\u0915\u0940"},
    };
    for (const auto& [word, stem] : cases) EXPECT_EQ(QueryTokenizer::stem(word), stem) << word;
}

TEST(QueryTokenizer, Normalize) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Team's", "team"},
        {"O\u2019Brien\u2019s", "obrien"},
        {"Caf\u00E9", "cafe"},
        {"Cafe\u0301", "cafe"},
        {"don't", "dont"},
        {"Q3", "q3"},
        {"-", ""},
        {"\u00C9T\u00C9", "ete"},
        {"na\u00EFve's", "naive"},
        // Spacing vowel signs stay with their letters (Devanagari, Kannada).
        {"\u0915\u0940\u0924", "\u0915\u0940\u0924"},
        {"\u0915\u093E\u0924", "\u0915\u093E\u0924"},
        {"\u0915\u093F\u0924\u093E\u092C", "\u0915\u093F\u0924\u093E\u092C"},
        {"\u0C95\u0CBE\u0CB0\u0CC1", "\u0C95\u0CBE\u0CB0\u0CC1"},
        // A character led by something else goes whole, its marks too.
        {"ab-\u0940\u0915", "ab\u0915"},
    };
    for (const auto& [word, normal] : cases) EXPECT_EQ(QueryTokenizer::normalize(word), normal) << word;
}

TEST(QueryTokenizer, WordsDropShortOnesAndKeepRanges) {
    const std::string text = "I met a Caf\u00E9 owner, 3 times.";
    std::vector<QueryTokenizer::Word> words = QueryTokenizer::words(text);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0], (QueryTokenizer::Word{"met", "met", {2, 3}}));
    EXPECT_EQ(words[1].raw, "cafe");
    EXPECT_EQ(text.substr(words[1].range.location, words[1].range.length), "Caf\u00E9");
    EXPECT_EQ(words[2].stem, "owner");
    EXPECT_EQ(words[3].stem, "time");
    EXPECT_EQ(QueryTokenizer::tokens(text), (Strings{"met", "cafe", "owner", "time"}));
}

// Words are defined by the platform's Unicode word boundaries; ASCII text takes
// a shortcut that must split exactly the same way.
TEST(QueryTokenizer, WordsFollowUnicodeWordBoundaries) {
    const std::string alphabet = "aZe9_.'',;:@-! \n\t\"?x0sS";
    std::mt19937 random(7);
    std::vector<std::string> samples = {"e.g. U.S.A.",          "1,000.50 and 3'4", "it's O'Brien's", "a@b.c x_y __",
                                        "a_.b 1.a a.1 1;2 x;y", "Team's  TEAM'S",   "''a'' ..b.. 9_9"};
    for (int i = 0; i < 3000; ++i) {
        std::string sample;
        size_t length = random() % 24;
        for (size_t k = 0; k < length; ++k) sample += alphabet[random() % alphabet.size()];
        samples.push_back(sample);
    }
    for (const std::string& sample : samples) {
        std::vector<QueryTokenizer::Word> expected;
        for (const platform::text::Word& word : platform::text::words(sample)) {
            std::string raw = QueryTokenizer::normalize(word.text);
            if (raw.size() >= 2) expected.push_back({raw, QueryTokenizer::stem(raw), word.range});
        }
        ASSERT_EQ(QueryTokenizer::words(sample), expected) << sample;
        std::vector<std::string> stems;
        for (const auto& word : expected) stems.push_back(word.stem);
        ASSERT_EQ(QueryTokenizer::tokens(sample), stems) << sample;
    }
}

TEST(QueryTokenizer, OneOnOneShadow) {
    EXPECT_EQ(QueryTokenizer::oneOnOneShadow("Weekly 1:1s with sales"), "Weekly 1o1s with sales");
    EXPECT_EQ(QueryTokenizer::oneOnOneShadow("my one-on-one"), "my 1o1       ");
    EXPECT_EQ(QueryTokenizer::oneOnOneShadow("One To One and 1 on 1s"), "1o1        and 1o1s   ");
    EXPECT_EQ(QueryTokenizer::oneOnOneShadow("Someone said one"), std::nullopt);
    EXPECT_EQ(QueryTokenizer::oneOnOneShadow("nothing here"), std::nullopt);
    EXPECT_EQ(QueryTokenizer::oneOnOneShadow("11:15 call"), std::nullopt);
}

// The quick look for a spelling reads eight bytes at a time: every spelling
// must be found wherever it falls in a block, in any letter case, and near
// misses must stay unshadowed.
TEST(QueryTokenizer, OneOnOneShadowFindsSpellingsAtEveryOffset) {
    const std::vector<std::string> spellings = {"one on one", "ONE-ON-ONE", "One to one", "one-To-One",
                                                "oNe on-one", "1:1",        "1-1",        "1 on 1"};
    const std::vector<std::string> nearMisses = {"one  on one", "one on on",  "oneon one",
                                                 "1;1",         "one-in-one", "on one"};
    for (size_t offset = 0; offset < 17; ++offset) {
        const std::string padding = std::string(offset, 'x') + " ";
        for (const std::string& spelling : spellings) {
            std::optional<std::string> shadow = QueryTokenizer::oneOnOneShadow(padding + spelling + " now");
            ASSERT_TRUE(shadow.has_value()) << offset << " " << spelling;
            EXPECT_EQ(shadow->substr(padding.size(), 3), "1o1") << offset << " " << spelling;
        }
        for (const std::string& miss : nearMisses) {
            EXPECT_EQ(QueryTokenizer::oneOnOneShadow(padding + miss + " now"), std::nullopt) << offset << " " << miss;
        }
    }
}

TEST(QueryTokenizer, ShadowedWordsPointIntoTheGivenText) {
    // "é" before the phrase makes UTF-8 and UTF-16 offsets differ.
    const std::string text = "\u00E9t\u00E9 one-on-one notes, 1:1s";
    std::vector<QueryTokenizer::Word> words = QueryTokenizer::words(text);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[1].stem, "1o1");
    EXPECT_EQ(text.substr(words[1].range.location, words[1].range.length), "one");
    EXPECT_EQ(words[2].stem, "note");
    EXPECT_EQ(text.substr(words[2].range.location, words[2].range.length), "notes");
    EXPECT_EQ(words[3].raw, "1o1s");
    EXPECT_EQ(words[3].stem, "1o1");
    EXPECT_EQ(text.substr(words[3].range.location, words[3].range.length), "1:1s");
}

TEST(QueryTokenizer, Keywords) {
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"What did we decide about pricing?", {"decid", "pric"}},
        {"What happened last week?", {"happen"}},
        {"the last three meetings", {"meet"}},
        {"meeting meetings", {"meet"}},
        {"my 1:1s", {"1o1"}},
        {"one on one", {}},
        {"\"one on one\"", {"1o1"}},
        {"\"price changes\"", {"pric chang"}},
        {"\u201Cthe price changes\u201D now", {"the pric chang"}},
        {"\"pricing\" decisions", {"pric", "decid"}},
        {"", {}},
        {"what is it?", {}},
        {"\u0915\u0940\u0924 \u0915\u093E\u0924 \u0915\u093F\u0924\u093E\u092C",
         {"\u0915\u0940\u0924", "\u0915\u093E\u0924", "\u0915\u093F\u0924\u093E\u092C"}},
    };
    for (const auto& [question, keywords] : cases) EXPECT_EQ(QueryTokenizer::keywords(question), keywords) << question;
}

// A pasted page gives its first maxKeywords distinct keywords, repeats and
// stop words not counted; a question with that many gives them all.
TEST(QueryTokenizer, KeywordsStopAtTheLimit) {
    std::string question = "what did we say about";
    Strings first;
    for (size_t i = 0; i < 17000; ++i) {
        const std::string word = "zq" + std::to_string(i) + "x";
        question += " the " + word + " zq0x";
        if (first.size() < QueryTokenizer::maxKeywords) first.push_back(word);
        if (i + 1 == QueryTokenizer::maxKeywords) {
            EXPECT_EQ(QueryTokenizer::keywords(question), first) << "exactly the limit";
        }
    }
    EXPECT_EQ(QueryTokenizer::keywords(question), first);
    EXPECT_EQ(QueryTokenizer::keywords("\"" + question.substr(0, 2000) + "\" pricing").size(), 2u)
        << "a phrase is one keyword";
}

TEST(QueryTokenizer, Count) {
    EXPECT_EQ(QueryTokenizer::count({"a", "a"}, {"a", "a", "a"}), 2u);
    EXPECT_EQ(QueryTokenizer::count({"a"}, {"a", "b", "a"}), 2u);
    EXPECT_EQ(QueryTokenizer::count({"a", "b", "c"}, {"a", "b"}), 0u);
    EXPECT_EQ(QueryTokenizer::count({}, {"a"}), 0u);
    EXPECT_EQ(QueryTokenizer::count({"b", "a"}, {"a", "b"}), 0u);
}

// The counter stems only words that start with some needle's stem prefix;
// every count must still be the one of the full token list, across words it
// rules out, short words the token list drops, and words that reach a stem
// through the "ies" rule or the override table.
TEST(QueryTokenizer, KeywordCounterCountsAsTheTokenListDoes) {
    const std::vector<Strings> needles = {
        {"policy"}, {"decid"}, {"price", "policy"}, {"budget", "review"}, {"1o1"}, {"caf"}, {"strass"}, {"x"}, {""},
    };
    const std::vector<std::string> texts = {
        "Policies, policy's and POLICY; decisions decided deciding",
        "price x policy: the x drops out, price a policy too",
        "price, zebra policy and budget's review; budget... review",
        "one-on-one and 1:1 and one on ones, 1-1.5",
        "Caf\xc3\xa9 cafe\xcc\x81 Stra\xc3\x9f\x65 STRASSE",
        "@'s x's s's _price policy price.policy",
        "",
        "1 2 3 a b c",
        "\u0915\u0940\u0924 \u0915\u093E\u0924, \u0915\u093F\u0924\u093E\u092C \u0915\u0940\u0924 policy",
    };
    QueryTokenizer::KeywordCounter counter(needles);
    std::vector<size_t> counts;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Strings tokens = QueryTokenizer::tokens(text);
        counter.count(text, counts);
        ASSERT_EQ(counts.size(), needles.size());
        for (size_t k = 0; k < needles.size(); ++k) {
            EXPECT_EQ(counts[k], QueryTokenizer::count(needles[k], tokens)) << k;
        }
        EXPECT_EQ(QueryTokenizer::countEach(needles, text), counts);
        // A counter whose prefixes all have two letters takes the pair table.
        QueryTokenizer::KeywordCounter pairs({{"price", "policy"}, {"review"}});
        std::vector<size_t> pairCounts;
        pairs.count(text, pairCounts);
        EXPECT_EQ(pairCounts[0], QueryTokenizer::count({"price", "policy"}, tokens));
        EXPECT_EQ(pairCounts[1], QueryTokenizer::count({"review"}, tokens));
    }
    // Words that differ only in a vowel sign are different words.
    EXPECT_EQ(
        QueryTokenizer::countEach({{"\u0915\u0940\u0924"}, {"\u0915\u093E\u0924"}, {"\u0915\u0924"}}, texts.back()),
        (std::vector<size_t>{2, 1, 0}));
}

// The walk over ASCII text in steps of many bytes must find the words, their places
// and their counts exactly as the token list does, wherever a word, a joining
// "." or "'" or a one-on-one spelling falls against the steps.
TEST(QueryTokenizer, PlainCountingAgreesWithTheTokenList) {
    const Strings pieces = {
        "price",  "Pricing",  "PRICES",       "policy",     "policies",    "policy's", "review",  "reviews",
        "budget", "budget's", "de",           "decided",    "decision",    "1",        "2",       "a",
        "I",      "x's",      "s's",          "'s",         "@",           "@price",   "_price",  "__",
        "pr",     "p.r",      "price.policy", "a.b",        "3.5",         "1,000",    "4;5",     "7.x",
        "x.7",    "one",      "ONE",          "on",         "to",          "someone",  "none",    "1:1",
        "1-1",    "1 on 1",   "one on one",   "One-To-One", "one-on-ones", "10:15",    "21-1",    "pricepolicy",
        "Q3",     "don't",    "it's",         "re-view",    "review_",     "zz",       "preview", "deprice",
    };
    const Strings separators = {" ", " ", " ", "  ", ", ", ". ", "\n", "\t", "-",
                                ":", "'", ".", ";",  "_",  "(",  ")",  ""};
    const std::vector<std::vector<Strings>> needleSets = {
        {{"pric"}, {"decid"}},
        {{"pric", "policy"}, {"budget", "review"}, {"review"}},
        {{"x"}, {"pric"}},   // a one-letter prefix: no pair table
        {{"1o1"}, {"pric"}}, // what the shadow writes
        {{"pric"}, {"policy"}, {"review"}, {"budget"}, {"decid"}, {"3"}, {"q3"}, {"zz"}, {"someon"}}, // many pairs
        {{"35"}, {"1000"}, {"45"}, {"000"}, {"50"}},
        // Single words alone, so words that cannot count are not even found:
        // those that start with a joining byte or join over "." and "'".
        {{"pr"}, {"review"}},
        {{"budget"}},
        {{"ab"}, {"dont"}, {"it"}, {"x7"}},
        {{"zzzzzzzzzzzzzzzz"}, {"zz"}}, // words of sixteen bytes and more
    };
    std::vector<std::string> texts;
    std::mt19937 random(1312);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (size_t words = random() % 40; words > 0; --words) {
            text += pieces[random() % pieces.size()];
            text += separators[random() % separators.size()];
        }
        texts.push_back(std::move(text));
    }
    // Phrases broken by a word that is ruled out, at every place against the steps.
    for (size_t shift = 0; shift < 80; ++shift) {
        texts.push_back(
            std::string(shift, 'q') +
            " price zz policy budget 1,000 review price policy's budget, review price.policy 2;50 x.policy");
    }
    texts.push_back("zzzzzzzzzzzzzzzzz zzzzzzzzzzzzzzzz, zz zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz. zzzzzzzzzzzzzzz");
    std::vector<std::string> walked = texts;
    walked.insert(walked.begin() + 3, {"", "Caf\xc3\xa9 price policy", "price", "", "re\xcc\x81view price"});
    // Both forms of the walks' chunk test: the processor's widest, and the
    // sixteen-byte one of processors without AVX2.
    for (const bool wide : {true, false}) {
        const testing::ChunkForm form(wide);
        SCOPED_TRACE(wide ? "wide chunks" : "sixteen-byte chunks");
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            const Strings tokens = QueryTokenizer::tokens(text);
            const bool plainText = platform::text::isASCII(text) && !QueryTokenizer::oneOnOneShadow(text);
            for (const auto& needles : needleSets) {
                QueryTokenizer::KeywordCounter counter(needles);
                std::vector<size_t> counts;
                counter.count(text, counts);
                ASSERT_EQ(counts.size(), needles.size());
                for (size_t k = 0; k < needles.size(); ++k) {
                    EXPECT_EQ(counts[k], QueryTokenizer::count(needles[k], tokens)) << k;
                }
                std::vector<size_t> plain;
                if (counter.countPlain(text, plain)) {
                    EXPECT_TRUE(plainText);
                    EXPECT_EQ(plain, counts);
                } else if (text.find('1') == std::string::npos && text.find("one") == std::string::npos &&
                           text.find("ONE") == std::string::npos && text.find("One") == std::string::npos) {
                    ADD_FAILURE() << "plain ASCII without a spelling took the folding path";
                }
            }
        }
        // All the texts walked as one, among them texts beyond ASCII and empty
        // ones, must count each as it counts alone, or send it to folding.
        const std::vector<std::string_view> views(walked.begin(), walked.end());
        for (const auto& needles : needleSets) {
            QueryTokenizer::KeywordCounter counter(needles);
            std::vector<size_t> counts;
            std::vector<bool> folding;
            if (!counter.countPlainEach(views, counts, folding)) continue;
            ASSERT_EQ(counts.size(), walked.size() * needles.size());
            ASSERT_EQ(folding.size(), walked.size());
            std::vector<size_t> alone;
            for (size_t t = 0; t < walked.size(); ++t) {
                SCOPED_TRACE(walked[t]);
                const std::vector<size_t> each(counts.begin() + static_cast<std::ptrdiff_t>(t * needles.size()),
                                               counts.begin() + static_cast<std::ptrdiff_t>((t + 1) * needles.size()));
                if (folding[t]) {
                    EXPECT_EQ(each, std::vector<size_t>(needles.size(), 0));
                    continue;
                }
                if (platform::text::isASCII(walked[t])) {
                    EXPECT_TRUE(counter.countPlain(walked[t], alone));
                }
                counter.count(walked[t], alone);
                EXPECT_EQ(each, alone);
            }
        }
    }
}

TEST(QueryTokenizer, FirstRange) {
    const std::string text = "New Price Changes ahead";
    auto range = QueryTokenizer::firstRange({"pric", "chang"}, text);
    ASSERT_TRUE(range);
    EXPECT_EQ(text.substr(range->location, range->length), "Price Changes");
    EXPECT_EQ(QueryTokenizer::firstRange({"pric", "chang"}, "New Price and Changes"), std::nullopt);
    EXPECT_EQ(QueryTokenizer::firstRange({}, text), std::nullopt);
    EXPECT_EQ(QueryTokenizer::firstRange({"pric", "chang", "ahead", "more"}, text), std::nullopt);
}

TEST(QueryTokenizer, WordTables) {
    EXPECT_EQ(QueryTokenizer::temporalWords().size(), 31u);
    EXPECT_EQ(QueryTokenizer::numberWords().size(), 23u);
    EXPECT_EQ(QueryTokenizer::stopWords().size(), 194u);
    EXPECT_EQ(QueryTokenizer::lemmaOverrides().size(), 14u);
    for (const std::string& word : QueryTokenizer::stopWords()) {
        EXPECT_EQ(QueryTokenizer::temporalWords().count(word) + QueryTokenizer::numberWords().count(word), 0u) << word;
    }
    for (const std::string& word : QueryTokenizer::temporalWords()) {
        EXPECT_EQ(QueryTokenizer::numberWords().count(word), 0u) << word;
    }
}

} // namespace
} // namespace ostrel
