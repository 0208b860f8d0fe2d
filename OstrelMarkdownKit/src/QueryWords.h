// The word-level pieces that the token list and the keyword counter share:
// ASCII segmentation, normalising and stemming without copies, and the
// one-on-one spellings. Inline, because both walk every word of a
// transcript through them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::query_words {

namespace text = platform::text;
using platform::TextRange;
using platform::text::isASCII;
using platform::text::lowerASCII;

// Whether the keyword counter's walks and the field prefilter's probe search
// test each sixty-four bytes thirty-two at a time, as they do where the
// processor has AVX2, or sixteen at a time: a test sets it to run both forms;
// asking for the wide form where the processor lacks it gives the narrow one.
// The form in use before is returned.
bool useWideChunks(bool wide);
// The form in use.
bool wideChunksInUse();

inline size_t characterCount(std::string_view s) { return isASCII(s) ? s.size() : text::graphemeCount(s); }

// Whether normalising keeps a character (grapheme cluster) led by code point
// `c`; the field prefilter's skeleton keeps the same ones.
inline bool isLetterOrNumber(char32_t c) { return text::isLetter(c) || text::isNumber(c); }

// Drops a doubled final consonant: "plann" -> "plan"; "call", "pass" and "buzz" stay.
inline std::string_view undouble(std::string_view w) {
    if (w.size() < 2) return w;
    const unsigned char lastByte = static_cast<unsigned char>(w.back());
    if (lastByte < 0x80) {
        const char last = w.back();
        bool letter = (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z');
        if (!letter || std::string_view("aeioulsz").find(last) != std::string_view::npos) return w;
        return w[w.size() - 2] == last ? w.substr(0, w.size() - 1) : w;
    }
    // Characters are grapheme clusters: a consonant with its vowel sign is
    // one, doubled only when the whole cluster repeats.
    const std::vector<size_t> bounds = text::graphemeBoundaries(w);
    const size_t clusters = bounds.size() - 1;
    if (clusters < 2) return w;
    const size_t lastStart = bounds[clusters - 1];
    const size_t previousStart = bounds[clusters - 2];
    if (!text::isLetter(text::codePointAt(w, lastStart).value)) return w;
    const std::string_view last = w.substr(lastStart);
    return w.substr(previousStart, lastStart - previousStart) == last ? w.substr(0, lastStart) : w;
}

inline bool hasCaseless(std::string_view s, size_t at, std::string_view lowerWord) {
    if (at + lowerWord.size() > s.size()) return false;
    for (size_t k = 0; k < lowerWord.size(); ++k) {
        if (lowerASCII(s[at + k]) != lowerWord[k]) return false;
    }
    return true;
}

// Whether a digit spelling of one-on-one ("1:1", "1-1", "1 on 1", any
// case) starts at s[i].
inline bool digitSpellingAt(std::string_view s, size_t i) {
    return s[i] == '1' &&
           (hasCaseless(s, i + 1, ":1") || hasCaseless(s, i + 1, "-1") || hasCaseless(s, i + 1, " on 1"));
}

// Whether a word spelling of one-on-one ("one on one", "one-to-one", ...,
// any case) starts at s[i].
inline bool wordSpellingAt(std::string_view s, size_t i) {
    if (!hasCaseless(s, i, "one") || i + 3 >= s.size() || (s[i + 3] != ' ' && s[i + 3] != '-')) return false;
    const size_t j = i + 4;
    return (hasCaseless(s, j, "on") || hasCaseless(s, j, "to")) && j + 2 < s.size() &&
           (s[j + 2] == ' ' || s[j + 2] == '-') && hasCaseless(s, j + 3, "one");
}

// ---- Words of ASCII text -----------------------------------------------------------
// Text segmentation for the common case without an ICU break iterator: for
// ASCII the word-boundary rules reduce to letters, digits and "_" joining
// (with "@" counting as a letter), "." and "'" joining two letters, and ".",
// "'", "," and ";" joining two digits. Tests hold this to the ICU segmentation.

enum class Kind : unsigned char { other, letter, digit, connector, midLetter, midNumber };

struct KindTable {
    Kind kinds[128] = {};
    constexpr KindTable() {
        for (int c = 'a'; c <= 'z'; ++c) kinds[c] = Kind::letter;
        for (int c = 'A'; c <= 'Z'; ++c) kinds[c] = Kind::letter;
        for (int c = '0'; c <= '9'; ++c) kinds[c] = Kind::digit;
        kinds[static_cast<int>('@')] = Kind::letter;
        kinds[static_cast<int>('_')] = Kind::connector;
        kinds[static_cast<int>('.')] = Kind::midLetter;  // joins letters and digits
        kinds[static_cast<int>('\'')] = Kind::midLetter; // joins letters and digits
        kinds[static_cast<int>(',')] = Kind::midNumber;  // joins digits only
        kinds[static_cast<int>(';')] = Kind::midNumber;
    }
};

inline constexpr KindTable kindTable;

inline Kind kindOf(char c) { return kindTable.kinds[static_cast<unsigned char>(c) & 0x7F]; }

inline bool joins(Kind k) { return k == Kind::letter || k == Kind::digit || k == Kind::connector; }

// One past the last character of the ASCII word that starts at s[start], a
// joining character.
inline size_t asciiWordEnd(std::string_view s, size_t start) {
    const size_t n = s.size();
    size_t i = start;
    while (i + 1 < n) {
        Kind here = kindOf(s[i]);
        Kind next = kindOf(s[i + 1]);
        if (joins(next)) {
            ++i;
            continue;
        }
        if (i + 2 < n && (next == Kind::midLetter || next == Kind::midNumber)) {
            Kind after = kindOf(s[i + 2]);
            bool letters = here == Kind::letter && next == Kind::midLetter && after == Kind::letter;
            bool digits = here == Kind::digit && after == Kind::digit;
            if (letters || digits) {
                i += 2;
                continue;
            }
        }
        break;
    }
    return i + 1;
}

inline bool isWordAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Calls f(start, end) for each segment of ASCII text that holds a letter or digit.
template <class F>
void forEachASCIIWord(std::string_view s, F f) {
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (!joins(kindOf(s[i]))) {
            ++i;
            continue;
        }
        const size_t start = i;
        i = asciiWordEnd(s, start);
        bool alnum = false;
        for (size_t k = start; k < i && !alnum; ++k) alnum = isWordAlnum(s[k]);
        if (alnum) f(start, i);
    }
}

