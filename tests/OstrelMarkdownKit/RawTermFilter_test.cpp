// The raw-text prefilter gives exactly the answer of folding the whole text
// and looking for the folded term, however the term meets the text's non-ASCII
// characters, in any script, and a filter that serves many files never lets
// one file's foldings leak into another's answer.
#include "OstrelMarkdownKit/RawTermFilter.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "MultiScriptText.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/UTF8.h"

namespace ostrel {
namespace {

namespace text = platform::text;

bool reference(std::string_view raw, std::string_view foldedTerm) {
    return text::folded(raw).find(foldedTerm) != std::string::npos;
}

// Whether the sure answer for an ASCII term, where there is one, is not the
// reference's.
bool sureAnswerDiffers(std::string_view raw, const std::string& foldedTerm, bool expected) {
    if (foldedTerm.empty() || !text::isASCII(foldedTerm)) return false;
    std::string scratch;
    const std::optional<bool> held = RawTermFilter::holdsFoldedASCII(raw, foldedTerm, scratch);
    return held.has_value() && *held != expected;
}

TEST(RawTermFilter, AgreesWithFoldingTheWholeText) {
    struct Case {
        std::string raw;
        std::string term; // folded
    };
    const std::vector<Case> cases = {
        {"plain Kubernetes text", "kubernetes"},
        {"KUBERNETES at the very end", "kubernetes"},
        {"ends with kuberneteS", "kubernetes"},
        {"kubernete", "kubernetes"},
        {"Jos\u00E9 said so", "jose"},  // precomposed accent
        {"Jose\u0301 said so", "jose"}, // decomposed accent
        {"Jose\u0301", "jose"},         // accent at the very end
        {"\u00C9cole", "ecole"},        // accent at the very start
        {"Stra\u00DFe", "strasse"},     // ß folds to two letters
        {"Stra\u00DFe", "strase"},      // but never to one
        {"the \uFB01le", "file"},       // a ligature folds to ASCII
        {"\u212Aelvin", "kelvin"},      // Kelvin sign
        {"caf\u00E9 \u00FCber na\u00EFve", "cafe uber naive"},
        {"caf\u00E9 \u00FCber na\u00EFve", "uber nai"},
        {"emoji \U0001F600 then pricing", "pricing"},
        {"emoji \U0001F600\uFE0F pricing", "pricing"},
        {"Z\u00F6e Brandt and Zo\u00EB Brandt", "zoe brandt"},
        {"\u00E9\u00E9\u00E9", "e"},
        {"\u00E9\u00E9\u00E9", "eee"},
        {"\u00E9\u00E9\u00E9", "eeee"},
        {"a\u00E9b\u00E9c\u00E9d", "aebecede"},
        {"a\u00E9b\u00E9c\u00E9d", "becede"},
        {"a\u00E9b\u00E9c\u00E9d", "bece d"},
        {"numbers 2024-05 and @ signs", "2024-05"},
        {"`backtick` and @", "@"},
        {"upper-case needle", "Needle"},
        {"", "x"},
        {"x", "xy"},
        // Runs beyond ASCII inside a term: some the term cannot cross, some it can.
        {"zeph\u092C\u091C\u091Fyrine", "zephyrine"}, // letters with no ASCII in their folding
        {"zephyr\u094Dine", "zephyrine"},             // a virama alone is dropped
        {"zephyrine\u0301\u093F", "zephyrine"},       // a kept mark after the term's last letter
        {"zephyr\u0928\u093F\u0930\u094Dine", "zephyrine"},
        {"zephyr\uFE0Fine", "zephyrine"}, // a variation selector stays
        {"\u0600zephyrine", "zephyrine"}, // a prepended mark joins the letter after it
        {"a\u037Eb", "a;b"},              // the Greek question mark is ;
        {"a\u1FEFb", "a`b"},
        {"a\u2126b", "ab"}, // the Ohm sign is omega
        {"\u212Bngstrom", "angstrom"},
        {"ab\uD55Ccd \u4F1A\u8B70", "abcd"},
        {"x\uFF21y \U0001D400", "xay"}, // fullwidth and mathematical letters stay apart
        {"Gr\u00F6\u00DFe und Gro\u0308\u00DFe", "grosse"},
        {"\u0130stanbul", "istanbul"},
        {"I\u015EIK \u0131l\u0131k", "isik"},
        // Long runs alike at both ends, one after the other, are told apart.
        {"a \u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416 b", "ss"},
        {"a \u0416\u0416\u0416\u0416\u00DF\u0416\u0416\u0416\u0416 b", "ss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw + " / " + c.term);
        EXPECT_EQ(RawTermFilter::mayHoldFolded(c.raw, c.term), reference(c.raw, c.term));
        EXPECT_FALSE(sureAnswerDiffers(c.raw, c.term, reference(c.raw, c.term)));
        if (text::isASCII(c.term) && text::folded(c.term) == c.term) {
            EXPECT_EQ(RawTermFilter({c.term}).mayMatch(c.raw), reference(c.raw, c.term));
        }
    }
}

// Random texts of ASCII, accents (both forms), ß, ligatures and emoji, long
// enough to cross the sixteen-byte steps, searched for pieces of their own
// folding and for near misses; one filter serves every text, so what it
// folded for one text is there when it reads the next.
TEST(RawTermFilter, RandomTextsAgreeWithTheReference) {
    const std::vector<std::string> atoms = {"a",
                                            "b",
                                            "e",
                                            "K",
                                            "s",
                                            " ",
                                            "\n",
                                            "Jos",
                                            "\u00E9",
                                            "e\u0301",
                                            "\u00DF",
                                            "\uFB01",
                                            "\u212A",
                                            "ss",
                                            "\U0001F600",
                                            "\u00C1lvarez",
                                            "**Zo\u00EB:** ",
                                            "x"};
    std::mt19937 random(7);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const std::vector<std::string> terms = {"jose", "e", "ss", "kes", "fi", "alvarez", "zoe", "**zoe:**", "eab", "se"};
    std::vector<RawTermFilter> filters;
    for (const std::string& term : terms) filters.emplace_back(std::vector<std::string>{term});
    for (int round = 0; round < 400; ++round) {
        std::string raw;
        for (size_t i = 0, n = 1 + pick(60); i < n; ++i) raw += atoms[pick(atoms.size())];
        std::vector<std::string> probes = terms;
        // Pieces of the folded text itself, which the answer must find.
        const std::string folded = text::folded(raw);
        if (text::isASCII(folded) && !folded.empty()) {
            size_t at = pick(folded.size());
            probes.push_back(folded.substr(at, 1 + pick(std::min<size_t>(8, folded.size() - at))));
        }
        for (size_t t = 0; t < probes.size(); ++t) {
            const std::string& term = probes[t];
            if (term.find('\n') != std::string::npos || !text::isASCII(term)) continue;
            SCOPED_TRACE(raw + " / " + term);
            const bool expected = reference(raw, term);
            ASSERT_EQ(RawTermFilter::mayHoldFolded(raw, term), expected);
            ASSERT_FALSE(sureAnswerDiffers(raw, term, expected));
            if (t < filters.size()) {
                ASSERT_EQ(filters[t].mayMatch(raw), expected);
            }
        }
    }
}

// The same over text from many scripts, where the folding of a window meets
// marks, joiners, jamo and special foldings, with pieces of the folding cut
// anywhere and words that fold to ASCII from letters beyond it.
// Beside the common atoms, characters whose decomposition or folding holds
// ASCII or marks (and so never bar a term), marks the folding drops or keeps
// after ASCII, and runs of letters that bar one.
std::string multiScriptTextWithRareFoldings(std::mt19937& random, size_t atoms) {
    static const std::vector<std::string> rare = {
        "\u037E",     "\u1FEF",     "\u0387",  "\u2126",  "\u0340", "\u0344",     "\u0958",     "\uF900", "\u2F00",
        "\u3099",     "\u094D",     "e\u093F", "a\uFE0F", "\u0901", "\u1F00",     "\u1E9B",     "\u0345", "\u2160",
        "\u24B6",     "\U0001D49C", "\u00AA",  "\u02B0",  "\u0E31", "\u0BCD",     "\u0951",     "\u0600", "\u0D4E",
        "\U000110BD", "\u00A0",     "\u2000",  "\u3000",  "\uFE20", "\U000E0061", "\U000E0100", "\u1AB0"};
    std::uniform_int_distribution<size_t> coin(0, 3);
    std::uniform_int_distribution<size_t> pickRare(0, rare.size() - 1);
    std::string out;
    for (size_t i = 0; i < atoms; ++i)
        out += coin(random) == 0 ? rare[pickRare(random)] : test::multiScriptText(random, 1);
    return out;
}

TEST(RawTermFilter, MultiScriptTextsAgreeWithTheReference) {
    std::mt19937 random(45);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::vector<std::string> terms = {"strasse",  "istanbul", "e", "ss",        "fi", "k",
                                      "anderung", "pricing",  "i", "zephyrine", ";",  "`"};
    // Terms beyond ASCII, folded: Cyrillic, Greek with a final sigma, CJK,
    // Turkish, Devanagari with its signs, fullwidth, emoji with a joiner.
    for (const char* term : {"\u0431\u044e\u0434\u0436\u0435\u0442", "\u03c3\u03bf\u03c6\u03cc\u03c2", "\u4f1a\u8b70",
                             "\u0131l\u0131k", "\u0130stanbul", "\u0928\u093f\u0930\u094d\u0923\u092f", "\uff50\uff52",
                             "\U0001f469\u200d\U0001f4bb", "\u00e9", "\u00df"})
        terms.push_back(text::folded(term));
    std::vector<RawTermFilter> filters;
    for (const std::string& term : terms) filters.emplace_back(std::vector<std::string>{term});
    size_t differences = 0;
    std::string first;
    for (int round = 0; round < 6000; ++round) {
        const size_t atoms = 1 + pick(round % 50 == 0 ? 300 : 30);
        const std::string raw =
            round % 2 == 0 ? test::multiScriptText(random, atoms) : multiScriptTextWithRareFoldings(random, atoms);
        std::vector<std::string> probes = terms;
        const std::string folded = text::folded(raw);
        // An ASCII stretch of the folding, which the answer must find.
        for (int tries = 0; tries < 4 && !folded.empty(); ++tries) {
            const size_t at = pick(folded.size());
            size_t end = at;
            while (end < folded.size() && end - at < 1 + pick(10) && static_cast<unsigned char>(folded[end]) < 0x80 &&
                   folded[end] != '\n' && folded[end] != '\r')
                ++end;
            if (end > at) probes.push_back(folded.substr(at, end - at));
        }
        // A stretch of whole characters of the folding, beyond ASCII too.
        for (int tries = 0; tries < 4 && !folded.empty(); ++tries) {
            size_t at = pick(folded.size());
            while (at > 0 && (static_cast<unsigned char>(folded[at]) & 0xC0) == 0x80) --at;
            size_t end = at;
            for (size_t points = 1 + pick(6); points > 0 && end < folded.size(); --points) {
                ++end;
                while (end < folded.size() && (static_cast<unsigned char>(folded[end]) & 0xC0) == 0x80) ++end;
            }
            const std::string probe = folded.substr(at, end - at);
            if (probe.find_first_of("\r\n") == std::string::npos) probes.push_back(probe);
        }
        for (size_t t = 0; t < probes.size(); ++t) {
            const std::string& term = probes[t];
            const bool expected = reference(raw, term);
            bool differs =
                RawTermFilter::mayHoldFolded(raw, term) != expected || sureAnswerDiffers(raw, term, expected);
            if (t < filters.size()) differs = differs || filters[t].mayMatch(raw) != expected;
            if (differs && differences++ == 0) first = raw + " / " + term;
        }
    }
    EXPECT_EQ(differences, 0u) << "first: " << first;
}

// A filter learns what the characters of each block it meets add to a
// folding, block by block, and goes on character by character once it has
// learnt many; every block of the two- and three-byte characters and some
// beyond, met by one filter per term in texts where the characters stand
// alone, in runs long and short, and beside the letters of the term, must
// give the answers of the whole folding all along.
TEST(RawTermFilter, EveryBlockOfCharactersAgreesWithTheReference) {
    std::vector<std::string> texts;
    auto block = [&](char32_t base) {
        std::string run;
        for (char32_t k : {0u, 1u, 17u, 33u, 63u}) run += text::fromCodePoint(base + k);
        texts.push_back("s" + run + "e " + text::fromCodePoint(base + 5) + " " + run + run + run + run + run);
    };
    for (char32_t base = 0x80; base < 0x800; base += 64) block(base);
    for (char32_t base = 0x800; base < 0x10000; base += 64) {
        if (base < 0xD800 || base > 0xDFFF) block(base);
    }
    for (char32_t base : {0x10000u, 0x1D400u, 0x1F600u, 0x1F1E6u, 0xE0000u, 0x10FFC0u}) block(base);
    std::vector<std::string> terms = {"ss", "k", "a", "fi", "se", "e ", "strasse"};
    for (const char* term : {"\u03c3", "\u0431\u044e", "\u4f1a", "\u00e9", "\u0928\u093f"})
        terms.push_back(text::folded(term));
    std::vector<RawTermFilter> filters;
    for (const std::string& term : terms) filters.emplace_back(std::vector<std::string>{term});
    size_t differences = 0;
    std::string first;
    for (const std::string& raw : texts) {
        const std::string folded = text::folded(raw);
        std::vector<std::string> probes = terms;
        // Pieces of the folding around the second character beyond ASCII.
        size_t at = folded.find(' ') + 1;
        for (size_t length : {1, 3, 5, 9}) {
            size_t end = std::min(folded.size(), at + length);
            while (end < folded.size() && (static_cast<unsigned char>(folded[end]) & 0xC0) == 0x80) ++end;
            probes.push_back(folded.substr(at, end - at));
        }
        for (size_t t = 0; t < probes.size(); ++t) {
            const bool expected = reference(raw, probes[t]);
            bool differs =
                RawTermFilter::mayHoldFolded(raw, probes[t]) != expected || sureAnswerDiffers(raw, probes[t], expected);
            if (t < filters.size()) differs = differs || filters[t].mayMatch(raw) != expected;
            if (differs && differences++ == 0) first = raw + " / " + probes[t];
        }
    }
    EXPECT_EQ(differences, 0u) << "first: " << first;
}

// The sixteen-byte finder answers as the plain caseless finder does, with the
// needle at every offset of texts around the step size, upper-case and
// non-letter bytes at its ends, and near misses; among them needles whose
// ends are common letters, which it tests at a third byte too.
TEST(RawTermFilter, CaselessFinderAgreesWithThePlainOne) {
    std::mt19937 random(11);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (const std::string alphabet : {"abkKAB @`[{\xC3\xA9", "etaETA sqQ\xC3\xA9"})
        for (int round = 0; round < 3000; ++round) {
            std::string hay;
            for (size_t i = 0, n = pick(48); i < n; ++i) hay += alphabet[pick(alphabet.size())];
            std::string needle;
            for (size_t i = 0, n = 1 + pick(5); i < n; ++i) needle += alphabet[pick(alphabet.size())];
            if (round % 2 == 0) needle = text::lowercased(needle);
            SCOPED_TRACE(hay + " / " + needle);
            ASSERT_EQ(RawTermFilter::holdsASCIICaseless(hay, needle), text::findASCIICaseless(hay, needle).has_value());
        }
}

// Long German texts, which the filter goes through a stretch at a time with
// the caseless search and the folding of the neighbourhoods side by side,
// with the term written in ASCII, with ß, or cut by a character that bars
// it, wherever it lies: across the places a stretch could end, at the very
// ends, or nowhere.
TEST(RawTermFilter, LongTextsAgreeWithTheReferenceWhereverTheTermLies) {
    std::string filler;
    // Words beyond ASCII close together, then a long stretch of ASCII.
    while (filler.size() < 6200)
        filler +=
            "L\u00F6sung f\u00FCr die Pr\u00FCfung, ein Budget und Gr\u00F6\u00DFe; the plan for the next quarter "
            "stays as it was agreed in the last review. ";
    const std::vector<std::string> writings = {"STRASSE", "Stra\u00DFe", "Stras\u00F6se", "strass"};
    const std::vector<std::string> terms = {"strasse", "budget und"};
    std::vector<RawTermFilter> filters;
    for (const std::string& term : terms) filters.emplace_back(std::vector<std::string>{term});
    size_t differences = 0;
    std::string first;
    for (size_t at = 0; at <= filler.size(); at += at % 512 < 24 || at % 512 > 500 ? 1 : 37) {
        // Whole characters only: the text must stay UTF-8.
        if (at < filler.size() && (static_cast<unsigned char>(filler[at]) & 0xC0) == 0x80) continue;
        for (const std::string& writing : writings) {
            const std::string raw = filler.substr(0, at) + writing + filler.substr(at);
            const std::string folded = text::folded(raw);
            for (size_t t = 0; t < terms.size(); ++t) {
                const bool expected = folded.find(terms[t]) != std::string::npos;
                if ((RawTermFilter::mayHoldFolded(raw, terms[t]) != expected || filters[t].mayMatch(raw) != expected ||
                     sureAnswerDiffers(raw, terms[t], expected)) &&
                    differences++ == 0)
                    first = std::to_string(at) + " " + writing + " / " + terms[t];
            }
        }
    }
    EXPECT_EQ(differences, 0u) << "first: " << first;
    const std::string without = filler.substr(0, 4000);
    EXPECT_FALSE(RawTermFilter({"strasse"}).mayMatch(without));
    EXPECT_TRUE(RawTermFilter({"strasse"}).mayMatch(without + "Stra\u00DFe"));
    EXPECT_TRUE(RawTermFilter({"strasse"}).mayMatch(without + "Strasse"));
}

// An ASCII term is answered for without folding the text, except where a
// caseless match of the raw bytes stands against a character beyond ASCII,
// whose cluster the folding may change: there it gives no answer.
TEST(RawTermFilter, SureAnswerForAnASCIITermDefersOnlyToMatchesAgainstWideBytes) {
    struct Case {
        std::string raw;
        std::optional<bool> held;
    };
    const std::vector<Case> cases = {
        {"Strasse", true},                                       // the whole text
        {"die STRASSE hier", true},                              // between ASCII
        {"die Stra\u00DFe hier", true},                          // only the folding holds it
        {"die Stra\u00DFe und Strasse", true},                   // both
        {"Gr\u00F6\u00DFe und L\u00F6sung", false},              // characters beyond ASCII, no match
        {"Strass und asse", false},                              // ASCII near misses
        {"\u00E9strasse", std::nullopt},                         // a character beyond ASCII before it
        {"strasse\u0301 hier", std::nullopt},                    // a mark after its last letter
        {"strasse\u0301 and strasse", true},                     // one match stands clear
        {"stra\u00DFe\u0301 hier", true},                        // the match touches the run, which is folded
        {"\u0416strasse\u0416 and \u0416strasse", std::nullopt}, // every match against a run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        std::string scratch;
        EXPECT_EQ(RawTermFilter::holdsFoldedASCII(c.raw, "strasse", scratch), c.held);
        if (c.held) {
            EXPECT_EQ(*c.held, reference(c.raw, "strasse"));
        }
    }
    // The scratch buffer a caller passes on from text to text carries nothing over.
    std::string scratch;
    EXPECT_EQ(RawTermFilter::holdsFoldedASCII("a Stra\u00DFe", "strasse", scratch), true);
    EXPECT_EQ(RawTermFilter::holdsFoldedASCII("a Stra\u00DF", "strasse", scratch), false);
}

TEST(RawTermFilter, JudgesOnlyTermsItCanJudgeCheaply) {
    // Terms with line breaks are passed over; terms beyond ASCII are judged.
    EXPECT_TRUE(RawTermFilter({"a\nb"}).mayMatch("nothing here"));
    EXPECT_FALSE(RawTermFilter({"\u4E2D\u6587"}).mayMatch("nothing here"));
    EXPECT_TRUE(RawTermFilter({"\u4E2D\u6587"}).mayMatch("said \u4E2D\u6587 here"));
    EXPECT_TRUE(
        RawTermFilter({"\u0411\u042e\u0414\u0416\u0415\u0422"}).mayMatch("the \u0431\u044e\u0434\u0436\u0435\u0442"));
    EXPECT_FALSE(RawTermFilter({"\u0431\u044e\u0434\u0436\u0435\u0442"}).mayMatch("\u0431\u044e\u0434\u0436\u0435"));
    // Every term it judges must fit.
    EXPECT_FALSE(RawTermFilter({"pricing", "budget"}).mayMatch("pricing only"));
    EXPECT_TRUE(RawTermFilter({"pricing", "budget"}).mayMatch("Budget and PRICING"));
}

} // namespace
} // namespace ostrel
