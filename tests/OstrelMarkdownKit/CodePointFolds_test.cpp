// The folding by the table of single characters is the Unicode folding byte
// for byte: on the letters and sequences where the two could part (special
// foldings, marks, joiners, jamo, prepended marks, ill-formed bytes), and on
// random text from many scripts.
#include "OstrelMarkdownKit/src/CodePointFolds.h"

#include <gtest/gtest.h>

#include <random>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "MultiScriptText.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

namespace text = platform::text;

TEST(CodePointFolds, FoldsAsTheUnicodeFolding) {
    const std::vector<std::string> cases = {
        "",
        "plain ASCII, Upper And lower",
        "Stra\u00DFe und Gr\u00F6\u00DFe",                               // ß folds to two letters
        "\u0130stanbul \u0131l\u0131k I\u015EIK",                        // dotted and dotless i
        "\u03A3\u039F\u03A6\u039F\u03A3 \u03C3\u03BF\u03C6\u03CC\u03C2", // final sigma, tonos
        "Jose\u0301 and Jos\u00E9",                                      // a mark after ASCII joins it
        "\u00E9\u0301\u0301x",                                           // marks after a precomposed letter
        "\u0301 begins",                                                 // a mark with nothing before it
        "a=\u0338b",                                                     // an overlay mark
        "\uFB01le \uFB03 \u212Aelvin \u212B \u017F \u0149 \u01F0",
        "\U0001F469\u200D\U0001F4BB and \U0001F1E9\U0001F1EA and \U0001F468\U0001F3FD",
        "\u2764\uFE0F 1\uFE0F\u20E3",
        "\uFF30\uFF52\uFF49\uFF43\uFF49\uFF4E\uFF47 \U0001D400\U0001D504 \U00010400",
        "\u4F1A\u8B70 \u30DF\u30FC\u30C6\u30A3\u30F3\u30B0 \u304B\u3099 \uFF76\uFF9E",
        "\uD55C\uAD6D \u1100\u1161\u11A8",
        "\u0928\u093F\u0930\u094D\u0923\u092F \u092C\u0948\u0920\u0915 \u0915\u093C",
        "\u0E19\u0E49\u0E33 \u0B95\u0BCA \u0600\u0661",
        "soft\u00ADhyphen next\u0085line \uFEFFbom zero\u200Bwidth",
        "ends in a mark e\u0301",
        std::string("bad \xC3 byte"),
        std::string("overlong \xC0\xAF and surrogate \xED\xA0\x80 and \xF4\x90\x80\x80 past the end"),
        std::string("cut short \xE2\x82"),
    };
    for (const std::string& s : cases) {
        SCOPED_TRACE(s);
        EXPECT_EQ(code_point_folds::folded(s), text::folded(s));
    }
    // Not vacuous: the table's own answers where the folding changes letters.
    EXPECT_EQ(code_point_folds::folded("Stra\u00DFe \u00C4nderung \u03A3\u03C2"), "strasse anderung \u03C3\u03C3");
}

// Many short texts and a few long ones; every text is also folded after a
// prefix, so a stretch the table decided is never carried into the next.
TEST(CodePointFolds, RandomMultiScriptTextFoldsAsTheUnicodeFolding) {
    std::mt19937 random(45);
    size_t differences = 0;
    std::string first;
    for (int round = 0; round < 6000; ++round) {
        const size_t atoms = round % 100 == 0 ? 400 : 1 + random() % 24;
        const std::string s = test::multiScriptText(random, atoms);
        if (code_point_folds::folded(s) != text::folded(s)) {
            if (differences++ == 0) first = s;
        }
        std::string appended = "Prefix \u00C4 ";
        code_point_folds::appendFolded(s, appended);
        if (appended != "Prefix \u00C4 " + text::folded(s)) ++differences;
    }
    EXPECT_EQ(differences, 0u) << "first: " << first;
}

std::string utf8(UChar32 c) {
    std::string out;
    icu::UnicodeString(c).toUTF8String(out);
    return out;
}

