// Word splitting, normalisation, stemming and keyword extraction for English
// questions and transcript text. The tables are fixed; the stemmer is crude on
// purpose: it only has to make both sides of a comparison meet.
#include "OstrelMarkdownKit/QueryTokenizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "OstrelPlatform/Regex.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

namespace text = platform::text;
using platform::TextRange;

namespace {

using platform::text::endsWith;
using platform::text::isASCII;
using platform::text::lowerASCII;

size_t characterCount(std::string_view s) { return isASCII(s) ? s.size() : text::graphemeCount(s); }

bool isLetterOrNumber(char32_t c) { return text::isLetter(c) || text::isNumber(c); }

// The characters of a folded word that are letters or numbers, each judged by
// its first code point and kept whole: a spacing vowel sign belongs to its
// consonant, so words that differ only in their vowel signs stay apart.
std::string keptCharacters(const std::string& folded) {
    const std::vector<char32_t> points = text::codePoints(folded);
    if (std::all_of(points.begin(), points.end(), isLetterOrNumber)) return folded;
    std::string kept;
    const std::vector<size_t> bounds = text::graphemeBoundaries(folded);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        if (isLetterOrNumber(text::codePointAt(folded, bounds[i]).value))
            kept.append(folded, bounds[i], bounds[i + 1] - bounds[i]);
    }
    return kept;
}

