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

// Recent verdicts on pieces, one entry for each of a thousand hashes of the
// piece's bytes, the last piece met wins. An entry keeps every byte of its
// piece, so only the same piece finds it; a piece too long for an entry is
// judged every time, as the pieces that repeat are short.
class PieceVerdicts {
public:
    static constexpr size_t longestKept = 30;

    // judge(piece), from the table when the piece was judged lately. The
    // judge must give every piece of the same bytes the same verdict.
    template <typename Judge>
    bool verdict(std::string_view piece, Judge&& judge) {
        const size_t size = piece.size();
        if (size == 0 || size > longestKept) return judge(piece);
        // The first and last eight bytes (those there are, padded with zeros)
        // tell pieces of up to sixteen apart; longer ones keep their middle too.
        const size_t edge = std::min<size_t>(size, 8);
        uint64_t head = 0;
        uint64_t last = 0;
        std::memcpy(&head, piece.data(), edge);
        std::memcpy(&last, piece.data() + size - edge, edge);
        const uint64_t mixed = (head * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL) ^ size;
        static_assert(entryCount == 1024, "ten bits of the hash pick the entry");
        // Allocated once a piece is met: most readers meet none.
        if (entries_.empty()) entries_.resize(entryCount);
        Entry& entry = entries_[static_cast<size_t>(mixed >> 54)];
        const std::string_view middle = size > 16 ? piece.substr(8, size - 16) : std::string_view();
        if (entry.size == size && entry.head == head && entry.last == last &&
            (middle.empty() || std::memcmp(entry.rest, middle.data(), middle.size()) == 0)) {
            return entry.verdict;
        }
        const bool verdict = judge(piece);
        entry.size = static_cast<uint8_t>(size);
        entry.head = head;
        entry.last = last;
        // An empty view may have no bytes to copy from at all.
        if (!middle.empty()) std::memcpy(entry.rest, middle.data(), middle.size());
        entry.verdict = verdict;
        return verdict;
    }

private:
    struct Entry {
        uint64_t head = 0;
        uint64_t last = 0;
        char rest[longestKept - 16] = {}; // the bytes between, for a piece of over sixteen
        uint8_t size = 0;                 // 0: none, as no empty piece is kept
        bool verdict = false;
    };
    static constexpr size_t entryCount = 1024;
    std::vector<Entry> entries_;
};

} // namespace ostrel::query_words
