// Word splitting, normalisation, stemming and keyword extraction for English
// questions and transcript text. The tables are fixed; the stemmer is crude on
// purpose: it only has to make both sides of a comparison meet.
#include "OstrelMarkdownKit/QueryTokenizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "OstrelMarkdownKit/KeywordCounter.h"
#include "OstrelPlatform/Regex.h"
#include "QueryWords.h"

namespace ostrel {

namespace text = platform::text;
using platform::TextRange;

namespace {

using namespace query_words;
using platform::text::endsWith;

// The characters of a folded word that are letters or numbers, each judged by
// its first code point and kept whole: a spacing vowel sign belongs to its
// consonant, so words that differ only in their vowel signs stay apart.
std::string keptCharacters(const std::string& folded) {
    const std::vector<char32_t> points = text::codePoints(folded);
    // A word made only of letters and numbers comes back as it is, which spares it the grapheme
    // segmentation below. An empty word takes this way too.
    if (std::all_of(points.begin(), points.end(), isLetterOrNumber)) return folded;
    std::string kept;
    const std::vector<size_t> bounds = text::graphemeBoundaries(folded);
    // The boundaries include both 0 and the end of the text, so n clusters give n + 1 entries and
    // each pair of neighbours encloses one cluster.
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        if (isLetterOrNumber(text::codePointAt(folded, bounds[i]).value))
            kept.append(folded, bounds[i], bounds[i + 1] - bounds[i]);
    }
    return kept;
}

// The expression is built on the first call and then shared. Group 1 holds the optional plural
// "s", which oneOnOneShadow reads to choose its replacement, so a new alternative must not add a
// capturing group before it.
const platform::Regex& oneOnOneExpression() {
    // The outer word boundaries keep longer numbers out: in "1:15" the "1:1" is followed by
    // another digit, so there is no boundary and no match.
    static const platform::Regex expression("\\b(?:1:1|1-1|1 on 1|one[ -]on[ -]one|one[ -]to[ -]one)(s?)\\b",
                                            platform::Regex::Options{.caseInsensitive = true});
    return expression;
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
        // This test ignores word boundaries and so accepts more than the expression does: "11:15"
        // passes here because of its inner "1:1", and the expression then rejects it. Accepting
        // too much only costs time, while refusing a real spelling would lose it.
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
        // Copying the bytes avoids an unaligned read. The bit arithmetic below counts from the
        // lowest byte, so it needs the first text byte to be the lowest one of the block, as on a
        // little-endian processor.
        std::memcpy(&block, s.data() + i, 8);
        // A zero byte where the byte is "n" or "N"; bytes above one may be
        // flagged without being either, and are checked like the rest.
        const uint64_t x = (block | (0x20 * ones)) ^ ('n' * ones);
        // Subtracting one from a zero byte sets its top bit, and the two masks keep just such
        // bits. For "N", 0x4E becomes 0x6E with the case bit set, then 0 after the exclusive or,
        // and is flagged 0x80. In "no" the borrow also flags the "o", whose byte is 1 by then.
        uint64_t zeros = (x - ones) & ~x & highs;
        while (zeros != 0) {
            const size_t at = i + static_cast<size_t>(__builtin_ctzll(zeros)) / 8;
            // The comparison with "n" discards the falsely flagged bytes. The spelling check reads
            // the whole text and not the block, so a spelling that crosses a block edge is still
            // found.
            if ((s[at] | 0x20) == 'n' && wordSpellingAround(at)) return true;
            // Clears the lowest flag. A byte has at most one flag, so the loop moves on to the
            // next flagged byte and ends when none is left.
            zeros &= zeros - 1;
        }
    }
    // The last bytes, fewer than eight, are tested one by one, because a full block there would
    // read past the end of the text.
    for (; i < s.size(); ++i) {
        if ((s[i] | 0x20) == 'n' && wordSpellingAround(i)) return true;
    }
    return false;
}

