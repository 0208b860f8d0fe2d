// The ASCII probe search: anchors chosen by letter frequency, the chunk test
// in its AVX-512, AVX2 and SSE2 forms, and the check of each place it leaves.
#include "ASCIIProbeSearch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "Lanes32.h"
#include "OstrelPlatform/Text.h"
#include "QueryWords.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace ostrel::search_detail {

namespace text = platform::text;

namespace {

// English letters from most to least common; digits rank in the middle.
constexpr std::string_view byFrequency = "etaoinshrdlcumwfgypb0123456789vkjxqz";

size_t frequencyRank(char c) {
    const size_t at = byFrequency.find(c);
    return at == std::string_view::npos ? byFrequency.size() : at;
}

size_t rarestLetter(const std::string& probe) {
    size_t best = 0;
    for (size_t i = 1; i < probe.size(); ++i) {
        if (frequencyRank(probe[i]) > frequencyRank(probe[best])) best = i;
    }
    return best;
}

// Letters that memchr finds sooner than the chunk test does: in text they
// are about one byte in two hundred or rarer, so memchr seldom stops, and
// its two runs for the two cases read the bytes faster than the chunk
// test's one.
bool rareInText(char c) { return frequencyRank(c) >= frequencyRank('k'); }

bool isAlnumASCII(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Whether the probe's letters stand around field[j] (which matches probe[a])
// with only non-alphanumeric characters between them.
bool matchesAround(std::string_view field, size_t j, const std::string& probe, size_t a) {
    size_t left = j;
    for (size_t k = a; k-- > 0;) {
        do {
            if (left == 0) return false;
            --left;
        } while (!isAlnumASCII(field[left]));
        if (text::lowerASCII(field[left]) != probe[k]) return false;
    }
    size_t right = j + 1;
    for (size_t k = a + 1; k < probe.size(); ++k) {
        while (right < field.size() && !isAlnumASCII(field[right])) ++right;
        if (right == field.size() || text::lowerASCII(field[right]) != probe[k]) return false;
        ++right;
    }
    return true;
}

constexpr size_t chunkBytes = 64;
// Anchors tested in one pass; more are tested in further passes.
constexpr size_t passAnchors = 8;

// The chunk test reads a byte on either side of its sixty-four; where the
// field has none, it reads a copy with zeros there, which are no letter or
// digit, so a place beside them is only checked in full.
inline const char* chunkAt(std::string_view field, size_t at, char (&padded)[chunkBytes + 2]) {
    if (at > 0 && field.size() - at > chunkBytes) return field.data() + at;
    std::memset(padded, 0, sizeof padded);
    if (at > 0) padded[0] = field[at - 1];
    std::memcpy(padded + 1, field.data() + at, std::min(chunkBytes + 1, field.size() - at));
    return padded + 1;
}

// The chunk's places that stand before `to`.
inline uint64_t inside(size_t at, size_t to) {
    return to - at >= chunkBytes ? ~uint64_t{0} : (uint64_t{1} << (to - at)) - 1;
}

} // namespace

// The chunk test. A byte is a place to check for an anchor when it is the
// anchor's letter in either case (a digit only as itself) and each
// neighbour either is the probe's next letter, compared with bit 0x20 set,
// which lets a few other bytes through but never stops the letter in
// either case, or is no letter or digit: a gap the check looks across.
// Every place where the probe stands passes, so the places checked decide
// as checking every byte that is the anchor's letter would.
#if defined(__SSE2__)
namespace {
namespace chunk_test {

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i is16(__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); }
inline __m128i within16(__m128i x, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(high + 1))));
}
// Letters and digits: `lower` is `x` with bit 0x20 set, which makes a
// letter of no byte but an upper-case one; bytes beyond ASCII compare as
// negative and are neither.
inline __m128i alnum16(__m128i x, __m128i lower) {
    return _mm_or_si128(within16(lower, 'a', 'z'), within16(x, '0', '9'));
}

// Sixteen bytes, and the bytes before and after each, as the tests read them.
struct Bytes16 {
    __m128i here, lowerBefore, lowerAfter, alnumBefore, alnumAfter;
};

