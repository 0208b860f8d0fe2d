// UTF-8: validation and repair, conversion to and from UTF-16 and code points,
// stepping through sequences, and offsets between UTF-8 bytes and UTF-16 units.
//
// Every function reads ill-formed input the same way: each maximal ill-formed
// subpart (as ICU defines it) is one U+FFFD, one code point, one UTF-16 unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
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

[[nodiscard]] bool isValidUTF8(std::string_view bytes);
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
// The runs of code points of `utf8` for which `inside(c)` holds, in order;
// every other code point only separates them.
template <class Inside>
std::vector<std::string> runsOf(std::string_view utf8, Inside inside) {
    std::vector<std::string> out;
    std::string current;
    for (char32_t c : codePoints(utf8)) {
        if (inside(c)) {
            current += fromCodePoint(c);
        } else if (!current.empty()) {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// The code point whose sequence starts at a byte offset.
struct DecodedCodePoint {
    char32_t value = 0; // U+FFFD for an ill-formed sequence
    size_t length = 0;  // bytes it spans: the sequence, or the maximal ill-formed subpart (at least 1)
    bool valid = false; // false for an ill-formed sequence
    bool operator==(const DecodedCodePoint&) const = default;
};
// Requires: offset < utf8.size().
DecodedCodePoint codePointAt(std::string_view utf8, size_t offset);
// The offset at which the sequence holding byte `offset` starts (`offset`
// itself unless that byte continues a sequence begun before it; a stray
// continuation byte is a unit of its own). Requires: offset < utf8.size().
size_t sequenceStart(std::string_view utf8, size_t offset);

size_t utf16Length(std::string_view utf8);
// Offset conversions. An offset inside a sequence is rounded down to its start.
size_t utf16OffsetFromUTF8(std::string_view utf8, size_t byteOffset);
size_t utf8OffsetFromUTF16(std::string_view utf8, size_t utf16Offset);
TextRange utf16RangeFromUTF8(std::string_view utf8, TextRange byteRange);
TextRange utf8RangeFromUTF16(std::string_view utf8, TextRange utf16Range);

// True when every byte is below 0x80 (fast paths for plain English text).
bool isASCII(std::string_view s);
inline char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace text
} // namespace ostrel::platform
