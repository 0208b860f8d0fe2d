// The keyword counter: how often each needle phrase occurs among the words of
// a text, without building its token list.
#include "OstrelMarkdownKit/KeywordCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "CaselessScan.h"
#include "FoldedLetters.h"
#include "Lanes32.h"
#include "PieceVerdicts.h"
#include "QueryWords.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace ostrel {

using platform::TextRange;

namespace {
using namespace query_words;
using caseless_scan::nextNonASCII;
} // namespace

struct QueryTokenizer::KeywordCounter::PieceCounts : PieceTable<PieceCount> {};

QueryTokenizer::KeywordCounter::KeywordCounter(std::vector<std::vector<std::string>> needles)
    : needles_(std::move(needles)) {
    for (const auto& needle : needles_) {
        longest_ = std::max(longest_, needle.size());
        std::vector<int> indexes;
        for (const std::string& stem : needle) {
            auto known = std::find(stems_.begin(), stems_.end(), stem);
            indexes.push_back(static_cast<int>(known - stems_.begin()));
            if (known == stems_.end()) stems_.push_back(stem);
            std::string prefix = stemPrefix(stem);
            if (prefix.empty()) everyWord_ = true;
            if (std::find(prefixes_.begin(), prefixes_.end(), prefix) != prefixes_.end()) continue;
            if (!prefix.empty()) firstBytes_[static_cast<unsigned char>(prefix[0])] = true;
            prefixes_.push_back(std::move(prefix));
        }
        needleStems_.push_back(std::move(indexes));
    }
    // The word of ASCII text and its stem are ASCII: it meets only needles
    // whose prefixes are, and prefixes of two characters or more rule such
    // words out by their first two.
    pairsOnly_ = !everyWord_ && std::all_of(prefixes_.begin(), prefixes_.end(), [](const std::string& prefix) {
        return !isASCII(prefix) || prefix.size() >= 2;
    });
    if (pairsOnly_) {
        leadingPairs_.assign(128 * 128, false);
        for (const std::string& prefix : prefixes_) {
            if (!isASCII(prefix)) continue;
            const size_t at = static_cast<unsigned char>(prefix[0]) * 128u + static_cast<unsigned char>(prefix[1]);
            if (leadingPairs_[at]) continue;
            leadingPairs_[at] = true;
            pairBytes_.push_back(static_cast<unsigned char>(prefix[0]));
            pairBytes_.push_back(static_cast<unsigned char>(prefix[1]));
        }
        if (pairBytes_.size() > 16) pairBytes_.clear();
        quickPairs_ = !pairBytes_.empty() ||
                      std::none_of(prefixes_.begin(), prefixes_.end(), [](const std::string& p) { return isASCII(p); });
    }
    // A one-on-one spelling rewrites words, so the shadow's word is left to
    // the folding path.
    piecesCounted_ = longest_ == 1 && !everyWord_ &&
                     std::none_of(stems_.begin(), stems_.end(),
                                  [](const std::string& stem) { return stem.find("1o1") != std::string::npos; });
    // Where every prefix is ASCII, a piece whose folded letters hold none of
    // them counts nothing, which the table of folded letters tells sooner
    // than the folding path.
    asciiPrefixes_ = piecesCounted_ &&
                     std::all_of(prefixes_.begin(), prefixes_.end(), [](const std::string& p) { return isASCII(p); });
    if (asciiPrefixes_) letters_ = std::make_shared<FoldedLetters>();
    // Where no prefix is ASCII no word of ASCII alone counts: a text counts
    // what its pieces beyond ASCII count.
    beyondOnly_ = piecesCounted_ &&
                  std::none_of(prefixes_.begin(), prefixes_.end(), [](const std::string& p) { return isASCII(p); });
    // A ring of a power of two at least as long as the longest needle.
    size_t ring = 1;
    while (ring < longest_) ring *= 2;
    ringMask_ = ring - 1;
    windowStem_.resize(ring, -1);
    windowWord_.resize(ring, SIZE_MAX);
}

QueryTokenizer::KeywordCounter::KeywordCounter(KeywordCounter&&) noexcept = default;
QueryTokenizer::KeywordCounter& QueryTokenizer::KeywordCounter::operator=(KeywordCounter&&) noexcept = default;
QueryTokenizer::KeywordCounter::~KeywordCounter() = default;

bool QueryTokenizer::KeywordCounter::mayMeetNeedle(std::string_view raw) const {
    if (everyWord_) return true;
    if (raw.empty() || !firstBytes_[static_cast<unsigned char>(raw[0])]) return false;
    return std::any_of(prefixes_.begin(), prefixes_.end(), [&](const std::string& p) { return raw.starts_with(p); });
}

int QueryTokenizer::KeywordCounter::findStem(std::string_view raw) {
    // A word that is not stemmed equals no needle stem.
    if (!mayMeetNeedle(raw)) return -1;
    const std::string_view stem = stemView(raw, buffer_);
    for (size_t s = 0; s < stems_.size(); ++s) {
        if (stems_[s] == stem) return static_cast<int>(s);
    }
    return -1;
}

// A normalised word holds no zero byte, so its first 16 bytes padded with
// zeros and its length tell it from every other word of up to 16 bytes.
int QueryTokenizer::KeywordCounter::cachedStem(const char (&bytes)[16], std::string_view raw) {
    uint64_t low = 0;
    uint64_t high = 0;
    std::memcpy(&low, bytes, 8);
    std::memcpy(&high, bytes + 8, 8);
    const uint64_t mixed = (low * 0x9E3779B97F4A7C15ULL) ^ (high * 0xC2B2AE3D27D4EB4FULL) ^ raw.size();
    if (cache_.empty()) cache_.resize(256);
    CachedWord& entry = cache_[static_cast<size_t>(mixed >> 56)];
    if (entry.size == raw.size() && entry.low == low && entry.high == high) return entry.stem;
    entry = CachedWord{low, high, raw.size(), findStem(raw)};
    return entry.stem;
}