inline Bytes16 bytes16(const char* q) {
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i before = load16(q - 1);
    const __m128i after = load16(q + 1);
    Bytes16 b;
    b.here = load16(q);
    b.lowerBefore = _mm_or_si128(before, caseBit);
    b.lowerAfter = _mm_or_si128(after, caseBit);
    b.alnumBefore = alnum16(before, b.lowerBefore);
    b.alnumAfter = alnum16(after, b.lowerAfter);
    return b;
}

inline unsigned places16(const Bytes16& b, const ASCIIProbeSearch::ChunkTest& t) {
    __m128i hits = is16(_mm_or_si128(b.here, _mm_set1_epi8(t.fold)), t.letter);
    // A neighbour stops the place when it is a letter or digit other than the probe's.
    if (t.before != 0) hits = _mm_andnot_si128(_mm_andnot_si128(is16(b.lowerBefore, t.before), b.alnumBefore), hits);
    if (t.after != 0) hits = _mm_andnot_si128(_mm_andnot_si128(is16(b.lowerAfter, t.after), b.alnumAfter), hits);
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// Sixty-four bytes at q, with the byte before and the byte after readable,
// sixteen at a time: one mask of places for each of `count` anchors.
inline void chunkPlacesSSE2(const char* q, const ASCIIProbeSearch::ChunkTest* tests, size_t count, uint64_t* places) {
    const Bytes16 steps[4] = {bytes16(q), bytes16(q + 16), bytes16(q + 32), bytes16(q + 48)};
    for (size_t k = 0; k < count; ++k) {
        uint64_t found = 0;
        for (unsigned step = 0; step < 4; ++step) {
            found |= static_cast<uint64_t>(places16(steps[step], tests[k])) << (16 * step);
        }
        places[k] = found;
    }
}

// Whether `check` (anchor, byte) holds at some place in field[from, to).
template <typename Check>
bool placesMeetSSE2(std::string_view field, size_t from, size_t to, const ASCIIProbeSearch::ChunkTest* tests,
                    size_t count, const Check& check) {
    char padded[chunkBytes + 2];
    uint64_t places[passAnchors];
    for (size_t at = from; at < to; at += chunkBytes) {
        chunkPlacesSSE2(chunkAt(field, at, padded), tests, count, places);
        const uint64_t live = inside(at, to);
        for (size_t k = 0; k < count; ++k) {
            for (uint64_t bits = places[k] & live; bits != 0; bits &= bits - 1) {
                if (check(k, at + static_cast<size_t>(__builtin_ctzll(bits)))) return true;
            }
        }
    }
    return false;
}

} // namespace chunk_test
} // namespace
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREL_PROBES_AVX2 __attribute__((target("avx2")))
namespace {
namespace chunk_test {

using lanes32::is32;
using lanes32::load32;
using lanes32::within32;

OSTREL_PROBES_AVX2 inline __m256i alnum32(__m256i x, __m256i lower) {
    return _mm256_or_si256(within32(lower, 'a', 'z'), within32(x, '0', '9'));
}

struct Bytes32 {
    __m256i here, lowerBefore, lowerAfter, alnumBefore, alnumAfter;
};

OSTREL_PROBES_AVX2 inline Bytes32 bytes32(const char* q) {
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    const __m256i before = load32(q - 1);
    const __m256i after = load32(q + 1);
    Bytes32 b;
    b.here = load32(q);
    b.lowerBefore = _mm256_or_si256(before, caseBit);
    b.lowerAfter = _mm256_or_si256(after, caseBit);
    b.alnumBefore = alnum32(before, b.lowerBefore);
    b.alnumAfter = alnum32(after, b.lowerAfter);
    return b;
}

OSTREL_PROBES_AVX2 inline uint32_t places32(const Bytes32& b, const ASCIIProbeSearch::ChunkTest& t) {
    __m256i hits = is32(_mm256_or_si256(b.here, _mm256_set1_epi8(t.fold)), t.letter);
    if (t.before != 0) {
        hits = _mm256_andnot_si256(_mm256_andnot_si256(is32(b.lowerBefore, t.before), b.alnumBefore), hits);
    }
    if (t.after != 0) {
        hits = _mm256_andnot_si256(_mm256_andnot_si256(is32(b.lowerAfter, t.after), b.alnumAfter), hits);
    }
    return static_cast<uint32_t>(_mm256_movemask_epi8(hits));
}

// chunkPlacesSSE2() thirty-two bytes at a time, the same bit for bit.
OSTREL_PROBES_AVX2 inline void chunkPlacesAVX2(const char* q, const ASCIIProbeSearch::ChunkTest* tests, size_t count,
                                               uint64_t* places) {
    const Bytes32 low = bytes32(q);
    const Bytes32 high = bytes32(q + 32);
    for (size_t k = 0; k < count; ++k) {
        places[k] = places32(low, tests[k]) | static_cast<uint64_t>(places32(high, tests[k])) << 32;
    }
}

// placesMeetSSE2() with the wide chunk test.
template <typename Check>
OSTREL_PROBES_AVX2 bool placesMeetAVX2(std::string_view field, size_t from, size_t to,
                                       const ASCIIProbeSearch::ChunkTest* tests, size_t count, const Check& check) {
    char padded[chunkBytes + 2];
    uint64_t places[passAnchors];
    for (size_t at = from; at < to; at += chunkBytes) {
        chunkPlacesAVX2(chunkAt(field, at, padded), tests, count, places);
        const uint64_t live = inside(at, to);
        for (size_t k = 0; k < count; ++k) {
            for (uint64_t bits = places[k] & live; bits != 0; bits &= bits - 1) {
                if (check(k, at + static_cast<size_t>(__builtin_ctzll(bits)))) return true;
            }
        }
    }
    return false;
}

} // namespace chunk_test
} // namespace
#undef OSTREL_PROBES_AVX2
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREL_PROBES_AVX512 __attribute__((target("avx512f,avx512bw")))
namespace {
namespace chunk_test {

// Where the bytes lie in [low, high], as unsigned bytes.
OSTREL_PROBES_AVX512 inline __mmask64 within64(__m512i x, char low, char high) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(low)),
                                  _mm512_set1_epi8(static_cast<char>(high - low)));
}