// UTF-16 offset of every code point start of a UTF-8 text, keyed by byte
// offset; the entry at s.size() is the total length.
std::vector<size_t> utf16OffsetsByByte(std::string_view s) {
    std::vector<size_t> offsets(s.size() + 1, 0);
    size_t units = 0;
    size_t i = 0;
    while (i < s.size()) {
        const text::DecodedCodePoint c = text::codePointAt(s, i);
        // Bytes inside a sequence get the offset of its start, so any byte offset can be looked
        // up. "é1" takes three bytes and gives 0, 0, 1 and the total 2.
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
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so this room is enough, with one
    // entry more for the end.
    bytes.reserve(s.size() + 1);
    size_t i = 0;
    while (i < s.size()) {
        const text::DecodedCodePoint c = text::codePointAt(s, i);
        bytes.push_back(i);
        // A code point from U+10000 on takes two UTF-16 units and needs two entries, or all later
        // offsets would shift by one. A single such character gives 0, 0, 4.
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

} // namespace

// Splits at white space outside double quotes and keeps quoted stretches whole: plan "q3 budget"
// next gives "plan", "q3 budget" and "next". The terms are neither folded nor stemmed here. A
// missing or empty query gives no terms.
std::vector<std::string> QueryTokenizer::terms(std::optional<std::string_view> query) {
    std::vector<std::string> out;
    if (!query || query->empty()) return out;
    // The curly quotes become plain ones first, so that the loop has a single quote character to
    // toggle on and any kind can close any other.
    std::string q = text::replaceAll(*query, "\xE2\x80\x9C", "\""); // U+201C
    q = text::replaceAll(q, "\xE2\x80\x9D", "\"");                  // U+201D
    q = text::replaceAll(q, "\xE2\x80\x9E", "\"");                  // U+201E

    bool inside = false;
    std::string current;
    std::vector<size_t> bounds = text::graphemeBoundaries(q);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::string_view cluster = std::string_view(q).substr(bounds[i], bounds[i + 1] - bounds[i]);
        // An opening quote does not end the word before it: ab"c d" gives the one term "abc d". An
        // empty pair of quotes adds nothing.
        if (cluster == "\"") {
            if (inside && !current.empty()) {
                out.push_back(std::move(current));
                // The string was moved from, so its content is unspecified until it is cleared.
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
    // Adds the last term, which no separator follows. After a quote that is never closed, this is
    // everything up to the end, spaces included.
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

// Only spelled-out numbers are listed, so a word written in digits, such as "15", still counts as
// content in isContent.
const std::unordered_set<std::string>& QueryTokenizer::numberWords() {
    static const std::unordered_set<std::string> table = {
        "one",       "two",      "three",    "four",   "five",     "six",      "seven",   "eight",
        "nine",      "ten",      "eleven",   "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
        "seventeen", "eighteen", "nineteen", "twenty", "couple",   "few",      "several",
    };
    return table;
}

// Entries are in normalised form, lower case and without apostrophes, because isContent looks up
// normalised words: "don't" arrives as "dont". An entry with an apostrophe would never match such
// a word.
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

// stemView looks a word up here before its suffix rules and returns the value as the final stem,
// so a value must equal what the rules make of the related words: "discussion" gives "discuss",
// which the rules leave alone. Keys must have 7 to 11 letters, since stemView skips the look-up
// for other lengths. It also keeps views into this table, which must therefore stay unchanged.
const std::unordered_map<std::string, std::string>& QueryTokenizer::lemmaOverrides() {
    static const std::unordered_map<std::string, std::string> table = {
        {"decision", "decid"},       {"decisions", "decid"},     {"commitment", "commit"},   {"commitments", "commit"},
        {"discussion", "discuss"},   {"discussions", "discuss"}, {"agreement", "agre"},      {"agreements", "agre"},
        {"blocker", "block"},        {"blockers", "block"},      {"priorities", "priority"}, {"prioritize", "priority"},
        {"prioritized", "priority"}, {"prioritise", "priority"},
    };
    return table;
}

// Returns a copy in which each one-on-one spelling has become the single word "1o1" or "1o1s", so
// that segmentation does not break it up. No value means that there is nothing to replace and the
// caller should split the input itself.
std::optional<std::string> QueryTokenizer::oneOnOneShadow(std::string_view input) {
    // The expression is the expensive part, and most texts cannot match it.
    if (input.find('1') == std::string_view::npos && input.find_first_of("oO") == std::string_view::npos) {
        return std::nullopt;
    }
    if (!mayHoldOneOnOne(input)) return std::nullopt;
    std::vector<platform::RegexMatch> matches = oneOnOneExpression().allMatches(input);
    if (matches.empty()) return std::nullopt;
    std::string copy(input);
    // The match positions are byte offsets into the input. Replacing from last to first keeps the
    // earlier ones valid even where a replacement changes the byte length.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const auto& whole = *it->groups[0];
        std::string replacement = it->group(1).empty() ? "1o1" : "1o1s";
        if (whole.utf16.length > replacement.size()) {
            // The spaces keep the UTF-16 length, on which words() relies to map ranges back:
            // "one-on-one" has 10 units and becomes "1o1" with 7 spaces. The shortest spellings,
            // "1:1" and "1:1s", are already as long as their replacements.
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
    // The ending has to go before keptCharacters drops the apostrophe, otherwise "team's" would
    // turn into "teams". Folding comes first so that a capital "S" is recognised as well.
    if (endsWith(folded, "'s")) {
        folded.resize(folded.size() - 2);
    } else if (endsWith(folded, "\xE2\x80\x99s")) { // U+2019 and "s"
        // U+2019 takes three bytes in UTF-8 and the "s" one more.
        folded.resize(folded.size() - 4);
    }
    return keptCharacters(folded);
}

std::string QueryTokenizer::stem(std::string_view word) {
    std::string buffer;
    // The view may point into the local buffer, which ends with this call, so the stem is copied
    // out.
    return std::string(stemView(word, buffer));
}

std::vector<QueryTokenizer::Word> QueryTokenizer::words(std::string_view input) {
    std::vector<Word> out;
    std::optional<std::string> shadow = oneOnOneShadow(input);
    if (!shadow) {
        // For ASCII text the walk reuses one string for every raw word, so the Word has to hold
        // its own copy.
        forEachNormalizedWord(input, [&](TextRange range, const std::string& raw) {
            out.push_back(Word{raw, stem(raw), range});
        });
        return out;
    }
    // Words of the shadow map back to the same UTF-16 offsets of the input.
    std::vector<size_t> shadowUnits = utf16OffsetsByByte(*shadow);
    std::vector<size_t> inputBytes = bytesByUTF16Offset(input);
    // Goes from a byte of the shadow to its UTF-16 offset and from there to a byte of the input,
    // because the padding preserves UTF-16 length and not necessarily byte length.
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

// Gives the same stems in the same order as words(), but needs no ranges and so skips the mapping
// back to the input. Both must keep splitting alike, or counts and found ranges would disagree.
std::vector<std::string> QueryTokenizer::tokens(std::string_view input) {
    std::vector<std::string> out;
    std::optional<std::string> shadow = oneOnOneShadow(input);
    std::string_view toSplit = shadow ? std::string_view(*shadow) : input;
    // The divisor is only a guess at the bytes per word; the vector grows if there are more.
    out.reserve(toSplit.size() / 6 + 1);
    forEachNormalizedWord(toSplit, [&](TextRange, const std::string& raw) { out.push_back(stem(raw)); });
    return out;
}

// Both forms are looked up: the raw one catches listed words that the stemmer alters, the stem
// catches inflected forms that are not listed. An empty stem is in no table, so keywords() tests
// for it separately.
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
        // The set takes a copy before the keyword is moved into the result. Once the limit is
        // reached nothing more is recorded, and the first appearance decides the order.
        if (result.size() < maxKeywords && seen.insert(keyword).second) result.push_back(std::move(keyword));
    };
    for (const std::string& term : terms(question)) {
        if (result.size() >= maxKeywords) break;
        std::vector<Word> termWords = words(term);
        // Only a quoted term can contain white space. With two or more words it becomes one phrase
        // of stems, stop words included, since the words must follow each other in the text. With
        // "a budget" in quotes, the one-letter word is dropped, and the single word left goes
        // through the content test below.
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

// Counts the places where the needle's stems stand in a row, overlaps included: {"x", "x"} occurs
// twice in {"x", "x", "x"}. An empty needle counts as 0 and not as a match everywhere.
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
    // The counter is built for this one call and reads the text itself, so no token list is made
    // here.
    KeywordCounter(needles).count(input, counts);
    return counts;
}

// Finds a beginning shared by the stem and the override words that lead to it. For "decid", the
// entry "decision" agrees in four letters, which leaves "deci".
std::string QueryTokenizer::stemPrefix(std::string_view stem) {
    std::string prefix(stem);
    // The "ies" rule puts a "y" where the word had "ies", so the "y" cannot be part of the prefix:
    // "companies" holds "compan" but not "company".
    if (!prefix.empty() && prefix.back() == 'y') prefix.pop_back();
    for (const auto& [word, value] : lemmaOverrides()) {
        // Compares with the full stem, not the shortened prefix, so that cutting the "y" or an
        // earlier entry does not hide later ones. The prefix can only shrink, so the table's order
        // does not matter.
        if (value != stem) continue;
        size_t common = 0;
        while (common < prefix.size() && common < word.size() && prefix[common] == word[common]) ++common;
        prefix.resize(common);
    }
    return prefix;
}

// Looks for the first run of words whose stems equal the given ones, which must come from the same
// stemmer. For {"budget", "review"} in "The budget review", the range starts at byte 4 and is 13
// bytes long. An empty list finds nothing.
std::optional<TextRange> QueryTokenizer::firstRange(const std::vector<std::string>& stems, std::string_view input) {
    if (stems.empty()) return std::nullopt;
    std::vector<Word> list = words(input);
    if (list.size() < stems.size()) return std::nullopt;
    for (size_t i = 0; i + stems.size() <= list.size(); ++i) {
        bool equal = true;
        for (size_t j = 0; j < stems.size() && equal; ++j) equal = list[i + j].stem == stems[j];
        if (equal) {
            size_t start = list[i].range.location;
            // The range ends with the last matched word, so it also covers the spaces and
            // punctuation between the words.
            size_t end = list[i + stems.size() - 1].range.end();
            return TextRange{start, end - start};
        }
    }
    return std::nullopt;
}

} // namespace ostrel
