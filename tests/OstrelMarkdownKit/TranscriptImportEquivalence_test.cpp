// The import's hand-written scans against the straightforward forms they
// replace: tag removal against the "<[^>]+>" pattern, one-line values against
// a byte-by-byte rewrite, over a table of tricky texts and random mixes of
// their pieces.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <gtest/gtest.h>

#include <random>

#include "ImportTextReference.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using T = TranscriptImport;
using ostrel::testing::markupTagsRemovedByPattern;
using ostrel::testing::oneLineByBytes;
using ostrel::testing::tagsRemovedByPattern;

// The title as render writes it on its front-matter line.
std::string renderedTitle(std::string_view title) {
    const std::string markdown = T::render(title, std::nullopt, {"Ann"}, {{"Ann", "hi"}}, T::Format::srt, "x.srt");
    const size_t start = markdown.find("title: ") + 7;
    return markdown.substr(start, markdown.find('\n', start) - start);
}

const std::vector<std::string> kPieces = {
    "<v Ann>", "</v>",   "<",       ">",  "<>", "<<b>", "<i>x</i>", "a<b",    "b>c", "\u2028",
    "\u2029",  "\u0085", "\r\n",    "\r", "\n", "\v",   "\f",       " ",      "\t",  "\u00A0",
    "\u2003",  "é",      "e\u0301", "ß",  "😀",  "€",    "–",        "\u00C2", "Ann", "<c.loud>",
};

std::vector<std::string> tableAndMixes() {
    std::vector<std::string> texts = {
        "",
        "plain words",
        "<v Ann>hello</v>",
        "<>",
        "a <> b",
        "<<b>x",
        "x <unclosed",
        "a > b < c",
        "<a><b>",
        "<a>\n<b>",
        "<multi\nline> kept",
        "<é>x<😀>",
        " \u00A0<b>bold</b>\u2003",
        "\u2028line\u2029",
        "\u00C2\u0085 \u00C2\u00A0",
        "– dash \u2026 \u20AC",
        "a\r\nb\rc\vd\fe",
    };
    std::mt19937 rng(20240305);
    std::uniform_int_distribution<size_t> pick(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int i = 0; i < 2000; ++i) {
        std::string s;
        for (int n = length(rng); n > 0; --n) s += kPieces[pick(rng)];
        texts.push_back(std::move(s));
    }
    return texts;
}

TEST(TranscriptImportEquivalence, TagsRemovedAsThePatternRemovesThem) {
    for (const std::string& s : tableAndMixes()) EXPECT_EQ(T::stripTags(s), tagsRemovedByPattern(s)) << s;
}

TEST(TranscriptImportEquivalence, PlainLabelsLoseOnlyMarkupTagsAsThePatternFindsThem) {
    for (const std::string& s : tableAndMixes()) {
        auto reading = T::markdownSpeakerLine("Ann: " + s);
        ASSERT_TRUE(reading.has_value()) << s;
        EXPECT_EQ(reading->text, markupTagsRemovedByPattern(platform::text::trimBlanks(s))) << s;
    }
}

TEST(TranscriptImportEquivalence, ValuesWrittenOnOneLineAsByteRewrite) {
    for (const std::string& s : tableAndMixes()) EXPECT_EQ(renderedTitle(s), oneLineByBytes(s)) << s;
}

TEST(TranscriptImportEquivalence, CueBlocksSplitAtEachBlankLinePair) {
    // Runs of three and four line feeds leave a line feed at a block's start,
    // and a trailing pair an empty block: neither adds or merges a cue.
    const std::string text =
        "WEBVTT\n\n\n00:00:01.000 --> 00:00:02.000\n<v Ann>one</v>\n\n\n\n"
        "00:00:03.000 --> 00:00:04.000\n<v Bob>two</v>\n\n"
        "00:00:05.000 --> 00:00:06.000\nthree\n\n";
    const std::vector<T::Turn> expected = {{"Ann", "one"}, {"Bob", "two three"}};
    EXPECT_EQ(T::parseCueBased(text), expected);
}

} // namespace
} // namespace ostrel