int QueryTokenizer::KeywordCounter::stemIndex(std::string_view raw) {
    if (raw.empty() || raw.size() > 16) return findStem(raw);
    char bytes[16] = {};
    std::memcpy(bytes, raw.data(), raw.size());
    return cachedStem(bytes, raw);
}

void QueryTokenizer::KeywordCounter::onStem(int stem, size_t index, std::vector<size_t>& counts) {
    if (stem < 0) return;
    const size_t slot = index & ringMask_;
    windowStem_[slot] = stem;
    windowWord_[slot] = index;
    // A needle is counted where its last stem arrives, which finds the same
    // positions as count(); a word ruled out leaves no entry of its own.
    for (size_t k = 0; k < needleStems_.size(); ++k) {
        const std::vector<int>& needle = needleStems_[k];
        const size_t length = needle.size();
        if (length == 0 || length > index + 1) continue;
        bool equal = true;
        for (size_t j = 0; j < length && equal; ++j) {
            const size_t word = index + 1 - length + j;
            const size_t at = word & ringMask_;
            equal = windowWord_[at] == word && windowStem_[at] == needle[j];
        }
        if (equal) ++counts[k];
    }
}

void QueryTokenizer::KeywordCounter::onWord(std::string_view raw, size_t index, std::vector<size_t>& counts) {
    onStem(stemIndex(raw), index, counts);
}

void QueryTokenizer::KeywordCounter::onASCIIWord(std::string_view word, size_t& seen, std::vector<size_t>& counts) {
    size_t length = word.size();
    if (length >= 2 && word[length - 2] == '\'' && (word[length - 1] | 0x20) == 's') length -= 2;
    size_t kept = 0;
    unsigned char leading[2] = {0, 0};
    // Two letters or digits decide both the length test and the rule-out.
    for (size_t k = 0; k < length && kept < 2; ++k) {
        const char c = lowerASCII(word[k]);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) leading[kept++] = static_cast<unsigned char>(c);
    }
    if (kept < 2) return; // no word of the token list
    const size_t index = seen++;
    // Most words of ASCII text start with a letter no needle stem starts
    // with: they are ruled out before they are normalised, and still take
    // their place between the words of a phrase.
    if (!everyWord_ && !(pairsOnly_ ? leadingPairs_[leading[0] * 128u + leading[1]] : firstBytes_[leading[0]])) return;
    // normalizeASCII() into a fixed buffer for the common short word.
    char bytes[16] = {};
    size_t size = 0;
    for (size_t k = 0; k < length && size <= 16; ++k) {
        const char c = lowerASCII(word[k]);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (size < 16) bytes[size] = c;
            ++size;
        }
    }
    if (size <= 16) {
        onStem(cachedStem(bytes, std::string_view(bytes, size)), index, counts);
        return;
    }
    normalizeASCII(word, raw_);
    onWord(raw_, index, counts);
}

namespace {

// How far before a piece a one-on-one spelling may start and still reach
// it: the longest spelling, "one-to-ones", and one byte before it.
constexpr size_t spellingReach = 12;

bool spellingAt(std::string_view s, size_t i) {
    return (s[i] == '1' && digitSpellingAt(s, i)) || ((s[i] | 0x20) == 'o' && wordSpellingAt(s, i));
}

// Whether a one-on-one spelling may start in s[from, to): the expression
// that finds them matches only where these ASCII letters and digits stand.
// Each is led by a "1" or an "o" in either case, found sixteen bytes at a
// time where s has them: a piece's neighbourhood is looked at for every
// piece beyond ASCII.
bool mayHoldSpelling(std::string_view s, size_t from, size_t to) {
#if defined(__SSE2__)
    for (; from < to && from + 16 <= s.size(); from += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from));
        const __m128i leads = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('1')),
                                           _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('o')));
        unsigned starts = static_cast<unsigned>(_mm_movemask_epi8(leads));
        if (to - from < 16) starts &= (1u << (to - from)) - 1;
        for (; starts != 0; starts &= starts - 1) {
            if (spellingAt(s, from + static_cast<size_t>(__builtin_ctz(starts)))) return true;
        }
    }
#endif
    for (size_t i = from; i < to; ++i) {
        if (spellingAt(s, i)) return true;
    }
    return false;
}

// How far past the texts the tests below may read: sixteen bytes from a
// text's byte and from the two after it, or thirty-two from a byte walked.
constexpr size_t spellingSlack = 32;

// nextNonASCII() in s[from, n) where s has spellingSlack bytes of ASCII past
// n: thirty-two bytes a step, as the texts of one transcript hold a byte
// beyond ASCII every few dozen bytes and a step that finds none costs one test.
inline size_t nextNonASCIIPadded(const char* s, size_t from, size_t n) {
#if defined(__SSE2__)
    for (; from < n; from += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from + 16));
        if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
        const uint32_t bits =
            static_cast<uint32_t>(_mm_movemask_epi8(low)) | (static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16);
        return std::min(n, from + static_cast<size_t>(__builtin_ctz(bits)));
    }
    return n;
#else
    return nextNonASCII(std::string_view(s, n), from);
#endif
}

// mayHoldSpelling() where spellingSlack bytes past s may be read: sixteen
// bytes at a time up to its end, and a word spelling looked at only where
// its "one" stands, as prose says "o" far more often.
bool mayHoldSpellingPadded(std::string_view s, size_t from, size_t to) {
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; from < to; from += 16) {
        const char* p = s.data() + from;
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
        const __m128i oneWord =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(here, caseBit), _mm_set1_epi8('o')),
                                        _mm_cmpeq_epi8(_mm_or_si128(next, caseBit), _mm_set1_epi8('n'))),
                          _mm_cmpeq_epi8(_mm_or_si128(last, caseBit), _mm_set1_epi8('e')));
        unsigned starts =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('1')), oneWord)));
        if (to - from < 16) starts &= (1u << (to - from)) - 1;
        for (; starts != 0; starts &= starts - 1) {
            if (spellingAt(s, from + static_cast<size_t>(__builtin_ctz(starts)))) return true;
        }
    }
    return false;
