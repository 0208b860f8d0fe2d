// Text services over ICU: UTF-8/UTF-16 conversion and validation, the trim
// sets, locale-independent case mapping and folding (with a map back to the
// original text), grapheme clusters, words, normalisation and character classes.
//
// All texts are UTF-8 std::string. Offsets are byte offsets into UTF-8 unless a
// name says UTF-16. Nothing here depends on the process locale.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {

// A half-open range [location, location + length) in some unit named by the user.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

namespace text {

// ---- Encoding -------------------------------------------------------------

bool isValidUTF8(std::string_view bytes);
// Invalid sequences become U+FFFD (one per maximal invalid subpart, as ICU does).
std::string repairUTF8(std::string_view bytes);
// Drops one leading byte-order mark (EF BB BF) if present.
std::string_view dropByteOrderMark(std::string_view text);

// Requires: valid UTF-8 (invalid input is repaired first).
std::u16string toUTF16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string toUTF8(std::u16string_view utf16);
std::vector<char32_t> codePoints(std::string_view utf8);
std::string fromCodePoint(char32_t c);
std::string fromCodePoints(const std::vector<char32_t>& cps);

size_t utf16Length(std::string_view utf8);
// Offset conversions. An offset inside a sequence is rounded down to its start.
size_t utf16OffsetFromUTF8(std::string_view utf8, size_t byteOffset);
size_t utf8OffsetFromUTF16(std::string_view utf8, size_t utf16Offset);
TextRange utf16RangeFromUTF8(std::string_view utf8, TextRange byteRange);
TextRange utf8RangeFromUTF16(std::string_view utf8, TextRange utf16Range);

// True when every byte is below 0x80 (fast paths for plain English text).
bool isASCII(std::string_view s);
inline char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ---- Character classes (by code point) -------------------------------------

// Blanks: the space separators (general category Zs) and TAB.
bool isBlank(char32_t c);
// Blanks plus LF, CR, VT, FF, U+0085, U+2028, U+2029.
bool isWhitespaceOrNewline(char32_t c);
// LF, CR, VT, FF, U+0085, U+2028, U+2029.
bool isLineBreak(char32_t c);
// The Unicode White_Space property.
bool isUnicodeWhiteSpace(char32_t c);
bool isLetter(char32_t c);        // general category L*
bool isMark(char32_t c);          // M*
bool isNonspacingMark(char32_t c);// Mn
bool isNumber(char32_t c);        // N*
bool isDecimalDigit(char32_t c);  // Nd
bool isAlphanumeric(char32_t c);  // L*, M*, N*
bool isPunctuation(char32_t c);   // P*
bool isSymbol(char32_t c);        // S*
bool isUppercase(char32_t c);     // Lu or Uppercase property
bool isAlphabetic(char32_t c);    // the Alphabetic property
bool hasNumericValue(char32_t c); // any Numeric_Type but None (digits, "½", "Ⅻ", "五")

// ---- Trimming ---------------------------------------------------------------

std::string_view trimBlanks(std::string_view s);
std::string_view trimWhitespaceAndNewlines(std::string_view s);
std::string_view trimUnicodeWhiteSpace(std::string_view s);
// Removes code points matching `pred` from both ends.
std::string_view trimIf(std::string_view s, bool (*pred)(char32_t));
// Each run of blanks and line breaks as one space, and none at either end.
std::string collapseWhitespace(std::string_view s);

// ---- Case mapping and folding ----------------------------------------------

// Full Unicode lower-casing of each code point on its own: no locale, no
// context ("İ" -> "i̇", a final sigma stays "σ").
std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);
// Full default case folding (locale-independent): "ß" -> "ss"; accents stay.
std::string caseFolded(std::string_view s);
// Folding of case and diacritics: NFD, drop nonspacing marks, case fold, NFC,
// one grapheme cluster at a time. Variation selectors are kept (they are not
// diacritics; dropping them would alter emoji).
std::string folded(std::string_view s);

// A folded text with a map from each folded byte offset back to the byte range
// of the original character sequence it came from, so matches found in the
// folded text can be cut from the original.
struct FoldedText {
    std::string text;                 // the folded text
    std::vector<TextRange> origins;   // one per byte of `text`: original byte range

    // The original byte range covering folded bytes [begin, end).
    // Requires: begin < end <= text.size().
    TextRange originalRange(size_t begin, size_t end) const;
};
FoldedText foldedWithMap(std::string_view original);

// First occurrence of `needle` in `haystack` ignoring case and diacritics,
// at or after byte offset `from` of the haystack. The range is in haystack
// bytes and always covers whole original characters. An empty needle finds nothing.
std::optional<TextRange> findFolded(std::string_view haystack, std::string_view needle, size_t from = 0);
bool containsFolded(std::string_view haystack, std::string_view needle);
// Equality ignoring case and diacritics.
bool equalsFolded(std::string_view a, std::string_view b);

// ---- Normalisation and ordering --------------------------------------------

std::string nfc(std::string_view s);
std::string nfd(std::string_view s);
// Unicode canonical equivalence (the platform's string equality).
bool canonicallyEqual(std::string_view a, std::string_view b);
// Code-point order of the NFC forms of whole strings (never per path component).
bool codePointLess(std::string_view a, std::string_view b);

// ---- Grapheme clusters ------------------------------------------------------

// Byte offsets of cluster boundaries, starting with 0 and ending with s.size().
std::vector<size_t> graphemeBoundaries(std::string_view s);
size_t graphemeCount(std::string_view s);
// The first n clusters (the whole text when it has fewer).
std::string graphemePrefix(std::string_view s, size_t n);
// The last n clusters.
std::string graphemeSuffix(std::string_view s, size_t n);

// ---- Words ------------------------------------------------------------------

struct Word {
    std::string text;
    TextRange range;   // bytes in the source text
    bool operator==(const Word&) const = default;
};
// Words by ICU word boundaries (root locale): segments holding letters,
// numbers or ideographs; spaces and punctuation are not words.
std::vector<Word> words(std::string_view s);

// ---- Splitting and searching helpers ---------------------------------------

std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
// Replaces each CR LF pair with LF; a lone CR stays.
std::string normalizeCRLF(std::string_view s);

} // namespace text
} // namespace ostrel::platform
