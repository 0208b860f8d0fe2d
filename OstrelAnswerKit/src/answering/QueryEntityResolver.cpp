// Entity resolution: terms from the vocabulary, whole-word occurrences with
// possessives, masking by quotes, claims and earlier (longer) matches.
#include "OstrelAnswerKit/QueryEntityResolver.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Regex.h"

namespace ostrel {

namespace {

namespace text = platform::text;
using platform::TextRange;

// Finds the people and folders of a vocabulary that a question names, and returns the scope they
// set along with the question minus those names. Quoted text and claimed phrases are masked first;
// then full names, unshared first names and last folder components are searched for, longest
// first. Each range that matches joins the mask, so a shorter term cannot take the same text
// again. Matching ignores the differences that folding removes, but every range is a byte offset
// into the original question, which the final cutting relies on.
std::string folded(std::string_view s) { return text::lowercased(text::folded(s)); }

bool isQuote(char32_t c) { return c == U'"' || c == U'\u201C' || c == U'\u201D' || c == U'\u201E'; }

bool isWordCharacter(char32_t c) { return text::isLetter(c) || text::isNumber(c); }

// Ranges are half-open, so bytes 0 to 4 and 4 to 6 only touch and do not overlap. An empty range
// overlaps nothing.
bool overlaps(TextRange a, TextRange b) {
    return a.length > 0 && b.length > 0 && a.location < b.end() && b.location < a.end();
}

char32_t firstCodePointAt(std::string_view s, size_t offset) {
    // The end of the text reads as a space, so a term that ends the question passes the whole-word
    // test.
    if (offset >= s.size()) return U' ';
    return text::codePointAt(s, offset).value;
}

// The base character of the grapheme cluster that ends at `offset`, so a
// combining mark before a hit is judged by the letter it sits on.
char32_t characterBefore(std::string_view s, const std::vector<size_t>& boundaries, size_t offset) {
    if (offset == 0) return U' ';
    // Finds the first boundary at or after the offset; the boundary before that one starts the
    // cluster that ends here.
    auto after = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
    size_t start = after == boundaries.begin() ? 0 : *std::prev(after);
    return firstCodePointAt(s, start);
}

struct Term {
    std::string text;
    AnswerScope scope;
};

struct Finding {
    TextRange range;
    AnswerScope scope;
    std::string phrase;
};

AnswerScope participantScope(const std::string& person) {
    AnswerScope scope;
    scope.participant = person;
    return scope;
}

// Empty parts are skipped, so "Work/Clients/" gives "Clients". A folder made only of slashes is
// returned as it is.
std::string lastComponent(const std::string& folder) {
    std::string last;
    for (const std::string& part : text::split(folder, "/")) {
        if (!part.empty()) last = part;
    }
    return last.empty() ? folder : last;
}

} // namespace

const QueryEntityResolver::Resolution& QueryEntityResolver::Resolution::none() {
    static const Resolution resolution{AnswerScope::all(), "", {}};
    return resolution;
}

// Recognises placeholder labels that must not become search terms. "Speaker 12" is generic because
// a number follows the prefix, while "Speaker Jones" is not.
bool QueryEntityResolver::isGenericLabel(std::string_view label) {
    std::string lowered = text::lowercased(text::trimWhitespaceAndNewlines(label));
    static const std::set<std::string> labels{"them", "speaker", "unknown", "someone", "me", "you", "i"};
    if (labels.count(lowered) > 0) return true;
    if (text::startsWith(lowered, "speaker ")) {
        std::string_view rest = std::string_view(lowered).substr(8);
        if (platform::parseInt64(rest)) return true;
    }
    return text::startsWith(lowered, "someone in ");
}

// Keeps the first spelling of each name, trimmed and in input order. Folding serves only the
// comparison, so the result still has its original case and accents.
std::vector<std::string> QueryEntityResolver::uniqueFolded(const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const std::string& name : names) {
        std::string trimmed(text::trimIf(name, text::isBlank));
        if (trimmed.empty()) continue;
        if (!seen.insert(folded(trimmed)).second) continue;
        kept.push_back(std::move(trimmed));
    }
    return kept;
}

