// The folding by the table of single characters is the Unicode folding byte
// for byte: on the letters and sequences where the two could part (special
// foldings, marks, joiners, jamo, prepended marks, ill-formed bytes), and on
// random text from many scripts.
#include "OstrelMarkdownKit/src/CodePointFolds.h"

#include <gtest/gtest.h>

#include <random>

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

} // namespace
} // namespace ostrel