OSTREL_PROBES_AVX512 inline __mmask64 is64(__m512i x, char c) { return _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(c)); }

struct Bytes64 {
    __m512i here, lowerBefore, lowerAfter;
    __mmask64 alnumBefore, alnumAfter;
};

OSTREL_PROBES_AVX512 inline Bytes64 bytes64(const char* q) {
    const __m512i caseBit = _mm512_set1_epi8(0x20);
    const __m512i before = _mm512_loadu_si512(q - 1);
    const __m512i after = _mm512_loadu_si512(q + 1);
    Bytes64 b;
    b.here = _mm512_loadu_si512(q);
    b.lowerBefore = _mm512_or_si512(before, caseBit);
    b.lowerAfter = _mm512_or_si512(after, caseBit);
    b.alnumBefore = within64(b.lowerBefore, 'a', 'z') | within64(before, '0', '9');
    b.alnumAfter = within64(b.lowerAfter, 'a', 'z') | within64(after, '0', '9');
    return b;
}

OSTREL_PROBES_AVX512 inline uint64_t places64(const Bytes64& b, const ASCIIProbeSearch::ChunkTest& t) {
    __mmask64 hits = is64(_mm512_or_si512(b.here, _mm512_set1_epi8(t.fold)), t.letter);
    if (t.before != 0) hits &= ~(b.alnumBefore & ~is64(b.lowerBefore, t.before));
    if (t.after != 0) hits &= ~(b.alnumAfter & ~is64(b.lowerAfter, t.after));
    return hits;
}

// placesMeetSSE2() with the whole chunk in one register: the same places bit
// for bit, from masks with no gathering of lanes.
template <typename Check>
OSTREL_PROBES_AVX512 bool placesMeetAVX512(std::string_view field, size_t from, size_t to,
                                           const ASCIIProbeSearch::ChunkTest* tests, size_t count, const Check& check) {
    char padded[chunkBytes + 2];
    uint64_t places[passAnchors];
    for (size_t at = from; at < to; at += chunkBytes) {
        const Bytes64 b = bytes64(chunkAt(field, at, padded));
        for (size_t k = 0; k < count; ++k) places[k] = places64(b, tests[k]);
        const uint64_t live = inside(at, to);
        for (size_t k = 0; k < count; ++k) {
            for (uint64_t bits = places[k] & live; bits != 0; bits &= bits - 1) {
                if (check(k, at + static_cast<size_t>(__builtin_ctzll(bits)))) return true;
            }
        }
    }
    return false;
}