#else
    return mayHoldSpelling(s, from, to);
#endif
}

} // namespace

// No word runs over an ASCII blank, so the words of the pieces between
// blanks are words of the whole text, and counting needles of one word needs
// no word's place: a piece counted alone and blanked out leaves the same
// counts. A one-on-one spelling rewrites the words it spans: one that a
// blanked piece would hide is looked for around the piece, and countPlain()
// finds any other.
bool QueryTokenizer::KeywordCounter::blankBeyondASCII(std::string_view input, char* copy, std::vector<size_t>& added) {
    if (!piecesCounted_ && nextNonASCII(input, 0) < input.size()) return false;
    return countPiecesOnly(input, added, 0, copy);
}

bool QueryTokenizer::KeywordCounter::countBeyondASCII(std::string_view input, std::vector<size_t>& counts) {
    if (!piecesCounted_) return false;
    blanked_.assign(input);
    beyondCounts_.assign(needles_.size(), 0);
    if (!blankBeyondASCII(input, blanked_.data(), beyondCounts_) || !countPlain(blanked_, counts)) return false;
    for (size_t k = 0; k < counts.size(); ++k) counts[k] += beyondCounts_[k];
    return true;
}

// The words of ASCII alone are ASCII, and so are their stems, which meet no
// needle of this counter. A one-on-one spelling is ASCII and rewritten into
// ASCII of its own length, and words run over no ASCII blank: one that
// starts further than its reach before a piece, or past its end, leaves the
// piece, the blanks around it and so its words as they were. So the pieces
// beyond ASCII that no spelling reaches are the only words that count.
bool QueryTokenizer::KeywordCounter::countPiecesOnly(std::string_view input, std::vector<size_t>& counts, size_t offset,
                                                     char* blank) {
    for (size_t high = nextNonASCII(input, 0); high < input.size(); high = nextNonASCII(input, high)) {
        const size_t start = pieceStart(input, high);
        const size_t end = pieceEnd(input, high);
        const std::string_view piece = input.substr(start, end - start);
        const PieceCount counted = countOfPiece(piece);
        if (counted.needle == PieceCount::undecided) return false;
        if (mayHoldSpelling(input, start > spellingReach ? start - spellingReach : 0, end)) return false;
        addPiece(counted, piece, counts, offset);
        if (blank) std::memset(blank + start, ' ', end - start);
        high = end;
    }
    return true;
}

bool QueryTokenizer::KeywordCounter::countQuick(std::string_view input, std::vector<size_t>& counts) {
    if (beyondOnly_) {
        counts.assign(needles_.size(), 0);
        return countPiecesOnly(input, counts, 0);
    }
    return isASCII(input) ? countPlain(input, counts) : countBeyondASCII(input, counts);
}

void QueryTokenizer::KeywordCounter::count(std::string_view input, std::vector<size_t>& counts) {
    if (countQuick(input, counts)) return;
    counts.assign(needles_.size(), 0);
    if (longest_ == 0) return;
    std::fill(windowWord_.begin(), windowWord_.end(), SIZE_MAX);
    std::optional<std::string> shadow = oneOnOneShadow(input);
    std::string_view toSplit = shadow ? std::string_view(*shadow) : input;
    size_t seen = 0;
    if (!isASCII(toSplit)) {
        forEachNormalizedWord(toSplit, [&](TextRange, const std::string& raw) { onWord(raw, seen++, counts); });
        return;
    }
    forEachASCIIWord(toSplit,
                     [&](size_t start, size_t end) { onASCIIWord(toSplit.substr(start, end - start), seen, counts); });
}

#if defined(__SSE2__)
namespace {

inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i splat(char c) { return _mm_set1_epi8(c); }
inline __m128i is(__m128i x, char c) { return _mm_cmpeq_epi8(x, splat(c)); }
inline __m128i within(__m128i x, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(x, splat(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(x, splat(static_cast<char>(high + 1))));
}
// The sixteen byte tests of x as bits 16 * step and up of a 64-byte mask.
inline uint64_t bits(__m128i x, unsigned step) {
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))) << (16 * step);
}
inline size_t bitCount(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<size_t>((x * 0x0101010101010101ULL) >> 56);
}

// The first two bytes of the needles' prefixes, each splatted over sixteen bytes.
struct LeadingPairs {
    __m128i first[8];
    __m128i second[8];
    size_t count = 0;
    unsigned char bytes[16] = {}; // the pairs one after another
};

// `bytes` holds the pairs one after another.
inline LeadingPairs leadingPairsOf(const std::vector<unsigned char>& bytes) {
    LeadingPairs pairs;
    pairs.count = bytes.size() / 2;
    std::copy(bytes.begin(), bytes.end(), pairs.bytes);
    for (size_t p = 0; p < pairs.count; ++p) {
        pairs.first[p] = splat(static_cast<char>(bytes[2 * p]));
        pairs.second[p] = splat(static_cast<char>(bytes[2 * p + 1]));
    }
    return pairs;
}

// Where a one-on-one spelling may start among the sixteen bytes at q: a
// "1", or "one" in any case. `here` holds those bytes, `lowerHere` and
// `lowerAfter` them and the sixteen from q + 1 with the case bit set.
inline __m128i spellingStarts(const char* q, __m128i here, __m128i lowerHere, __m128i lowerAfter) {
    const __m128i oneWord = _mm_and_si128(_mm_and_si128(is(lowerHere, 'o'), is(lowerAfter, 'n')),
                                          is(_mm_or_si128(load(q + 2), splat(0x20)), 'e'));
    return _mm_or_si128(is(here, '1'), oneWord);
}

// Sixty-four bytes of text, one bit a byte.
struct ChunkClasses {
    uint64_t high = 0, alpha = 0, digit = 0, at = 0, connector = 0, midLetter = 0, midNumber = 0;
    uint64_t leads = 0;    // where a pair that leads to some needle starts
    uint64_t spelling = 0; // where a one-on-one spelling may start: a "1", or "one"
};

