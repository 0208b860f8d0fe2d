// Grapheme clusters and words. Runs of plain ASCII, and text in which every
// character is a cluster of its own, are measured without a break iterator.
#include "OstrelPlatform/TextBreaks.h"

#include <unicode/locid.h>

#include "Text_internal.h"

namespace ostrel::platform::text {

using detail::bytesOf;
using detail::check;
using detail::forEachGraphemeBoundary;

namespace {

std::unique_ptr<icu::BreakIterator> rootBreaker(icu::BreakIterator* (*create)(const icu::Locale&, UErrorCode&),
                                                const char* what) {
    UErrorCode status = U_ZERO_ERROR;
    // The pointer is owned before check can throw, so a failure leaks nothing. The root locale
    // keeps boundaries independent of the user's locale.
    std::unique_ptr<icu::BreakIterator> iterator(create(icu::Locale::getRoot(), status));
    check(status, what);
    return iterator;
}

} // namespace

// One iterator serves every walk on the thread, and setText replaces its text. A callback given to
// forEachGraphemeBoundary must therefore not start another cluster walk.
icu::BreakIterator& detail::characterBreaker() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator =
        rootBreaker(icu::BreakIterator::createCharacterInstance, "character break iterator");
    return *iterator;
}

icu::BreakIterator& detail::wordBreaker() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator =
        rootBreaker(icu::BreakIterator::createWordInstance, "word break iterator");
    return *iterator;
}

bool detail::breaksAroundEveryCharacter(std::string_view s) {
    const unsigned char* p = bytesOf(s);
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        // CR and LF pass here as well, so the caller has to join CR LF itself.
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t c = nextCodePoint(p, n, i);
        // Ill-formed input is left to the break iterator.
        if (c < 0) return false;
        int32_t kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL) return false;
    }
    return true;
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
    if (isASCII(s)) {
        size_t crlf = 0;
        // CR LF is the only cluster of two ASCII characters, so each pair takes one off the byte
        // count: "a\r\nb" has 4 bytes and 3 clusters.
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
    // Needed because the walk below counts a boundary before testing it, and would return one
    // cluster for n == 0.
    if (n == 0) return {};
    // Over ASCII without a carriage return every byte is a cluster, and an
    // ASCII byte after the first n starts a new one: the prefix is n bytes.
    const std::string_view head = s.substr(0, n);
    // The size comparison guards the read of s[n]. A non-ASCII byte there could be a combining
    // mark belonging to the last byte of the head.
    if ((head.size() == s.size() || static_cast<unsigned char>(s[n]) < 0x80) && isASCII(head) &&
        head.find('\r') == std::string_view::npos) {
        return std::string(head);
    }
    // Stays at the full length when the text has fewer than n clusters.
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
    // Also keeps clusters - n from wrapping below zero. For "abcd" and n = 2 there are 4 clusters,
    // and the suffix starts at bounds[2].
    if (n >= clusters) return std::string(s);
    return std::string(s.substr(bounds[clusters - n]));
}

// ---- Words -----------------------------------------------------------------------------

std::vector<Word> words(std::string_view s) {
    std::vector<Word> out;
    if (s.empty()) return out;
    out.reserve(s.size() / 6 + 1);
    // The iterator reads the text through this view, so it must stay alive until the loop ends.
    detail::UTextView view(s);
    icu::BreakIterator& it = detail::wordBreaker();
    UErrorCode status = U_ZERO_ERROR;
    it.setText(view.get(), status);
    check(status, "word break iterator");
    int32_t start = it.first();
    for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
        int32_t rule = it.getRuleStatus();
        // Skips the stretches between words, such as spaces and punctuation. "Hi, you" splits at
        // 0, 2, 3, 4 and 7, and only the segments at 0 and 4 are kept.
        if (rule >= UBRK_WORD_NONE && rule < UBRK_WORD_NONE_LIMIT) continue;
        // Offsets from a UTF-8 UText are byte offsets, so they index `s` directly, and the stored
        // location and length are in bytes.
        size_t location = static_cast<size_t>(start);
        size_t length = static_cast<size_t>(end - start);
        out.push_back({std::string(s.substr(location, length)), {location, length}});
    }
    return out;
}

} // namespace ostrel::platform::text
