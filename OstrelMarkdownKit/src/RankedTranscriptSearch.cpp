// Literal term search over transcripts (the search tools): every term must
// occur, ignoring case and diacritics, in a turn, a body field, the title or a
// participant; matching turns score, and snippets are cut from the original.
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "CaselessScan.h"
#include "CodePointFolds.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelMarkdownKit/RawTermFilter.h"
#include "RankedTranscriptSearch_internal.h"

namespace ostrel {

namespace text = platform::text;
using platform::TextRange;
using DocumentMatch = RankedTranscriptSearch::DocumentMatch;
using search_detail::bodyFields;
using search_detail::ellipsis;
using search_detail::turnLabel;

namespace {

// A term occurs in a text when its folded form is a substring of the text's
// folded form (the containment test of termMatches). Each field is folded at
// most once per document, and only when a test needs it.
class FoldedDocument {
public:
    explicit FoldedDocument(const TranscriptDocument& document)
        : document_(document), fields_(bodyFields(document)), turns_(document.turns.size()), bodies_(fields_.size()),
          participants_(document.participants.size()) {}

    bool turnHolds(size_t i, const std::string& foldedTerm) {
        return holds(turns_[i], document_.turns[i].text, foldedTerm);
    }
    bool bodyHolds(size_t i, const std::string& foldedTerm) { return holds(bodies_[i], *fields_[i], foldedTerm); }
    bool titleHolds(const std::string& foldedTerm) { return holds(title_, document_.title, foldedTerm); }
    bool participantHolds(size_t i, const std::string& foldedTerm) {
        return holds(participants_[i], document_.participants[i], foldedTerm);
    }
    bool anyParticipantHolds(const std::string& foldedTerm) {
        for (size_t i = 0; i < participants_.size(); ++i) {
            if (participantHolds(i, foldedTerm)) return true;
        }
        return false;
    }
    size_t turnCount() const { return turns_.size(); }
    size_t bodyCount() const { return bodies_.size(); }
    const std::string& bodyField(size_t i) const { return *fields_[i]; }

private:
    // A field's folded form, worked out on its first test: ASCII folds to its
    // lower case, so such a field is searched in place instead of copied.
    // One beyond ASCII is folded whole only when a test needs it.
    struct Field {
        enum class State : unsigned char { unknown, ascii, wide, folded };
        State state = State::unknown;
        std::string folded;
    };

    bool holds(Field& field, const std::string& original, const std::string& foldedTerm) {
        if (foldedTerm.empty()) return false;
        if (field.state == Field::State::unknown) {
            // One read of the field tells whether it is ASCII and, if so, the answer.
            if (std::optional<bool> held = caseless_scan::holdsIfASCII(original, foldedTerm)) {
                field.state = Field::State::ascii;
                return *held;
            }
            field.state = Field::State::wide;
        }
        if (field.state == Field::State::ascii) return caseless_scan::holdsASCIICaseless(original, foldedTerm);
        if (field.state == Field::State::wide) {
            // A term beyond ASCII lies where the field's characters beyond
            // ASCII fold, and only there is the field folded for it. So does
            // an ASCII term the raw bytes do not hold, and one they hold
            // between ASCII bytes is held as it stands.
            if (!text::isASCII(foldedTerm)) return RawTermFilter::mayHoldFolded(original, foldedTerm, scratch_);
            if (std::optional<bool> held = RawTermFilter::holdsFoldedASCII(original, foldedTerm, scratch_))
                return *held;
            field.folded = code_point_folds::folded(original);
            field.state = Field::State::folded;
        }
        return field.folded.find(foldedTerm) != std::string::npos;
    }