// Step 1: classify the chunk at q, sixteen bytes at a time.
inline ChunkClasses classifyChunk(const char* q, const LeadingPairs& pairs) {
    const __m128i caseBit = splat(0x20);
    ChunkClasses c;
    c.leads = pairs.count > 0 ? 0 : ~uint64_t{0};
    for (unsigned step = 0; step < 4; ++step, q += 16) {
        const __m128i here = load(q);
        const __m128i after = load(q + 1);
        const __m128i lowerHere = _mm_or_si128(here, caseBit);
        const __m128i lowerAfter = _mm_or_si128(after, caseBit);
        c.high |= bits(here, step);
        c.alpha |= bits(within(lowerHere, 'a', 'z'), step);
        c.digit |= bits(within(here, '0', '9'), step);
        c.at |= bits(is(here, '@'), step);
        c.connector |= bits(is(here, '_'), step);
        c.midLetter |= bits(_mm_or_si128(is(here, '.'), is(here, '\'')), step);
        c.midNumber |= bits(_mm_or_si128(is(here, ','), is(here, ';')), step);
        if (pairs.count > 0) {
            __m128i hits = _mm_setzero_si128();
            for (size_t p = 0; p < pairs.count; ++p) {
                hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(lowerHere, pairs.first[p]),
                                                        _mm_cmpeq_epi8(lowerAfter, pairs.second[p])));
            }
            c.leads |= bits(hits, step);
        }
        c.spelling |= bits(spellingStarts(q, here, lowerHere, lowerAfter), step);
    }
    return c;
}

// The places in the chunk at q where a word that may count toward a
// single-word needle can start, found more cheaply than by classifying the
// chunk: a word counts only when its first two letters or digits are a pair
// of some needle, and those are the two bytes at its start or, where the
// start's next byte is no letter or digit, the start and some later byte; a
// word may also start with "_" or "@". No word starts right after a letter,
// digit, "_" or "@": such places are left out, `joinsBefore` saying whether
// the byte before the chunk is one (it is set to whether the chunk's last
// byte is). Any other place is a start or not by its neighbours alone.
// `folding` is set where the text may need the folding path: a byte beyond
// ASCII or a one-on-one spelling; `high` holds a bit for each byte beyond
// ASCII, and `spelling` one where such a spelling may start (a "1", or "one"
// in any case). Only for pairs that are not empty.
struct QuickChunk {
    uint64_t places = 0;
    uint64_t high = 0;
    uint64_t spelling = 0;
    bool folding = false;
};

// What quickChunk() reads of the sixty-four bytes, one bit a byte: where a
// pair starts, where a pair's first byte stands, letters and digits, "_"
// and "@", bytes beyond ASCII, and where a spelling may start.
struct ChunkMasks {
    uint64_t pairHits = 0;
    uint64_t leads = 0;
    uint64_t alnum = 0;
    uint64_t connectors = 0;
    uint64_t high = 0;
    uint64_t spelling = 0;
};

// quickChunk() from the masks and `next`, the byte after the chunk.
inline QuickChunk chunkFromMasks(const ChunkMasks& m, char next, uint64_t& joinsBefore) {
    QuickChunk found;
    found.high = m.high;
    found.spelling = m.spelling;
    const uint64_t nextAlnum = ((next | 0x20) >= 'a' && (next | 0x20) <= 'z') || (next >= '0' && next <= '9') ? 1 : 0;
    const uint64_t alnumNext = (m.alnum >> 1) | (nextAlnum << 63);
    const uint64_t joins = m.alnum | m.connectors;
    found.places = (m.pairHits | (m.leads & ~alnumNext) | m.connectors) & ~((joins << 1) | joinsBefore);
    joinsBefore = joins >> 63;
    found.folding = (found.high | found.spelling) != 0;
    return found;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREL_COUNTER_AVX2 __attribute__((target("avx2")))

using lanes32::is32;
using lanes32::load32;
using lanes32::within32;
OSTREL_COUNTER_AVX2 inline uint64_t bits32(__m256i x, unsigned half) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(x))) << (32 * half);
}

// quickChunk()'s masks thirty-two bytes at a time, the same bit for bit.
OSTREL_COUNTER_AVX2 ChunkMasks chunkMasksAVX2(const char* q, const LeadingPairs& pairs) {
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    ChunkMasks m;
    for (unsigned half = 0; half < 2; ++half, q += 32) {
        const __m256i here = load32(q);
        const __m256i lowerHere = _mm256_or_si256(here, caseBit);
        const __m256i lowerAfter = _mm256_or_si256(load32(q + 1), caseBit);
        __m256i leading = _mm256_setzero_si256();
        __m256i hits = _mm256_setzero_si256();
        for (size_t p = 0; p < pairs.count; ++p) {
            const __m256i first = is32(lowerHere, static_cast<char>(pairs.bytes[2 * p]));
            leading = _mm256_or_si256(leading, first);
            hits = _mm256_or_si256(
                hits, _mm256_and_si256(first, is32(lowerAfter, static_cast<char>(pairs.bytes[2 * p + 1]))));
        }
        m.pairHits |= bits32(hits, half);
        m.leads |= bits32(leading, half);
        m.alnum |= bits32(_mm256_or_si256(within32(lowerHere, 'a', 'z'), within32(here, '0', '9')), half);
        m.connectors |= bits32(_mm256_or_si256(is32(here, '_'), is32(here, '@')), half);
        m.high |= bits32(here, half);
        const __m256i oneWord = _mm256_and_si256(_mm256_and_si256(is32(lowerHere, 'o'), is32(lowerAfter, 'n')),
                                                 is32(_mm256_or_si256(load32(q + 2), caseBit), 'e'));
        m.spelling |= bits32(_mm256_or_si256(is32(here, '1'), oneWord), half);
    }
    return m;
}