// normalize() of an ASCII word: lower case, no "'s" ending, letters and digits only.
inline void normalizeASCII(std::string_view word, std::string& out) {
    out.clear();
    size_t length = word.size();
    if (length >= 2 && word[length - 2] == '\'' && (word[length - 1] | 0x20) == 's') length -= 2;
    for (size_t k = 0; k < length; ++k) {
        char c = lowerASCII(word[k]);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
}

// Calls f(range, raw) for each word of at least 2 normalised characters of
// text that needs no one-on-one shadow.
template <class F>
void forEachNormalizedWord(std::string_view s, F f) {
    if (isASCII(s)) {
        std::string raw;
        forEachASCIIWord(s, [&](size_t start, size_t end) {
            normalizeASCII(s.substr(start, end - start), raw);
            if (raw.size() >= 2) f(TextRange{start, end - start}, raw);
        });
        return;
    }
    for (const text::Word& piece : text::words(s)) {
        std::string raw = QueryTokenizer::normalize(piece.text);
        if (characterCount(raw) >= 2) f(piece.range, raw);
    }
}

// A byte suffix test the compiler can inline for the stemmer's short literals.
inline bool hasSuffix(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// stem() without a copy: the rules only cut suffixes, so the stem is a prefix
// of the word, but for the "ies" rule (written into `buffer`) and the
// override table (whose entries live as long as the program).
inline std::string_view stemView(std::string_view word, std::string& buffer) {
    static const std::unordered_map<std::string_view, std::string_view> overrides = [] {
        std::unordered_map<std::string_view, std::string_view> views;
        for (const auto& [from, to] : QueryTokenizer::lemmaOverrides()) views.emplace(from, to);
        return views;
    }();
    // Every override word has 7 to 11 letters: skip the look-up for the rest.
    if (word.size() >= 7 && word.size() <= 11) {
        if (auto found = overrides.find(word); found != overrides.end()) return found->second;
    }

    std::string_view w = word;
    size_t count = characterCount(w);
    // Plural rules: the first that applies.
    if (hasSuffix(w, "ies") && count >= 3 + QueryTokenizer::minPluralStem) {
        // Ends in "y" now: no verb rule and no final-"e" rule applies.
        buffer.assign(w.substr(0, w.size() - 3));
        buffer += 'y';
        return buffer;
    }
    const std::string_view base = w.size() >= 2 ? w.substr(0, w.size() - 2) : std::string_view();
    if (hasSuffix(w, "es") && count >= 2 + QueryTokenizer::minPluralStem &&
        (hasSuffix(base, "x") || hasSuffix(base, "z") || hasSuffix(base, "ch") || hasSuffix(base, "sh"))) {
        w = base;
        count = characterCount(w);
    } else if (hasSuffix(w, "s") && !hasSuffix(w, "ss") && !hasSuffix(w, "us") && !hasSuffix(w, "sis") &&
               count >= 1 + QueryTokenizer::minPluralStem) {
        w.remove_suffix(1);
        count = characterCount(w);
    }
    // Verb rules: the first that applies.
    if (hasSuffix(w, "ing") && count >= 3 + QueryTokenizer::minStem) {
        w = undouble(w.substr(0, w.size() - 3));
        count = characterCount(w);
    } else if (hasSuffix(w, "ed") && count >= 2 + QueryTokenizer::minStem) {
        w = undouble(w.substr(0, w.size() - 2));
        count = characterCount(w);
    }
    if (hasSuffix(w, "e") && count >= 1 + QueryTokenizer::minStem) w.remove_suffix(1);
    return w;
}

} // namespace ostrel::query_words
