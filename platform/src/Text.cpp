// Character classes, trimming, normalisation and ordering, and the splitting
// helpers. Plain ASCII takes short paths throughout.
#include "OstrelPlatform/Text.h"

#include <unicode/bytestream.h>

#include "Text_internal.h"

namespace ostrel::platform::text {

using detail::bytesOf;
using detail::check;
using detail::nextCodePoint;
using detail::nfcNormalizer;
using detail::nfdNormalizer;

namespace {

// Throws through check before the pointer is dereferenced, with `what` as the start of the
// exception's message. The instance belongs to ICU, so callers hold a reference and must not
// delete it.
const icu::Normalizer2& checkedNormalizer(const icu::Normalizer2* (*get)(UErrorCode&), const char* what) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = get(status);
    check(status, what);
    return *normalizer;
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
        // An ill-formed sequence ends the trim like a character the predicate rejects, so invalid
        // bytes stay in the result.
        if (c < 0 || !pred(static_cast<char32_t>(c))) break;
        begin = next;
    }
    size_t end = n;
    while (end > begin) {
        size_t start = end - 1;
        // Step back over at most three continuation bytes to the sequence's lead.
        while (start > begin && end - start < 4 && (p[start] & 0xC0) == 0x80) --start;
        // Decoding forward again confirms the guess. For "a" followed by U+3000 (E3 80 80), end is
        // 4, the step back lands on 1, decoding gives next == 4, and end becomes 1.
        size_t next = start;
        int32_t c = nextCodePoint(p, n, next);
        // The next != end test catches a stray continuation byte: in 61 20 80 the step back
        // reaches the space at 1, but its decoding stops at 2, not 3, so nothing is trimmed.
        if (c < 0 || next != end || !pred(static_cast<char32_t>(c))) break;
        end = start;
    }
    // The result points into the caller's bytes and is valid only as long as they are.
    return s.substr(begin, end - begin);
}

} // namespace

const icu::Normalizer2& detail::nfcNormalizer() {
    // The local static is initialised once, even with several threads calling. If the getter
    // fails, the exception leaves it uninitialised and the next call tries again.
    static const icu::Normalizer2& instance = checkedNormalizer(icu::Normalizer2::getNFCInstance, "NFC normalizer");
    return instance;
}

const icu::Normalizer2& detail::nfdNormalizer() {
    static const icu::Normalizer2& instance = checkedNormalizer(icu::Normalizer2::getNFDInstance, "NFD normalizer");
    return instance;
}

// ---- Character classes --------------------------------------------------------------

namespace {
inline int8_t category(char32_t c) { return u_charType(static_cast<UChar32>(c)); }
inline uint32_t categoryMask(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)); }
} // namespace

// Horizontal space only: beyond ASCII, category Zs takes in U+00A0 and U+3000 but not the
// separators U+2028 and U+2029, which isLineBreak covers.
bool isBlank(char32_t c) {
    if (c < 0x80) return c == ' ' || c == '\t';
    return category(c) == U_SPACE_SEPARATOR;
}

// The range 0x0A to 0x0D also takes in vertical tab and form feed.
bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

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

// Wider than isDecimalDigit: the N mask also covers letter numbers and other numbers, so U+00BD
// (one half) passes here and fails there.
bool isNumber(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return (categoryMask(c) & U_GC_N_MASK) != 0;
}

bool isDecimalDigit(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return category(c) == U_DECIMAL_DIGIT_NUMBER;
}

// Marks count too, so a decomposed accented letter, such as "e" followed by U+0301, is
// alphanumeric throughout.
bool isAlphanumeric(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return (categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isPunctuation(char32_t c) { return (categoryMask(c) & U_GC_P_MASK) != 0; }

// ASCII characters such as '$', '+', '<' and '~' are symbols by category, so isPunctuation rejects
// them.
bool isSymbol(char32_t c) { return (categoryMask(c) & U_GC_S_MASK) != 0; }

bool isUppercase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    // The property adds characters outside category Lu, such as the Roman numeral U+2160.
    // Titlecase letters such as U+01C5 fail both tests.
    return category(c) == U_UPPERCASE_LETTER || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool isAlphabetic(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Goes by Numeric_Type rather than category, so the ideograph U+4E00 (one) passes although
// isNumber, which sees a letter, rejects it.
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
        // A gap is written only once a later character arrives and output exists, which drops
        // leading and trailing whitespace: " a \n b " becomes "a b".
        if (gap && !out.empty()) out += ' ';
        gap = false;
        detail::appendUTF8(out, c);
    }
    return out;
}

// ---- Normalisation and ordering --------------------------------------------------

namespace {
std::string normalized(const icu::Normalizer2& normalizer, std::string_view s) {
    // ASCII is unchanged by both NFC and NFD, so neither ICU nor the normaliser's data is needed.
    if (isASCII(s)) return std::string(s);
    std::string storage;
    // `valid` may point into `storage`, so `storage` has to outlive every use of it below.
    std::string_view valid = detail::validated(s, storage);
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer.isNormalizedUTF8(detail::piece(valid), status) && U_SUCCESS(status)) return std::string(valid);
    // A failed quick check is not reported, only followed by the full pass. The status must be
    // reset first, because ICU functions do nothing when handed a failure code.
    status = U_ZERO_ERROR;
    std::string out;
    out.reserve(valid.size() + valid.size() / 4);
    icu::StringByteSink<std::string> sink(&out);
    normalizer.normalizeUTF8(0, detail::piece(valid), sink, nullptr, status);
    check(status, "normalisation");
    return out;
}
} // namespace

std::string nfc(std::string_view s) { return normalized(nfcNormalizer(), s); }
std::string nfd(std::string_view s) { return normalized(nfdNormalizer(), s); }

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ASCII is its own NFC form, so two different ASCII strings cannot be equivalent.
    if (isASCII(a) && isASCII(b)) return false;
    return nfc(a) == nfc(b);
}

bool codePointLess(std::string_view a, std::string_view b) {
    // Byte order of valid UTF-8 is code-point order (std::string compares as unsigned char).
    if (isASCII(a) && isASCII(b)) return a < b;
    // Comparing NFC forms keeps the order consistent with canonicallyEqual: equivalent strings are
    // not less than each other either way. ASCII equals its NFC form, so the short path gives the
    // same order.
    return nfc(a) < nfc(b);
}

// ---- Splitting and searching helpers -----------------------------------------------

std::vector<std::string> split(std::string_view s, std::string_view separator) {
    std::vector<std::string> parts;
    // An empty separator would match at `start` without moving it, and the loop would never end.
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

// Undoes split when given the same separator. An empty list and a list of one empty string both
// give an empty string.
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
        // The search resumes after the match in the source, so inserted text is not searched
        // again: replacing "aa" with "b" in "aaa" gives "ba".
        start = at + from.size();
    }
    out.append(s.substr(start));
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    // The size test must come first, since the unsigned subtraction would wrap for a suffix longer
    // than `s`. The comparison is by bytes, without normalisation.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string normalizeCRLF(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a CR directly before an LF is dropped. A lone CR stays, so "\r\r\n" becomes "\r\n".
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out.push_back(s[i]);
    }
    return out;
}

} // namespace ostrel::platform::text
