// The field prefilter's ASCII probe search as it first was, for tests and
// fuzz targets to hold the chunked one to: each probe looked for at every
// occurrence of its least common letter in either case, found by memchr, and
// checked around it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel::testing::probe_reference {

inline size_t rarestLetter(const std::string& probe) {
    // English letters from most to least common; digits rank in the middle.
    static constexpr std::string_view byFrequency = "etaoinshrdlcumwfgypb0123456789vkjxqz";
    auto rank = [](char c) {
        size_t at = byFrequency.find(c);
        return at == std::string_view::npos ? byFrequency.size() : at;
    };
    size_t best = 0;
    for (size_t i = 1; i < probe.size(); ++i) {
        if (rank(probe[i]) > rank(probe[best])) best = i;
    }
    return best;
}

inline bool isAlnumASCII(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether the probe's letters stand around field[j] (which matches probe[a])
// with only non-alphanumeric characters between them.
inline bool matchesAround(std::string_view field, size_t j, const std::string& probe, size_t a) {
    size_t left = j;
    for (size_t k = a; k-- > 0;) {
        do {
            if (left == 0) return false;
            --left;
        } while (!isAlnumASCII(field[left]));
        if (platform::text::lowerASCII(field[left]) != probe[k]) return false;
    }
    size_t right = j + 1;
    for (size_t k = a + 1; k < probe.size(); ++k) {
        while (right < field.size() && !isAlnumASCII(field[right])) ++right;
        if (right == field.size() || platform::text::lowerASCII(field[right]) != probe[k]) return false;
        ++right;
    }
    return true;
}

// ASCIIProbeSearch(probes).meets(field, from, to).
inline bool meets(const std::vector<std::string>& probes, std::string_view field, size_t from, size_t to) {
    const char* data = field.data();
    for (const std::string& probe : probes) {
        const size_t anchor = rarestLetter(probe);
        const char lower = probe[anchor];
        const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
        for (int variant = 0; variant < (upper == lower ? 1 : 2); ++variant) {
            const char c = variant == 0 ? lower : upper;
            size_t at = from;
            while (at < to) {
                const void* found = std::memchr(data + at, c, to - at);
                if (found == nullptr) break;
                size_t j = static_cast<size_t>(static_cast<const char*>(found) - data);
                if (matchesAround(field, j, probe, anchor)) return true;
                at = j + 1;
            }
        }
    }
    return false;
}

} // namespace ostrel::testing::probe_reference