#undef OSTREL_COUNTER_AVX2

bool counterHasAVX2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
bool counterHasAVX2() { return false; }
ChunkMasks chunkMasksAVX2(const char*, const LeadingPairs&) { return {}; }
#endif

// Which form of the chunk test the walks take: the processor's widest,
// asked once, unless a test asks for the narrower.
std::atomic<bool>& wideChunksChosen() {
    static std::atomic<bool> wide{counterHasAVX2()};
    return wide;
}

inline bool wideChunks() { return wideChunksChosen().load(std::memory_order_relaxed); }

inline QuickChunk quickChunk(const char* q, const LeadingPairs& pairs, uint64_t& joinsBefore) {
    if (wideChunks()) return chunkFromMasks(chunkMasksAVX2(q, pairs), q[64], joinsBefore);
    const __m128i caseBit = splat(0x20);
    QuickChunk found;
    uint64_t pairHits = 0;
    uint64_t leads = 0;
    uint64_t alnum = 0;
    uint64_t connectors = 0;
    for (unsigned step = 0; step < 4; ++step, q += 16) {
        const __m128i here = load(q);
        const __m128i after = load(q + 1);
        const __m128i lowerHere = _mm_or_si128(here, caseBit);
        const __m128i lowerAfter = _mm_or_si128(after, caseBit);
        __m128i leading = _mm_setzero_si128();
        __m128i hits = _mm_setzero_si128();
        for (size_t p = 0; p < pairs.count; ++p) {
            const __m128i first = _mm_cmpeq_epi8(lowerHere, pairs.first[p]);
            leading = _mm_or_si128(leading, first);
            hits = _mm_or_si128(hits, _mm_and_si128(first, _mm_cmpeq_epi8(lowerAfter, pairs.second[p])));
        }
        pairHits |= bits(hits, step);
        leads |= bits(leading, step);
        alnum |= bits(_mm_or_si128(within(lowerHere, 'a', 'z'), within(here, '0', '9')), step);
        connectors |= bits(_mm_or_si128(is(here, '_'), is(here, '@')), step);
        found.high |= bits(here, step);
        found.spelling |= bits(spellingStarts(q, here, lowerHere, lowerAfter), step);
    }
    const char next = q[0];
    const uint64_t nextAlnum = ((next | 0x20) >= 'a' && (next | 0x20) <= 'z') || (next >= '0' && next <= '9') ? 1 : 0;
    const uint64_t alnumNext = (alnum >> 1) | (nextAlnum << 63);
    const uint64_t joins = alnum | connectors;
    found.places = (pairHits | (leads & ~alnumNext) | connectors) & ~((joins << 1) | joinsBefore);
    joinsBefore = joins >> 63;
    found.folding = (found.high | found.spelling) != 0;
    return found;
}

// The bytes of the sixty-four at i that lie in [from, to), which ends past i, as bits.
inline uint64_t chunkSpan(size_t i, size_t from, size_t to) {
    const size_t low = from > i ? from - i : 0;
    const size_t high = std::min<size_t>(to - i, 64);
    const uint64_t below = high == 64 ? ~uint64_t{0} : (uint64_t{1} << high) - 1;
    return below & ~((uint64_t{1} << low) - 1);
}

inline __m128i byteIndexes() { return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

// Whether the byte at `at` of ASCII text is part of a word, by the rules
// findWords() works out on masks.
inline bool partOfWord(std::string_view text, size_t at) {
    const Kind kind = kindOf(text[at]);
    if (joins(kind)) return true;
    if (kind != Kind::midLetter && kind != Kind::midNumber) return false;
    if (at == 0 || at + 1 >= text.size()) return false;
    const Kind before = kindOf(text[at - 1]);
    const Kind next = kindOf(text[at + 1]);
    return (kind == Kind::midLetter && before == Kind::letter && next == Kind::letter) ||
           (before == Kind::digit && next == Kind::digit);
}

// Whether a word of ASCII text starts at `at`, which may lie past its end.
inline bool startsWordAt(std::string_view text, size_t at) {
    return at < text.size() && partOfWord(text, at) && !(at > 0 && partOfWord(text, at - 1));
}

// What the chunk before leaves to the next: whether its last byte was a
// letter, a digit, part of a word.
struct Carry {
    uint64_t letterBefore = 0;
    uint64_t digitBefore = 0;
    uint64_t inWord = 0;
};

struct ChunkWords {
    uint64_t words = 0;     // bytes that are part of a word
    uint64_t starts = 0;    // each word's first byte
    uint64_t alnum = 0;     // letters and digits
    uint64_t alnumNext = 0; // bytes followed by a letter or digit
};

// The carry of a chunk looked at by quickChunk() alone: what
// findWords() leaves, from its last two bytes and the one after it.
inline void carryPast(const char* q, Carry& carry) {
    const Kind before = kindOf(q[62]);
    const Kind last = kindOf(q[63]);
    const Kind next = kindOf(q[64]);
    const bool joined =
        (last == Kind::midLetter && before == Kind::letter && next == Kind::letter) ||
        ((last == Kind::midLetter || last == Kind::midNumber) && before == Kind::digit && next == Kind::digit);
    carry.letterBefore = last == Kind::letter ? 1 : 0;
    carry.digitBefore = last == Kind::digit ? 1 : 0;
    carry.inWord = joins(last) || joined ? 1 : 0;
}

// Step 2: the neighbour rules worked out on the masks; the byte after the
// chunk, `next`, is read alone.
inline ChunkWords findWords(const ChunkClasses& c, char next, Carry& carry) {
    const Kind nextKind = kindOf(next);
    const uint64_t nextAlpha = (next | 0x20) >= 'a' && (next | 0x20) <= 'z' ? 1 : 0;
    const uint64_t nextDigit = nextKind == Kind::digit ? 1 : 0;
    const uint64_t nextLetter = nextKind == Kind::letter ? 1 : 0;
    const uint64_t letter = c.alpha | c.at;
    ChunkWords w;
    w.alnum = c.alpha | c.digit;
    const uint64_t letterPrevious = (letter << 1) | carry.letterBefore;
    const uint64_t digitPrevious = (c.digit << 1) | carry.digitBefore;
    const uint64_t letterNext = (letter >> 1) | (nextLetter << 63);
    const uint64_t digitNext = (c.digit >> 1) | (nextDigit << 63);
    w.alnumNext = (w.alnum >> 1) | ((nextAlpha | nextDigit) << 63);
    const uint64_t joinedMid =
        (c.midLetter & letterPrevious & letterNext) | ((c.midLetter | c.midNumber) & digitPrevious & digitNext);
    w.words = letter | c.digit | c.connector | joinedMid;
    w.starts = w.words & ~((w.words << 1) | carry.inWord);
    carry.letterBefore = letter >> 63;
    carry.digitBefore = c.digit >> 63;
    carry.inWord = w.words >> 63;
    return w;
}

} // namespace
#endif

