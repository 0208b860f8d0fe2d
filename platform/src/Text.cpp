// Text services over ICU: encoding, character classes, trimming, case mapping,
// folding with a map back to the original, grapheme clusters, words and
// normalisation. Plain ASCII takes short paths throughout, since most texts
// searched and measured are mostly ASCII.
#include "OstrelPlatform/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

namespace ostrel::platform {
namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// ---- UTF-8 decoding -----------------------------------------------------------

// Decodes the code point at s[i] and advances i. An ill-formed sequence yields
// -1 and advances over its maximal subpart, the unit ICU replaces with one
// U+FFFD, so every function here counts invalid input the same way.
inline int32_t nextCodePoint(const unsigned char* s, size_t n, size_t& i) {
    unsigned b0 = s[i++];
    if (b0 < 0x80) return static_cast<int32_t>(b0);
    if (b0 < 0xC2 || b0 > 0xF4) return -1;
    int need;
    int32_t c;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 < 0xE0) {
        need = 1;
        c = static_cast<int32_t>(b0 & 0x1F);
    } else if (b0 < 0xF0) {
        need = 2;
        c = static_cast<int32_t>(b0 & 0x0F);
        if (b0 == 0xE0) lo = 0xA0;
        else if (b0 == 0xED) hi = 0x9F;
    } else {
        need = 3;
        c = static_cast<int32_t>(b0 & 0x07);
        if (b0 == 0xF0) lo = 0x90;
        else if (b0 == 0xF4) hi = 0x8F;
    }
    for (int k = 0; k < need; ++k) {
        if (i >= n) return -1;
        unsigned b = s[i];
        if (b < lo || b > hi) return -1;
        ++i;
        c = (c << 6) | static_cast<int32_t>(b & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return c;
}

inline char32_t nextScalar(const unsigned char* s, size_t n, size_t& i) {
    int32_t c = nextCodePoint(s, n, i);
    return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

inline const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

bool isAscii(std::string_view s) {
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

inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// Plain ASCII text mapped byte by byte (the fast path of the case mappings).
std::string asciiMapped(std::string_view s, char (*map)(char)) {
    std::string out(s);
    for (char& c : out) c = map(c);
    return out;
}

void appendUTF8(std::string& out, char32_t c) {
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

void appendUTF16AsUTF8(std::string& out, const char16_t* s, size_t n) {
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

void appendUnicodeString(std::string& out, const icu::UnicodeString& u) {
    appendUTF16AsUTF8(out, reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length()));
}

// A view of valid UTF-8: the input itself, or its repair kept in `storage`.
std::string_view validated(std::string_view s, std::string& storage) {
    if (isAscii(s) || isValidUTF8(s)) return s;
    storage = repairUTF8(s);
    return storage;
}

icu::StringPiece piece(std::string_view s) {
    if (s.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("text too long for ICU");
    return icu::StringPiece(s.data(), static_cast<int32_t>(s.size()));
}

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

const icu::Normalizer2& checkedNormalizer(const icu::Normalizer2* (*get)(UErrorCode&), const char* what) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = get(status);
    check(status, what);
    return *normalizer;
}

const icu::Normalizer2& nfcNormalizer() {
    static const icu::Normalizer2& instance = checkedNormalizer(icu::Normalizer2::getNFCInstance, "NFC normalizer");
    return instance;
}

const icu::Normalizer2& nfdNormalizer() {
    static const icu::Normalizer2& instance = checkedNormalizer(icu::Normalizer2::getNFDInstance, "NFD normalizer");
    return instance;
}

// ---- Trimming -------------------------------------------------------------------

template <class Pred>
std::string_view trimWith(std::string_view s, Pred pred) {
    const unsigned char* p = bytesOf(s);
    size_t n = s.size();
    size_t begin = 0;
    while (begin < n) {
        size_t next = begin;
        int32_t c = nextCodePoint(p, n, next);
        if (c < 0 || !pred(static_cast<char32_t>(c))) break;
        begin = next;
    }
    size_t end = n;
    while (end > begin) {
        size_t start = end - 1;
        // Step back over at most three continuation bytes to the sequence's lead.
        while (start > begin && end - start < 4 && (p[start] & 0xC0) == 0x80) --start;
        size_t next = start;
        int32_t c = nextCodePoint(p, n, next);
        if (c < 0 || next != end || !pred(static_cast<char32_t>(c))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

// ---- Break iteration ----------------------------------------------------------------

class UTextView {
public:
    explicit UTextView(std::string_view s) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&text_, s.data(), static_cast<int64_t>(s.size()), &status);
        check(status, "UText");
    }
    ~UTextView() { utext_close(&text_); }
    UTextView(const UTextView&) = delete;
    UTextView& operator=(const UTextView&) = delete;
    UText* get() { return &text_; }

private:
    UText text_ = UTEXT_INITIALIZER;
};

// Break iterators are costly to make and not shareable between threads, so
// each thread keeps its own.
std::unique_ptr<icu::BreakIterator> rootBreaker(icu::BreakIterator* (*create)(const icu::Locale&, UErrorCode&),
                                                const char* what) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(create(icu::Locale::getRoot(), status));
    check(status, what);
    return iterator;
}

icu::BreakIterator& characterBreaker() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator =
        rootBreaker(icu::BreakIterator::createCharacterInstance, "character break iterator");
    return *iterator;
}

icu::BreakIterator& wordBreaker() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator =
        rootBreaker(icu::BreakIterator::createWordInstance, "word break iterator");
    return *iterator;
}

// True when no cluster rule joins any two characters of `s` but CR LF: every
// character is plain (Grapheme_Cluster_Break Other) or a control. Such text
// (most letters, CJK, punctuation) needs no break iterator.
bool breaksAroundEveryCharacter(std::string_view s) {
    const unsigned char* p = bytesOf(s);
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t c = nextCodePoint(p, n, i);
        if (c < 0) return false;
        int32_t kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL) return false;
    }
    return true;
}

// Calls `onBoundary(offset)` for each cluster boundary after 0, in order, until
// it returns false. Between two ASCII characters (other than CR LF) there is
// always a boundary, so only the stretches around other characters go to ICU.
template <class F>
void forEachGraphemeBoundary(std::string_view s, F onBoundary) {
    const unsigned char* p = bytesOf(s);
    size_t n = s.size();
    auto certainBreak = [&](size_t j) { return p[j - 1] < 0x80 && p[j] < 0x80 && !(p[j - 1] == '\r' && p[j] == '\n'); };
    size_t i = 0;
    while (i < n) {
        size_t j = i + 1;
        while (j < n && !certainBreak(j)) ++j;
        std::string_view part = s.substr(i, j - i);
        if (j - i == 1) {
            if (!onBoundary(j)) return;
        } else if (isAscii(part)) {
            for (size_t k = i + 1; k <= j; ++k) {
                if (k < j && p[k - 1] == '\r' && p[k] == '\n') continue;
                if (!onBoundary(k)) return;
            }
        } else if (breaksAroundEveryCharacter(part)) {
            size_t k = i;
            while (k < j) {
                if (p[k] == '\r' && k + 1 < j && p[k + 1] == '\n') ++k;
                nextCodePoint(p, j, k);
                if (!onBoundary(k)) return;
            }
        } else {
            UTextView view(part);
            icu::BreakIterator& it = characterBreaker();
            UErrorCode status = U_ZERO_ERROR;
            it.setText(view.get(), status);
            check(status, "character break iterator");
            for (int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) {
                if (!onBoundary(i + static_cast<size_t>(b))) return;
            }
        }
        i = j;
    }
}

// ---- Folding ---------------------------------------------------------------------

// Variation selectors are nonspacing marks, but they pick a glyph's
// presentation (emoji versus text) rather than adding a diacritic; dropping
// them would change emoji.
inline bool isVariationSelector(char32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

inline bool dropsWhenFolding(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK && !isVariationSelector(c);
}

// Folds cluster by cluster: a cluster holds its base with all its marks (and
// any canonical composition stays inside one), so each folds on its own and
// the results concatenate to the folding of the whole. After each cluster
// `onCluster(originalBegin, originalEnd, foldedBegin, foldedEnd, byteForByte)`
// learns where its folded bytes came from, and stops the walk by returning
// false. An ASCII cluster folds byte for byte; the folded bytes of any other
// cluster all come from the whole cluster, so a match never splits a character.
class Folder {
public:
    template <class OnCluster>
    void fold(std::string_view s, std::string& out, OnCluster onCluster) {
        const unsigned char* p = bytesOf(s);
        size_t n = s.size();
        size_t i = 0;
        while (i < n) {
            // A run of ASCII folds byte for byte, except its last byte when
            // marks follow it: that one starts the next cluster.
            size_t k = i;
            while (k < n && p[k] < 0x80) ++k;
            size_t runEnd = (k < n && k > i) ? k - 1 : k;
            if (runEnd > i) {
                size_t foldedStart = out.size();
                out.append(s.data() + i, runEnd - i);
                for (size_t f = foldedStart; f < out.size(); ++f) out[f] = asciiLower(out[f]);
                if (!onCluster(i, runEnd, foldedStart, out.size(), true)) return;
                i = runEnd;
            }
            if (i >= n) break;
            // The rest up to the next pair of ASCII bytes goes cluster by cluster.
            size_t j = i + 1;
            while (j < n && !(p[j - 1] < 0x80 && p[j] < 0x80)) ++j;
            if (!foldClusters(s.substr(i, j - i), i, out, onCluster)) return;
            i = j;
        }
    }

    void fold(std::string_view s, std::string& out) {
        fold(s, out, [](size_t, size_t, size_t, size_t, bool) { return true; });
    }

private:
    template <class OnCluster>
    bool foldClusters(std::string_view part, size_t base, std::string& out, OnCluster& onCluster) {
        const unsigned char* p = bytesOf(part);
        size_t start = 0;
        bool more = true;
        forEachGraphemeBoundary(part, [&](size_t end) {
            size_t foldedStart = out.size();
            bool byteForByte = p[start] < 0x80 && (end - start == 1 || isAscii(part.substr(start, end - start)));
            if (byteForByte) {
                for (size_t k = start; k < end; ++k) out.push_back(asciiLower(static_cast<char>(p[k])));
            } else {
                foldCluster(p + start, end - start, out);
            }
            more = onCluster(base + start, base + end, foldedStart, out.size(), byteForByte);
            start = end;
            return more;
        });
        return more;
    }

    void foldCluster(const unsigned char* p, size_t n, std::string& out) {
        size_t i = 0;
        int32_t first = nextCodePoint(p, n, i);
        // Most clusters are one character that folding leaves alone (CJK,
        // emoji, lower-case letters without marks).
        if (i == n && first >= 0 && foldsToItself(static_cast<char32_t>(first))) {
            out.append(reinterpret_cast<const char*>(p), n);
            return;
        }
        source_.remove();
        for (i = 0; i < n;) source_.append(static_cast<UChar32>(nextScalar(p, n, i)));
        UErrorCode status = U_ZERO_ERROR;
        nfdNormalizer().normalize(source_, decomposed_, status);
        check(status, "NFD");
        stripped_.remove();
        for (int32_t k = 0; k < decomposed_.length();) {
            UChar32 c = decomposed_.char32At(k);
            k += U16_LENGTH(c);
            if (!dropsWhenFolding(static_cast<char32_t>(c))) stripped_.append(c);
        }
        stripped_.foldCase(U_FOLD_CASE_DEFAULT);
        nfcNormalizer().normalize(stripped_, composed_, status);
        check(status, "NFC");
        appendUnicodeString(out, composed_);
    }

    // A text repeats few distinct characters, so the answer is cached.
    bool foldsToItself(char32_t c) {
        Remembered& slot = remembered_[c % remembered_.size()];
        if (slot.c != c) {
            slot.c = c;
            slot.itself = nfdNormalizer().isInert(static_cast<UChar32>(c)) && !dropsWhenFolding(c) &&
                          !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_CASEFOLDED);
        }
        return slot.itself;
    }

    struct Remembered {
        char32_t c = 0;   // U+0000 is ASCII and never looked up here
        bool itself = false;
    };
    std::array<Remembered, 256> remembered_{};
    icu::UnicodeString source_, decomposed_, stripped_, composed_;
};

// The original range of folded bytes [begin, end) of `s`. Walks the folding
// again rather than keeping a map: only a hit pays for it.
TextRange originalRangeOfFolded(std::string_view s, size_t begin, size_t end) {
    size_t from = 0, to = 0;
    std::string scratch;
    Folder folder;
    folder.fold(s, scratch, [&](size_t originalBegin, size_t originalEnd, size_t foldedBegin, size_t foldedEnd,
                                bool byteForByte) {
        if (foldedEnd <= begin) return true;
        if (foldedBegin <= begin) from = byteForByte ? originalBegin + (begin - foldedBegin) : originalBegin;
        if (foldedEnd >= end) {
            to = byteForByte ? originalBegin + (end - foldedBegin) : originalEnd;
            return false;
        }
        return true;
    });
    return {from, to - from};
}

// Case-insensitive search of an ASCII needle (already lower-case) in ASCII text.
std::optional<size_t> findAsciiLowered(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return std::nullopt;
    size_t last = haystack.size() - needle.size();
    char head = needle[0];
    char headUpper = asciiUpper(head);
    for (size_t i = 0; i <= last; ++i) {
        char c = haystack[i];
        if (c != head && c != headUpper) continue;
        size_t k = 1;
        while (k < needle.size() && asciiLower(haystack[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::nullopt;
}

} // namespace

// ---- Encoding -------------------------------------------------------------------

bool isValidUTF8(std::string_view bytes) {
    const unsigned char* p = bytesOf(bytes);
    size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (nextCodePoint(p, n, i) < 0) return false;
    }
    return true;
}

std::string repairUTF8(std::string_view bytes) {
    if (isAscii(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    const unsigned char* p = bytesOf(bytes);
    size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        size_t start = i;
        int32_t c = nextCodePoint(p, n, i);
        if (c < 0) appendUTF8(out, kReplacement);
        else out.append(bytes.data() + start, i - start);
    }
    return out;
}

std::string_view dropByteOrderMark(std::string_view text) {
    if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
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
    appendUTF16AsUTF8(out, utf16.data(), utf16.size());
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
    appendUTF8(out, c);
    return out;
}

std::string fromCodePoints(const std::vector<char32_t>& cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) appendUTF8(out, c);
    return out;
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
    return wholeCodePointsWhile(utf8, [&](const TextOffsets& after) { return after.bytes <= byteOffset; })
        .utf16Units;
}

size_t utf8OffsetFromUTF16(std::string_view utf8, size_t utf16Offset) {
    return wholeCodePointsWhile(utf8, [&](const TextOffsets& after) { return after.utf16Units <= utf16Offset; })
        .bytes;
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

// ---- Character classes --------------------------------------------------------------

namespace {
inline int8_t category(char32_t c) { return u_charType(static_cast<UChar32>(c)); }
inline uint32_t categoryMask(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)); }
} // namespace

bool isBlank(char32_t c) {
    if (c < 0x80) return c == ' ' || c == '\t';
    return category(c) == U_SPACE_SEPARATOR;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrNewline(char32_t c) { return isBlank(c) || isLineBreak(c); }

bool isUnicodeWhiteSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isLetter(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return (categoryMask(c) & U_GC_L_MASK) != 0;
}

bool isMark(char32_t c) { return (categoryMask(c) & U_GC_M_MASK) != 0; }

bool isNonspacingMark(char32_t c) { return category(c) == U_NON_SPACING_MARK; }

bool isNumber(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return (categoryMask(c) & U_GC_N_MASK) != 0;
}

bool isDecimalDigit(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return category(c) == U_DECIMAL_DIGIT_NUMBER;
}

bool isAlphanumeric(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return (categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isPunctuation(char32_t c) { return (categoryMask(c) & U_GC_P_MASK) != 0; }

bool isSymbol(char32_t c) { return (categoryMask(c) & U_GC_S_MASK) != 0; }

bool isUppercase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return category(c) == U_UPPERCASE_LETTER || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool isAlphabetic(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool hasNumericValue(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// ---- Trimming ---------------------------------------------------------------------

std::string_view trimBlanks(std::string_view s) { return trimWith(s, isBlank); }
std::string_view trimWhitespaceAndNewlines(std::string_view s) { return trimWith(s, isWhitespaceOrNewline); }
std::string_view trimUnicodeWhiteSpace(std::string_view s) { return trimWith(s, isUnicodeWhiteSpace); }
std::string_view trimIf(std::string_view s, bool (*pred)(char32_t)) { return trimWith(s, pred); }

std::string collapseWhitespace(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool gap = false;
    for (char32_t c : codePoints(s)) {
        if (isWhitespaceOrNewline(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        appendUTF8(out, c);
    }
    return out;
}

// ---- Case mapping and folding ---------------------------------------------------

std::string lowercased(std::string_view s) {
    if (isAscii(s)) return asciiMapped(s, asciiLower);
    std::string out;
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    const unsigned char* p = bytesOf(s);
    size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            out.push_back(asciiLower(static_cast<char>(p[i++])));
            continue;
        }
        size_t start = i;
        int32_t c = nextCodePoint(p, n, i);
        if (c < 0) {
            appendUTF8(out, kReplacement);
        } else if (!u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED)) {
            out.append(s.data() + start, i - start);
        } else {
            // Each code point on its own: no neighbours means no context rules
            // (a final sigma stays σ), and the root locale means no Turkish rules.
            UErrorCode status = U_ZERO_ERROR;
            icu::CaseMap::utf8ToLower("", 0, piece(s.substr(start, i - start)), sink, nullptr, status);
            check(status, "lower-casing");
        }
    }
    return out;
}

namespace {

// A whole-text case mapping: plain ASCII byte by byte, anything else through
// ICU over the repaired text, `map(piece, sink, status)`.
template <class Map>
std::string caseMapped(std::string_view s, char (*ascii)(char), Map map, const char* what) {
    if (isAscii(s)) return asciiMapped(s, ascii);
    std::string storage;
    std::string_view valid = validated(s, storage);
    std::string out;
    out.reserve(valid.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    map(piece(valid), sink, status);
    check(status, what);
    return out;
}

} // namespace

std::string uppercased(std::string_view s) {
    return caseMapped(
        s, asciiUpper,
        [](icu::StringPiece text, icu::ByteSink& sink, UErrorCode& status) {
            icu::CaseMap::utf8ToUpper("", 0, text, sink, nullptr, status);
        },
        "upper-casing");
}

std::string caseFolded(std::string_view s) {
    return caseMapped(
        s, asciiLower,
        [](icu::StringPiece text, icu::ByteSink& sink, UErrorCode& status) {
            icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, text, sink, nullptr, status);
        },
        "case folding");
}

std::string folded(std::string_view s) {
    if (isAscii(s)) return asciiMapped(s, asciiLower);
    std::string out;
    out.reserve(s.size());
    Folder folder;
    folder.fold(s, out);
    return out;
}

TextRange FoldedText::originalRange(size_t begin, size_t end) const {
    TextRange first = origins[begin];
    TextRange last = origins[end - 1];
    size_t to = std::max(first.end(), last.end());
    return {first.location, to - first.location};
}

FoldedText foldedWithMap(std::string_view original) {
    FoldedText result;
    if (isAscii(original)) {
        result.text = asciiMapped(original, asciiLower);
        result.origins.resize(original.size());
        for (size_t i = 0; i < original.size(); ++i) result.origins[i] = {i, 1};
        return result;
    }
    result.text.reserve(original.size());
    result.origins.reserve(original.size());
    Folder folder;
    folder.fold(original, result.text, [&](size_t originalBegin, size_t originalEnd, size_t foldedBegin,
                                           size_t foldedEnd, bool byteForByte) {
        for (size_t k = foldedBegin; k < foldedEnd; ++k) {
            if (byteForByte) result.origins.push_back({originalBegin + (k - foldedBegin), 1});
            else result.origins.push_back({originalBegin, originalEnd - originalBegin});
        }
        return true;
    });
    return result;
}

std::optional<TextRange> findFolded(std::string_view haystack, std::string_view needle, size_t from) {
    if (needle.empty() || from >= haystack.size()) return std::nullopt;
    // A start inside a multi-byte sequence moves on to the next character.
    while (from < haystack.size() && (static_cast<unsigned char>(haystack[from]) & 0xC0) == 0x80) ++from;
    std::string_view rest = haystack.substr(from);
    std::string foldedNeedle = folded(needle);
    if (foldedNeedle.empty()) return std::nullopt;
    if (isAscii(rest)) {
        if (!isAscii(foldedNeedle)) return std::nullopt;
        std::optional<size_t> at = findAsciiLowered(rest, foldedNeedle);
        if (!at) return std::nullopt;
        return TextRange{from + *at, foldedNeedle.size()};
    }
    std::string foldedRest;
    foldedRest.reserve(rest.size());
    Folder folder;
    folder.fold(rest, foldedRest);
    size_t at = foldedRest.find(foldedNeedle);
    if (at == std::string::npos) return std::nullopt;
    TextRange range = originalRangeOfFolded(rest, at, at + foldedNeedle.size());
    return TextRange{from + range.location, range.length};
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return false;
    if (isAscii(haystack)) return findFolded(haystack, needle).has_value();
    std::string foldedNeedle = folded(needle);
    return !foldedNeedle.empty() && folded(haystack).find(foldedNeedle) != std::string::npos;
}

bool equalsFolded(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (asciiLower(a[i]) != asciiLower(b[i])) return false;
        return true;
    }
    return folded(a) == folded(b);
}

// ---- Normalisation and ordering --------------------------------------------------

namespace {
std::string normalized(const icu::Normalizer2& normalizer, std::string_view s) {
    if (isAscii(s)) return std::string(s);
    std::string storage;
    std::string_view valid = validated(s, storage);
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer.isNormalizedUTF8(piece(valid), status) && U_SUCCESS(status)) return std::string(valid);
    status = U_ZERO_ERROR;
    std::string out;
    out.reserve(valid.size() + valid.size() / 4);
    icu::StringByteSink<std::string> sink(&out);
    normalizer.normalizeUTF8(0, piece(valid), sink, nullptr, status);
    check(status, "normalisation");
    return out;
}
} // namespace

std::string nfc(std::string_view s) { return normalized(nfcNormalizer(), s); }
std::string nfd(std::string_view s) { return normalized(nfdNormalizer(), s); }

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

bool codePointLess(std::string_view a, std::string_view b) {
    // Byte order of valid UTF-8 is code-point order (std::string compares as unsigned char).
    if (isAscii(a) && isAscii(b)) return a < b;
    return nfc(a) < nfc(b);
}

// ---- Grapheme clusters ---------------------------------------------------------------

std::vector<size_t> graphemeBoundaries(std::string_view s) {
    std::vector<size_t> out;
    out.reserve(s.size() + 1);
    out.push_back(0);
    forEachGraphemeBoundary(s, [&](size_t b) {
        out.push_back(b);
        return true;
    });
    return out;
}

size_t graphemeCount(std::string_view s) {
    if (isAscii(s)) {
        size_t crlf = 0;
        for (size_t at = s.find("\r\n"); at != std::string_view::npos; at = s.find("\r\n", at + 2)) ++crlf;
        return s.size() - crlf;
    }
    size_t count = 0;
    forEachGraphemeBoundary(s, [&](size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string graphemePrefix(std::string_view s, size_t n) {
    if (n == 0) return {};
    size_t end = s.size();
    size_t seen = 0;
    forEachGraphemeBoundary(s, [&](size_t b) {
        if (++seen < n) return true;
        end = b;
        return false;
    });
    return std::string(s.substr(0, end));
}

std::string graphemeSuffix(std::string_view s, size_t n) {
    if (n == 0) return {};
    std::vector<size_t> bounds = graphemeBoundaries(s);
    size_t clusters = bounds.size() - 1;
    if (n >= clusters) return std::string(s);
    return std::string(s.substr(bounds[clusters - n]));
}

// ---- Words -----------------------------------------------------------------------------

std::vector<Word> words(std::string_view s) {
    std::vector<Word> out;
    if (s.empty()) return out;
    out.reserve(s.size() / 6 + 1);
    UTextView view(s);
    icu::BreakIterator& it = wordBreaker();
    UErrorCode status = U_ZERO_ERROR;
    it.setText(view.get(), status);
    check(status, "word break iterator");
    int32_t start = it.first();
    for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
        int32_t rule = it.getRuleStatus();
        if (rule >= UBRK_WORD_NONE && rule < UBRK_WORD_NONE_LIMIT) continue;
        size_t location = static_cast<size_t>(start);
        size_t length = static_cast<size_t>(end - start);
        out.push_back({std::string(s.substr(location, length)), {location, length}});
    }
    return out;
}

// ---- Splitting and searching helpers -----------------------------------------------

std::vector<std::string> split(std::string_view s, std::string_view separator) {
    std::vector<std::string> parts;
    if (separator.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    size_t start = 0;
    while (true) {
        size_t at = s.find(separator, start);
        if (at == std::string_view::npos) break;
        parts.emplace_back(s.substr(start, at - start));
        start = at + separator.size();
    }
    parts.emplace_back(s.substr(start));
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t start = 0;
    while (true) {
        size_t at = s.find(from, start);
        if (at == std::string_view::npos) break;
        out.append(s.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(s.substr(start));
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string normalizeCRLF(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out.push_back(s[i]);
    }
    return out;
}

bool isASCII(std::string_view s) { return isAscii(s); }

} // namespace text
} // namespace ostrel::platform