// What the run test leans on: no ASCII character is ever composed, ASCII is
// never the later half of a composition, and an ASCII letter composes only
// with a nonspacing mark that the folding drops.
TEST(CodePointFolds, CompositionNeverMakesOrJoinsASCII) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    size_t pairs = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        icu::UnicodeString halves;
        if (!nfc->getRawDecomposition(c, halves) || halves.countChar32() != 2) continue;
        ++pairs;
        const UChar32 first = halves.char32At(0);
        const UChar32 second = halves.char32At(U16_LENGTH(first));
        SCOPED_TRACE(c);
        EXPECT_GE(c, 0x80);
        EXPECT_GE(second, 0x80);
        if (first < 0x80) {
            EXPECT_EQ(u_charType(second), U_NON_SPACING_MARK);
            EXPECT_FALSE(second >= 0xFE00 && second <= 0xFE0F);
        }
    }
    EXPECT_GT(pairs, 1000u);
}

// Every assigned character and a sample of the rest, between ASCII letters,
// after one and before one: where the run test says the character bars a
// term made of any ASCII bytes, the folding keeps the letters around it as
// they were and puts between them something that is not empty and holds no
// ASCII; where it says the character folds the same wherever it stands, that
// folding is what the text puts between the letters. The run ends where the
// ASCII starts again. A few characters must bar and a few must not.
TEST(CodePointFolds, ACharacterThatBarsFoldsToNoASCIIBetweenItsNeighbours) {
    code_point_folds::ASCIISet anyASCII;
    for (unsigned char b = 0; b < 0x80; ++b) anyASCII.add(b);
    size_t barring = 0;
    size_t known = 0;
    size_t wrong = 0;
    std::string first;
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const int8_t kind = u_charType(c);
        if ((kind == U_UNASSIGNED || kind == U_PRIVATE_USE_CHAR) && c % 61 != 0) continue;
        const std::string character = utf8(c);
        const std::string between = "x" + character + "Y";
        size_t end = 0;
        const code_point_folds::RunKind& run = code_point_folds::kindOfRunAt(between, 1, end);
        bool right = end == 1 + character.size();
        if (run.known) {
            ++known;
            const std::string folding(run.folded, run.length);
            right = right && text::folded(between) == "x" + folding + "y" &&
                    text::folded("e\u0301" + character + "k") == "e" + folding + "k" &&
                    text::folded(character) == folding;
        }
        if (run.bars(anyASCII)) {
            ++barring;
            for (const std::string& text : {between, "e\u0301" + character + "k", character + "Y", "x" + character}) {
                const std::string folded = text::folded(text);
                const size_t head = text[0] == 'x' ? 1 : text[0] == 'e' ? 1 : 0;
                const size_t tail = text.back() == 'Y' || text.back() == 'k' ? 1 : 0;
                if (folded.size() <= head + tail) {
                    right = false;
                    continue;
                }
                if (head == 1) right = right && folded[0] == static_cast<char>(std::tolower(text[0]));
                if (tail == 1) right = right && folded.back() == static_cast<char>(std::tolower(text.back()));
                for (size_t k = head; k + tail < folded.size(); ++k)
                    right = right && static_cast<unsigned char>(folded[k]) >= 0x80;
            }
        }
        if (!right && wrong++ == 0) first = between;
    }
    EXPECT_GT(known, 50000u);
    EXPECT_EQ(wrong, 0u) << "first: " << first;
    EXPECT_GT(barring, 50000u);
    struct Case {
        std::string run;
        bool bars;
    };
    const std::vector<Case> cases = {
        {"\u092C\u0948\u0920\u0915", true},             // letters with vowel signs
        {"\u0928\u093F\u0930\u094D\u0923\u092F", true}, // a dropped virama among them
        {"\u4F1A\u8B70", true},
        {"\uD55C\uAD6D", true},
        {"\u03A3\u039F\u03A6\u039F\u03A3", true},
        {"\u094D", false},       // only a dropped mark: the letters around it meet
        {"\u0301\u0301", false}, // the same
        {"\u00E9", false},       // folds to an ASCII letter
        {"\u212A", false},       // the Kelvin sign folds to k
        {"\u212B", false},       // the Angstrom sign to a and a dropped ring
        {"\u037E", false},       // the Greek question mark decomposes to ;
        {"\u1FEF", false},       // varia decomposes to `
        {"\uFB01", false},       // a ligature folds to fi
        {"\u017F", false},       // long s folds to s
        {"\u0130", false},       // dotted capital I folds to i
        {"\uFE0F", false},       // a variation selector counts as dropped
        {std::string("\xC3"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        size_t end = 0;
        EXPECT_EQ(code_point_folds::kindOfRunAt("x" + c.run + "y", 1, end).bars(anyASCII), c.bars);
        EXPECT_EQ(end, 1 + c.run.size());
    }
}

} // namespace
} // namespace ostrel
