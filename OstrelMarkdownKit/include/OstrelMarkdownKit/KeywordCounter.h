// QueryTokenizer::KeywordCounter: countEach() for many texts and one set of
// needles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/QueryTokenizer.h"

namespace ostrel {

namespace query_words {
class FoldedLetters;
} // namespace query_words

class QueryTokenizer::KeywordCounter {
public:
    explicit KeywordCounter(std::vector<std::vector<std::string>> needles);
    KeywordCounter(KeywordCounter&&) noexcept;
    KeywordCounter& operator=(KeywordCounter&&) noexcept;
    ~KeywordCounter();
    // counts[k] = count(needles[k], tokens(text)); `counts` is resized to the needles.
    void count(std::string_view text, std::vector<size_t>& counts);
    // count() for a text of ASCII alone that holds no one-on-one
    // spelling, read sixteen bytes at a time; false, with `counts`
    // unspecified, for any other text.
    bool countPlain(std::string_view text, std::vector<size_t>& counts);
    // count() where it needs no folding of the whole text: countPlain()
    // for ASCII, countBeyondASCII() for the rest, and for needles whose
    // words are all beyond ASCII the counts of the text's pieces beyond
    // ASCII alone; false, with `counts` unspecified, where it cannot tell.
    bool countQuick(std::string_view text, std::vector<size_t>& counts);
    // countPlain() of each of many texts in one walk, for needles of one
    // word each: counts[t * needles + k] is needle k's count in texts[t],
    // and `folding[t]` is set, with its counts 0, for a text that may need
    // count() instead; text beyond ASCII that countBeyondASCII() decides is
    // counted here, and for needles whose words are all beyond ASCII each
    // text is counted by its pieces beyond ASCII alone. False, with both
    // unspecified, for other needles.
    bool countPlainEach(const std::vector<std::string_view>& texts, std::vector<size_t>& counts,
                        std::vector<bool>& folding);
    const std::vector<std::vector<std::string>>& needles() const { return needles_; }

private:
    bool mayMeetNeedle(std::string_view raw) const;
    // Puts the texts into joined_, each ended by a line feed, and where each
    // starts into joinedStarts_, followed by the end.
    void joinTexts(const std::vector<std::string_view>& texts);
    // The stem of a normalised word as an index in stems_; -1 for a stem no needle has.
    int stemIndex(std::string_view raw);
    int findStem(std::string_view raw);
    // stemIndex() of a word of up to 16 bytes, given them padded with zeros.
    int cachedStem(const char (&bytes)[16], std::string_view raw);
    // Takes the normalised word at position `index` among the text's
    // words and counts the needles that end with it.
    void onWord(std::string_view raw, size_t index, std::vector<size_t>& counts);
    void onStem(int stem, size_t index, std::vector<size_t>& counts);
    // Takes the ASCII word text[start, end): it counts when it has two
    // letters or digits, and is normalised only when it may meet a needle.
    void onASCIIWord(std::string_view word, size_t& seen, std::vector<size_t>& counts);
    // What one piece that runs from blank to blank and holds a byte beyond
    // ASCII adds to the counts of needles of one word: its own words,
    // counted once by the folding path; `needle` is undecided for a piece
    // whose words might join the text around it.
    struct PieceCount {
        static constexpr int32_t undecided = -2;
        static constexpr int32_t several = -3; // more than one needle: counted again each time
        int32_t needle = -1;                   // the one needle it counts, or -1 for none
        uint32_t times = 0;
    };
    // count() of a text beyond ASCII, for needles of one word each, when
    // every blank-separated piece of it that holds other characters is
    // decided: those pieces are counted alone, blanked out, and the rest
    // counted as ASCII. False, with `counts` unspecified, when it cannot tell.
    bool countBeyondASCII(std::string_view text, std::vector<size_t>& counts);
    // For needles none of whose prefixes is ASCII: adds to counts[k +
    // offset] what the text's pieces beyond ASCII count, which is all the
    // text counts; false, with the counts unspecified, when some piece is
    // undecided or a one-on-one spelling may reach one. With `blank`, which
    // holds the text's bytes, each piece counted is blanked out there too.
    bool countPiecesOnly(std::string_view text, std::vector<size_t>& counts, size_t offset, char* blank = nullptr);
    // Blanks out in `copy`, which holds the text's bytes, the pieces
    // countBeyondASCII() counts alone, adding their counts to `added`;
    // false when some piece cannot be.
    bool blankBeyondASCII(std::string_view text, char* copy, std::vector<size_t>& added);
    // judgePiece() of a piece, remembered for recent pieces.
    PieceCount countOfPiece(std::string_view piece);
    PieceCount judgePiece(std::string_view piece);
    // Adds a decided piece's counts to counts[k + offset].
    void addPiece(const PieceCount& piece, std::string_view bytes, std::vector<size_t>& counts, size_t offset);
    // Adds the count of each needle of one word among the words of `piece` alone.
    void countPieceWords(std::string_view piece, std::vector<size_t>& counts, size_t offset);

    std::vector<std::vector<std::string>> needles_;
    std::vector<std::string> stems_;            // every needle stem once
    std::vector<std::vector<int>> needleStems_; // needles_ by index in stems_
    std::vector<std::string> prefixes_;
    bool firstBytes_[256] = {};
    bool everyWord_ = false;
    bool pairsOnly_ = false;
    std::vector<bool> leadingPairs_;       // by the first two bytes, when every prefix has them
    std::vector<unsigned char> pairBytes_; // those pairs, when few enough to test sixteen bytes at a time
    size_t longest_ = 0;
    size_t ringMask_ = 0;
    std::vector<int> windowStem_;    // the last words' stems, as a ring of a power of two
    std::vector<size_t> windowWord_; // the position of the word each entry holds
    // The stems of recent words of up to 16 bytes, by a hash of their bytes:
    // transcripts say the same few words again and again.
    struct CachedWord {
        uint64_t low = 0;
        uint64_t high = 0;
        size_t size = 0; // 0: no word
        int stem = -1;
    };
    std::vector<CachedWord> cache_;
    std::string buffer_;
    std::string raw_;
    std::string joined_;               // countPlainEach()'s texts, each ended by a line feed
    std::vector<size_t> joinedStarts_; // where each starts in it
    std::vector<size_t> wordCounts_;
    std::vector<size_t> stemCounts_; // countPlainEach()'s common words, by stem
    bool piecesCounted_ = false;     // countBeyondASCII() may decide
    bool quickPairs_ = false;        // pairBytes_ are every pair an ASCII word may start with
    bool asciiPrefixes_ = false;     // a piece's ASCII skeleton may tell that it counts nothing
    bool beyondOnly_ = false;        // no prefix is ASCII: countPiecesOnly() counts a text
    std::shared_ptr<query_words::FoldedLetters> letters_;
    std::string blanked_;              // countBeyondASCII()'s copy of the text
    std::vector<size_t> beyondCounts_; // what its pieces counted
    std::vector<size_t> pieceCounts_;  // of one piece
    std::string skeleton_;             // of one piece
    // Recent counts of pieces.
    struct PieceCounts;
    std::unique_ptr<PieceCounts> judged_;
};

} // namespace ostrel
