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
#include <cstdint>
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

// A set of ASCII bytes.
struct ASCIISet {
    uint64_t low = 0;
    uint64_t high = 0;

    void add(unsigned char byte) { (byte < 64 ? low : high) |= uint64_t{1} << (byte & 63); }
    bool has(unsigned char byte) const { return (((byte < 64 ? low : high) >> (byte & 63)) & 1) != 0; }
    bool meets(const ASCIISet& other) const { return ((low & other.low) | (high & other.high)) != 0; }
};

// What a run of bytes beyond ASCII adds to the folding of the text around
// it, as far as an ASCII term can tell.
struct RunKind {
    // Every character adds only bytes beyond ASCII to the folding of
    // whatever cluster it is in, and one of them adds some.
    bool barsAll = false;
    // The run folds to `folded` wherever it stands (it joins neither the
    // ASCII before it nor the ASCII after it); `ascii` is the bytes of it
    // that are ASCII.
    bool known = false;
    unsigned char length = 0;
    char folded[46] = {};
    ASCIISet ascii;

    // No match of an ASCII term made of the bytes `term` reaches into the
    // run: the run's part of the folding is not empty and holds none of them.
    bool bars(const ASCIISet& term) const { return barsAll || (known && length != 0 && !ascii.meets(term)); }
};

// What one character beyond ASCII adds to a folding, from the table: whether
// it stands alone as a cluster, with `folded` (`length` bytes) its folding;
// and wherever it stands, whether its share of a cluster's folding can hold
// no ASCII (`noASCII`) and is never empty (`leavesSome`). The bytes last as
// long as the thread.
struct Character {
    bool alone = false;
    bool noASCII = false;
    bool leavesSome = false;
    unsigned char length = 0;
    const char* folded = nullptr;
};
Character characterOf(int32_t c);

// The character beyond ASCII at `i` of the `n` bytes at `p`, with `i` moved
// past it; -1 for bytes that are not well-formed UTF-8.
int32_t decodeAt(const unsigned char* p, size_t n, size_t& i);

// The run of bytes beyond ASCII that starts at `from` of `s`, with `end` set
// to the first ASCII byte after it (or the size). Ill-formed bytes make a run
// of no kind. The reference lasts until the next call.
const RunKind& kindOfRunAt(std::string_view s, size_t from, size_t& end);

} // namespace ostrel::code_point_folds
