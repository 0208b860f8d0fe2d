// Literal term search over transcripts (search tools) and the stemmed,
// weighted ranking of transcripts for a question (answers). Both read only the
// turns' texts, the four body fields, the title and the participants.
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelPlatform/Numbers.h"

namespace ostrel {

namespace text = platform::text;
using platform::TextRange;
using DocumentMatch = RankedTranscriptSearch::DocumentMatch;

namespace {

constexpr std::string_view ellipsis = "\xE2\x80\xA6";   // U+2026

// The body fields in search order: notes, summary, action items, key moments.
std::vector<const std::string*> bodyFields(const TranscriptDocument& document) {
    return {&document.notes, &document.summary, &document.actionItems, &document.keyMoments};
}

std::string turnLabel(const TranscriptDocument::Turn& turn) {
    return "**" + turn.speaker + ":** ";
}

bool startsWithWhiteSpace(std::string_view cluster) {
    std::vector<char32_t> cps = text::codePoints(cluster);
    return !cps.empty() && text::isUnicodeWhiteSpace(cps.front());
}


// Whether ASCII `haystack` holds `needle` (already folded) ignoring letter case.
bool containsLowered(std::string_view haystack, std::string_view needle) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    if (!platform::text::isASCII(needle)) return false;
    const char lower = needle[0];
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
    const char* begin = haystack.data();
    const size_t last = haystack.size() - needle.size();
    // Candidates come from memchr on both cases of the first letter.
    auto next = [&](char c, size_t from) -> size_t {
        if (from > last) return SIZE_MAX;
        const void* found = std::memchr(begin + from, c, last + 1 - from);
        return found == nullptr ? SIZE_MAX : static_cast<size_t>(static_cast<const char*>(found) - begin);
    };
    size_t nextLower = next(lower, 0);
    size_t nextUpper = upper == lower ? SIZE_MAX : next(upper, 0);
    while (true) {
        size_t i = std::min(nextLower, nextUpper);
        if (i == SIZE_MAX) return false;
        size_t k = 1;
        while (k < needle.size() && platform::text::lowerASCII(haystack[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return true;
        if (i == nextLower) nextLower = next(lower, i + 1);
        if (i == nextUpper) nextUpper = next(upper, i + 1);
    }
}

// A term occurs in a text when its folded form is a substring of the text's
// folded form (the containment test of termMatches). Each field is folded at
// most once per document, and only when a test needs it.
class FoldedDocument {
public:
    explicit FoldedDocument(const TranscriptDocument& document)
        : document_(document), fields_(bodyFields(document)), turns_(document.turns.size()),
          bodies_(fields_.size()), participants_(document.participants.size()) {}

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
    static bool holds(std::optional<std::string>& cache, const std::string& original, const std::string& foldedTerm) {
        if (foldedTerm.empty()) return false;
        if (!cache) {
            // ASCII folds to its lower case: search it in place instead of copying.
            if (platform::text::isASCII(original)) return containsLowered(original, foldedTerm);
            cache = text::folded(original);
        }
        return cache->find(foldedTerm) != std::string::npos;
    }

    const TranscriptDocument& document_;
    std::vector<const std::string*> fields_;
    std::vector<std::optional<std::string>> turns_;
    std::vector<std::optional<std::string>> bodies_;
    std::optional<std::string> title_;
    std::vector<std::optional<std::string>> participants_;
};

std::vector<std::string> foldedTerms(const std::vector<std::string>& terms) {
    std::vector<std::string> out;
    out.reserve(terms.size());
    for (const std::string& term : terms) out.push_back(text::folded(term));
    return out;
}

std::optional<DocumentMatch> matchFolded(const TranscriptDocument& document, const std::vector<std::string>& terms,
                                         const std::vector<std::string>& folded) {
    if (terms.empty()) return std::nullopt;
    FoldedDocument doc(document);
    const size_t turnCount = doc.turnCount();

    // Presence: every term somewhere, looked for in turns, body, title, participants.
    for (const std::string& term : folded) {
        bool found = false;
        for (size_t i = 0; i < turnCount && !found; ++i) found = doc.turnHolds(i, term);
        for (size_t i = 0; i < doc.bodyCount() && !found; ++i) found = doc.bodyHolds(i, term);
        found = found || doc.titleHolds(term) || doc.anyParticipantHolds(term);
        if (!found) return std::nullopt;
    }

    DocumentMatch match;
    for (size_t i = 0; i < turnCount; ++i) {
        if (std::any_of(folded.begin(), folded.end(), [&](const std::string& term) { return doc.turnHolds(i, term); })) {
            ++match.matchingTurns;
        }
    }
    bool titleHit = std::any_of(folded.begin(), folded.end(), [&](const std::string& t) { return doc.titleHolds(t); });
    bool participantHit =
        std::any_of(folded.begin(), folded.end(), [&](const std::string& t) { return doc.anyParticipantHolds(t); });
    match.score = match.matchingTurns + (titleHit ? RankedTranscriptSearch::titleBonus : 0) +
                  (participantHit ? RankedTranscriptSearch::participantBonus : 0);

    // Turn snippets: one per term, each from a turn not used yet.
    std::vector<bool> used(turnCount, false);
    std::vector<size_t> missed;
    for (size_t t = 0; t < terms.size(); ++t) {
        if (match.snippets.size() >= RankedTranscriptSearch::maxSnippets) break;
        bool placed = false;
        for (size_t i = 0; i < turnCount && !placed; ++i) {
            if (used[i] || !doc.turnHolds(i, folded[t])) continue;
            used[i] = true;
            placed = true;
            const auto& turn = document.turns[i];
            match.snippets.push_back(turnLabel(turn) + RankedTranscriptSearch::excerpt(
                                                           turn.text, std::string_view(terms[t]),
                                                           RankedTranscriptSearch::excerptContext));
        }
        if (!placed) missed.push_back(t);
    }
    // Body snippets for the terms no unused turn could show.
    for (size_t t : missed) {
        if (match.snippets.size() >= RankedTranscriptSearch::maxSnippets) break;
        for (size_t i = 0; i < doc.bodyCount(); ++i) {
            if (!doc.bodyHolds(i, folded[t])) continue;
            match.snippets.push_back(RankedTranscriptSearch::excerpt(doc.bodyField(i), std::string_view(terms[t]),
                                                                     RankedTranscriptSearch::excerptContext));
            break;
        }
    }
    return match;
}

// ---- Answer ranking internals ------------------------------------------------

using Keyword = std::vector<std::string>;   // one stem, or several for a quoted phrase

struct TermEvidence {
    const Keyword* keyword = nullptr;
    double tf = 0;
    std::vector<size_t> turnIndexes;
    std::vector<size_t> bodyIndexes;
    bool titleHit = false;
    bool participantHit = false;
};

// Tokenising is the cost of ranking, and most fields hold none of the
// keywords. Every normalised word is a piece of its field's skeleton (the
// folded text without anything but letters and numbers), and every stem is a
// prefix of its word, except that the "ies" rule ends it in "y" and the
// override table maps whole words. So a stem without a final "y", cut to what
// it shares with the override words that map to it, is a probe: a field whose
// skeleton holds no probe yields no keyword and needs no tokens. The "1o1"
// folding rewrites letters, so a keyword holding it switches the probes off.
class Probes {
public:
    explicit Probes(const std::vector<Keyword>& keywords) {
        for (const Keyword& keyword : keywords) {
            for (const std::string& stem : keyword) {
                std::string probe = probeOf(stem);
                if (probe.empty() || stem.find("1o1") != std::string::npos) {
                    enabled_ = false;
                    return;
                }
                if (std::find(probes_.begin(), probes_.end(), probe) == probes_.end()) probes_.push_back(probe);
            }
        }
        for (size_t i = 0; i < probes_.size(); ++i) {
            if (!platform::text::isASCII(probes_[i])) continue;   // ASCII text cannot hold it
            anchors_.push_back(Anchor{i, rarestLetter(probes_[i])});
        }
    }

    // False only when no keyword can occur among the field's tokens.
    bool mayHold(std::string_view field) const {
        if (!enabled_) return true;
        if (platform::text::isASCII(field)) return skeletonHoldsASCII(field);
        std::vector<char32_t> kept;
        for (char32_t c : text::codePoints(text::folded(field))) {
            if (text::isLetter(c) || text::isNumber(c)) kept.push_back(c);
        }
        std::string skeleton = text::fromCodePoints(kept);
        return std::any_of(probes_.begin(), probes_.end(),
                           [&](const std::string& probe) { return skeleton.find(probe) != std::string::npos; });
    }

private:
    // A probe is looked for at the occurrences of its least common letter,
    // which memchr finds quickly, and checked in both directions from there.
    struct Anchor {
        size_t probe;   // index in probes_
        size_t at;      // index in the probe
    };

    static std::string probeOf(const std::string& stem) {
        std::string probe = stem;
        if (!probe.empty() && probe.back() == 'y') probe.pop_back();
        for (const auto& [word, value] : QueryTokenizer::lemmaOverrides()) {
            if (value != stem) continue;
            size_t common = 0;
            while (common < probe.size() && common < word.size() && probe[common] == word[common]) ++common;
            probe.resize(common);
        }
        return probe;
    }

    static size_t rarestLetter(const std::string& probe) {
        // English letters from most to least common; digits rank in the middle.
        static constexpr std::string_view byFrequency = "etaoinshrdlcumwfgypb0123456789vkjxqz";
        auto rank = [](char c) {
            size_t at = byFrequency.find(c);
            return at == std::string_view::npos ? byFrequency.size() : at;
        };
        size_t best = 0;
        for (size_t i = 1; i < probe.size(); ++i) {
            if (rank(probe[i]) > rank(probe[best])) best = i;
        }
        return best;
    }

    static bool isAlnumASCII(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    // Whether the probe's letters stand around field[j] (which matches probe[a])
    // with only non-alphanumeric characters between them.
    static bool matchesAround(std::string_view field, size_t j, const std::string& probe, size_t a) {
        size_t left = j;
        for (size_t k = a; k-- > 0;) {
            do {
                if (left == 0) return false;
                --left;
            } while (!isAlnumASCII(field[left]));
            if (platform::text::lowerASCII(field[left]) != probe[k]) return false;
        }
        size_t right = j + 1;
        for (size_t k = a + 1; k < probe.size(); ++k) {
            while (right < field.size() && !isAlnumASCII(field[right])) ++right;
            if (right == field.size() || platform::text::lowerASCII(field[right]) != probe[k]) return false;
            ++right;
        }
        return true;
    }

    // The skeleton of ASCII text is its lower-cased letters and digits; it is
    // searched in place rather than built.
    bool skeletonHoldsASCII(std::string_view field) const {
        const char* data = field.data();
        for (const Anchor& anchor : anchors_) {
            const std::string& probe = probes_[anchor.probe];
            const char lower = probe[anchor.at];
            const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
            for (int variant = 0; variant < (upper == lower ? 1 : 2); ++variant) {
                const char c = variant == 0 ? lower : upper;
                size_t from = 0;
                while (from < field.size()) {
                    const void* found = std::memchr(data + from, c, field.size() - from);
                    if (found == nullptr) break;
                    size_t j = static_cast<size_t>(static_cast<const char*>(found) - data);
                    if (matchesAround(field, j, probe, anchor.at)) return true;
                    from = j + 1;
                }
            }
        }
        return false;
    }

    bool enabled_ = true;
    std::vector<std::string> probes_;
    std::vector<Anchor> anchors_;
};

// What every keyword has in one transcript. Each field that may hold a
// keyword is tokenised once and its tokens counted for all keywords at once.
std::vector<TermEvidence> documentEvidence(const TranscriptDocument& document, const std::vector<Keyword>& keywords,
                                           const Probes& probes) {
    std::vector<TermEvidence> evidence(keywords.size());
    for (size_t k = 0; k < keywords.size(); ++k) evidence[k].keyword = &keywords[k];
    auto countIn = [&](const std::string& field, auto onCount) {
        if (!probes.mayHold(field)) return;
        const std::vector<std::string> tokens = QueryTokenizer::tokens(field);
        for (size_t k = 0; k < keywords.size(); ++k) {
            if (size_t n = QueryTokenizer::count(keywords[k], tokens); n > 0) onCount(k, n);
        }
    };
    for (size_t i = 0; i < document.turns.size(); ++i) {
        countIn(document.turns[i].text, [&](size_t k, size_t n) {
            evidence[k].turnIndexes.push_back(i);
            evidence[k].tf += static_cast<double>(n);
        });
    }
    const auto fields = bodyFields(document);
    for (size_t i = 0; i < fields.size(); ++i) {
        countIn(*fields[i], [&](size_t k, size_t n) {
            evidence[k].bodyIndexes.push_back(i);
            evidence[k].tf += static_cast<double>(n);
        });
    }
    countIn(document.title, [&](size_t k, size_t n) {
        evidence[k].tf += RankedTranscriptSearch::titleTermWeight * static_cast<double>(n);
        evidence[k].titleHit = true;
    });
    std::vector<size_t> participantCounts(keywords.size(), 0);
    for (const std::string& name : document.participants) {
        countIn(name, [&](size_t k, size_t n) { participantCounts[k] += n; });
    }
    for (size_t k = 0; k < keywords.size(); ++k) {
        if (participantCounts[k] == 0) continue;
        evidence[k].tf += RankedTranscriptSearch::participantTermWeight * static_cast<double>(participantCounts[k]);
        evidence[k].participantHit = true;
    }
    return evidence;
}

// The keyword's place in a field: an excerpt around its first run of stems,
// or the field's start when the words cannot be found again.
std::string stemExcerpt(std::string_view field, const Keyword& keyword) {
    if (auto range = QueryTokenizer::firstRange(keyword, field)) {
        return RankedTranscriptSearch::excerpt(field, *range, RankedTranscriptSearch::excerptContext);
    }
    return text::graphemePrefix(field, RankedTranscriptSearch::fallbackSnippetLength);
}

DocumentMatch documentMatch(const TranscriptDocument& document, const std::vector<const TermEvidence*>& evidence) {
    DocumentMatch match;
    std::vector<bool> matching(document.turns.size(), false);
    int64_t matchingTurns = 0;
    bool titleHit = false;
    bool participantHit = false;
    for (const TermEvidence* e : evidence) {
        for (size_t index : e->turnIndexes) {
            if (!matching[index]) ++matchingTurns;
            matching[index] = true;
        }
        titleHit = titleHit || e->titleHit;
        participantHit = participantHit || e->participantHit;
    }
    match.matchingTurns = matchingTurns;
    match.score = match.matchingTurns + (titleHit ? RankedTranscriptSearch::titleBonus : 0) +
                  (participantHit ? RankedTranscriptSearch::participantBonus : 0);

    std::vector<size_t> used;   // at most 3
    std::vector<const TermEvidence*> deferred;
    for (const TermEvidence* e : evidence) {
        if (match.snippets.size() >= RankedTranscriptSearch::maxSnippets) break;
        auto unused = std::find_if(e->turnIndexes.begin(), e->turnIndexes.end(), [&](size_t index) {
            return std::find(used.begin(), used.end(), index) == used.end();
        });
        if (unused != e->turnIndexes.end()) {
            used.push_back(*unused);
            const auto& turn = document.turns[*unused];
            match.snippets.push_back(turnLabel(turn) + stemExcerpt(turn.text, *e->keyword));
        } else if (!e->bodyIndexes.empty()) {
            deferred.push_back(e);
        }
    }
    const auto fields = bodyFields(document);
    for (const TermEvidence* e : deferred) {
        if (match.snippets.size() >= RankedTranscriptSearch::maxSnippets) break;
        match.snippets.push_back(stemExcerpt(*fields[e->bodyIndexes.front()], *e->keyword));
    }
    return match;
}

// The start of the day a date text begins with, in UTC; nothing unless its
// first ten characters are three hyphen-separated decimal numbers.
std::optional<platform::Instant> utcMidnight(std::string_view date) {
    static const platform::Calendar utcCalendar = platform::Calendar::utc();
    std::string head = text::graphemePrefix(date, 10);
    std::vector<int> parts;
    for (const std::string& piece : text::split(head, "-")) {
        if (piece.empty()) continue;
        std::optional<int> number = platform::parseInt(piece);
        if (!number) return std::nullopt;
        parts.push_back(*number);
    }
    if (parts.size() != 3) return std::nullopt;
    return utcCalendar.date(parts[0], parts[1], parts[2]);
}

} // namespace

// ---- Literal search -------------------------------------------------------------

bool RankedTranscriptSearch::termMatches(std::string_view haystack, std::string_view term) {
    if (term.empty()) return false;
    return text::containsFolded(haystack, term);
}

std::vector<std::string> RankedTranscriptSearch::terms(std::optional<std::string_view> query) {
    std::vector<std::string> out;
    if (!query || query->empty()) return out;
    std::string q = text::replaceAll(*query, "\xE2\x80\x9C", "\"");   // U+201C
    q = text::replaceAll(q, "\xE2\x80\x9D", "\"");                   // U+201D
    q = text::replaceAll(q, "\xE2\x80\x9E", "\"");                   // U+201E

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

std::optional<DocumentMatch> RankedTranscriptSearch::match(const TranscriptDocument& document,
                                                           const std::vector<std::string>& terms) {
    return matchFolded(document, terms, foldedTerms(terms));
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

// ---- Answer ranking -------------------------------------------------------------

std::vector<std::string> RankedTranscriptSearch::keywords(std::string_view question) {
    return QueryTokenizer::keywords(question);
}

double RankedTranscriptSearch::recencyFactor(std::string_view date, platform::Instant now,
                                             std::optional<double> halfLifeDays) {
    if (!halfLifeDays || !(*halfLifeDays > 0)) return 1;
    std::optional<platform::Instant> midnight = utcMidnight(date);
    if (!midnight) return 1;
    double age = (now.seconds - midnight->seconds) / secondsPerDay;
    return std::exp2(-std::max(age, 0.0) / *halfLifeDays);
}

std::vector<RankedTranscriptSearch::Scored> RankedTranscriptSearch::answerRankIndexes(
    const std::vector<const TranscriptDocument*>& documents, std::string_view question,
    const AnswerRankOptions& options) {
    std::vector<Scored> hits;
    std::vector<Keyword> keywordList;
    for (const std::string& keyword : QueryTokenizer::keywords(question)) {
        Keyword stems;
        for (const std::string& piece : text::split(keyword, " ")) {
            if (!piece.empty()) stems.push_back(piece);
        }
        keywordList.push_back(std::move(stems));
    }
    if (keywordList.empty() || documents.empty()) return hits;

    // Evidence per transcript and keyword; a field is tokenised at most once,
    // and only when its probes say it may hold a keyword.
    std::vector<std::vector<TermEvidence>> evidence;
    evidence.reserve(documents.size());
    const Probes probes(keywordList);
    for (const TranscriptDocument* document : documents) {
        evidence.push_back(documentEvidence(*document, keywordList, probes));
    }

    std::vector<double> weights(keywordList.size(), 1.0);
    std::vector<size_t> documentFrequency(keywordList.size(), 0);
    for (const auto& perKeyword : evidence) {
        for (size_t k = 0; k < keywordList.size(); ++k) {
            if (perKeyword[k].tf > 0) ++documentFrequency[k];
        }
    }
    if (options.useIDF) {
        const double n = static_cast<double>(documents.size());
        for (size_t k = 0; k < keywordList.size(); ++k) {
            weights[k] = 1 + std::log((n + 1) / (static_cast<double>(documentFrequency[k]) + 1));
        }
        if (keywordList.size() >= 2 && options.unmatchedMassLimit < 1) {
            double missing = 0;
            double total = 0;
            for (size_t k = 0; k < keywordList.size(); ++k) {
                total += weights[k];
                if (documentFrequency[k] == 0) missing += weights[k];
            }
            if (missing / total > options.unmatchedMassLimit) return hits;
        }
    }
    const double k = options.tfSaturationK < 0 ? 0 : options.tfSaturationK;
    std::optional<SpeakerIdentity> user;
    if (options.participation) user = SpeakerIdentity{options.participation->userAliases};

    for (size_t d = 0; d < documents.size(); ++d) {
        const TranscriptDocument& document = *documents[d];
        std::vector<const TermEvidence*> matched;
        double relevance = 0;
        for (size_t w = 0; w < keywordList.size(); ++w) {
            const TermEvidence& e = evidence[d][w];
            if (!(e.tf > 0)) continue;
            matched.push_back(&e);
            relevance += weights[w] * e.tf * (k + 1) / (e.tf + k);
        }
        if (matched.empty()) continue;
        relevance *= recencyFactor(document.date, options.now, options.recencyHalfLifeDays);
        if (user && !document.turns.empty() &&
            Participation::spoke(document, *user, options.participation->minTurns)) {
            relevance *= 1 + options.participation->boost;
        }
        hits.push_back(Scored{d, static_cast<int64_t>(matched.size()), documentMatch(document, matched), relevance});
    }

    // Dates compare as texts in code-point order of their canonical forms.
    std::vector<std::string> dates(documents.size());
    for (const Scored& hit : hits) dates[hit.index] = text::nfc(documents[hit.index]->date);
    auto key = [](double relevance) { return std::isnan(relevance) ? -INFINITY : relevance; };
    std::stable_sort(hits.begin(), hits.end(), [&](const Scored& a, const Scored& b) {
        double ra = key(a.relevance);
        double rb = key(b.relevance);
        if (ra != rb) return ra > rb;
        return dates[a.index] > dates[b.index];
    });
    return hits;
}

RankedTranscriptSearch::ScopedAnswerResult RankedTranscriptSearch::answerRank(
    const std::vector<std::pair<std::string, TranscriptDocument>>& items, std::string_view question,
    const AnswerScope& scope, const AnswerRankOptions& options) {
    // The scope's own apply() would copy every admitted document; rank on the
    // admitted positions instead, with the same admission and lastN rules.
    std::vector<size_t> admitted;
    if (scope.isAll()) {
        for (size_t i = 0; i < items.size(); ++i) admitted.push_back(i);
    } else {
        size_t limit = SIZE_MAX;
        if (scope.lastN) limit = *scope.lastN <= 0 ? 0 : static_cast<size_t>(*scope.lastN);
        for (size_t i = 0; i < items.size() && admitted.size() < limit; ++i) {
            if (scope.admits(items[i].first, items[i].second)) admitted.push_back(i);
        }
    }
    std::vector<const TranscriptDocument*> documents;
    documents.reserve(admitted.size());
    for (size_t i : admitted) documents.push_back(&items[i].second);

    ScopedAnswerResult result;
    result.scannedCount = static_cast<int64_t>(admitted.size());
    for (Scored& scored : answerRankIndexes(documents, question, options)) {
        const auto& item = items[admitted[scored.index]];
        result.hits.push_back(AnswerHit<std::string>{item.first, item.second, scored.matchedKeywords,
                                                      std::move(scored.match), scored.relevance});
    }
    return result;
}

} // namespace ostrel