    const TranscriptDocument& document_;
    std::vector<const std::string*> fields_;
    std::vector<Field> turns_;
    std::vector<Field> bodies_;
    Field title_;
    std::vector<Field> participants_;
    std::string scratch_; // the foldings of a field's stretches beyond ASCII
};

std::optional<DocumentMatch> matchFolded(
    const TranscriptDocument& document, const std::vector<std::string>& terms, const std::vector<std::string>& folded,
    RankedTranscriptSearch::MatchDepth depth = RankedTranscriptSearch::MatchDepth::full) {
    if (terms.empty()) return std::nullopt;
    FoldedDocument doc(document);
    const size_t turnCount = doc.turnCount();
    // A term given again (a pasted query, "budget budget ...") decides
    // presence and score as it did the first time: each distinct folded
    // term is tested once, so a query costs its distinct terms, not its length.
    std::vector<const std::string*> distinct;
    {
        std::unordered_set<std::string_view> seen;
        for (const std::string& term : folded)
            if (seen.insert(term).second) distinct.push_back(&term);
    }

    // Presence: every term somewhere, looked for in turns, body, title, participants.
    for (const std::string* each : distinct) {
        const std::string& term = *each;
        bool found = false;
        for (size_t i = 0; i < turnCount && !found; ++i) found = doc.turnHolds(i, term);
        for (size_t i = 0; i < doc.bodyCount() && !found; ++i) found = doc.bodyHolds(i, term);
        found = found || doc.titleHolds(term) || doc.anyParticipantHolds(term);
        if (!found) return std::nullopt;
    }

    DocumentMatch match;
    if (depth == RankedTranscriptSearch::MatchDepth::presence) return match;
    for (size_t i = 0; i < turnCount; ++i) {
        if (std::any_of(distinct.begin(), distinct.end(),
                        [&](const std::string* term) { return doc.turnHolds(i, *term); })) {
            ++match.matchingTurns;
        }
    }
    bool titleHit =
        std::any_of(distinct.begin(), distinct.end(), [&](const std::string* t) { return doc.titleHolds(*t); });
    bool participantHit = std::any_of(distinct.begin(), distinct.end(),
                                      [&](const std::string* t) { return doc.anyParticipantHolds(*t); });
    match.score = match.matchingTurns + (titleHit ? RankedTranscriptSearch::titleBonus : 0) +
                  (participantHit ? RankedTranscriptSearch::participantBonus : 0);
    if (depth == RankedTranscriptSearch::MatchDepth::score) return match;

    // Turn snippets: one per term, each from a turn not used yet. Turns only
    // ever become used, so a term given again takes up its search after the
    // turn it last took (or gives up at once where it found none): every
    // turn before that still fails it.
    std::vector<bool> used(turnCount, false);
    std::vector<size_t> missed;
    std::unordered_map<std::string_view, size_t> searchedUpTo;
    for (size_t t = 0; t < terms.size(); ++t) {
        if (match.snippets.size() >= RankedTranscriptSearch::maxSnippets) break;
        bool placed = false;
        size_t& from = searchedUpTo[folded[t]];
        for (size_t i = from; i < turnCount && !placed; ++i) {
            from = i + 1;
            if (used[i] || !doc.turnHolds(i, folded[t])) continue;
            used[i] = true;
            placed = true;
            const auto& turn = document.turns[i];
            match.snippets.push_back(turnLabel(turn) +
                                     RankedTranscriptSearch::excerpt(turn.text, std::string_view(terms[t]),
                                                                     RankedTranscriptSearch::excerptContext));
        }
        if (!placed) missed.push_back(t);
    }
    // Body snippets for the terms no unused turn could show: the first body
    // field holding the term, the same for a term given again.
    std::unordered_map<std::string_view, std::optional<size_t>> bodyHolding;
    for (size_t t : missed) {
        if (match.snippets.size() >= RankedTranscriptSearch::maxSnippets) break;
        const auto [at, first] = bodyHolding.try_emplace(folded[t]);
        if (first) {
            for (size_t i = 0; i < doc.bodyCount() && !at->second; ++i)
                if (doc.bodyHolds(i, folded[t])) at->second = i;
        }
        if (at->second)
            match.snippets.push_back(RankedTranscriptSearch::excerpt(
                doc.bodyField(*at->second), std::string_view(terms[t]), RankedTranscriptSearch::excerptContext));
    }
    return match;
}

} // namespace

// ---- Literal search -------------------------------------------------------------

bool RankedTranscriptSearch::termMatches(std::string_view haystack, std::string_view term) {
    if (term.empty()) return false;
    return text::containsFolded(haystack, term);
}

std::vector<std::string> RankedTranscriptSearch::terms(std::optional<std::string_view> query) {
    return QueryTokenizer::terms(query);
}

std::vector<std::string> RankedTranscriptSearch::foldedTerms(const std::vector<std::string>& terms) {
    std::vector<std::string> out;
    out.reserve(terms.size());
    for (const std::string& term : terms) out.push_back(text::folded(term));
    return out;
}

std::optional<DocumentMatch> RankedTranscriptSearch::match(const TranscriptDocument& document,
                                                           const std::vector<std::string>& terms) {
    return matchFolded(document, terms, foldedTerms(terms));
}

std::optional<DocumentMatch> RankedTranscriptSearch::match(const TranscriptDocument& document,
                                                           const std::vector<std::string>& terms, MatchDepth depth) {
    return matchFolded(document, terms, foldedTerms(terms), depth);
}

std::optional<DocumentMatch> RankedTranscriptSearch::match(const TranscriptDocument& document,
                                                           const std::vector<std::string>& terms,
                                                           const std::vector<std::string>& folded, MatchDepth depth) {
    return matchFolded(document, terms, folded, depth);
}

std::string RankedTranscriptSearch::excerpt(std::string_view source, TextRange at, size_t context) {
    std::vector<size_t> bounds = text::graphemeBoundaries(source);
    size_t location = std::min(at.location, source.size());
    size_t end = std::min(std::max(at.end(), location), source.size());
    // The clusters the range touches: from the one holding its first byte to
    // the first boundary at or after its end.
    size_t first = static_cast<size_t>(std::upper_bound(bounds.begin(), bounds.end(), location) - bounds.begin()) - 1;
    size_t last = static_cast<size_t>(std::lower_bound(bounds.begin(), bounds.end(), end) - bounds.begin());
    size_t windowStart = bounds[first >= context ? first - context : 0];
    size_t windowEnd = bounds[std::min(last + context, bounds.size() - 1)];

    std::string out;
    if (windowStart > 0) out += ellipsis;
    out += text::trimWhitespaceAndNewlines(source.substr(windowStart, windowEnd - windowStart));
    if (windowEnd < source.size()) out += ellipsis;
    return out;
}

std::string RankedTranscriptSearch::excerpt(std::string_view source, std::string_view around, size_t context) {
    if (auto range = text::findFolded(source, around)) return excerpt(source, *range, context);
    return text::graphemePrefix(source, 2 * context);
}

std::vector<std::pair<size_t, DocumentMatch>> RankedTranscriptSearch::rankIndexes(
    const std::vector<const TranscriptDocument*>& documents, std::optional<std::string_view> query) {
    std::vector<std::pair<size_t, DocumentMatch>> hits;
    std::vector<std::string> queryTerms = terms(query);
    if (queryTerms.empty()) return hits;
    std::vector<std::string> folded = foldedTerms(queryTerms);
    for (size_t i = 0; i < documents.size(); ++i) {
        if (auto found = matchFolded(*documents[i], queryTerms, folded)) hits.emplace_back(i, std::move(*found));
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.second.score > b.second.score; });
    return hits;
}

} // namespace ostrel
