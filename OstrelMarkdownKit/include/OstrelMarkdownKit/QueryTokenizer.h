// The one pipeline from English text to comparable words: word splitting,
// normalisation (case and diacritics folded, possessives dropped), a crude
// suffix stemmer with an override table, the "1o1" folding of one-on-one, and
// the content keywords of a question.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel {

struct QueryTokenizer {
    QueryTokenizer() = delete;

    // One word of a text.
    struct Word {
        std::string raw;           // the word after normalize()
        std::string stem;          // stem() of raw
        platform::TextRange range; // UTF-8 bytes of the text given to words()
        bool operator==(const Word&) const = default;
    };

    // Shortest stem the "ing", "ed" and final "e" rules may leave.
    static constexpr size_t minStem = 4;
    // Shortest stem the "ies", "es" and "s" rules may leave.
    static constexpr size_t minPluralStem = 3;

    // The word tables: lower-case, built once on first use, read-only after.
    static const std::unordered_set<std::string>& temporalWords();
    static const std::unordered_set<std::string>& numberWords();
    static const std::unordered_set<std::string>& stopWords();
    static const std::unordered_map<std::string, std::string>& lemmaOverrides();

    // White space outside double quotes separates terms; a double-quoted part
    // is one term (typographic double quotes count as straight ones). Terms
    // keep their case and duplicates.
    static std::vector<std::string> terms(std::optional<std::string_view> query);
    // Words of at least 2 normalised characters, in text order. Spellings of
    // one-on-one come out as the single word "1o1" (or "1o1s").
    static std::vector<Word> words(std::string_view text);
    // The stems of words(text), in order, duplicates kept.
    static std::vector<std::string> tokens(std::string_view text);
    // Folded, possessive "'s" dropped, letters and numbers only. May be empty.
    static std::string normalize(std::string_view word);
    // Requires: a normalised word.
    static std::string stem(std::string_view word);
    // False when the raw form or the stem is a stop, time or count word.
    static bool isContent(const Word& word);
    // The question's keywords in order of first appearance, no duplicates; a
    // double-quoted phrase of two or more words is one keyword of stems joined
    // by single spaces.
    static std::vector<std::string> keywords(std::string_view question);
    // Positions at which `needle` occurs in `haystack`, overlaps included;
    // 0 for an empty needle.
    static size_t count(const std::vector<std::string>& needle, const std::vector<std::string>& haystack);
    // count(needles[k], tokens(text)) for every k, without keeping the tokens.
    static std::vector<size_t> countEach(const std::vector<std::vector<std::string>>& needles, std::string_view text);
    // The bytes every normalised word whose stem is `stem` starts with: the
    // stem without a final "y" (the "ies" rule adds it), cut to what it
    // shares with the override words that map to it. May be empty.
    static std::string stemPrefix(std::string_view stem);

    // countEach() for many texts and one set of needles, its buffers reused
    // from text to text. Only words that start with some needle stem's
    // stemPrefix() are stemmed: no other word can meet a needle.
    class KeywordCounter {
    public:
        explicit KeywordCounter(std::vector<std::vector<std::string>> needles);
        // counts[k] = count(needles[k], tokens(text)); `counts` is resized to the needles.
        void count(std::string_view text, std::vector<size_t>& counts);
        // count() for a text of ASCII alone that holds no one-on-one
        // spelling, read sixteen bytes at a time; false, with `counts`
        // unspecified, for any other text.
        bool countPlain(std::string_view text, std::vector<size_t>& counts);
        const std::vector<std::vector<std::string>>& needles() const { return needles_; }

    private:
        bool mayMeetNeedle(std::string_view raw) const;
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
        std::string padded_;
    };

    // Bytes from the first to the last word of the first run of adjacent words
    // of `text` whose stems equal `stems`; nothing when there is none.
    static std::optional<platform::TextRange> firstRange(const std::vector<std::string>& stems, std::string_view text);
    // The text with every one-on-one phrase replaced by "1o1" or "1o1s" and
    // padded with spaces to the phrase's UTF-16 length, so UTF-16 offsets stay
    // valid; nothing when the text holds no such phrase.
    static std::optional<std::string> oneOnOneShadow(std::string_view text);
};

} // namespace ostrel