// The words of ASCII text are the runs of bytes that join (letters, digits,
// "_" and "@") together with the "." and "'" between two letters and the
// ".", "'", "," and ";" between two digits: every rule looks at a byte and
// its two neighbours. So sixty-four bytes are classified sixteen at a time
// into bit masks, the neighbour rules worked out on the masks, each word
// start found in them, and only the words whose first two bytes lead to some
// needle looked at one by one.
bool QueryTokenizer::KeywordCounter::countPlain(std::string_view input, std::vector<size_t>& counts) {
#if defined(__SSE2__)
    counts.assign(needles_.size(), 0);
    if (longest_ == 0) return true;
    std::fill(windowWord_.begin(), windowWord_.end(), SIZE_MAX);
    // A chunk is classified from its bytes and the two after it, in place
    // while the text has them; the last chunks are read from a copy, where
    // zero bytes after the text read as no part of a word.
    constexpr size_t chunk = 64;
    constexpr size_t reach = chunk + 2;
    alignas(16) char tail[2 * chunk + 32];
    size_t tailStart = SIZE_MAX;
    const size_t n = input.size();

    const LeadingPairs pairs = leadingPairsOf(pairBytes_);
    // The places of words matter to phrases alone.
    const bool places = longest_ > 1;
    // Without phrases a word that cannot count need not even be found.
    const bool quick = !places && quickPairs_;

    size_t seen = 0;
    Carry carry;
    uint64_t joinsBefore = 0;
    for (size_t i = 0; i < n; i += chunk) {
        const char* q = input.data() + i;
        if (i + reach > n) {
            if (tailStart == SIZE_MAX) {
                tailStart = i;
                // Stores of sixteen bytes: a text's last chunk is most of a
                // turn's, and a string instruction's start-up would be its cost.
                for (size_t at = 0; at < sizeof tail; at += 16) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(tail + at), _mm_setzero_si128());
                }
                std::memcpy(tail, q, n - i);
            }
            q = tail + (i - tailStart);
        }
        if (quick) {
            const QuickChunk found = quickChunk(q, pairs, joinsBefore);
            if (!found.folding) {
                for (uint64_t places = found.places; places != 0; places &= places - 1) {
                    const size_t start = i + static_cast<size_t>(__builtin_ctzll(places));
                    if (!startsWordAt(input, start)) continue;
                    const size_t end = asciiWordEnd(input, start);
                    onASCIIWord(input.substr(start, end - start), seen, counts);
                }
                carryPast(q, carry);
                continue;
            }
        }
        const ChunkClasses classes = classifyChunk(q, pairs);
        if (classes.high != 0) return false; // beyond ASCII: the folding path
        for (uint64_t spelling = classes.spelling; spelling != 0; spelling &= spelling - 1) {
            const size_t where = i + static_cast<size_t>(__builtin_ctzll(spelling));
            if (where < n && (digitSpellingAt(input, where) || wordSpellingAt(input, where))) return false;
        }
        const ChunkWords found = findWords(classes, q[chunk], carry);
        if (found.starts == 0) continue;

        // Step 3: a start whose byte and the next are letters or digits
        // counts as a word, led by those two; any other start is looked at
        // whole.
        const uint64_t regular = found.starts & found.alnum & found.alnumNext;
        uint64_t ruledOut = regular & ~classes.leads; // words that only take their place
        for (uint64_t events = (regular & classes.leads) | (found.starts & ~regular); events != 0;
             events &= events - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(events));
            if (places) {
                const uint64_t below = (uint64_t{1} << bit) - 1;
                seen += bitCount(ruledOut & below);
                ruledOut &= ~below;
            }
            const size_t start = i + bit;
            // The word ends at the first byte of the chunk outside a word, or after it.
            const uint64_t outside = ~found.words >> bit;
            const size_t end =
                outside != 0 ? start + static_cast<size_t>(__builtin_ctzll(outside)) : asciiWordEnd(input, start);
            onASCIIWord(input.substr(start, end - start), seen, counts);
        }
        if (places) seen += bitCount(ruledOut);
    }
    return true;
#else
    (void)input;
    (void)counts;
    return false;
#endif
}

void QueryTokenizer::KeywordCounter::joinTexts(const std::vector<std::string_view>& texts) {
    joined_.clear();
    joinedStarts_.clear();
    for (std::string_view text : texts) {
        joinedStarts_.push_back(joined_.size());
        joined_.append(text);
        joined_.push_back('\n');
    }
    joinedStarts_.push_back(joined_.size());
}

