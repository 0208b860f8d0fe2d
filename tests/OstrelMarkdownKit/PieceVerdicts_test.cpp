// The pieces beyond ASCII that the keyword readers judge whole: their bounds,
// found sixteen bytes at a time, against a walk byte by byte; the table of
// verdicts against judging every piece, over pieces that share a table entry
// or all but one byte; and the field prefilter's verdict on a whole
// text against mayHold() of each of its pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelMarkdownKit/src/FieldPrefilter.h"
#include "OstrelMarkdownKit/src/PieceVerdicts.h"

namespace ostrel {
namespace {

using Strings = std::vector<std::string>;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

TEST(PieceVerdicts, PieceBoundsAreTheBlanksAroundEachByte) {
    Strings texts = {
        "",
        "\xc3\xa9",
        std::string(40, '\xc3'), // one piece, longer than two steps
        " \xc3\xa9",             // a blank first
        "\xc3\xa9 ",             // and last
        std::string(16, 'a') + " " + std::string(16, 'b'),
        "\t" + std::string(30, 'x') + "\r\n" + std::string(15, '\xce') + "\n",
        std::string(15, ' ') + "\xd0" + std::string(16, ' '),
    };
    // Random texts of every length up to past four steps, blanks among them
    // at any place.
    std::mt19937 random(20261217);
    const std::string alphabet = " \t\n\raZ.\xc3\xa9\xe4";
    for (size_t length = 0; length < 70; ++length) {
        for (int round = 0; round < 8; ++round) {
            std::string text;
            for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
            texts.push_back(text);
        }
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Exactly the text's bytes, with nothing readable around them.
        const auto bytes = std::make_unique<char[]>(text.size() + 1);
        text.copy(bytes.get(), text.size());
        const std::string_view s(bytes.get(), text.size());
        for (size_t at = 0; at < s.size(); ++at) {
            size_t start = at;
            while (start > 0 && !isBlank(s[start - 1])) --start;
            size_t end = at;
            while (end < s.size() && !isBlank(s[end])) ++end;
            ASSERT_EQ(query_words::pieceStart(s, at), start) << at;
            ASSERT_EQ(query_words::pieceEnd(s, at), end) << at;
        }
    }
}

// Pieces that tell a table keyed by less than all their bytes from one keyed
// by all: at every length around the edges of what an entry holds, many
// that differ in one byte alone, at any place, and many more pieces than
// entries.
Strings trickyPieces() {
    Strings pieces;
    std::mt19937 random(7);
    auto byte = [&] { return static_cast<char>(0x80 + random() % 64); };
    for (size_t length = 1; length <= 34; ++length) {
        for (int i = 0; i < 150; ++i) {
            std::string piece(length, '\xd0');
            piece[random() % length] = byte();
            pieces.push_back(piece);
        }
    }
    for (int i = 0; i < 3000; ++i) {
        std::string piece(1 + random() % 34, '\0');
        for (char& c : piece) c = byte();
        pieces.push_back(piece);
    }
    return pieces;
}

TEST(PieceVerdicts, AVerdictIsTheJudgesOwnForEveryPiece) {
    // Any verdict that hangs on the bytes alone: pieces that differ anywhere differ in it half the time.
    auto odd = [](std::string_view piece) { return std::hash<std::string_view>{}(piece) % 2 == 1; };
    const Strings pieces = trickyPieces();
    query_words::PieceVerdicts verdicts;
    std::mt19937 random(11);
    size_t judged = 0;
    auto judge = [&](std::string_view piece) {
        ++judged;
        return odd(piece);
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            // Neighbours in the list and pieces at random, in turn.
            const std::string& piece = round == 0 ? pieces[i] : pieces[random() % pieces.size()];
            ASSERT_EQ(verdicts.verdict(piece, judge), odd(piece)) << piece.size() << " " << i;
        }
    }
    // A piece met again at once comes from the table, unless too long to keep.
    for (const std::string& piece : pieces) {
        verdicts.verdict(piece, judge);
        judged = 0;
        EXPECT_EQ(verdicts.verdict(piece, judge), odd(piece));
        EXPECT_EQ(judged, piece.size() > query_words::PieceVerdicts::longestKept ? 1u : 0u) << piece.size();
    }
}

// What mayHoldAnywhere() answers by its definition: some probe among the
// text's ASCII letters and digits, or mayHold() of some piece beyond ASCII.
bool mayHoldSomewhere(const search_detail::KeywordPrefilter& prefilter, const std::string& text) {
    std::string ascii = text;
    for (char& c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) c = '\x01'; // joins no word, like the byte it stands for
    }
    if (prefilter.mayHold(ascii)) return true;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBlank(text[i])) continue;
        const std::string piece = text.substr(start, i - start);
        if (std::any_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
            prefilter.mayHold(piece)) {
            return true;
        }
        start = i + 1;
    }
    return false;
}

