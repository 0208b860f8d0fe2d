// The pieces of text beyond ASCII that the keyword readers judge whole: a
// piece runs from ASCII blank to ASCII blank, which no word runs over, and a
// folder's turns repeat the same few such pieces (speakers' names, the odd
// word of another language). Where a piece starts and ends is found sixteen
// bytes at a time, and a reader's verdict on a piece, which hangs on its
// bytes alone, is remembered by those bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::query_words {

inline bool isBlankASCII(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

#if defined(__SSE2__)
// The blanks among the sixteen bytes at p, as bits.
inline unsigned blanksAt(const char* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i spaces = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(spaces, ends)));
}
#endif

// Where the piece of s that holds s[at] starts: past the last blank before
// it, or at the start of s. Reads no byte before s.
inline size_t pieceStart(std::string_view s, size_t at) {
#if defined(__SSE2__)
    for (; at >= 16; at -= 16) {
        if (const unsigned blanks = blanksAt(s.data() + at - 16); blanks != 0) {
            return at - 16 + static_cast<size_t>(32 - __builtin_clz(blanks));
        }
    }
#endif
    while (at > 0 && !isBlankASCII(s[at - 1])) --at;
    return at;
}

// Where the piece of s that holds s[at] ends: at the first blank from there
// on, or at the end of s. Reads no byte past s.
inline size_t pieceEnd(std::string_view s, size_t at) {
#if defined(__SSE2__)
    for (; at + 16 <= s.size(); at += 16) {
        if (const unsigned blanks = blanksAt(s.data() + at); blanks != 0) {
            return at + static_cast<size_t>(__builtin_ctz(blanks));
        }
    }
#endif
    while (at < s.size() && !isBlankASCII(s[at])) ++at;
    return at;
}

// Recent values of pieces, one entry for each of a thousand hashes of the
// piece's bytes, the last piece met wins. An entry keeps every byte of its
// piece, so only the same piece finds it; a piece too long for an entry is
// judged every time, as the pieces that repeat are short.
template <typename Value>
class PieceTable {
public:
    static constexpr size_t longestKept = 32;

    // judge(piece), from the table when the piece was judged lately. The
    // judge must give every piece of the same bytes the same value.
    template <typename Judge>
    Value lookUp(std::string_view piece, Judge&& judge) {
        const size_t size = piece.size();
        if (size == 0 || size > longestKept) return judge(piece);
        const Key key = keyOf(piece.data(), size);
        const uint64_t mixed = (key.head * 0x9E3779B97F4A7C15ULL) ^ (key.last * 0xC2B2AE3D27D4EB4FULL) ^
                               (key.middle[0] * 0x165667B19E3779F9ULL) ^ key.middle[1] ^ size;
        static_assert(entryCount == 1024, "ten bits of the hash pick the entry");
        // Allocated once a piece is met: most readers meet none.
        if (entries_.empty()) entries_.resize(entryCount);
        Entry& entry = entries_[static_cast<size_t>(mixed >> 54)];
        if (entry.size == size && entry.key == key) return entry.value;
        const Value value = judge(piece);
        entry.key = key;
        entry.size = static_cast<uint8_t>(size);
        entry.value = value;
        return value;
    }

private:
    // Words of a piece's bytes that together cover every byte, some twice,
    // read whole where the piece has them: for a given size, different
    // pieces have different keys.
    struct Key {
        uint64_t head = 0;
        uint64_t last = 0;
        uint64_t middle[2] = {}; // for a piece of over sixteen bytes
        bool operator==(const Key&) const = default;
    };
    static uint64_t word(const char* p) {
        uint64_t w = 0;
        std::memcpy(&w, p, 8);
        return w;
    }
    static Key keyOf(const char* p, size_t size) {
        Key key;
        if (size >= 8) {
            key.head = word(p);
            key.last = word(p + size - 8);
            if (size > 16) {
                key.middle[0] = word(p + 8);
                key.middle[1] = word(p + size - 16);
            }
        } else if (size >= 4) {
            uint32_t first = 0;
            uint32_t second = 0;
            std::memcpy(&first, p, 4);
            std::memcpy(&second, p + size - 4, 4);
            key.head = first | (uint64_t{second} << 32);
        } else {
            key.head = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[size / 2]) << 8) |
                       (static_cast<unsigned char>(p[size - 1]) << 16);
        }
        return key;
    }
    struct Entry {
        Key key;
        uint8_t size = 0; // 0: none, as no empty piece is kept
        Value value{};
    };
    static constexpr size_t entryCount = 1024;
    std::vector<Entry> entries_;
};

// A reader's recent verdicts on pieces.
class PieceVerdicts : public PieceTable<bool> {
public:
    template <typename Judge>
    bool verdict(std::string_view piece, Judge&& judge) {
        return lookUp(piece, std::forward<Judge>(judge));
    }
};

} // namespace ostrel::query_words
