// UTF-8 decoding, validation, repair and UTF-16 offsets over the one decoder
// in Text_internal.h. Plain ASCII takes short paths, since most texts are.
#include "OstrelPlatform/UTF8.h"

#include <cstdint>
#include <cstring>

#include <unicode/utf16.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Text_internal.h"

namespace ostrel::platform::text {

using detail::bytesOf;
using detail::kReplacement;
using detail::nextCodePoint;
using detail::nextScalar;

void detail::appendUTF8(std::string& out, char32_t c) {
    if (c >= 0xD800 && (c <= 0xDFFF || c > 0x10FFFF)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 2);
    } else if (c < 0x10000) {
        char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 3);
    } else {
        char b[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                     static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 4);
    }
}

void detail::appendUTF16AsUTF8(std::string& out, const char16_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        char32_t c = s[i++];
        if (U16_IS_LEAD(c) && i < n && U16_IS_TRAIL(s[i])) {
            c = U16_GET_SUPPLEMENTARY(c, s[i]);
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            c = kReplacement;
        }
        appendUTF8(out, c);
    }
}

bool isASCII(std::string_view s) {
    const unsigned char* p = bytesOf(s);
    size_t n = s.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < n; ++i)
        if (p[i] >= 0x80) return false;
    return true;
}

namespace {

// Where the next byte beyond ASCII is, at or after `i` (`n` when there is none).
inline size_t skipASCII(const unsigned char* p, size_t n, size_t i) {
#if defined(__SSE2__)
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
    }
    for (; i + 16 <= n; i += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (high != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    }
#else
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
#endif
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

inline bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

} // namespace

bool isValidUTF8(std::string_view bytes) {
    const unsigned char* p = bytesOf(bytes);
    size_t n = bytes.size();
    size_t i = 0;
    // Most text is ASCII with letters beyond it every few words: the ASCII is
    // skipped in wide steps, the letters decoded where they stand, the common
    // two- and three-byte forms without the general decoder.
    while ((i = skipASCII(p, n, i)) < n) {
        while (i < n && p[i] >= 0x80) {
            const unsigned char lead = p[i];
            if (lead >= 0xC2 && lead <= 0xDF && i + 1 < n && isContinuation(p[i + 1])) {
                i += 2;
            } else if (lead >= 0xE0 && lead <= 0xEF && i + 2 < n && isContinuation(p[i + 1]) &&
                       isContinuation(p[i + 2]) && (lead != 0xE0 || p[i + 1] >= 0xA0) &&
                       (lead != 0xED || p[i + 1] <= 0x9F)) {
                i += 3;
            } else if (nextCodePoint(p, n, i) < 0) {
                return false;
            }
        }
    }
    return true;
}

std::string repairUTF8(std::string_view bytes) {
    if (isASCII(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    const unsigned char* p = bytesOf(bytes);
    size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        size_t start = i;
        int32_t c = nextCodePoint(p, n, i);
        if (c < 0)
            detail::appendUTF8(out, kReplacement);
        else
            out.append(bytes.data() + start, i - start);
    }
    return out;
}

std::string_view dropByteOrderMark(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

std::u16string toUTF16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const unsigned char* p = bytesOf(utf8);
    size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            out.push_back(static_cast<char16_t>(p[i++]));
            continue;
        }
        char32_t c = nextScalar(p, n, i);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

std::string toUTF8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    detail::appendUTF16AsUTF8(out, utf16.data(), utf16.size());
    return out;
}

std::vector<char32_t> codePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    const unsigned char* p = bytesOf(utf8);
    size_t n = utf8.size();
    for (size_t i = 0; i < n;) out.push_back(nextScalar(p, n, i));
    return out;
}

std::string fromCodePoint(char32_t c) {
    std::string out;
    detail::appendUTF8(out, c);
    return out;
}

std::string fromCodePoints(const std::vector<char32_t>& cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) detail::appendUTF8(out, c);
    return out;
}

DecodedCodePoint codePointAt(std::string_view utf8, size_t offset) {
    size_t i = offset;
    int32_t c = nextCodePoint(bytesOf(utf8), utf8.size(), i);
    if (c < 0) return {kReplacement, i - offset, false};
    return {static_cast<char32_t>(c), i - offset, true};
}

size_t sequenceStart(std::string_view utf8, size_t offset) {
    const unsigned char* p = bytesOf(utf8);
    if ((p[offset] & 0xC0) != 0x80) return offset;
    // A sequence is at most four bytes: its lead is at most three bytes back,
    // and it holds `offset` only if decoding from there reaches past it.
    for (size_t back = 1; back <= 3 && back <= offset; ++back) {
        size_t start = offset - back;
        if ((p[start] & 0xC0) == 0x80) continue;
        size_t end = start;
        nextCodePoint(p, utf8.size(), end);
        return end > offset ? start : offset;
    }
    return offset;
}

size_t utf16Length(std::string_view utf8) {
    const unsigned char* p = bytesOf(utf8);
    size_t n = utf8.size();
    size_t units = 0;
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            ++units;
        } else {
            units += nextScalar(p, n, i) >= 0x10000 ? 2 : 1;
        }
    }
    return units;
}

namespace {

struct TextOffsets {
    size_t bytes = 0;
    size_t utf16Units = 0;
};

// Steps over whole code points from the start for as long as
// `fits(offsetsAfterTheNextOne)` holds; where it stopped.
template <class Fits>
TextOffsets wholeCodePointsWhile(std::string_view utf8, Fits fits) {
    const unsigned char* p = bytesOf(utf8);
    const size_t n = utf8.size();
    TextOffsets at;
    while (at.bytes < n) {
        TextOffsets after{at.bytes, 0};
        const char32_t c = nextScalar(p, n, after.bytes);
        after.utf16Units = at.utf16Units + (c >= 0x10000 ? 2 : 1);
        if (!fits(after)) break;
        at = after;
    }
    return at;
}

} // namespace

size_t utf16OffsetFromUTF8(std::string_view utf8, size_t byteOffset) {
    return wholeCodePointsWhile(utf8, [&](const TextOffsets& after) { return after.bytes <= byteOffset; }).utf16Units;
}

size_t utf8OffsetFromUTF16(std::string_view utf8, size_t utf16Offset) {
    return wholeCodePointsWhile(utf8, [&](const TextOffsets& after) { return after.utf16Units <= utf16Offset; }).bytes;
}

TextRange utf16RangeFromUTF8(std::string_view utf8, TextRange byteRange) {
    size_t begin = utf16OffsetFromUTF8(utf8, byteRange.location);
    size_t end = utf16OffsetFromUTF8(utf8, byteRange.end());
    return {begin, end - begin};
}

TextRange utf8RangeFromUTF16(std::string_view utf8, TextRange utf16Range) {
    size_t begin = utf8OffsetFromUTF16(utf8, utf16Range.location);
    size_t end = utf8OffsetFromUTF16(utf8, utf16Range.end());
    return {begin, end - begin};
}

} // namespace ostrel::platform::text