// The texts are walked as one, each ended by a line feed, which joins no word
// and stands for the end of a text in every rule that looks past a byte. A
// text's pieces beyond ASCII are judged where the walk meets them, before the
// places of their chunk: one that can be told to hold no needle is passed
// over as blankBeyondASCII() would blank it, and a text with one that cannot,
// or with a one-on-one spelling, is left to count(). The spellings are looked
// for in the text as written: one that a passed-over piece would hide from
// countPlain() is one for which blankBeyondASCII() refuses the text anyway.
bool QueryTokenizer::KeywordCounter::countPlainEach(const std::vector<std::string_view>& texts,
                                                    std::vector<size_t>& counts, std::vector<bool>& folding) {
    if (beyondOnly_) {
        // Each text's bytes beyond ASCII are all that is looked for, as
        // countPiecesOnly() looks for them in each text alone. The texts are
        // searched for them as one, each ended by a line feed: the search
        // stops at each piece rather than also at the start and end of each
        // short turn, where it would mostly guess wrong.
        const size_t needles = needles_.size();
        counts.assign(texts.size() * needles, 0);
        folding.assign(texts.size(), false);
        joinTexts(texts);
        // Zeros after the texts, for the reads past the last.
        const size_t n = joined_.size();
        joined_.append(spellingSlack, '\0');
        const std::string_view input(joined_.data(), n);
        size_t t = 0;
        for (size_t high = nextNonASCIIPadded(input.data(), 0, n); high < n;
             high = nextNonASCIIPadded(input.data(), high, n)) {
            while (joinedStarts_[t + 1] <= high) ++t;
            const size_t own = joinedStarts_[t];
            const std::string_view text = input.substr(own, texts[t].size());
            const size_t start = pieceStart(text, high - own);
            const size_t end = pieceEnd(text, high - own);
            high = own + end;
            if (folding[t]) continue;
            const std::string_view piece = text.substr(start, end - start);
            const PieceCount counted = countOfPiece(piece);
            if (counted.needle == PieceCount::undecided ||
                mayHoldSpellingPadded(text, start > spellingReach ? start - spellingReach : 0, end)) {
                folding[t] = true;
                std::fill_n(counts.begin() + static_cast<std::ptrdiff_t>(t * needles), needles, 0);
                continue;
            }
            addPiece(counted, piece, counts, t * needles);
        }
        return true;
    }
#if defined(__SSE2__)
    const size_t needles = needles_.size();
    if (longest_ != 1 || !quickPairs_) return false;
    joinTexts(texts);
    // Zeros after the texts, read as no part of a word: every chunk and word
    // is read in place.
    constexpr size_t chunk = 64;
    const size_t n = joined_.size();
    joined_.append(2 * chunk, '\0');
    counts.assign(texts.size() * needles, 0);
    folding.assign(texts.size(), false);
    std::fill(windowWord_.begin(), windowWord_.end(), SIZE_MAX);
    wordCounts_.assign(needles, 0);
    if (texts.empty()) return true;

    const std::string_view input(joined_.data(), n);
    const LeadingPairs pairs = leadingPairsOf(pairBytes_);
    size_t seen = 0;
    size_t current = 0; // the text the counts in wordCounts_ belong to
    // The common word's count is kept by its stem, every other's by needle.
    stemCounts_.assign(stems_.size(), 0);
    auto flush = [&] {
        for (size_t k = 0; k < needles; ++k) {
            const size_t own = needleStems_[k].empty() ? 0 : stemCounts_[static_cast<size_t>(needleStems_[k][0])];
            counts[current * needles + k] += wordCounts_[k] + own;
            wordCounts_[k] = 0;
        }
        // Few stems: a call to clear them would cost more than the stores.
        for (size_t& stemCount : stemCounts_) stemCount = 0;
    };
    size_t touched = 0;       // the first text a chunk may touch
    size_t judgedEnd = 0;     // the end of the last piece beyond ASCII judged
    size_t passedEnd = 0;     // the end of the last piece passed over
    size_t lastWordAfter = 0; // one past where the last word that may have counted starts
    uint64_t joinsBefore = 0;
    for (size_t i = 0; i < n; i += chunk) {
        const char* q = input.data() + i;
        const QuickChunk found = quickChunk(q, pairs, joinsBefore);
        while (joinedStarts_[touched + 1] <= i) ++touched;
        uint64_t passed = passedEnd > i ? chunkSpan(i, i, passedEnd) : 0;
        if (found.folding) {
            size_t t = touched;
            uint64_t high = found.high & ~(judgedEnd > i ? chunkSpan(i, i, judgedEnd) : 0);
            while (high != 0) {
                const size_t at = i + static_cast<size_t>(__builtin_ctzll(high));
                while (joinedStarts_[t + 1] <= at) ++t;
                // Each text ends with a line feed, a blank.
                const size_t start = pieceStart(input, at);
                const size_t end = pieceEnd(input, at);
                judgedEnd = end;
                high &= ~chunkSpan(i, i, end);
                if (folding[t]) continue;
                // A word of the piece already counted in an earlier chunk is
                // not taken back: its text is left to count().
                const std::string_view piece = input.substr(start, end - start);
                const PieceCount counted = countOfPiece(piece);
                if (counted.needle == PieceCount::undecided || lastWordAfter > start) {
                    folding[t] = true;
                    continue;
                }
                addPiece(counted, piece, counts, t * needles);
                passed |= chunkSpan(i, start, end);
                passedEnd = end;
            }
            size_t s = touched;
            for (uint64_t spelling = found.spelling; spelling != 0; spelling &= spelling - 1) {
                const size_t where = i + static_cast<size_t>(__builtin_ctzll(spelling));
                if (where >= n) break;
                while (joinedStarts_[s + 1] <= where) ++s;
                if (folding[s]) continue;
                const std::string_view own(input.data() + joinedStarts_[s], texts[s].size());
                const size_t at = where - joinedStarts_[s];
                if (digitSpellingAt(own, at) || wordSpellingAt(own, at)) folding[s] = true;
            }
        }
        for (uint64_t places = found.places & ~passed; places != 0; places &= places - 1) {
            const size_t start = i + static_cast<size_t>(__builtin_ctzll(places));
            if (!startsWordAt(input, start)) continue;
            if (joinedStarts_[current + 1] <= start) {
                flush();
                while (joinedStarts_[current + 1] <= start) ++current;
            }
            // The common word: under sixteen letters and digits, ended by a
            // byte that does not carry it on. It is its own normal form.
            const __m128i word = load(input.data() + start);
            const __m128i lower = _mm_or_si128(word, splat(0x20));
            const unsigned alnum =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(within(lower, 'a', 'z'), within(word, '0', '9'))));
            const unsigned length = static_cast<unsigned>(__builtin_ctz(~alnum));
            if (length >= 2 && length < 16) {
                const Kind next = kindOf(input.data()[start + length]);
                const Kind after = kindOf(input.data()[start + length + 1]);
                const bool carriedOn = joins(next) || ((next == Kind::midLetter || next == Kind::midNumber) &&
                                                       (after == Kind::letter || after == Kind::digit));
                if (!carriedOn) {
                    alignas(16) char bytes[16];
                    const __m128i kept = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(length)), byteIndexes());
                    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_and_si128(lower, kept));
                    ++seen;
                    const auto first = static_cast<unsigned char>(bytes[0]);
                    const auto second = static_cast<unsigned char>(bytes[1]);
                    if (leadingPairs_[first * 128u + second]) {
                        const int stem = cachedStem(bytes, std::string_view(bytes, length));
                        if (stem >= 0) {
                            lastWordAfter = start + 1;
                            ++stemCounts_[static_cast<size_t>(stem)];
                        }
                    }
                    continue;
                }
            }
            const size_t end = asciiWordEnd(input, start);
            lastWordAfter = start + 1;
            onASCIIWord(input.substr(start, end - start), seen, wordCounts_);
        }
    }
    flush();
    for (size_t t = 0; t < texts.size(); ++t) {
        if (!folding[t]) continue;
        std::fill(counts.begin() + static_cast<std::ptrdiff_t>(t * needles),
                  counts.begin() + static_cast<std::ptrdiff_t>((t + 1) * needles), 0);
    }
    return true;