// Drops a doubled final consonant: "plann" -> "plan"; "call", "pass" and "buzz" stay.
std::string_view undouble(std::string_view w) {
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

const platform::Regex& oneOnOneExpression() {
    static const platform::Regex expression("\\b(?:1:1|1-1|1 on 1|one[ -]on[ -]one|one[ -]to[ -]one)(s?)\\b",
                                            platform::Regex::Options{.caseInsensitive = true});
    return expression;
}

bool hasCaseless(std::string_view s, size_t at, std::string_view lowerWord) {
    if (at + lowerWord.size() > s.size()) return false;
    for (size_t k = 0; k < lowerWord.size(); ++k) {
        if (lowerASCII(s[at + k]) != lowerWord[k]) return false;
    }
    return true;
}

// Whether a digit spelling of one-on-one ("1:1", "1-1", "1 on 1", any
// case) starts at s[i].
bool digitSpellingAt(std::string_view s, size_t i) {
    return s[i] == '1' &&
           (hasCaseless(s, i + 1, ":1") || hasCaseless(s, i + 1, "-1") || hasCaseless(s, i + 1, " on 1"));
}

// Whether a word spelling of one-on-one ("one on one", "one-to-one", ...,
// any case) starts at s[i].
bool wordSpellingAt(std::string_view s, size_t i) {
    if (!hasCaseless(s, i, "one") || i + 3 >= s.size() || (s[i + 3] != ' ' && s[i + 3] != '-')) return false;
    const size_t j = i + 4;
    return (hasCaseless(s, j, "on") || hasCaseless(s, j, "to")) && j + 2 < s.size() &&
           (s[j + 2] == ' ' || s[j + 2] == '-') && hasCaseless(s, j + 3, "one");
}

// Whether the text holds the letters of some one-on-one spelling ("1:1",
// "1-1", "1 on 1", "one on one", "one-to-one", ...), ignoring letter case.
// The expression needs one of them and no other letters can match its
// letters caselessly, so without them the expression cannot match and need
// not run: most transcript text says "one" or "1" but never one-on-one.
bool mayHoldOneOnOne(std::string_view s) {
    // The digit spellings start at a "1", which prose seldom holds.
    for (size_t from = 0; from < s.size();) {
        const void* found = std::memchr(s.data() + from, '1', s.size() - from);
        if (found == nullptr) break;
        const size_t i = static_cast<size_t>(static_cast<const char*>(found) - s.data());
        if (digitSpellingAt(s, i)) return true;
        from = i + 1;
    }
    // The word spellings start with "one": look at each "n" of the text,
    // eight bytes at a time, and check for the whole spelling around it.
    auto wordSpellingAround = [&](size_t n) { return n > 0 && wordSpellingAt(s, n - 1); };
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t block;
        std::memcpy(&block, s.data() + i, 8);
        // A zero byte where the byte is "n" or "N"; bytes above one may be
        // flagged without being either, and are checked like the rest.
        const uint64_t x = (block | (0x20 * ones)) ^ ('n' * ones);
        uint64_t zeros = (x - ones) & ~x & highs;
        while (zeros != 0) {
            const size_t at = i + static_cast<size_t>(__builtin_ctzll(zeros)) / 8;
            if ((s[at] | 0x20) == 'n' && wordSpellingAround(at)) return true;
            zeros &= zeros - 1;
        }
    }
    for (; i < s.size(); ++i) {
        if ((s[i] | 0x20) == 'n' && wordSpellingAround(i)) return true;
    }
    return false;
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

constexpr KindTable kindTable;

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
void normalizeASCII(std::string_view word, std::string& out) {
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

// UTF-16 offset of every code point start of a UTF-8 text, keyed by byte
// offset; the entry at s.size() is the total length.
std::vector<size_t> utf16OffsetsByByte(std::string_view s) {
    std::vector<size_t> offsets(s.size() + 1, 0);
    size_t units = 0;
    size_t i = 0;
    while (i < s.size()) {
        const text::DecodedCodePoint c = text::codePointAt(s, i);
        for (size_t k = 0; k < c.length; ++k) offsets[i + k] = units;
        units += c.value >= 0x10000 ? 2 : 1;
        i += c.length;
    }
    offsets[s.size()] = units;
    return offsets;
}

// Byte offset of every UTF-16 offset of a UTF-8 text (an offset inside a
// surrogate pair maps to the start of its sequence).
std::vector<size_t> bytesByUTF16Offset(std::string_view s) {
    std::vector<size_t> bytes;
    bytes.reserve(s.size() + 1);
    size_t i = 0;
    while (i < s.size()) {
        const text::DecodedCodePoint c = text::codePointAt(s, i);
        bytes.push_back(i);
        if (c.value >= 0x10000) bytes.push_back(i);
        i += c.length;
    }
    bytes.push_back(s.size());
    return bytes;
}

bool startsWithWhiteSpace(std::string_view cluster) {
    return !cluster.empty() && text::isUnicodeWhiteSpace(text::codePointAt(cluster, 0).value);
}

bool containsWhiteSpace(std::string_view s) {
    for (char32_t c : text::codePoints(s)) {
        if (text::isUnicodeWhiteSpace(c)) return true;
    }
    return false;
}

// A byte suffix test the compiler can inline for the stemmer's short literals.
inline bool hasSuffix(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// stem() without a copy: the rules only cut suffixes, so the stem is a prefix
// of the word, but for the "ies" rule (written into `buffer`) and the
// override table (whose entries live as long as the program).
std::string_view stemView(std::string_view word, std::string& buffer) {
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

} // namespace

std::vector<std::string> QueryTokenizer::terms(std::optional<std::string_view> query) {
    std::vector<std::string> out;
    if (!query || query->empty()) return out;
    std::string q = text::replaceAll(*query, "\xE2\x80\x9C", "\""); // U+201C
    q = text::replaceAll(q, "\xE2\x80\x9D", "\"");                  // U+201D
    q = text::replaceAll(q, "\xE2\x80\x9E", "\"");                  // U+201E

    bool inside = false;
    std::string current;
    std::vector<size_t> bounds = text::graphemeBoundaries(q);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::string_view cluster = std::string_view(q).substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (cluster == "\"") {
            if (inside && !current.empty()) {
                out.push_back(std::move(current));
                current.clear();
            }
            inside = !inside;
        } else if (!inside && startsWithWhiteSpace(cluster)) {
            if (!current.empty()) {
                out.push_back(std::move(current));
                current.clear();
            }
        } else {
            current += cluster;
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

const std::unordered_set<std::string>& QueryTokenizer::temporalWords() {
    static const std::unordered_set<std::string> table = {
        "today",    "tomorrow", "yesterday", "tonight",   "week", "weeks", "month",   "months",
        "year",     "years",    "day",       "days",      "next", "last",  "past",    "coming",
        "upcoming", "ago",      "since",     "until",     "till", "by",    "end",     "this",
        "recent",   "recently", "now",       "currently", "soon", "later", "earlier",
    };
    return table;
}

const std::unordered_set<std::string>& QueryTokenizer::numberWords() {
    static const std::unordered_set<std::string> table = {
        "one",       "two",      "three",    "four",   "five",     "six",      "seven",   "eight",
        "nine",      "ten",      "eleven",   "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
        "seventeen", "eighteen", "nineteen", "twenty", "couple",   "few",      "several",
    };
    return table;
}

const std::unordered_set<std::string>& QueryTokenizer::stopWords() {
    // 195 entries as listed; "well" appears twice, so the set holds 194 words.
    static const std::unordered_set<std::string> table = {
        "a",       "an",     "the",    "and",      "or",         "but",       "of",         "to",        "in",
        "on",      "at",     "for",    "with",     "about",      "from",      "as",         "into",      "over",
        "up",      "out",    "off",    "than",     "then",       "so",        "if",         "no",        "not",
        "nor",     "yes",    "across", "between",  "among",      "within",    "throughout", "regarding", "including",
        "without", "is",     "are",    "was",      "were",       "be",        "been",       "being",     "am",
        "do",      "did",    "does",   "done",     "doing",      "have",      "has",        "had",       "having",
        "can",     "could",  "would",  "should",   "will",       "shall",     "may",        "might",     "must",
        "need",    "needs",  "needed", "i",        "me",         "my",        "mine",       "we",        "us",
        "our",     "ours",   "you",    "your",     "yours",      "he",        "him",        "his",       "she",
        "her",     "hers",   "they",   "them",     "their",      "theirs",    "it",         "its",       "that",
        "those",   "these",  "there",  "here",     "what",       "which",     "who",        "whom",      "whose",
        "how",     "when",   "where",  "why",      "all",        "any",       "some",       "each",      "every",
        "much",    "many",   "more",   "most",     "just",       "also",      "only",       "very",      "too",
        "own",     "other",  "such",   "anything", "everything", "something", "nothing",    "recap",     "make",
        "made",    "get",    "got",    "go",       "going",      "went",      "say",        "said",      "tell",
        "told",    "give",   "given",  "want",     "still",      "open",      "land",       "landed",    "let",
        "ok",      "okay",   "hi",     "hey",      "oh",         "um",        "uh",         "ah",        "yeah",
        "yep",     "nope",   "well",   "dont",     "cant",       "wont",      "isnt",       "arent",     "wasnt",
        "werent",  "havent", "hasnt",  "hadnt",    "didnt",      "doesnt",    "couldnt",    "wouldnt",   "shouldnt",
        "im",      "ive",    "id",     "ill",      "youre",      "youve",     "youll",      "youd",      "hes",
        "shes",    "theyre", "theyve", "theyll",   "weve",       "wed",       "well",       "lets",      "thats",
        "theres",  "whats",  "whos",   "hows",     "wheres",     "whens",
    };
    return table;
}

const std::unordered_map<std::string, std::string>& QueryTokenizer::lemmaOverrides() {
    static const std::unordered_map<std::string, std::string> table = {
        {"decision", "decid"},       {"decisions", "decid"},     {"commitment", "commit"},   {"commitments", "commit"},
        {"discussion", "discuss"},   {"discussions", "discuss"}, {"agreement", "agre"},      {"agreements", "agre"},
        {"blocker", "block"},        {"blockers", "block"},      {"priorities", "priority"}, {"prioritize", "priority"},
        {"prioritized", "priority"}, {"prioritise", "priority"},
    };
    return table;
}

std::optional<std::string> QueryTokenizer::oneOnOneShadow(std::string_view input) {
    // The expression is the expensive part, and most texts cannot match it.
    if (input.find('1') == std::string_view::npos && input.find_first_of("oO") == std::string_view::npos) {
        return std::nullopt;
    }
    if (!mayHoldOneOnOne(input)) return std::nullopt;
    std::vector<platform::RegexMatch> matches = oneOnOneExpression().allMatches(input);
    if (matches.empty()) return std::nullopt;
    std::string copy(input);
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const auto& whole = *it->groups[0];
        std::string replacement = it->group(1).empty() ? "1o1" : "1o1s";
        if (whole.utf16.length > replacement.size()) {
            replacement.append(whole.utf16.length - replacement.size(), ' ');
        }
        copy.replace(whole.bytes.location, whole.bytes.length, replacement);
    }
    return copy;
}

std::string QueryTokenizer::normalize(std::string_view word) {
    if (isASCII(word)) {
        // Folding ASCII is lower-casing; this is the common case by far.
        std::string out;
        normalizeASCII(word, out);
        return out;
    }
    std::string folded = text::folded(word);
    if (endsWith(folded, "'s")) {
        folded.resize(folded.size() - 2);
    } else if (endsWith(folded, "\xE2\x80\x99s")) { // U+2019 and "s"
        folded.resize(folded.size() - 4);
    }
    return keptCharacters(folded);
}

std::string QueryTokenizer::stem(std::string_view word) {
    std::string buffer;
    return std::string(stemView(word, buffer));
}

std::vector<QueryTokenizer::Word> QueryTokenizer::words(std::string_view input) {
    std::vector<Word> out;
    std::optional<std::string> shadow = oneOnOneShadow(input);
    if (!shadow) {
        forEachNormalizedWord(input, [&](TextRange range, const std::string& raw) {
            out.push_back(Word{raw, stem(raw), range});
        });
        return out;
    }
    // Words of the shadow map back to the same UTF-16 offsets of the input.
    std::vector<size_t> shadowUnits = utf16OffsetsByByte(*shadow);
    std::vector<size_t> inputBytes = bytesByUTF16Offset(input);
    auto toInput = [&](size_t shadowByte) {
        size_t unit = shadowUnits[shadowByte];
        return unit < inputBytes.size() ? inputBytes[unit] : input.size();
    };
    forEachNormalizedWord(*shadow, [&](TextRange range, const std::string& raw) {
        size_t start = toInput(range.location);
        size_t end = toInput(range.end());
        out.push_back(Word{raw, stem(raw), TextRange{start, end - start}});
    });
    return out;
}

std::vector<std::string> QueryTokenizer::tokens(std::string_view input) {
    std::vector<std::string> out;
    std::optional<std::string> shadow = oneOnOneShadow(input);
    std::string_view toSplit = shadow ? std::string_view(*shadow) : input;
    out.reserve(toSplit.size() / 6 + 1);
    forEachNormalizedWord(toSplit, [&](TextRange, const std::string& raw) { out.push_back(stem(raw)); });
    return out;
}

bool QueryTokenizer::isContent(const Word& word) {
    for (const std::string* form : {&word.raw, &word.stem}) {
        if (stopWords().count(*form) != 0 || temporalWords().count(*form) != 0 || numberWords().count(*form) != 0) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> QueryTokenizer::keywords(std::string_view question) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    auto add = [&](std::string keyword) {
        if (seen.insert(keyword).second) result.push_back(std::move(keyword));
    };
    for (const std::string& term : terms(question)) {
        std::vector<Word> termWords = words(term);
        if (containsWhiteSpace(term) && termWords.size() >= 2) {
            std::string phrase;
            for (const Word& word : termWords) {
                if (!phrase.empty()) phrase += ' ';
                phrase += word.stem;
            }
            add(std::move(phrase));
            continue;
        }
        for (const Word& word : termWords) {
            if (isContent(word) && !word.stem.empty()) add(word.stem);
        }
    }
    return result;
}

size_t QueryTokenizer::count(const std::vector<std::string>& needle, const std::vector<std::string>& haystack) {
    const size_t k = needle.size();
    const size_t m = haystack.size();
    if (k == 0 || m < k) return 0;
    size_t found = 0;
    for (size_t i = 0; i + k <= m; ++i) {
        if (std::equal(needle.begin(), needle.end(), haystack.begin() + static_cast<std::ptrdiff_t>(i))) ++found;
    }
    return found;
}

std::vector<size_t> QueryTokenizer::countEach(const std::vector<std::vector<std::string>>& needles,
                                              std::string_view input) {
    std::vector<size_t> counts;
    KeywordCounter(needles).count(input, counts);
    return counts;
}

std::string QueryTokenizer::stemPrefix(std::string_view stem) {
    std::string prefix(stem);
    if (!prefix.empty() && prefix.back() == 'y') prefix.pop_back();
    for (const auto& [word, value] : lemmaOverrides()) {
        if (value != stem) continue;
        size_t common = 0;
        while (common < prefix.size() && common < word.size() && prefix[common] == word[common]) ++common;
        prefix.resize(common);
    }
    return prefix;
}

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
    // Prefixes of two ASCII characters or more rule words out by their first two.
    pairsOnly_ = !everyWord_ && std::all_of(prefixes_.begin(), prefixes_.end(), [](const std::string& prefix) {
        return prefix.size() >= 2 && static_cast<unsigned char>(prefix[0]) < 128 &&
               static_cast<unsigned char>(prefix[1]) < 128;
    });
    if (pairsOnly_) {
        leadingPairs_.assign(128 * 128, false);
        for (const std::string& prefix : prefixes_) {
            const size_t at = static_cast<unsigned char>(prefix[0]) * 128u + static_cast<unsigned char>(prefix[1]);
            if (leadingPairs_[at]) continue;
            leadingPairs_[at] = true;
            pairBytes_.push_back(static_cast<unsigned char>(prefix[0]));
            pairBytes_.push_back(static_cast<unsigned char>(prefix[1]));
        }
        if (pairBytes_.size() > 16) pairBytes_.clear();
    }
    // A ring of a power of two at least as long as the longest needle.
    size_t ring = 1;
    while (ring < longest_) ring *= 2;
    ringMask_ = ring - 1;
    windowStem_.resize(ring, -1);
    windowWord_.resize(ring, SIZE_MAX);
}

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

void QueryTokenizer::KeywordCounter::count(std::string_view input, std::vector<size_t>& counts) {
    if (countPlain(input, counts)) return;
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
    // Zero bytes after the text read as no part of a word.
    constexpr size_t chunk = 64;
    padded_.assign(input);
    padded_.append(chunk + 16, '\0');
    const char* const base = padded_.data();
    const size_t n = input.size();

    auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto splat = [](char c) { return _mm_set1_epi8(c); };
    auto is = [&](__m128i x, char c) { return _mm_cmpeq_epi8(x, splat(c)); };
    auto within = [&](__m128i x, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(x, splat(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(x, splat(static_cast<char>(high + 1))));
    };
    auto bits = [](__m128i x, unsigned step) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))) << (16 * step);
    };
    auto bitCount = [](uint64_t x) {
        x = x - ((x >> 1) & 0x5555555555555555ULL);
        x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        return static_cast<size_t>((x * 0x0101010101010101ULL) >> 56);
    };
    const __m128i caseBit = splat(0x20);
    const size_t pairCount = pairBytes_.size() / 2;
    __m128i pairFirst[8];
    __m128i pairSecond[8];
    for (size_t p = 0; p < pairCount; ++p) {
        pairFirst[p] = splat(static_cast<char>(pairBytes_[2 * p]));
        pairSecond[p] = splat(static_cast<char>(pairBytes_[2 * p + 1]));
    }
    // The places of words matter to phrases alone.
    const bool places = longest_ > 1;

    size_t seen = 0;
    uint64_t letterBefore = 0; // the last byte of the chunk before: a letter,
    uint64_t digitBefore = 0;  // a digit,
    uint64_t inWord = 0;       // part of a word
    for (size_t i = 0; i < n; i += chunk) {
        uint64_t high = 0, alpha = 0, digit = 0, at = 0, connector = 0, midLetter = 0, midNumber = 0;
        uint64_t leads = pairCount > 0 ? 0 : ~uint64_t{0};
        uint64_t spelling = 0;
        for (unsigned step = 0; step < 4; ++step) {
            const char* q = base + i + 16 * step;
            const __m128i here = load(q);
            const __m128i after = load(q + 1);
            const __m128i lowerHere = _mm_or_si128(here, caseBit);
            const __m128i lowerAfter = _mm_or_si128(after, caseBit);
            high |= bits(here, step);
            alpha |= bits(within(lowerHere, 'a', 'z'), step);
            digit |= bits(within(here, '0', '9'), step);
            at |= bits(is(here, '@'), step);
            connector |= bits(is(here, '_'), step);
            midLetter |= bits(_mm_or_si128(is(here, '.'), is(here, '\'')), step);
            midNumber |= bits(_mm_or_si128(is(here, ','), is(here, ';')), step);
            if (pairCount > 0) {
                __m128i hits = _mm_setzero_si128();
                for (size_t p = 0; p < pairCount; ++p) {
                    hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(lowerHere, pairFirst[p]),
                                                            _mm_cmpeq_epi8(lowerAfter, pairSecond[p])));
                }
                leads |= bits(hits, step);
            }
            // One-on-one spellings start with a "1", or with "one".
            const __m128i oneWord = _mm_and_si128(_mm_and_si128(is(lowerHere, 'o'), is(lowerAfter, 'n')),
                                                  is(_mm_or_si128(load(q + 2), caseBit), 'e'));
            spelling |= bits(_mm_or_si128(is(here, '1'), oneWord), step);
        }
        if (high != 0) return false; // beyond ASCII: the folding path
        for (; spelling != 0; spelling &= spelling - 1) {
            const size_t where = i + static_cast<size_t>(__builtin_ctzll(spelling));
            if (where < n && (digitSpellingAt(input, where) || wordSpellingAt(input, where))) return false;
        }

        // The neighbours' classes: the byte after the chunk is read alone.
        const char next = base[i + chunk];
        const Kind nextKind = kindOf(next);
        const uint64_t nextAlpha = (next | 0x20) >= 'a' && (next | 0x20) <= 'z' ? 1 : 0;
        const uint64_t nextDigit = nextKind == Kind::digit ? 1 : 0;
        const uint64_t nextLetter = nextKind == Kind::letter ? 1 : 0;
        const uint64_t letter = alpha | at;
        const uint64_t alnum = alpha | digit;
        const uint64_t letterPrevious = (letter << 1) | letterBefore;
        const uint64_t digitPrevious = (digit << 1) | digitBefore;
        const uint64_t letterNext = (letter >> 1) | (nextLetter << 63);
        const uint64_t digitNext = (digit >> 1) | (nextDigit << 63);
        const uint64_t alnumNext = (alnum >> 1) | ((nextAlpha | nextDigit) << 63);
        const uint64_t joinedMid =
            (midLetter & letterPrevious & letterNext) | ((midLetter | midNumber) & digitPrevious & digitNext);
        const uint64_t words = letter | digit | connector | joinedMid;
        const uint64_t starts = words & ~((words << 1) | inWord);
        letterBefore = letter >> 63;
        digitBefore = digit >> 63;
        inWord = words >> 63;
        if (starts == 0) continue;

        // A start whose byte and the next are letters or digits counts as a
        // word, led by those two; any other start is looked at whole.
        const uint64_t regular = starts & alnum & alnumNext;
        uint64_t ruledOut = regular & ~leads; // words that only take their place
        for (uint64_t events = (regular & leads) | (starts & ~regular); events != 0; events &= events - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(events));
            if (places) {
                const uint64_t below = (uint64_t{1} << bit) - 1;
                seen += bitCount(ruledOut & below);
                ruledOut &= ~below;
            }
            const size_t start = i + bit;
            // The word ends at the first byte of the chunk outside a word, or after it.
            const uint64_t outside = ~words >> bit;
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

std::optional<TextRange> QueryTokenizer::firstRange(const std::vector<std::string>& stems, std::string_view input) {
    if (stems.empty()) return std::nullopt;
    std::vector<Word> list = words(input);
    if (list.size() < stems.size()) return std::nullopt;
    for (size_t i = 0; i + stems.size() <= list.size(); ++i) {
        bool equal = true;
        for (size_t j = 0; j < stems.size() && equal; ++j) equal = list[i + j].stem == stems[j];
        if (equal) {
            size_t start = list[i].range.location;
            size_t end = list[i + stems.size() - 1].range.end();
            return TextRange{start, end - start};
        }
    }
    return std::nullopt;
}

} // namespace ostrel