// Any quote mark closes a span that any other opened, and both marks belong to the span: in say
// "Hi" it starts at byte 4 with length 4. A quote that is never closed gives no span, so the text
// after it stays searchable.
std::vector<TextRange> QueryEntityResolver::quotedSpans(std::string_view s) {
    std::vector<TextRange> spans;
    // A flag beside a plain offset rather than an optional: GCC 12 at -O1
    // takes the optional's payload for possibly uninitialised.
    bool inQuote = false;
    size_t open = 0;
    size_t offset = 0;
    for (char32_t c : text::codePoints(s)) {
        // Offsets must be in bytes, and a curly quote takes three of them, so counting code points
        // would shift every later span.
        size_t width = text::fromCodePoint(c).size();
        if (isQuote(c)) {
            if (!inQuote) {
                open = offset;
                inQuote = true;
            } else {
                spans.push_back(TextRange{open, offset + width - open});
                inQuote = false;
            }
        }
        offset += width;
    }
    return spans;
}

// Returns hits from left to right that never overlap, since each search resumes after the previous
// hit. The whole-word mode also takes in a possessive ending; the plain mode accepts hits inside
// longer words.
std::vector<TextRange> QueryEntityResolver::occurrences(std::string_view term, std::string_view s, bool wholeWord) {
    std::vector<TextRange> found;
    if (term.empty() || s.empty()) return found;
    const std::vector<size_t> boundaries = wholeWord ? text::graphemeBoundaries(s) : std::vector<size_t>{};
    size_t from = 0;
    while (from < s.size()) {
        std::optional<TextRange> hit = text::findFolded(s, term, from);
        // A hit of length zero would leave the position where it is and loop forever.
        if (!hit || hit->length == 0) break;
        if (!wholeWord) {
            found.push_back(*hit);
            from = hit->end();
            continue;
        }
        TextRange range = *hit;
        char32_t before = characterBefore(s, boundaries, range.location);
        char32_t after = firstCodePointAt(s, range.end());
        if (after == U'\'' || after == U'\u2019') {
            // The straight apostrophe is one byte in UTF-8 and the curly one three. For "Anna's"
            // the length grows from 4 to 6, so the ending is later removed with the name. The
            // following character is then read again, so "Anna'sx" is still rejected.
            size_t apostropheWidth = after == U'\'' ? 1 : 3;
            size_t sAt = range.end() + apostropheWidth;
            if (sAt < s.size() && (s[sAt] == 's' || s[sAt] == 'S')) {
                range.length += apostropheWidth + 1;
                after = firstCodePointAt(s, range.end());
            }
        }
        if (!isWordCharacter(before) && !isWordCharacter(after)) {
            found.push_back(range);
            from = range.end();
        } else {
            // A rejected hit resumes after the bare match. In "Annabel Anna" the first hit fails
            // on the "b", and the search goes on from byte 4 to find the second.
            from = hit->end();
        }
    }
    return found;
}