#else
    (void)texts;
    (void)counts;
    (void)folding;
    return false;
#endif
}

// A piece's counts hang on its bytes alone, and a folder's turns repeat the
// same few pieces beyond ASCII: each is counted once while it stays in the
// table.
QueryTokenizer::KeywordCounter::PieceCount QueryTokenizer::KeywordCounter::countOfPiece(std::string_view piece) {
    if (!piecesCounted_) return PieceCount{PieceCount::undecided, 0};
    if (!judged_) judged_ = std::make_unique<PieceCounts>();
    return judged_->lookUp(piece, [this](std::string_view judged) { return judgePiece(judged); });
}

namespace {

// Whether a character of this kind may join the text past the blank beside
// it into one word or cluster, so that the piece alone would not break as
// it does in its text: a mark, joiner, format character or space beyond
// ASCII (an ASCII blank takes a mark after it into its own cluster, and
// spaces join each other); letters, numbers, punctuation and symbols break
// at a blank on either side.
bool mayJoinAcrossBlank(char32_t c) {
    return !text::isLetter(c) && !text::isNumber(c) && !text::isPunctuation(c) && !text::isSymbol(c);
}

// The piece's words are the words its text has there: its first and last
// characters, where beyond ASCII, break at the blanks around them.
bool breaksAlone(std::string_view piece) {
    const text::DecodedCodePoint first = text::codePointAt(piece, 0);
    if (!first.valid || (first.value >= 0x80 && mayJoinAcrossBlank(first.value))) return false;
    const text::DecodedCodePoint last = text::codePointAt(piece, text::sequenceStart(piece, piece.size() - 1));
    return last.valid && (last.value < 0x80 || !mayJoinAcrossBlank(last.value));
}

} // namespace

QueryTokenizer::KeywordCounter::PieceCount QueryTokenizer::KeywordCounter::judgePiece(std::string_view piece) {
    if (asciiPrefixes_) {
        skeleton_.clear();
        if (letters_->asciiSkeleton(piece, skeleton_) &&
            std::none_of(prefixes_.begin(), prefixes_.end(),
                         [&](const std::string& prefix) { return skeleton_.find(prefix) != std::string::npos; }))
            return PieceCount{};
    }
    if (!breaksAlone(piece)) return PieceCount{PieceCount::undecided, 0};
    pieceCounts_.assign(needles_.size(), 0);
    countPieceWords(piece, pieceCounts_, 0);
    PieceCount counted;
    for (size_t k = 0; k < pieceCounts_.size(); ++k) {
        if (pieceCounts_[k] == 0) continue;
        if (counted.needle != -1) return PieceCount{PieceCount::several, 0};
        counted = PieceCount{static_cast<int32_t>(k), static_cast<uint32_t>(pieceCounts_[k])};
    }
    return counted;
}

void QueryTokenizer::KeywordCounter::countPieceWords(std::string_view piece, std::vector<size_t>& counts,
                                                     size_t offset) {
    forEachNormalizedWord(piece, [&](TextRange, const std::string& raw) {
        const int stem = stemIndex(raw);
        if (stem < 0) return;
        for (size_t k = 0; k < needleStems_.size(); ++k) {
            if (needleStems_[k].size() == 1 && needleStems_[k][0] == stem) ++counts[offset + k];
        }
    });
}

void QueryTokenizer::KeywordCounter::addPiece(const PieceCount& piece, std::string_view bytes,
                                              std::vector<size_t>& counts, size_t offset) {
    if (piece.needle >= 0) {
        counts[offset + static_cast<size_t>(piece.needle)] += piece.times;
    } else if (piece.needle == PieceCount::several) {
        countPieceWords(bytes, counts, offset);
    }
}

bool query_words::useWideChunks(bool wide) {
#if defined(__SSE2__)
    return wideChunksChosen().exchange(wide && counterHasAVX2(), std::memory_order_relaxed);
#else
    (void)wide;
    return false;
#endif
}

bool query_words::wideChunksInUse() {
#if defined(__SSE2__)
    return wideChunks();
#else
    return false;
#endif
}

} // namespace ostrel
