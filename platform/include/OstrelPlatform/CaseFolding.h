// Locale-independent case mapping and folding, folding with a map back to the
// original text, and searching and comparing that ignores case and diacritics.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/UTF8.h"

namespace ostrel::platform::text {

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
    std::string text;               // the folded text
    std::vector<TextRange> origins; // one per byte of `text`: original byte range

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

// The first offset at or after `from` where `loweredNeedle` occurs in
// `haystack` with the haystack's ASCII letters taken in either case; every
// other byte must match exactly. Requires: the needle has no upper-case ASCII
// letter (fold it first). An empty needle finds nothing. For plain ASCII text
// this is the folded search without building the folded text.
std::optional<size_t> findASCIICaseless(std::string_view haystack, std::string_view loweredNeedle, size_t from = 0);

} // namespace ostrel::platform::text
