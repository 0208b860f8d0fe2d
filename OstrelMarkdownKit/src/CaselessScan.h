// Byte scans for plain-ASCII search terms, shared by the raw-text prefilter
// and the literal search: whether a text holds a term with ASCII letters
// compared ignoring case (what text::findASCIICaseless answers), looked for
// sixteen bytes at a time, and the same test fused with the check that the
// text is all ASCII, so a field is read once to learn both.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OstrelPlatform/Text.h"

namespace ostrel::caseless_scan {

inline char lowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

inline bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

// Where the first byte beyond ASCII at or after `from` is (the size when there
// is none): sixteen bytes a step, and the step that holds one says where.
inline size_t nextNonASCII(std::string_view s, size_t from) {
    const size_t n = s.size();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__SSE2__)
    for (; from + 16 <= n; from += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from)));
        if (high != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    }
#endif
    while (from < n && p[from] < 0x80) ++from;
    return from;
}

// Where the first ASCII byte at or after `from` is (the size when there is
// none): where a run beyond ASCII ends, found as nextNonASCII finds its start.
inline size_t nextASCII(std::string_view s, size_t from) {
    const size_t n = s.size();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__SSE2__)
    for (; from + 16 <= n; from += 16) {
        const unsigned high =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from))));
        if (high != 0xFFFF) return from + static_cast<size_t>(__builtin_ctz(~high));
    }
#endif
    while (from < n && p[from] >= 0x80) ++from;
    return from;
}

// How often a byte turns up in English prose, higher for more often: a
// lower-case letter by its place in the usual order of frequency, a blank
// most of all, and the rest seldom.
inline int commonness(char c) {
    static constexpr auto table = [] {
        std::array<unsigned char, 128> out{};
        constexpr std::string_view byFrequency = "zqjxkvbpygfwmucldrhsnioate";
        for (size_t k = 0; k < byFrequency.size(); ++k) out[static_cast<size_t>(byFrequency[k])] = 1 + k;
        out[' '] = 64;
        return out;
    }();
    const auto byte = static_cast<unsigned char>(c);
    return byte < 128 ? table[byte] : 0;
}

// Needles whose end bytes are both at least this common (among the fourteen
// most common letters, or a blank) are tested at a third byte as well.
constexpr int kCommonEnds = 13;

// The place in `needle`, between its first and last byte, of the byte least
// often met.
inline size_t rarestInside(std::string_view needle) {
    size_t best = 1;
    for (size_t k = 2; k + 1 < needle.size(); ++k) {
        if (commonness(needle[k]) < commonness(needle[best])) best = k;
    }
    return best;
}

inline bool matchesAt(const char* p, std::string_view needle) {
    for (size_t k = 0; k < needle.size(); ++k) {
        if (lowerByte(p[k]) != needle[k]) return false;
    }
    return true;
}

#if defined(__SSE2__)
// Bytes of `x` equal to `wanted`, a lower-case letter matching its byte with
// bit 0x20 set and any other byte only itself.
inline __m128i sameCaseless(__m128i x, char wanted) {
    return _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(isLowerLetter(wanted) ? 0x20 : 0)), _mm_set1_epi8(wanted));
}

// scanSteps, with a candidate holding the first and last bytes of the needle
// and, with `kThird`, the byte at `inside` as well, before it is compared in
// full.
template <bool kThird>
inline size_t scanStepsTesting(std::string_view hay, std::string_view needle, size_t inside, bool& found, bool gather,
                               unsigned& highBits) {
    size_t i = 0;
    const size_t m = needle.size();
    const size_t n = hay.size();
    const char* p = hay.data();
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
        if (gather) {
            if (const int high = _mm_movemask_epi8(a); high != 0) {
                highBits |= static_cast<unsigned>(high);
                return i;
            }
        }
        __m128i hits = _mm_and_si128(sameCaseless(a, needle.front()), sameCaseless(b, needle.back()));
        if constexpr (kThird) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + inside));
            hits = _mm_and_si128(hits, sameCaseless(c, needle[inside]));
        }
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hits)); bits != 0; bits &= bits - 1) {
            if (matchesAt(p + i + static_cast<size_t>(__builtin_ctz(bits)), needle)) {
                found = true;
                return i;
            }
        }
    }
    return i;
}
#endif

// Looks for `needle` in `hay` from 0 on; with `gather`, stops at the first
// step holding a byte beyond ASCII, with `highBits` set. Returns where the
// scan stopped: there, at a match (`found` set), or where the sixteen-byte
// steps no longer fit, the tail left to the caller.
inline size_t scanSteps(std::string_view hay, std::string_view needle, bool& found, bool gather, unsigned& highBits) {
    found = false;
#if defined(__SSE2__)
    const size_t m = needle.size();
    if (m < 2 || m > hay.size()) return 0;
    // Common letters at both ends leave many candidates, which the rarest
    // byte between them mostly rules out.
    if (m >= 3 && commonness(needle.front()) >= kCommonEnds && commonness(needle.back()) >= kCommonEnds)
        return scanStepsTesting<true>(hay, needle, rarestInside(needle), found, gather, highBits);
    return scanStepsTesting<false>(hay, needle, 0, found, gather, highBits);
#else
    (void)hay;
    (void)needle;
    (void)gather;
    (void)highBits;
    return 0;
#endif
}

inline bool holdsASCIICaseless(std::string_view hay, std::string_view needle) {
    if (needle.empty() || needle.size() > hay.size()) return false;
    bool found = false;
    unsigned unused = 0;
    const size_t stopped = scanSteps(hay, needle, found, false, unused);
    return found || platform::text::findASCIICaseless(hay, needle, stopped).has_value();
}

// Where the first match of `needle` at or after `from` starts, with ASCII
// letters compared ignoring case; npos when there is none.
inline size_t findCaseless(std::string_view hay, std::string_view needle, size_t from) {
    if (needle.empty() || from > hay.size() || needle.size() > hay.size() - from) return std::string_view::npos;
    const std::string_view rest = hay.substr(from);
    bool found = false;
    unsigned unused = 0;
    const size_t stopped = scanSteps(rest, needle, found, false, unused);
    if (found) {
        // The step holds a match, and those before it none: its first place
        // that matches is the first match.
        for (size_t k = stopped;; ++k)
            if (matchesAt(rest.data() + k, needle)) return from + k;
    }
    const std::optional<size_t> at = platform::text::findASCIICaseless(rest, needle, stopped);
    return at ? from + *at : std::string_view::npos;
}

// Nothing when `text` holds a byte beyond ASCII; otherwise holdsASCIICaseless.
inline std::optional<bool> holdsIfASCII(std::string_view text, std::string_view needle) {
    bool found = false;
    unsigned highBits = 0;
    const size_t stopped = needle.size() > text.size() ? 0 : scanSteps(text, needle, found, true, highBits);
    if (highBits != 0 || !platform::text::isASCII(text.substr(stopped))) return std::nullopt;
    if (found) return true;
    if (needle.empty() || needle.size() > text.size()) return false;
    return platform::text::findASCIICaseless(text, needle, stopped).has_value();
}

} // namespace ostrel::caseless_scan