QueryEntityResolver::Resolution QueryEntityResolver::resolve(std::string_view question,
                                                             const QueryVocabulary& vocabulary,
                                                             const std::vector<std::string>& claimed,
                                                             const std::vector<std::string>& excluded) {
    if (question.empty()) return Resolution::none();

    std::vector<TextRange> masked = quotedSpans(question);
    for (const std::string& phrase : claimed) {
        if (phrase.empty()) continue;
        // Claimed phrases are masked wherever they occur, even inside a longer word.
        for (TextRange range : occurrences(phrase, question, false)) masked.push_back(range);
    }
    std::set<std::string> excludedSet;
    for (const std::string& phrase : excluded) excludedSet.insert(folded(phrase));

    std::vector<std::string> people;
    for (const std::string& person : vocabulary.people) {
        // Generic labels go before the first names are counted, so they cannot make a real first
        // name look shared.
        if (!isGenericLabel(person)) people.push_back(person);
    }
    people = uniqueFolded(people);

    std::vector<Term> terms;
    for (const std::string& person : people) terms.push_back({person, participantScope(person)});
    // First names, in the order of the people; a first name two people share names nobody.
    std::map<std::string, std::vector<size_t>> byFirstName;
    std::vector<std::pair<std::string, size_t>> firstNames;
    for (size_t i = 0; i < people.size(); ++i) {
        std::optional<std::string> first;
        for (const std::string& piece : text::split(people[i], " ")) {
            if (!piece.empty()) {
                first = piece;
                break;
            }
        }
        // First names under three characters, such as "Al", are skipped; such a person can still
        // be found by the full name.
        if (!first || text::graphemeCount(*first) < 3) continue;
        byFirstName[folded(*first)].push_back(i);
        firstNames.emplace_back(*first, i);
    }
    for (const auto& [first, index] : firstNames) {
        // With "Anna Berg" and "Anna Lund" both present, "Anna" alone adds no term.
        if (byFirstName[folded(first)].size() != 1) continue;
        // A person with a one-word name already has that word as a term.
        if (folded(first) == folded(people[index])) continue;
        terms.push_back({first, participantScope(people[index])});
    }
    std::vector<std::string> folders;
    for (const std::string& folder : vocabulary.folders) {
        if (!folder.empty() && !isGenericLabel(folder)) folders.push_back(folder);
    }
    // Duplicates are judged by the whole folder path, so "Work/Notes" and "Home/Notes" both give
    // the term "Notes". The first one masks the text and wins.
    for (const std::string& folder : uniqueFolded(folders)) {
        AnswerScope scope;
        scope.folder = folder;
        terms.push_back({lastComponent(folder), std::move(scope)});
    }
    // Longest first lets "Anna Berg" claim its text before "Anna" can. The sort is stable, so
    // among equal lengths people come before folders and vocabulary order holds.
    std::stable_sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) {
        return text::graphemeCount(a.text) > text::graphemeCount(b.text);
    });

    std::vector<Finding> findings;
    for (const Term& term : terms) {
        for (TextRange range : occurrences(term.text, question, true)) {
            bool blocked = std::any_of(masked.begin(), masked.end(), [&](TextRange m) { return overlaps(m, range); });
            if (blocked) continue;
            // Masking comes before the exclusion test on purpose of order: an excluded "Anna Berg"
            // still blocks its text, so "Anna" cannot match inside it.
            masked.push_back(range);
            std::string phrase(question.substr(range.location, range.length));
            // The phrase may carry a possessive ending that the term lacks, so both forms are
            // checked.
            if (excludedSet.count(folded(phrase)) > 0 || excludedSet.count(folded(term.text)) > 0) continue;
            findings.push_back({range, term.scope, std::move(phrase)});
        }
    }
    if (findings.empty()) return Resolution{AnswerScope::all(), std::string(question), {}};

    // Findings arrive by term length; position order is needed for the phrases and for the cutting
    // below.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.range.location < b.range.location; });
    Resolution resolution;
    resolution.scope = AnswerScope::all();
    for (const Finding& finding : findings) {
        resolution.scope = resolution.scope.merging(finding.scope);
        resolution.phrases.push_back(finding.phrase);
    }

    std::string rest(question);
    // Cutting from the right keeps the offsets of earlier findings valid, and the mask guarantees
    // that the ranges do not overlap.
    for (auto it = findings.rbegin(); it != findings.rend(); ++it) rest.erase(it->range.location, it->range.length);
    static const platform::Regex spaceBeforePunctuation(R"(\s+([?!.,;:]))");
    // Removing "Anna" from "What did we say to Anna?" leaves a space before the question mark,
    // which this closes up to "What did we say to?".
    std::string tidied = spaceBeforePunctuation.replaceAll(text::collapseWhitespace(rest), "$1");
    static const std::vector<std::string> leading{":", ";", ",", ".", "-", "\u2013", "\u2014"};
    bool dropped = true;
    // Repeats because several marks can be left in front: ", - what changed?" loses the comma,
    // then the dash. Each pass shortens the text, so the loop ends.
    while (dropped && !tidied.empty()) {
        dropped = false;
        for (const std::string& mark : leading) {
            if (text::startsWith(tidied, mark)) {
                tidied = std::string(text::trimIf(std::string_view(tidied).substr(mark.size()), text::isBlank));
                dropped = true;
                break;
            }
        }
    }
    resolution.strippedQuestion = std::move(tidied);
    return resolution;
}

} // namespace ostrel
