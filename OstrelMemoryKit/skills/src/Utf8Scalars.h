// Walking valid UTF-8 one scalar at a time, for the skills library's text
// rules. Callers repair invalid input first (platform::text::repairUTF8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::skills_detail {

// The scalar starting at byte `i` and its length in bytes.
struct Scalar {
    char32_t value;
    std::size_t length;
};

inline Scalar scalarAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return {b0, 1};
    if (b0 < 0xE0 && i + 1 < s.size())
        return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (byte(i + 1) & 0x3F)), 2};
    if (b0 < 0xF0 && i + 2 < s.size())
        return {
            static_cast<char32_t>(((b0 & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F)),
            3};
    if (i + 3 < s.size())
        return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) |
                                      ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F)),
                4};
    return {0xFFFD, 1};
}

// The start of the scalar that ends at byte `end` (> 0).
inline std::size_t scalarStartBefore(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

inline void appendScalar(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

inline std::size_t utf16Units(char32_t c) {
    return c > 0xFFFF ? 2 : 1;
}

// Texts compared as the platform compares strings (canonical equivalence);
// equal bytes short-cut the normalisation.
bool sameText(std::string_view a, std::string_view b);

} // namespace ostrel::skills_detail
