// Counting keywords in text beyond ASCII without folding it: the table of
// what each character folds to, and the counter and the field prefilter that
// lean on it, held to the full path (folding, word breaks and normalising by
// the platform) over text of many scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ChunkForm.h"
#include "OstrelMarkdownKit/KeywordCounter.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelMarkdownKit/src/FieldPrefilter.h"
#include "OstrelMarkdownKit/src/FoldedLetters.h"

namespace ostrel {
namespace {

using Strings = std::vector<std::string>;

TEST(FoldedLetters, AsciiSkeletonIsWhatFoldingLeavesOfASCII) {
    struct Case {
        std::string text;
        bool decided;
        std::string skeleton;
    };
    const std::vector<Case> cases = {
        {"Price, policy!", true, "pricepolicy"},
        {"Stra\u00dfe Gr\u00f6\u00dfe \u1e9e", true, "strassegrossess"}, // both sharp s fold to "ss"
        {"\u0130stanbul I\u015eIK \u0131l\u0131k", true, "istanbulisiklk"},
        {"\u03a3\u039f\u03a6\u039f\u03a3 \u03c3\u03bf\u03c6\u03cc\u03c2", true, ""}, // every sigma folds beyond ASCII
        {"\u0431\u044e\u0434\u0436\u0435\u0442 \u4f1a\u8b70 \u092c\u0948\u0920\u0915", true, ""},
        {"caf\u00e9 cafe\u0301 \u212a \u017f", true, "cafecafeks"},        // Kelvin sign, long s
        {"\ufb01le \ufb03", true, "fileffi"},                              // ligatures
        {"pri\u200dcing pri\u00adcing", true, "pricingpricing"},           // joiners and soft hyphens leave no letter
        {"\uff50\uff52\uff49\uff43\uff45 \U0001d429\U0001d42b", true, ""}, // fullwidth and math letters stay so
        {"\U0001f469\u200d\U0001f4bb \U0001f1e9\U0001f1ea ok", true, "ok"},
        {"\u0600pricing", false, ""}, // a prepended mark takes the letter after it into its cluster
        {"pri\xffng", false, ""},     // ill-formed bytes
    };
    query_words::FoldedLetters letters;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string skeleton;
        ASSERT_EQ(letters.asciiSkeleton(c.text, skeleton), c.decided);
        if (c.decided) {
            EXPECT_EQ(skeleton, c.skeleton);
        }
    }
}

// Pieces of text a random turn is made of: the vocabulary of the needles
// below, the letters whose folding is special, combining sequences, joiners,
// emoji, fullwidth and math letters, CJK and Indic text.
const Strings& fragments() {
    static const Strings pieces = {
        "pricing",
        "Price",
        "PRICES",
        "launch",
        "Launched",
        "roadmap",
        "budget",
        "Budgetplanung",
        "Dana",
        "one",
        "on",
        "1",
        "1:1",
        "policies",
        "strasse",
        "STRASSE",
        "cafe",
        "istanbul",
        "file",
        "fire",
        "sun",
        "grosse",
        "\u00df",
        "Stra\u00dfe",
        "Gr\u00f6\u00dfe",
        "Ma\u00dfnahme",
        "\u1e9e",
        "\u0130",
        "\u0130stanbul",
        "\u0131",
        "\u0131l\u0131k",
        "I\u015eIK",
        "\u015firket",
        "\u00e7al\u0131\u015fma",
        "\u03a3",
        "\u03c2",
        "\u03c3\u03bf\u03c6\u03cc\u03c2",
        "\u03a3\u039f\u03a6\u039f\u03a3",
        "\u03bb\u03cc\u03b3\u03bf\u03c2",
        "\ufb01",
        "\ufb02",
        "\ufb00",
        "\ufb03",
        "\u212a",
        "\u017f",
        "\u212b",
        "\u00e9",
        "e\u0301",
        "\u0301",
        "\u0308",
        "\u0323\u0307",
        "\u20dd",
        "\u200d",
        "\u200c",
        "\u00ad",
        "\u0600",
        "\u06dd",
        "\u0d4e",
        "\ufe0f",
        "\U0001f469\u200d\U0001f4bb",
        "\U0001f44d\U0001f3fd",
        "\U0001f1e9\U0001f1ea",
        "\uff50\uff52\uff49\uff43\uff45",
        "\uff30\uff32\uff29\uff23\uff25",
        "\U0001d429\U0001d42b\U0001d422",
        "\u4f1a\u8b70",
        "\u4e88\u7b97",
        "\u30df\u30fc\u30c6\u30a3\u30f3\u30b0",
        "\uff76\uff9e",
        "\u092c\u091c\u091f",
        "\u092c\u0948\u0920\u0915",
        "\u0928\u093f\u0930\u094d\u0923\u092f",
        "\u0915\u094d\u0937",
        "\ud55c\uad6d\uc5b4",
        "\u1100\u1161",
        "\u01c5",
        "\u0149",
        "\u2019s",
        "'s",
        "\u00fcber",
        "Pr\u00fcfung",
        "\u0431\u044e\u0434\u0436\u0435\u0442",
        "\u041f\u0420\u041e\u0415\u041a\u0422",
        "\u216b",
        "\u00b2",
        "\u0663",
        "\u01f0",
        "\u2019",
        "\u00a0",
        "\u3000",
        "\u2014",
        "\u2026",
        "\u212aelvin",
        "\u017fun",
        "\ufb01le",
        "\ufb01re",
        "gro\u00dfe",
        "Pri\u0301cing",
        "dana@pricing",
        "launch_roadmap",
        "_pricing",
        "@launch",
    };
    return pieces;
}

std::string randomTurn(std::mt19937& random) {
    static const Strings separators = {" ", " ", " ", "", "  ", "\n", ", ", "-", ".", "'", "\t", "\u00a0", "\u2014"};
    const Strings& pieces = fragments();
    std::string text;
    for (size_t n = random() % 24; n > 0; --n) {
        std::string piece = pieces[random() % pieces.size()];
        // Now and then a piece lands inside an ASCII word.
        if (random() % 6 == 0) {
            std::string word = pieces[random() % 12];
            word.insert(random() % (word.size() + 1), piece);
            piece = std::move(word);
        }
        text += piece;
        text += separators[random() % separators.size()];
    }
    return text;
}

std::vector<Strings> needlesOf(const Strings& words) {
    std::vector<Strings> needles;
    for (const std::string& word : words) {
        Strings needle;
        for (const QueryTokenizer::Word& w : QueryTokenizer::words(word)) needle.push_back(w.stem);
        needles.push_back(std::move(needle));
    }
    return needles;
}

// The counter and the prefilter against the token list, over random turns.
// Needles of one word take the table's shortcut where they can, the rest
// (phrases, stems beyond ASCII, one-on-one) show that it steps aside. Needles
// in the turns' own scripts: each piece beyond ASCII that may hold one is
// counted alone by the full path and remembered, and every character that
// may join the text past a blank (a mark, a joiner, a space beyond ASCII)
// sends its turn to count(). Walked as one or counted one by one, every turn
// counts as its token list says.
TEST(FoldedTextCounting, CountsAsTheFullPathOverManyScripts) {
    struct Group {
        const char* name;
        unsigned seed; // of the turns
        std::vector<Strings> questions;
        // Whether most turns must be walked as one, though nearly all hold
        // text beyond ASCII (as they are for needles in the turns' scripts).
        bool mostWalked;
    };
    const Group groups[] = {
        {"needles in ASCII and a few beyond",
         20261216,
         {
             {"pricing", "launch", "roadmap"},
             {"budget", "Dana"},
             {"strasse", "istanbul", "cafe"},
             {"file", "fire"},
             {"sun", "kelvin", "grosse"},
             {"policies"},
             {"one"},
             {"pricing launch", "budget"},
             {"\u0431\u044e\u0434\u0436\u0435\u0442", "pricing"},
             {"1:1", "roadmap"},
         },
         false},
        {"needles in the turns' own scripts",
         20261217,
         {
             {"\u0431\u044e\u0434\u0436\u0435\u0442"},                             // Cyrillic
             {"\u041f\u0420\u041e\u0415\u041a\u0422", "pricing"},                  // upper case, beside ASCII
             {"\u4e88\u7b97", "\u4f1a\u8b70"},                                     // CJK, no spaces
             {"\u30df\u30fc\u30c6\u30a3\u30f3\u30b0", "\uff76\uff9e"},             // kana, halfwidth with a mark
             {"\u03c3\u03bf\u03c6\u03cc\u03c2", "\u03bb\u03cc\u03b3\u03bf\u03c2"}, // final sigma
             {"\u03a3\u039f\u03a6\u039f\u03a3", "\u03a3"},
             {"\u0130stanbul", "\u0131l\u0131k"}, // dotted and dotless i
             {"I\u015eIK", "\u015firket", "\u00e7al\u0131\u015fma"},
             {"Stra\u00dfe", "\u1e9e", "gro\u00dfe"}, // sharp s, small and capital
             {"Gr\u00f6\u00dfe", "Ma\u00dfnahme", "Pr\u00fcfung"},
             {"\u092c\u091c\u091f", "\u092c\u0948\u0920\u0915"}, // Devanagari with vowel signs
             {"\u0928\u093f\u0930\u094d\u0923\u092f", "\u0915\u094d\u0937"},
             {"\uff50\uff52\uff49\uff43\uff45", "\uff30\uff32\uff29\uff23\uff25"}, // fullwidth
             {"\U0001f469\u200d\U0001f4bb", "\u00e9"},                             // emoji with a joiner
             {"\ufb01le", "\u212aelvin", "\u017fun"},                              // ligature, Kelvin, long s
             {"\ud55c\uad6d\uc5b4", "\u216b", "\u0663"},
             {"prufung", "budgetplanung"},
             {"\u0431\u044e\u0434\u0436\u0435\u0442 pricing"}, // a phrase steps aside
         },
         true},
    };
    size_t differences = 0;
    // Both forms of the walk's chunk test: the processor's widest, and the
    // sixteen-byte one of processors without AVX2.
    for (const bool wide : {true, false}) {
        const testing::ChunkForm form(wide);
        for (const Group& group : groups) {
            SCOPED_TRACE(std::string(group.name) + (wide ? ", wide chunks" : ", sixteen-byte chunks"));
            std::mt19937 random(group.seed);
            Strings texts;
            for (int round = 0; round < 2500; ++round) texts.push_back(randomTurn(random));
            std::vector<Strings> tokens;
            for (const std::string& text : texts) tokens.push_back(QueryTokenizer::tokens(text));
            for (const Strings& question : group.questions) {
                const std::vector<Strings> needles = needlesOf(question);
                QueryTokenizer::KeywordCounter counter(needles);
                search_detail::KeywordPrefilter prefilter(needles);
                std::vector<size_t> counts;
                for (size_t t = 0; t < texts.size(); ++t) {
                    counter.count(texts[t], counts);
                    ASSERT_EQ(counts.size(), needles.size());
                    bool any = false;
                    for (size_t k = 0; k < needles.size(); ++k) {
                        const size_t expected = QueryTokenizer::count(needles[k], tokens[t]);
                        any = any || expected > 0;
                        if (counts[k] != expected) {
                            ++differences;
                            ADD_FAILURE() << texts[t] << " needle " << k << ": " << counts[k] << " for " << expected;
                        }
                    }
                    if (any && !prefilter.mayHold(texts[t])) {
                        ++differences;
                        ADD_FAILURE() << texts[t] << " ruled out though it holds a keyword";
                    }
                }
                // The turns walked as one: each counted as alone, or left to count().
                const std::vector<std::string_view> views(texts.begin(), texts.end());
                std::vector<bool> folding;
                if (!counter.countPlainEach(views, counts, folding)) {
                    size_t longest = 0;
                    for (const Strings& needle : needles) longest = std::max(longest, needle.size());
                    EXPECT_NE(longest, 1u) << question[0];
                    continue;
                }
                size_t walked = 0;
                for (size_t t = 0; t < texts.size(); ++t) {
                    if (folding[t]) continue;
                    ++walked;
                    for (size_t k = 0; k < needles.size(); ++k) {
                        if (counts[t * needles.size() + k] != QueryTokenizer::count(needles[k], tokens[t])) {
                            ++differences;
                            ADD_FAILURE() << texts[t] << " walked as one, needle " << k;
                        }
                    }
                }
                if (group.mostWalked) {
                    EXPECT_GT(walked, texts.size() / 4) << question[0];
                }
            }
        }
    }
    EXPECT_EQ(differences, 0u);
}

// Turns as a user in another language writes them, a few words beyond ASCII
// among ASCII ones: the table decides every one, so none is left to folding.
TEST(FoldedTextCounting, TurnsInOtherLanguagesNeedNoFolding) {
    const Strings turns = {
        "We should talk Gr\u00f6\u00dfe about the pricing today.",
        "The \u0130stanbul team owns the roadmap, Ma\u00dfnahme next; pricing's fine",
        "\u03a3\u039f\u03a6\u039f\u03a3 and \u03c3\u03bf\u03c6\u03cc\u03c2 say the launch is fine",
        "\u4f1a\u8b70 on Monday: \u0431\u044e\u0434\u0436\u0435\u0442 review, launches",
        "\u092c\u0948\u0920\u0915 \u0928\u093f\u0930\u094d\u0923\u092f roadmap \u00fcber Pr\u00fcfung",
    };
    const std::vector<Strings> needles = needlesOf({"pricing", "launch", "roadmap"});
    QueryTokenizer::KeywordCounter counter(needles);
    const std::vector<std::string_view> views(turns.begin(), turns.end());
    std::vector<size_t> counts;
    std::vector<bool> folding;
    ASSERT_TRUE(counter.countPlainEach(views, counts, folding));
    EXPECT_EQ(folding, std::vector<bool>(turns.size(), false));
    EXPECT_EQ(counts, (std::vector<size_t>{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1}));
}

// One-on-one spellings rewrite the words they span, so a walk that counts
// turns as one must notice each in its own turn: beside, inside and after
// pieces beyond ASCII, at the end of one turn and the start of the next, and
// past the first sixty-four bytes. Turns with a "1" or "one" that spells
// nothing are still counted in the walk.
TEST(FoldedTextCounting, SpellingsAmongTurnsWalkedAsOne) {
    struct Case {
        std::string turn;
        bool walked; // counted in the walk, not left to count()
    };
    const std::vector<Case> cases = {
        {"Gr\u00f6\u00dfe one on one pricing", false},
        {"pricing one-to-one \u00fcber launch", false},
        {"\u00fcber1:1 pricing", false},
        {"one on", true},
        {"one pricing", true},
        {"pricing 1", true},
        {":1 launch", true},
        {"launch \u4f1a\u8b70 ONE ON ONE", false},
        {"one 1 one-on pricing \u03a3 1-2 once", true},
        {std::string(70, 'x') + " \u00fcber one on one pricing", false},
        {std::string(61, 'y') + " 1:1 launch", false},
        {"Stra\u00dfe one on one", false},
        {"Pr\u00fcfung launch one", true},
    };
    const std::vector<Strings> needles = needlesOf({"one", "pricing", "launch"});
    QueryTokenizer::KeywordCounter counter(needles);
    Strings turns;
    for (const Case& c : cases) turns.push_back(c.turn);
    const std::vector<std::string_view> views(turns.begin(), turns.end());
    std::vector<size_t> counts;
    std::vector<bool> folding;
    ASSERT_TRUE(counter.countPlainEach(views, counts, folding));
    std::vector<size_t> alone;
    for (size_t t = 0; t < cases.size(); ++t) {
        EXPECT_EQ(!folding[t], cases[t].walked) << cases[t].turn;
        const Strings tokens = QueryTokenizer::tokens(cases[t].turn);
        counter.count(cases[t].turn, alone);
        for (size_t k = 0; k < needles.size(); ++k) {
            const size_t expected = QueryTokenizer::count(needles[k], tokens);
            EXPECT_EQ(alone[k], expected) << cases[t].turn << " needle " << k;
            if (!folding[t]) {
                EXPECT_EQ(counts[t * needles.size() + k], expected) << cases[t].turn << " needle " << k;
            }
        }
    }
}

// Needles whose words are all beyond ASCII count only in the pieces beyond
// ASCII: a one-on-one spelling that reaches no such piece rewrites words
// that count nothing and leaves the turn to the quick count, while one that
// may reach a piece, before it, inside it or joined to it, leaves the turn
// to the full path. Walked as one, counted alone or quickly, every turn
// counts as its token list says.
TEST(FoldedTextCounting, SpellingsBesidePiecesOfNeedlesBeyondASCII) {
    const std::string budget = "\u0431\u044e\u0434\u0436\u0435\u0442";
    const std::string meeting = "\u4f1a\u8b70";
    struct Case {
        std::string turn;
        bool quick; // counted without the full path
    };
    const std::vector<Case> cases = {
        {"1:1 pricing, one on one", true}, // ASCII alone counts nothing
        {"1:1 and then a good many words " + budget, true},
        {budget + " one-to-one", true},
        {budget + " and " + meeting + ", later 1-1", true},
        {"one on one " + budget, false},
        {"1 on 1 " + meeting + budget, false},
        {"x.one-on-one" + budget, false},
        {budget + ",1:1 " + meeting, false},
        {budget + "one on one", false},
        {"ONE-ON-ONES " + meeting, false},
        {"1:1" + std::string(9, ' ') + budget, false}, // starts twelve bytes before the piece
        {"1:1" + std::string(10, ' ') + budget, true}, // thirteen: out of reach
        {"one " + budget + " on one", true},           // spells nothing
        // The spelling's place within the piece's neighbourhood, which is
        // looked at sixteen bytes a step: in a later step, and just past it.
        {"a " + budget + budget + "1-1", false},
        {"a " + budget + budget + " 1-1", true},
        {"a " + budget + budget + "\u00fc\u00fc one-on-one", true},
        {budget + " on", true}, // with the next turn's "e on one" past its end
        {"e on one", true},
    };
    const std::vector<Strings> needles = needlesOf({budget, meeting});
    QueryTokenizer::KeywordCounter counter(needles);
    Strings turns;
    for (const Case& c : cases) turns.push_back(c.turn);
    const std::vector<std::string_view> views(turns.begin(), turns.end());
    std::vector<size_t> counts;
    std::vector<bool> folding;
    ASSERT_TRUE(counter.countPlainEach(views, counts, folding));
    std::vector<size_t> alone;
    std::vector<size_t> quick;
    for (size_t t = 0; t < cases.size(); ++t) {
        SCOPED_TRACE(cases[t].turn);
        EXPECT_EQ(!folding[t], cases[t].quick);
        EXPECT_EQ(counter.countQuick(cases[t].turn, quick), cases[t].quick);
        const Strings tokens = QueryTokenizer::tokens(cases[t].turn);
        counter.count(cases[t].turn, alone);
        for (size_t k = 0; k < needles.size(); ++k) {
            const size_t expected = QueryTokenizer::count(needles[k], tokens);
            EXPECT_EQ(alone[k], expected) << "needle " << k;
            if (cases[t].quick) {
                EXPECT_EQ(quick[k], expected) << "needle " << k;
            }
            if (!folding[t]) {
                EXPECT_EQ(counts[t * needles.size() + k], expected) << "walked, needle " << k;
            }
        }
    }
}

// Each piece beyond ASCII is judged by its bytes once, wherever it stands:
// inside a chunk of the walk, across the end of one, with a word of it
// counted before the walk reached its first byte beyond ASCII, beside a mark
// or joiner that makes it another piece, and in a turn that needs folding
// for another reason. "pr\u0130icing" is the piece to watch: read as ASCII it
// holds "pricing", but folded it is "priicing", which holds no needle. A
// piece that holds a needle is counted alone, unless its first or last
// character may join what stands past the blank.
TEST(FoldedTextCounting, PiecesAreJudgedWhereverTheyStand) {
    const std::string tricky = "pr\u0130icing";
    struct Case {
        std::string turn;
        size_t at;   // where tricky's first byte falls in a chunk of 64, or npos to leave it be
        bool walked; // counted in the walk, not left to count()
    };
    const size_t any = std::string::npos;
    const std::vector<Case> cases = {
        {"the " + tricky + " pricing", any, true},
        {tricky, 62, false}, // "pr" is counted before the walk meets the byte after it
        {"launch " + tricky, 62, false},
        {"launch " + std::string(80, 'x') + "(" + tricky, 62, false},
        {tricky, 58, true},
        {tricky, 0, true},
        {tricky + "\u0301", any, true},
        {tricky + "\u200dpricing", any, true}, // one piece that holds "pric", counted alone
        {"one on one " + tricky, any, false},
        {"\u00fc" + std::string(70, 'y') + "(" + tricky + " launch", any, true}, // a piece over two chunks
        {"\u00fc" + std::string(70, 'y') + "(" + tricky + " launch", 5, true},
        {"Gr\u00f6\u00dfe launch Gr\u00f6\u00dfe, pricing Gr\u00f6\u00dfe", any, true},
        {"Stra\u00dfe-pricing", any, true},
        {"Stra\u00dfe-pricing launch", any, true},
        {"\u200dStra\u00dfe-pricing", any, false}, // a joiner after a blank: not counted alone
        {"Stra\u00dfe-pricing\u3000 launch", any, false},
        {std::string(20, 'x') +
             "\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc pricing",
         any, true}, // longer than the pieces remembered
        {"pricing " + tricky, any, true},
        // Alike in their first and last eight bytes and their length.
        {"\u00fcaaaaaa(xxxxxxx)bbbbbbbb", any, true},
        {"\u00fcaaaaaa(pricing)bbbbbbbb", any, true},
        {"\u00fcaaaaaa(xxxxxxx)bbbbbbbb launch", any, true},
    };
    const std::vector<Strings> needles = needlesOf({"pricing", "launch"});
    QueryTokenizer::KeywordCounter counter(needles);
    // Turns of x's, counted as nothing, put the cases where they must stand.
    Strings turns;
    std::vector<size_t> caseOf;
    size_t joined = 0;
    for (size_t c = 0; c < cases.size(); ++c) {
        if (cases[c].at != any) {
            const size_t offset = cases[c].turn.rfind(tricky);
            const size_t filler = (cases[c].at + 2 * 64 - (joined + offset) % 64 - 1) % 64;
            turns.push_back(std::string(filler, 'x'));
            caseOf.push_back(any);
            joined += filler + 1;
            ASSERT_EQ((joined + offset) % 64, cases[c].at);
        }
        turns.push_back(cases[c].turn);
        caseOf.push_back(c);
        joined += cases[c].turn.size() + 1;
    }
    const std::vector<std::string_view> views(turns.begin(), turns.end());
    std::vector<size_t> counts;
    std::vector<bool> folding;
    ASSERT_TRUE(counter.countPlainEach(views, counts, folding));
    std::vector<size_t> alone;
    for (size_t t = 0; t < turns.size(); ++t) {
        const Strings tokens = QueryTokenizer::tokens(turns[t]);
        counter.count(turns[t], alone);
        if (caseOf[t] != any) {
            EXPECT_EQ(!folding[t], cases[caseOf[t]].walked) << turns[t];
        }
        for (size_t k = 0; k < needles.size(); ++k) {
            const size_t expected = QueryTokenizer::count(needles[k], tokens);
            EXPECT_EQ(alone[k], expected) << turns[t] << " needle " << k;
            if (!folding[t]) {
                EXPECT_EQ(counts[t * needles.size() + k], expected) << turns[t] << " walked, needle " << k;
            }
        }
    }
}

} // namespace
} // namespace ostrel
