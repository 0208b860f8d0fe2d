// Pieces the text components share: the one UTF-8 decoder, UTF-8 encoding of
// code points and ICU strings, ICU plumbing (error checks, normalisers, break
// iterators over UTF-8) and the grapheme-boundary walk that folding and
// cluster counting both stand on. Not part of the platform's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include "OstrelPlatform/Text.h"

namespace ostrel::platform::text::detail {

constexpr char32_t kReplacement = 0xFFFD;

inline const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Decodes the code point at s[i] and advances i. An ill-formed sequence yields
// -1 and advances over its maximal subpart, the unit ICU replaces with one
// U+FFFD, so every function counts invalid input the same way.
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
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else {
        need = 3;
        c = static_cast<int32_t>(b0 & 0x07);
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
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

inline char upperASCII(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// Plain ASCII text mapped byte by byte (the fast path of the case mappings).
inline std::string asciiMapped(std::string_view s, char (*map)(char)) {
    std::string out(s);
    for (char& c : out) c = map(c);
    return out;
}

// Surrogates and values above U+10FFFF are written as U+FFFD.
void appendUTF8(std::string& out, char32_t c);
// Unpaired surrogates become U+FFFD.
void appendUTF16AsUTF8(std::string& out, const char16_t* s, size_t n);

inline void appendUnicodeString(std::string& out, const icu::UnicodeString& u) {
    appendUTF16AsUTF8(out, reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length()));
}

// A view of valid UTF-8: the input itself, or its repair kept in `storage`.
inline std::string_view validated(std::string_view s, std::string& storage) {
    if (isASCII(s) || isValidUTF8(s)) return s;
    storage = repairUTF8(s);
    return storage;
}

inline icu::StringPiece piece(std::string_view s) {
    if (s.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("text too long for ICU");
    return icu::StringPiece(s.data(), static_cast<int32_t>(s.size()));
}

inline void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

const icu::Normalizer2& nfcNormalizer();
const icu::Normalizer2& nfdNormalizer();

// ---- Break iteration ----------------------------------------------------------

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

// This thread's root-locale break iterators (costly to make, not shareable
// between threads).
icu::BreakIterator& characterBreaker();
icu::BreakIterator& wordBreaker();

// True when no cluster rule joins any two characters of `s` but CR LF: every
// character is plain (Grapheme_Cluster_Break Other) or a control. Such text
// (most letters, CJK, punctuation) needs no break iterator.
bool breaksAroundEveryCharacter(std::string_view s);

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
        } else if (isASCII(part)) {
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

} // namespace ostrel::platform::text::detail