// 4,000 texts from `textOf`, each answered as the definition answers it,
// and both answers given often: neither side could pass by always giving one.
template <typename TextOf>
void expectAnywhereIsTheDefinition(const search_detail::KeywordPrefilter& prefilter, TextOf textOf) {
    int held = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string text = textOf();
        SCOPED_TRACE(text);
        const bool may = mayHoldSomewhere(prefilter, text);
        ASSERT_EQ(prefilter.mayHoldAnywhere(text), may);
        held += may ? 1 : 0;
    }
    EXPECT_GT(held, 500);
    EXPECT_LT(held, 3500);
}

TEST(KeywordPrefilter, AnywhereIsMayHoldOfEveryPiece) {
    const search_detail::KeywordPrefilter prefilter({{QueryTokenizer::keywords("pricing").at(0)}});
    // Pieces beyond ASCII that fold to the probe or not, alike but for their
    // middle bytes, at every length an entry of the table holds and past it,
    // and many more than it has entries.
    Strings pieces;
    for (const std::string& word : {std::string("pr\u00edcing"), std::string("pr\u00e1cing")}) {
        for (size_t pad = 0; pad <= 24; ++pad) {
            pieces.push_back(std::string(pad / 2, 'x') + word + std::string(pad - pad / 2, 'y'));
            pieces.push_back("\u03a3" + std::string(pad, 'q') + word);
        }
    }
    for (int i = 0; i < 3000; ++i) {
        pieces.push_back("\u041c" + std::to_string(i) + (i % 7 == 0 ? "pr\u00edce" : "pr\u00e1ce"));
    }
    std::mt19937 random(3);
    expectAnywhereIsTheDefinition(prefilter, [&] {
        std::string text;
        const size_t count = 1 + random() % 4;
        for (size_t k = 0; k < count; ++k) {
            const std::string& piece = pieces[random() % pieces.size()];
            // The piece alone, or with words and line ends around it.
            text += random() % 3 == 0 ? piece : "Budget review " + piece + (random() % 2 == 0 ? "\n" : " plan");
        }
        return text;
    });
}

// Pieces whose characters beyond ASCII give letters of the probes, give
// only other letters, give none, or cannot be told without folding, set
// among the probes' letters or in place of one: the answer is the
// definition's for every kind.
TEST(KeywordPrefilter, AnywhereIsTheDefinitionForEveryKindOfCharacter) {
    const std::vector<std::string> keywords = QueryTokenizer::keywords("zephyrine Stra\u00dfe");
    ASSERT_EQ(keywords.size(), 2u);
    const search_detail::KeywordPrefilter prefilter({{keywords[0]}, {keywords[1]}});
    const Strings inserts = {"\u00e9", "\u00eb", "\u00fc", "\u00e4", "\u00df", "\u017f", "\u0131", "\u0130",
                             "\u044f", "\u4e88", "\u0301", "\u200d", "\ufb01", "\uff45", "\u0600", "\u00ad"};
    const Strings words = {"zephyrine", "strasse", "zephyr", "strase"};
    Strings pieces;
    for (const std::string& word : words) {
        for (size_t at = 0; at <= word.size(); ++at) {
            for (const std::string& insert : inserts) {
                pieces.push_back(word.substr(0, at) + insert + word.substr(at));
                if (at < word.size()) pieces.push_back(word.substr(0, at) + insert + word.substr(at + 1));
            }
        }
    }
    std::mt19937 random(5);
    expectAnywhereIsTheDefinition(prefilter, [&] {
        std::string text;
        const size_t count = 1 + random() % 3;
        for (size_t k = 0; k < count; ++k) {
            text += (random() % 2 == 0 ? "Gr\u00f6\u00dfe " : "plan ") + pieces[random() % pieces.size()] + "\n";
        }
        return text;
    });
}

} // namespace
} // namespace ostrel