bool machineHasAVX512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

} // namespace chunk_test
} // namespace
#undef OSTREL_PROBES_AVX512
#endif

namespace {

std::atomic<bool>& avx512Allowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

} // namespace

bool detail::probeSearchHasAVX512() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    return chunk_test::machineHasAVX512();
#else
    return false;
#endif
}

bool detail::useProbeSearchAVX512(bool use) { return avx512Allowed().exchange(use, std::memory_order_relaxed); }

ASCIIProbeSearch::ASCIIProbeSearch(std::vector<std::string> probes) : probes_(std::move(probes)) {
    for (size_t i = 0; i < probes_.size(); ++i) {
        const std::string& probe = probes_[i];
        const Anchor anchor{i, rarestLetter(probe)};
        if (!std::all_of(probe.begin(), probe.end(), isLowerOrDigit) || rareInText(probe[anchor.at])) {
            byBytes_.push_back(anchor);
            continue;
        }
        const char letter = probe[anchor.at];
        chunked_.push_back(anchor);
        chunkTests_.push_back(ChunkTest{letter, static_cast<char>(letter >= 'a' ? 0x20 : 0),
                                        anchor.at > 0 ? probe[anchor.at - 1] : '\0',
                                        anchor.at + 1 < probe.size() ? probe[anchor.at + 1] : '\0'});
    }
#if !defined(__SSE2__)
    byBytes_.insert(byBytes_.end(), chunked_.begin(), chunked_.end());
    chunked_.clear();
    chunkTests_.clear();
#endif
}

bool ASCIIProbeSearch::meets(std::string_view field, size_t from, size_t to) const {
    return meetsByChunks(field, from, to) || meetsByBytes(field, from, to);
}

bool ASCIIProbeSearch::meetsByChunks(std::string_view field, size_t from, size_t to) const {
#if defined(__SSE2__)
    const bool wide = query_words::wideChunksInUse();
    [[maybe_unused]] const bool widest =
        wide && detail::probeSearchHasAVX512() && avx512Allowed().load(std::memory_order_relaxed);
    for (size_t first = 0; first < chunked_.size(); first += passAnchors) {
        const size_t count = std::min(passAnchors, chunked_.size() - first);
        auto check = [&](size_t k, size_t j) {
            const Anchor& anchor = chunked_[first + k];
            return matchesAround(field, j, probes_[anchor.probe], anchor.at);
        };
        const ChunkTest* tests = chunkTests_.data() + first;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if (widest ? chunk_test::placesMeetAVX512(field, from, to, tests, count, check)
            : wide ? chunk_test::placesMeetAVX2(field, from, to, tests, count, check)
                   : chunk_test::placesMeetSSE2(field, from, to, tests, count, check))
            return true;
#else
        (void)wide;
        if (chunk_test::placesMeetSSE2(field, from, to, tests, count, check)) return true;
#endif
    }
#else
    (void)field;
    (void)from;
    (void)to;
#endif
    return false;
}

bool ASCIIProbeSearch::meetsByBytes(std::string_view field, size_t from, size_t to) const {
    const char* data = field.data();
    for (const Anchor& anchor : byBytes_) {
        const std::string& probe = probes_[anchor.probe];
        const char lower = probe[anchor.at];
        const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
        for (int variant = 0; variant < (upper == lower ? 1 : 2); ++variant) {
            const char c = variant == 0 ? lower : upper;
            size_t at = from;
            while (at < to) {
                const void* found = std::memchr(data + at, c, to - at);
                if (found == nullptr) break;
                size_t j = static_cast<size_t>(static_cast<const char*>(found) - data);
                if (matchesAround(field, j, probe, anchor.at)) return true;
                at = j + 1;
            }
        }
    }
    return false;
}

} // namespace ostrel::search_detail
