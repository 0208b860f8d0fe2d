// The folding of case and diacritics (text::folded) by a table of single
// characters, for text whose characters each stand alone as a grapheme
// cluster. Such a character folds the same wherever it stands, so its folding
// is worked out once, at its first use, by the Unicode folding itself. Any
// stretch the table cannot decide (a combining mark, a joiner, a prepended or
// spacing mark, a regional indicator, Hangul jamo, invalid bytes) is folded
// by the Unicode folding in full, so the result is always byte for byte
// text::folded's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::code_point_folds {

// Appends the folding of `s` to `out`.
void appendFolded(std::string_view s, std::string& out);

inline std::string folded(std::string_view s) {
    std::string out;
    appendFolded(s, out);
    return out;
}

// Steps `i` over the character beyond ASCII that starts there and returns its
// folding when that character is a cluster of its own wherever it stands;
// nothing for any other character, and for ill-formed bytes (`i` then moves
// one byte on). The view stays valid for the thread's lifetime.
std::optional<std::string_view> aloneFoldingAt(std::string_view s, size_t& i);

} // namespace ostrel::code_point_folds
