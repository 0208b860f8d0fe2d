// Walking valid UTF-8 one scalar at a time, for the skills library's text
// rules. Callers repair invalid input first (platform::text::repairUTF8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "OstrelPlatform/UTF8.h"

namespace ostrel::skills_detail {

// The scalar starting at byte `i` and its length in bytes.
struct Scalar {
    char32_t value;
    std::size_t length;
};

inline Scalar scalarAt(std::string_view s, std::size_t i) {
    const platform::text::DecodedCodePoint decoded = platform::text::codePointAt(s, i);
    return {decoded.value, decoded.length};
}

// The start of the scalar that ends at byte `end` (> 0).
inline std::size_t scalarStartBefore(std::string_view s, std::size_t end) {
    return platform::text::sequenceStart(s, end - 1);
}

inline void appendScalar(std::string& out, char32_t c) { out += platform::text::fromCodePoint(c); }

inline std::size_t utf16Units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// Front-matter keys: an ASCII letter, digit or "_" first, then also "-" and ".".
inline bool isKeyStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
inline bool isKeyChar(char c) { return isKeyStart(c) || c == '-' || c == '.'; }

// True when the line holds a character other than white space.
bool hasNonSpace(std::string_view line);

// Texts compared as the platform compares strings (canonical equivalence);
// equal bytes short-cut the normalisation.
bool sameText(std::string_view a, std::string_view b);

} // namespace ostrel::skills_detail
