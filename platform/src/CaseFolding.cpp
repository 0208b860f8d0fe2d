// Case mapping and folding, folding with a map back to the original text,
// and the searches over folded text. Plain ASCII is mapped byte by byte and
// searched in place; other text folds one grapheme cluster at a time.
#include "OstrelPlatform/CaseFolding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "Text_internal.h"

namespace ostrel::platform::text {

using detail::asciiMapped;
using detail::bytesOf;
using detail::check;
using detail::kReplacement;
using detail::nextCodePoint;
using detail::nextScalar;
using detail::nfcNormalizer;
using detail::nfdNormalizer;
using detail::upperASCII;

namespace {

// ---- Folding ---------------------------------------------------------------------

// Variation selectors are nonspacing marks, but they pick a glyph's
// presentation (emoji versus text) rather than adding a diacritic; dropping
// them would change emoji.
inline bool isVariationSelector(char32_t c) { return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF); }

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
                for (size_t f = foldedStart; f < out.size(); ++f) out[f] = lowerASCII(out[f]);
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
        detail::forEachGraphemeBoundary(part, [&](size_t end) {
            size_t foldedStart = out.size();
            bool byteForByte = p[start] < 0x80 && (end - start == 1 || isASCII(part.substr(start, end - start)));
            if (byteForByte) {
                for (size_t k = start; k < end; ++k) out.push_back(lowerASCII(static_cast<char>(p[k])));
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
        detail::appendUnicodeString(out, composed_);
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
        char32_t c = 0; // U+0000 is ASCII and never looked up here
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
    folder.fold(s, scratch,
                [&](size_t originalBegin, size_t originalEnd, size_t foldedBegin, size_t foldedEnd, bool byteForByte) {
                    if (foldedEnd <= begin) return true;
                    if (foldedBegin <= begin)
                        from = byteForByte ? originalBegin + (begin - foldedBegin) : originalBegin;
                    if (foldedEnd >= end) {
                        to = byteForByte ? originalBegin + (end - foldedBegin) : originalEnd;
                        return false;
                    }
                    return true;
                });
    return {from, to - from};
}

} // namespace

// ---- Case mapping and folding ---------------------------------------------------

std::string lowercased(std::string_view s) {
    if (isASCII(s)) return asciiMapped(s, lowerASCII);
    std::string out;
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    const unsigned char* p = bytesOf(s);
    size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            out.push_back(lowerASCII(static_cast<char>(p[i++])));
            continue;
        }
        size_t start = i;
        int32_t c = nextCodePoint(p, n, i);
        if (c < 0) {
            detail::appendUTF8(out, kReplacement);
        } else if (!u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED)) {
            out.append(s.data() + start, i - start);
        } else {
            // Each code point on its own: no neighbours means no context rules
            // (a final sigma stays σ), and the root locale means no Turkish rules.
            UErrorCode status = U_ZERO_ERROR;
            icu::CaseMap::utf8ToLower("", 0, detail::piece(s.substr(start, i - start)), sink, nullptr, status);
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
    if (isASCII(s)) return asciiMapped(s, ascii);
    std::string storage;
    std::string_view valid = detail::validated(s, storage);
    std::string out;
    out.reserve(valid.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    map(detail::piece(valid), sink, status);
    check(status, what);
    return out;
}

} // namespace

std::string uppercased(std::string_view s) {
    return caseMapped(
        s, upperASCII,
        [](icu::StringPiece text, icu::ByteSink& sink, UErrorCode& status) {
            icu::CaseMap::utf8ToUpper("", 0, text, sink, nullptr, status);
        },
        "upper-casing");
}

std::string caseFolded(std::string_view s) {
    return caseMapped(
        s, lowerASCII,
        [](icu::StringPiece text, icu::ByteSink& sink, UErrorCode& status) {
            icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, text, sink, nullptr, status);
        },
        "case folding");
}

std::string folded(std::string_view s) {
    if (isASCII(s)) return asciiMapped(s, lowerASCII);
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
    if (isASCII(original)) {
        result.text = asciiMapped(original, lowerASCII);
        result.origins.resize(original.size());
        for (size_t i = 0; i < original.size(); ++i) result.origins[i] = {i, 1};
        return result;
    }
    result.text.reserve(original.size());
    result.origins.reserve(original.size());
    Folder folder;
    folder.fold(original, result.text,
                [&](size_t originalBegin, size_t originalEnd, size_t foldedBegin, size_t foldedEnd, bool byteForByte) {
                    for (size_t k = foldedBegin; k < foldedEnd; ++k) {
                        if (byteForByte)
                            result.origins.push_back({originalBegin + (k - foldedBegin), 1});
                        else
                            result.origins.push_back({originalBegin, originalEnd - originalBegin});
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
    if (isASCII(rest)) {
        if (!isASCII(foldedNeedle)) return std::nullopt;
        std::optional<size_t> at = findASCIICaseless(rest, foldedNeedle);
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
    if (isASCII(haystack)) return findFolded(haystack, needle).has_value();
    std::string foldedNeedle = folded(needle);
    return !foldedNeedle.empty() && folded(haystack).find(foldedNeedle) != std::string::npos;
}

bool equalsFolded(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
        return true;
    }
    return folded(a) == folded(b);
}

std::optional<size_t> findASCIICaseless(std::string_view haystack, std::string_view loweredNeedle, size_t from) {
    const size_t m = loweredNeedle.size();
    if (m == 0 || from > haystack.size() || m > haystack.size() - from) return std::nullopt;
    const char lower = loweredNeedle[0];
    const char upper = upperASCII(lower);
    const char* begin = haystack.data();
    const size_t last = haystack.size() - m;
    // Candidates come from memchr on both cases of the first letter.
    auto next = [&](char c, size_t at) -> size_t {
        if (at > last) return SIZE_MAX;
        const void* found = std::memchr(begin + at, c, last + 1 - at);
        return found == nullptr ? SIZE_MAX : static_cast<size_t>(static_cast<const char*>(found) - begin);
    };
    size_t nextLower = next(lower, from);
    size_t nextUpper = upper == lower ? SIZE_MAX : next(upper, from);
    while (true) {
        size_t i = std::min(nextLower, nextUpper);
        if (i == SIZE_MAX) return std::nullopt;
        // From the first byte on, so an upper-case needle finds nothing anywhere.
        size_t k = 0;
        while (k < m && lowerASCII(haystack[i + k]) == loweredNeedle[k]) ++k;
        if (k == m) return i;
        if (i == nextLower) nextLower = next(lower, i + 1);
        if (i == nextUpper) nextUpper = next(upper, i + 1);
    }
}

} // namespace ostrel::platform::text
