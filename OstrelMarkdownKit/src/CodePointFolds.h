// The folding of case and diacritics (text::folded) by a table of single
// characters, for text whose characters each stand alone as a grapheme
// cluster. Such a character folds the same wherever it stands, so its folding
// is worked out once, at its first use, by the Unicode folding itself. Any
// stretch the table cannot decide (a combining mark, a joiner, a prepended or
// spacing mark, a regional indicator, Hangul jamo, invalid bytes) is folded
// by the Unicode folding in full, so the result is always byte for byte
// text::folded's.
#pragma once

#include <bitset>
#include <cstddef>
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

// Reads the run of bytes beyond ASCII that starts at `from` of `s`, setting
// `end` to the first ASCII byte after it (or the size), and says whether the
// run bars every match of a term whose bytes are the `avoided` ones and all
// ASCII: the run's part of the folding is not empty and holds no byte of the
// term, so a match of the term in the folding of `s` lies wholly before the
// run or wholly after it. Either every character of the run adds only bytes
// beyond ASCII to the folding of whatever cluster it is in, and one of them
// adds some, or every character is a cluster of its own wherever it stands,
// with a folding that is not empty and holds none of the `avoided` bytes.
// False at ill-formed bytes.
bool runBars(std::string_view s, size_t from, size_t& end, const std::bitset<256>& avoided);

} // namespace ostrel::code_point_folds
