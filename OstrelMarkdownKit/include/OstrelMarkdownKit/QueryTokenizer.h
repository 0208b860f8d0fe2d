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
    // The most keywords a question gives. Every keyword costs a pass over
    // each transcript an ask reads, so a pasted page must not cost thousands;
    // a question as people ask one has a handful, far below this.
    static constexpr size_t maxKeywords = 64;
    // The question's keywords in order of first appearance, no duplicates, the
    // first maxKeywords of them; a double-quoted phrase of two or more words
    // is one keyword of stems joined by single spaces.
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
    // Defined in OstrelMarkdownKit/KeywordCounter.h.
    class KeywordCounter;

    // Bytes from the first to the last word of the first run of adjacent words
    // of `text` whose stems equal `stems`; nothing when there is none.
    static std::optional<platform::TextRange> firstRange(const std::vector<std::string>& stems, std::string_view text);
    // The text with every one-on-one phrase replaced by "1o1" or "1o1s" and
    // padded with spaces to the phrase's UTF-16 length, so UTF-16 offsets stay
    // valid; nothing when the text holds no such phrase.
    static std::optional<std::string> oneOnOneShadow(std::string_view text);
};

} // namespace ostrel
