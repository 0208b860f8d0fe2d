// UTF-8 decoding, validation, repair and UTF-16 offsets over the one decoder
// in Text_internal.h. Plain ASCII takes short paths, since most texts are.
#include "OstrelPlatform/UTF8.h"

#include <cstdint>
#include <cstring>

#include <unicode/utf16.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define OSTREL_UTF8_BLOCKS 1
#endif

#include "Text_internal.h"
#include "UTF8_internal.h"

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

bool detail::isValidUTF8Scalar(std::string_view bytes) {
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

#if defined(OSTREL_UTF8_BLOCKS)
namespace {

// The block validator. Every byte is judged with the one before it by three
// table look-ups, on the high nibble of the previous byte, its low nibble and
// the high nibble of the byte itself; each bit of the tables stands for one
// kind of ill-formed pair, and a pair is ill-formed in that way when the bit is
// set in all three. A pair tells nothing of the third and fourth bytes of a
// sequence, so a separate check asks that the bytes two after a lead of three
// or four bytes and three after a lead of four be continuations, and that no
// other continuation follows a continuation. The previous block's bytes carry
// into the next, so sequences may cross block boundaries.
namespace pairFault {
constexpr uint8_t kTooShort = 0x01;     // a lead followed by ASCII or another lead
constexpr uint8_t kTooLong = 0x02;      // ASCII followed by a continuation
constexpr uint8_t kOverlong3 = 0x04;    // E0 80..9F
constexpr uint8_t kTooLarge = 0x08;     // F4 90..BF, F5..FF 90..BF
constexpr uint8_t kSurrogate = 0x10;    // ED A0..BF
constexpr uint8_t kOverlong2 = 0x20;    // C0..C1 80..BF
constexpr uint8_t kTooLarge1000 = 0x40; // F5..FF 80..8F, and (overlong) F0 80..8F
constexpr uint8_t kTwoConts = 0x80;     // a continuation after a continuation: fine only inside a sequence
constexpr uint8_t kAnyLow = kTooShort | kTooLong | kTwoConts;
constexpr uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
// The pair faults by nibble: of the byte before, high and low, and of the
// byte itself, high.
constexpr uint8_t prevHigh[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong, // 0..7: ASCII
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTwoConts,                             // 8..B: continuations
    kTooShort | kOverlong2,                // C
    kTooShort,                             // D
    kTooShort | kOverlong3 | kSurrogate,   // E
    kTooShort | kTooLarge | kTooLarge1000, // F
};
constexpr uint8_t prevLow[16] = {
    kAnyLow | kOverlong2 | kOverlong3 | kTooLarge1000, // 0: C0, E0, F0
    kAnyLow | kOverlong2,                              // 1: C1
    kAnyLow,
    kAnyLow,
    kAnyLow | kTooLarge,                 // 4: F4
    kAnyLow | kTooLarge | kTooLarge1000, // 5..F: F5..FF
    kAnyLow | kTooLarge | kTooLarge1000,
    kAnyLow | kTooLarge | kTooLarge1000,
    kAnyLow | kTooLarge | kTooLarge1000,
    kAnyLow | kTooLarge | kTooLarge1000,
    kAnyLow | kTooLarge | kTooLarge1000,
    kAnyLow | kTooLarge | kTooLarge1000,
    kAnyLow | kTooLarge | kTooLarge1000,
    kAnyLow | kTooLarge | kTooLarge1000 | kSurrogate, // D: also ED
    kAnyLow | kTooLarge | kTooLarge1000,
    kAnyLow | kTooLarge | kTooLarge1000,
};
constexpr uint8_t curHigh[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,                          // 0..7
    kCont | kOverlong3 | kTooLarge1000, // 8
    kCont | kOverlong3 | kTooLarge,     // 9
    kCont | kSurrogate | kTooLarge,     // A
    kCont | kSurrogate | kTooLarge,     // B
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort, // C..F
};
} // namespace pairFault

#define OSTREL_AVX2 __attribute__((target("avx2")))

// A 16-entry table, the same in both 128-bit lanes (pshufb looks up per lane).
OSTREL_AVX2 inline __m256i table16(const uint8_t (&t)[16]) {
    const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    return _mm256_broadcastsi128_si256(lane);
}

struct PairTables {
    __m256i prevHigh, prevLow, curHigh;
};

OSTREL_AVX2 inline PairTables pairTables() {
    return {table16(pairFault::prevHigh), table16(pairFault::prevLow), table16(pairFault::curHigh)};
}

// The bytes of `in` moved up by `k` (1..3) places, the last `k` bytes of
// `prev` filling the start: byte j is the byte k places before byte j.
template <int k>
OSTREL_AVX2 inline __m256i bytesBefore(__m256i in, __m256i prev) {
    const __m256i straddle = _mm256_permute2x128_si256(prev, in, 0x21); // prev's high lane, in's low lane
    return _mm256_alignr_epi8(in, straddle, 16 - k);
}

// Nonzero bytes where `in`, read after `prev`, is ill-formed.
OSTREL_AVX2 inline __m256i blockErrors(__m256i in, __m256i prev, const PairTables& t) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i prev1 = bytesBefore<1>(in, prev);
    const __m256i pairs = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(t.prevHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                         _mm256_shuffle_epi8(t.prevLow, _mm256_and_si256(prev1, nibble))),
        _mm256_shuffle_epi8(t.curHigh, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
    // Bytes that must continue a sequence begun two or three bytes before:
    // the high bit is set where the byte two back is E0 or more, or three back F0 or more.
    const __m256i third = _mm256_subs_epu8(bytesBefore<2>(in, prev), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(bytesBefore<3>(in, prev), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i mustContinue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(pairs, mustContinue);
}

// Nonzero where the block's last bytes begin a sequence it does not finish.
OSTREL_AVX2 inline __m256i unfinishedAtEnd(__m256i in) {
    const __m256i most = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                                          static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    return _mm256_subs_epu8(in, most);
}

OSTREL_AVX2 inline __m256i loadBlock(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

OSTREL_AVX2 bool validBlocksAVX2(const unsigned char* p, size_t n) {
    const PairTables tables = pairTables();
    __m256i errors = _mm256_setzero_si256();
    __m256i prev = _mm256_setzero_si256(); // the block before, read as ASCII before the text
    size_t i = 0;
    // Four blocks at a time. Text with a letter beyond ASCII every few words
    // has one in nearly every 128 bytes and ASCII text in none, so the one
    // branch is well predicted for both; the blocks themselves are checked
    // without branching on what they hold.
    for (; i + 128 <= n; i += 128) {
        const __m256i a = loadBlock(p + i), b = loadBlock(p + i + 32);
        const __m256i c = loadBlock(p + i + 64), d = loadBlock(p + i + 96);
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d))) == 0) {
            // All ASCII: only a sequence left open by the block before can be wrong.
            errors = _mm256_or_si256(errors, unfinishedAtEnd(prev));
        } else {
            const __m256i ab = _mm256_or_si256(blockErrors(a, prev, tables), blockErrors(b, a, tables));
            const __m256i cd = _mm256_or_si256(blockErrors(c, b, tables), blockErrors(d, c, tables));
            errors = _mm256_or_si256(errors, _mm256_or_si256(ab, cd));
            // Ill-formed input is left early.
            if (!_mm256_testz_si256(errors, errors)) return false;
        }
        prev = d;
    }
    for (; i + 32 <= n; i += 32) {
        const __m256i in = loadBlock(p + i);
        errors = _mm256_or_si256(errors, blockErrors(in, prev, tables));
        prev = in;
    }
    if (i < n) {
        // The last partial block, from a zero-padded copy so nothing past the
        // end is read; the zeros end any sequence it leaves open as an error.
        alignas(32) unsigned char last[32] = {};
        std::memcpy(last, p + i, n - i);
        const __m256i in = _mm256_load_si256(reinterpret_cast<const __m256i*>(last));
        errors = _mm256_or_si256(errors, blockErrors(in, prev, tables));
        prev = in;
    }
    errors = _mm256_or_si256(errors, unfinishedAtEnd(prev));
    return _mm256_testz_si256(errors, errors) != 0;
}

#undef OSTREL_AVX2

// The same checks 64 bytes at a time, for half the instructions, where the
// machine has AVX-512 with byte operations: each 128-bit lane is looked up
// as in the 32-byte blocks, and the bytes before a block come from the lane
// before, or the last lane of the block before.
#define OSTREL_AVX512 __attribute__((target("avx512f,avx512bw")))

struct WideTables {
    __m512i prevHigh, prevLow, curHigh;
};

OSTREL_AVX512 inline __m512i wideTable16(const uint8_t (&t)[16]) {
    // The zero-masked forms: GCC 12 warns of the unmasked ones' undefined source.
    return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

template <int k>
OSTREL_AVX512 inline __m512i wideBytesBefore(__m512i in, __m512i prev) {
    // Lane j of `straddle` is lane j - 1 of `in`, lane 0's the last of `prev`.
    const __m512i straddle = _mm512_maskz_alignr_epi64(0xFF, in, prev, 6);
    return _mm512_alignr_epi8(in, straddle, 16 - k);
}

OSTREL_AVX512 inline __m512i wideBlockErrors(__m512i in, __m512i prev, const WideTables& t) {
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i prev1 = wideBytesBefore<1>(in, prev);
    const __m512i pairs = _mm512_and_si512(
        _mm512_and_si512(_mm512_shuffle_epi8(t.prevHigh, _mm512_and_si512(_mm512_srli_epi16(prev1, 4), nibble)),
                         _mm512_shuffle_epi8(t.prevLow, _mm512_and_si512(prev1, nibble))),
        _mm512_shuffle_epi8(t.curHigh, _mm512_and_si512(_mm512_srli_epi16(in, 4), nibble)));
    const __m512i third =
        _mm512_subs_epu8(wideBytesBefore<2>(in, prev), _mm512_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m512i fourth =
        _mm512_subs_epu8(wideBytesBefore<3>(in, prev), _mm512_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m512i mustContinue =
        _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(static_cast<char>(0x80)));
    return _mm512_xor_si512(pairs, mustContinue);
}

// Nonzero where the block's last three bytes begin a sequence it does not finish.
OSTREL_AVX512 inline __m512i wideUnfinishedAtEnd(__m512i in) {
    alignas(64) static constexpr uint8_t most[64] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
    return _mm512_subs_epu8(in, _mm512_load_si512(most));
}

OSTREL_AVX512 inline bool anySet(__m512i v) { return _mm512_test_epi64_mask(v, v) != 0; }

OSTREL_AVX512 bool validBlocksAVX512(const unsigned char* p, size_t n) {
    const WideTables tables{wideTable16(pairFault::prevHigh), wideTable16(pairFault::prevLow),
                            wideTable16(pairFault::curHigh)};
    __m512i errors = _mm512_setzero_si512();
    __m512i prev = _mm512_setzero_si512(); // the block before, read as ASCII before the text
    size_t i = 0;
    // Four blocks at a time, with one branch on whether they are all ASCII,
    // as in the 32-byte blocks.
    for (; i + 256 <= n; i += 256) {
        const __m512i a = _mm512_loadu_si512(p + i), b = _mm512_loadu_si512(p + i + 64);
        const __m512i c = _mm512_loadu_si512(p + i + 128), d = _mm512_loadu_si512(p + i + 192);
        const __m512i all = _mm512_or_si512(_mm512_or_si512(a, b), _mm512_or_si512(c, d));
        if (_mm512_movepi8_mask(all) == 0) {
            errors = _mm512_or_si512(errors, wideUnfinishedAtEnd(prev));
        } else {
            const __m512i ab = _mm512_or_si512(wideBlockErrors(a, prev, tables), wideBlockErrors(b, a, tables));
            const __m512i cd = _mm512_or_si512(wideBlockErrors(c, b, tables), wideBlockErrors(d, c, tables));
            errors = _mm512_or_si512(errors, _mm512_or_si512(ab, cd));
            if (anySet(errors)) return false;
        }
        prev = d;
    }
    for (; i + 64 <= n; i += 64) {
        const __m512i in = _mm512_loadu_si512(p + i);
        errors = _mm512_or_si512(errors, wideBlockErrors(in, prev, tables));
        prev = in;
    }
    if (i < n) {
        // The last partial block, its missing bytes read as zeros without
        // touching memory past the end; the zeros end any sequence it leaves
        // open as an error.
        const __m512i in = _mm512_maskz_loadu_epi8(~uint64_t{0} >> (64 - (n - i)), p + i);
        errors = _mm512_or_si512(errors, wideBlockErrors(in, prev, tables));
        prev = in;
    }
    errors = _mm512_or_si512(errors, wideUnfinishedAtEnd(prev));
    return !anySet(errors);
}

#undef OSTREL_AVX512

bool machineHasAVX2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool machineHasAVX512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

} // namespace
#endif

bool detail::hasBlockUTF8Validator() {
#if defined(OSTREL_UTF8_BLOCKS)
    static const bool has = machineHasAVX2();
    return has;
#else
    return false;
#endif
}

bool detail::isValidUTF8Blocks(std::string_view bytes) {
#if defined(OSTREL_UTF8_BLOCKS)
    if (hasBlockUTF8Validator()) return validBlocksAVX2(bytesOf(bytes), bytes.size());
#endif
    return isValidUTF8Scalar(bytes); // no block validator on this machine
}

bool detail::hasWideBlockUTF8Validator() {
#if defined(OSTREL_UTF8_BLOCKS)
    static const bool has = machineHasAVX512();
    return has;
#else
    return false;
#endif
}

bool detail::isValidUTF8WideBlocks(std::string_view bytes) {
#if defined(OSTREL_UTF8_BLOCKS)
    if (hasWideBlockUTF8Validator()) return validBlocksAVX512(bytesOf(bytes), bytes.size());
#endif
    return isValidUTF8Blocks(bytes);
}

bool isValidUTF8(std::string_view bytes) {
    // Short texts (names, terms, lines) are done sooner by the scalar walk.
    // Each block validator hands on to the narrower one where the machine lacks it.
    return bytes.size() >= 64 ? detail::isValidUTF8WideBlocks(bytes) : detail::isValidUTF8Scalar(bytes);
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
