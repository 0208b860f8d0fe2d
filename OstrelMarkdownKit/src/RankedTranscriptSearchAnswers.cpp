// The stemmed, weighted ranking of transcripts for a question (answers):
// keyword evidence per field, IDF weights with the unmatched-mass cut-off,
// saturation, recency and the user's participation.
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

#include "FieldPrefilter.h"
#include "OstrelMarkdownKit/KeywordCounter.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelPlatform/Numbers.h"
#include "RankedTranscriptSearch_internal.h"

namespace ostrel {

namespace text = platform::text;
using DocumentMatch = RankedTranscriptSearch::DocumentMatch;
using search_detail::bodyFields;
using search_detail::Keyword;
using search_detail::KeywordPrefilter;
using search_detail::turnLabel;

// What one keyword has in one transcript. Named rather than file-local: the
// ranker's state, a member of a public class, keeps it.
namespace answer_detail {

struct TermEvidence {
    const Keyword* keyword = nullptr;
    double tf = 0;
    std::vector<size_t> turnIndexes;
    std::vector<size_t> bodyIndexes;
    bool titleHit = false;
    bool participantHit = false;
};

// What tells a text from an edited version of itself: its size, and
// four lanes that each mix every fourth eight-byte word in. Each step of
// a lane is one-to-one in its state, so texts of one size that differ
// in the words of one lane never share a fingerprint.
struct TextFingerprint {
    size_t size = 0;
    uint64_t lanes[4] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL, 0x27D4EB2F165667C5ULL};
    explicit TextFingerprint(std::string_view text) : size(text.size()) {
        auto mix = [](uint64_t lane, uint64_t word) {
            lane = (lane ^ word) * 0x9FB21C651E98DF25ULL;
            return lane ^ (lane >> 29);
        };
        size_t at = 0;
        for (; at + 32 <= text.size(); at += 32) {
            for (size_t l = 0; l < 4; ++l) {
                uint64_t word = 0;
                std::memcpy(&word, text.data() + at + 8 * l, 8);
                lanes[l] = mix(lanes[l], word);
            }
        }
        for (size_t l = 0; at < text.size(); ++l, at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + at, std::min<size_t>(8, text.size() - at));
            lanes[l] = mix(lanes[l], word);
        }
    }
    bool operator==(const TextFingerprint&) const = default;
};

} // namespace answer_detail

using answer_detail::TermEvidence;

namespace {

// What every keyword has in one transcript, into `evidence`, whose vectors
// keep their room for the next transcript. Each field that may hold a
// keyword is walked once, its stems counted for all keywords as they come.
void documentEvidenceInto(const TranscriptDocument& document, QueryTokenizer::KeywordCounter& counter,
                          const KeywordPrefilter& prefilter, std::vector<size_t>& counts,
                          std::vector<TermEvidence>& evidence) {
    const std::vector<Keyword>& keywords = counter.needles();
    evidence.resize(keywords.size());
    for (size_t k = 0; k < keywords.size(); ++k) {
        TermEvidence& e = evidence[k];
        e.keyword = &keywords[k];
        e.tf = 0;
        e.turnIndexes.clear();
        e.bodyIndexes.clear();
        e.titleHit = false;
        e.participantHit = false;
    }
    // Plain ASCII, and text whose pieces beyond ASCII the counter decides,
    // is counted in one quick walk; the prefilter only saves the folding
    // walk over the rest.
    auto countIn = [&](const std::string& field, auto onCount) {
        if (!counter.countQuick(field, counts)) {
            if (!prefilter.mayHold(field)) return;
            counter.count(field, counts);
        }
        for (size_t k = 0; k < keywords.size(); ++k) {
            if (counts[k] > 0) onCount(k, counts[k]);
        }
    };
    auto onTurn = [&](size_t i) {
        return [&evidence, i](size_t k, size_t n) {
            evidence[k].turnIndexes.push_back(i);
            evidence[k].tf += static_cast<double>(n);
        };
    };
    // The turns are most of a transcript, and short: walked as one where the
    // counter can, and only those that may need folding one by one.
    std::vector<std::string_view> turnTexts;
    turnTexts.reserve(document.turns.size());
    for (const auto& turn : document.turns) turnTexts.emplace_back(turn.text);
    std::vector<size_t> turnCounts;
    std::vector<bool> folding;
    if (counter.countPlainEach(turnTexts, turnCounts, folding)) {
        for (size_t i = 0; i < document.turns.size(); ++i) {
            if (folding[i]) {
                countIn(document.turns[i].text, onTurn(i));
                continue;
            }
            for (size_t k = 0; k < keywords.size(); ++k) {
                if (turnCounts[i * keywords.size() + k] > 0) onTurn(i)(k, turnCounts[i * keywords.size() + k]);
            }
        }
    } else {
        for (size_t i = 0; i < document.turns.size(); ++i) countIn(document.turns[i].text, onTurn(i));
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
}

} // namespace

// What the prune before counting reads of a transcript: which keywords its
// text may hold, and then which it holds. Named, as TermEvidence is.
namespace answer_detail {

struct PresenceScratch {
    std::vector<KeywordPrefilter> singles; // by keyword, made when first needed
    std::vector<bool> ruledOut;            // by keyword: the text cannot hold it
    bool judged = false;                   // ruledOut is this transcript's
    std::vector<size_t> counts;
    std::vector<std::string_view> texts;
    std::vector<size_t> textCounts;
    std::vector<bool> folding;
};

} // namespace answer_detail

using answer_detail::PresenceScratch;

namespace {

// Which of several keywords `text` may hold, by a prefilter of each alone,
// into `scratch.ruledOut`.
void judgeEachKeyword(const std::vector<Keyword>& keywords, std::string_view text, PresenceScratch& scratch) {
    if (scratch.singles.empty()) {
        for (const Keyword& keyword : keywords) scratch.singles.emplace_back(std::vector<Keyword>{keyword});
    }
    scratch.ruledOut.assign(keywords.size(), false);
    for (size_t k = 0; k < keywords.size(); ++k) scratch.ruledOut[k] = !scratch.singles[k].mayHoldAnywhere(text);
    scratch.judged = true;
}

// Whether each keyword is in the fields documentEvidenceInto() counts, in
// `present`: its evidence there is positive exactly when so. The short
// fields are looked at first, then the turns a batch at a time, and the walk
// stops once every keyword is found. Of several keywords, those the text the
// document was parsed from cannot hold are not looked for: a rare one would
// otherwise have every turn walked. `turnsUpTo(n)` reads the document's
// turns on until it holds n of them or all, and tells how many it holds: a
// document whose turns are read on demand is read no further than the walk.
template <class TurnsUpTo>
void documentPresenceInto(const TranscriptDocument& document, std::optional<std::string_view> parsedFrom,
                          QueryTokenizer::KeywordCounter& counter, const KeywordPrefilter& prefilter,
                          PresenceScratch& scratch, std::vector<bool>& present, const TurnsUpTo& turnsUpTo) {
    const std::vector<Keyword>& keywords = counter.needles();
    const size_t needles = keywords.size();
    present.assign(needles, false);
    if (parsedFrom && needles > 1 && !scratch.judged) judgeEachKeyword(keywords, *parsedFrom, scratch);
    if (!scratch.judged) scratch.ruledOut.assign(needles, false);
    scratch.judged = false;
    size_t missing = static_cast<size_t>(std::count(scratch.ruledOut.begin(), scratch.ruledOut.end(), false));
    auto note = [&](const size_t* counts) {
        for (size_t k = 0; k < needles; ++k) {
            if (!present[k] && !scratch.ruledOut[k] && counts[k] > 0) {
                present[k] = true;
                --missing;
            }
        }
    };
    // documentEvidenceInto()'s count of one field.
    auto countIn = [&](const std::string& field) {
        if (!counter.countQuick(field, scratch.counts)) {
            if (!prefilter.mayHold(field)) return;
            counter.count(field, scratch.counts);
        }
        note(scratch.counts.data());
    };
    if (missing == 0) return;
    countIn(document.title);
    for (const std::string& name : document.participants) {
        if (missing == 0) return;
        countIn(name);
    }
    // Each turn's counts are its own whichever turns are walked with it.
    for (size_t from = 0, batch = 4; missing > 0; batch *= 2) {
        const size_t to = std::min(turnsUpTo(from + batch), from + batch);
        if (to <= from) break;
        scratch.texts.clear();
        for (size_t i = from; i < to; ++i) scratch.texts.emplace_back(document.turns[i].text);
        if (counter.countPlainEach(scratch.texts, scratch.textCounts, scratch.folding)) {
            for (size_t i = from; i < to && missing > 0; ++i) {
                if (scratch.folding[i - from]) {
                    countIn(document.turns[i].text);
                } else {
                    note(scratch.textCounts.data() + (i - from) * needles);
                }
            }
        } else {
            for (size_t i = from; i < to && missing > 0; ++i) countIn(document.turns[i].text);
        }
        from = to;
    }
    for (const std::string* field : bodyFields(document)) {
        if (missing == 0) return;
        countIn(*field);
    }
}

std::vector<TermEvidence> documentEvidence(const TranscriptDocument& document, QueryTokenizer::KeywordCounter& counter,
                                           const KeywordPrefilter& prefilter, std::vector<size_t>& counts) {
    std::vector<TermEvidence> evidence;
    documentEvidenceInto(document, counter, prefilter, counts, evidence);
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

    std::vector<size_t> used; // at most 3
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
    // The form transcripts are written in, "2024-05-01" and an end or a byte
    // below 0x80 (which begins a character of its own after a digit), is
    // read in place: the grapheme cut and split below give the same numbers.
    auto digits = [&](size_t from, size_t count) {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (date[i] < '0' || date[i] > '9') return -1;
            value = value * 10 + (date[i] - '0');
        }
        return value;
    };
    if (date.size() >= 10 && date[4] == '-' && date[7] == '-' &&
        (date.size() == 10 || static_cast<unsigned char>(date[10]) < 0x80)) {
        const int year = digits(0, 4);
        const int month = digits(5, 2);
        const int day = digits(8, 2);
        if (year >= 0 && month >= 0 && day >= 0) return utcCalendar.date(year, month, day);
    }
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

// The question's keywords as the ranking reads them: a phrase is its stems in order.
std::vector<Keyword> keywordStems(std::string_view question) {
    std::vector<Keyword> keywordList;
    for (const std::string& keyword : QueryTokenizer::keywords(question)) {
        Keyword stems;
        for (const std::string& piece : text::split(keyword, " ")) {
            if (!piece.empty()) stems.push_back(piece);
        }
        keywordList.push_back(std::move(stems));
    }
    return keywordList;
}

// IDF weights over `n` transcripts, or nothing when the keywords missing
// from every transcript carry more than the unmatched-mass limit.
std::optional<std::vector<double>> keywordWeights(const std::vector<size_t>& documentFrequency, size_t count,
                                                  const RankedTranscriptSearch::AnswerRankOptions& options) {
    std::vector<double> weights(documentFrequency.size(), 1.0);
    if (!options.useIDF) return weights;
    const double n = static_cast<double>(count);
    for (size_t k = 0; k < documentFrequency.size(); ++k) {
        weights[k] = 1 + std::log((n + 1) / (static_cast<double>(documentFrequency[k]) + 1));
    }
    if (documentFrequency.size() >= 2 && options.unmatchedMassLimit < 1) {
        double missing = 0;
        double total = 0;
        for (size_t k = 0; k < documentFrequency.size(); ++k) {
            total += weights[k];
            if (documentFrequency[k] == 0) missing += weights[k];
        }
        if (missing / total > options.unmatchedMassLimit) return std::nullopt;
    }
    return weights;
}

double saturationOf(const RankedTranscriptSearch::AnswerRankOptions& options) {
    return options.tfSaturationK < 0 ? 0 : options.tfSaturationK;
}

// The saturated, weighted evidence of the matched keywords, before the
// recency and participation factors.
double keywordRelevance(const std::vector<TermEvidence>& evidence, const std::vector<double>& weights, double k) {
    double relevance = 0;
    for (size_t w = 0; w < evidence.size(); ++w) {
        const TermEvidence& e = evidence[w];
        if (!(e.tf > 0)) continue;
        relevance += weights[w] * e.tf * (k + 1) / (e.tf + k);
    }
    return relevance;
}

// Whether a transcript whose relevance is at most `ceiling` under any
// weights is ranked below `limit` others whose relevance is at least `bar`
// under any weights: strictly, with room for the rounding of the two
// computations, and far from the numbers too small to round as others do.
bool outOfReach(double bar, double ceiling) { return bar >= 1e-200 && ceiling >= 0 && bar > ceiling * (1 + 1e-9); }

// The most relevance a transcript of this recency can have for each unit of
// its keywords' weights: the factor when the user's turns may raise it,
// times the most saturated evidence gives. One for the ranker and its
// readers, so a transcript is judged alike wherever it is read.
double reachCeiling(double recency, bool mayBeRaised, double participationFactor, double k) {
    return recency * (mayBeRaised ? participationFactor : 1) * (k + 1);
}

} // namespace

namespace answer_detail {

// The bars of the prune before counting, one for each set of keywords a
// transcript may hold: every set of a few keywords, else only all of them.
// A set's bar is the least of the `limit` largest least values of the
// transcripts that hold every keyword of it, once there are `limit` (else
// 0); each only rises, and is read from any thread.
class ReachBars {
public:
    ReachBars(size_t keywords, size_t limit)
        : keywords_(keywords), limit_(limit), bySet_(keywords <= mostBySet && limit <= mostBySetShown),
          floors_(bySet_ ? size_t{1} << keywords : 1), bars_(std::make_unique<std::atomic<double>[]>(floors_.size())) {
        for (size_t i = 0; i < floors_.size(); ++i) bars_[i].store(0, std::memory_order_relaxed);
    }

    // Whether bar() takes any set of keywords, as a mask, or only all().
    bool bySet() const { return bySet_; }
    size_t all() const { return bySet_ ? floors_.size() - 1 : 0; }
    double bar(size_t set) const { return bars_[set].load(std::memory_order_relaxed); }
    bool anyRaised() const { return raised_.load(std::memory_order_relaxed); }

    // Takes a transcript whose evidence was counted: `scale` is its
    // recency times its factor, gains[k] the saturated evidence of keyword k.
    void offer(double scale, const std::vector<double>& gains) {
        if (limit_ == 0) return;
        if (!bySet_) {
            const double least = *std::min_element(gains.begin(), gains.end());
            push(0, scale * least);
            return;
        }
        size_t held = 0;
        for (size_t k = 0; k < keywords_; ++k) {
            if (gains[k] > 0) held |= size_t{1} << k;
        }
        for (size_t set = held; set != 0; set = (set - 1) & held) {
            double least = INFINITY;
            for (size_t k = 0; k < keywords_; ++k) {
                if (set & (size_t{1} << k)) least = std::min(least, gains[k]);
            }
            push(set, scale * least);
        }
    }

private:
    static constexpr size_t mostBySet = 6;
    static constexpr size_t mostBySetShown = 1024;

    void push(size_t set, double floor) {
        if (!(floor > 0) || !std::isfinite(floor)) return;
        std::vector<double>& floors = floors_[set];
        const auto smallestOnTop = std::greater<double>();
        if (floors.size() < limit_) {
            floors.push_back(floor);
            std::push_heap(floors.begin(), floors.end(), smallestOnTop);
        } else if (floor > floors.front()) {
            std::pop_heap(floors.begin(), floors.end(), smallestOnTop);
            floors.back() = floor;
            std::push_heap(floors.begin(), floors.end(), smallestOnTop);
        } else {
            return;
        }
        if (floors.size() < limit_) return;
        bars_[set].store(floors.front(), std::memory_order_relaxed);
        raised_.store(true, std::memory_order_relaxed);
    }

    size_t keywords_;
    size_t limit_;
    bool bySet_;
    std::vector<std::vector<double>> floors_;
    std::unique_ptr<std::atomic<double>[]> bars_;
    std::atomic<bool> raised_{false};
};

} // namespace answer_detail

using answer_detail::ReachBars;

namespace {

// Whether a transcript whose most is `ceiling` is out of reach of `bars`:
// first against the bar of all the keywords, then, of several, against the
// bar of those its text may hold, which is judged into `scratch` only then.
bool outOfReachOf(const ReachBars& bars, double ceiling, const std::vector<Keyword>& keywords,
                  std::optional<std::string_view> parsedFrom, PresenceScratch& scratch) {
    scratch.judged = false;
    if (outOfReach(bars.bar(bars.all()), ceiling)) return true;
    if (!parsedFrom || keywords.size() < 2 || !bars.bySet()) return false;
    if (!bars.anyRaised()) return false;
    judgeEachKeyword(keywords, *parsedFrom, scratch);
    size_t held = 0;
    for (size_t k = 0; k < keywords.size(); ++k) {
        if (!scratch.ruledOut[k]) held |= size_t{1} << k;
    }
    return held == 0 || outOfReach(bars.bar(held), ceiling);
}

} // namespace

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
    const std::vector<Keyword> keywordList = keywordStems(question);
    if (keywordList.empty() || documents.empty()) return hits;

    // Evidence per transcript and keyword; a field is tokenised at most once,
    // and only when the prefilter says it may hold a keyword.
    std::vector<std::vector<TermEvidence>> evidence;
    evidence.reserve(documents.size());
    const KeywordPrefilter prefilter(keywordList);
    QueryTokenizer::KeywordCounter counter(keywordList);
    std::vector<size_t> counts;
    for (const TranscriptDocument* document : documents) {
        evidence.push_back(documentEvidence(*document, counter, prefilter, counts));
    }

    std::vector<size_t> documentFrequency(keywordList.size(), 0);
    for (const auto& perKeyword : evidence) {
        for (size_t k = 0; k < keywordList.size(); ++k) {
            if (perKeyword[k].tf > 0) ++documentFrequency[k];
        }
    }
    const std::optional<std::vector<double>> weighted = keywordWeights(documentFrequency, documents.size(), options);
    if (!weighted) return hits;
    const std::vector<double>& weights = *weighted;
    const double k = saturationOf(options);
    std::optional<SpeakerIdentity> user;
    if (options.participation) user = SpeakerIdentity{options.participation->userAliases};

    for (size_t d = 0; d < documents.size(); ++d) {
        const TranscriptDocument& document = *documents[d];
        std::vector<const TermEvidence*> matched;
        for (const TermEvidence& e : evidence[d]) {
            if (e.tf > 0) matched.push_back(&e);
        }
        if (matched.empty()) continue;
        double relevance = keywordRelevance(evidence[d], weights, k);
        relevance *= recencyFactor(document.date, options.now, options.recencyHalfLifeDays);
        if (user && !document.turns.empty() && Participation::spoke(document, *user, options.participation->minTurns)) {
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

// The scope's own apply() would copy every admitted document; rank on the
// admitted positions instead, with the same admission and lastN rules.
RankedTranscriptSearch::ScopedAnswerResult RankedTranscriptSearch::scopedAnswerRank(
    const std::vector<std::pair<std::string, TranscriptDocument>>& items, std::string_view question,
    const AnswerScope& scope, const AnswerRankOptions& options, const std::function<TranscriptDocument(size_t)>& take) {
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
        const size_t i = admitted[scored.index];
        result.hits.push_back(AnswerHit<std::string>{items[i].first, take(i), scored.matchedKeywords,
                                                     std::move(scored.match), scored.relevance});
    }
    return result;
}

RankedTranscriptSearch::ScopedAnswerResult RankedTranscriptSearch::answerRank(
    const std::vector<std::pair<std::string, TranscriptDocument>>& items, std::string_view question,
    const AnswerScope& scope, const AnswerRankOptions& options) {
    return scopedAnswerRank(items, question, scope, options, [&](size_t i) { return items[i].second; });
}

RankedTranscriptSearch::ScopedAnswerResult RankedTranscriptSearch::answerRank(
    std::vector<std::pair<std::string, TranscriptDocument>>&& items, std::string_view question,
    const AnswerScope& scope, const AnswerRankOptions& options) {
    return scopedAnswerRank(items, question, scope, options, [&](size_t i) { return std::move(items[i].second); });
}

// ---- Answer ranking as transcripts arrive --------------------------------------
//
// A transcript's evidence and factors are known when it is read; only the
// IDF weights wait for the whole folder. Every weight is positive, so a
// transcript that has, for every keyword, at least the other's saturated
// evidence, at least its recency and participation factors, and wins the tie
// on date and order, ranks above it under any weights. One beaten so by
// `limit` others can never be shown and is dropped with its document.

struct RankedTranscriptSearch::AnswerRanker::Reading::Data {
    std::vector<TermEvidence> evidence;
    bool spoke = false;
    // Set when the transcript was out of the ranker's reach when read: then
    // only which keywords it holds was read, into `present`.
    bool bounded = false;
    std::vector<bool> present;
};

struct RankedTranscriptSearch::AnswerRanker::State {
    using TextFingerprint = answer_detail::TextFingerprint;

    struct Candidate {
        std::string id;
        TranscriptDocument document;
        std::optional<std::string> text; // when set, `document` is parsed from it at the end
        // When set, `document` is parsed at the end from the text read again,
        // which must have this fingerprint.
        std::optional<TextFingerprint> reread;
        std::vector<TermEvidence> evidence;
        double recency = 1;
        bool spoke = false;
        std::string canonicalDate; // dates compare as their canonical forms
        std::string sortKey;       // startedAt, else date: the scan's order
        size_t added = 0;
        size_t beatenBy = 0;
    };

    std::vector<Keyword> keywords;
    KeywordPrefilter prefilter;
    QueryTokenizer::KeywordCounter counter;
    std::vector<size_t> counts;
    AnswerRankOptions options;
    double k = 0;
    double participationFactor = 1;
    std::optional<SpeakerIdentity> user;
    size_t limit = 0;
    Order order = Order::added;
    bool prunes = false;
    size_t added = 0;
    size_t matched = 0;
    std::vector<size_t> documentFrequency;
    // Each candidate stays where it was made: the candidates are reordered
    // and dropped for every transcript considered, and moving one would move
    // its document and evidence.
    std::vector<std::unique_ptr<Candidate>> candidates;
    // What beats() reads of a candidate, as one row: its recency, its
    // participation factor, then each keyword's tf and saturated evidence.
    // Every transcript is held against every candidate, and the candidates
    // are large and scattered, so their rows lie side by side here, in the
    // candidates' order; `row` is the transcript being considered.
    std::vector<double> standings;
    std::vector<double> row;
    // The recency factor and canonical form of each date text met: a folder
    // holds far fewer days than meetings, and both are pure functions of it.
    struct DateFacts {
        double recency = 1;
        std::string canonical;
    };
    std::unordered_map<std::string, DateFacts> dates;
    // A second prune, decided before a transcript's evidence is counted.
    // Every weight is at least 0. A transcript's relevance is at most its
    // recency, times the participation factor when it may be raised, times
    // the most saturated evidence can give (its ceiling), times the sum of
    // the weights of the keywords it holds. One that holds every keyword of
    // a set has at least its recency and factor times its least saturated
    // evidence among them (its least value) times the same sum. So a
    // transcript whose ceiling is below the bar of a set that holds every
    // keyword it may hold is beaten by `limit` others under any weights,
    // and only which keywords it holds is read of it, for their
    // frequencies. Read newest first, nearly every older transcript is so,
    // by its recency alone. Readers on other threads read the bars as they
    // stand, which are never above their final values.
    ReachBars bars;
    // The bounds hold of the computed numbers only while the products stay
    // finite and their roundings relative: past this a relevance overflows,
    // or a least value rounds among the subnormal numbers, and ties what
    // the exact numbers order. Dropping holds there: it compares each
    // factor alone, and takes a tie only as the ranking breaks it.
    bool reaches = false;
    std::vector<double> gains;
    PresenceScratch presence;
    std::vector<bool> present;

    State(std::vector<Keyword> list, const AnswerRankOptions& given, size_t shown, Order ordered)
        : keywords(std::move(list)), prefilter(keywords), counter(keywords), options(given), k(saturationOf(given)),
          limit(shown), order(ordered), documentFrequency(keywords.size(), 0), bars(keywords.size(), shown) {
        if (options.participation) {
            user = SpeakerIdentity{options.participation->userAliases};
            participationFactor = 1 + options.participation->boost;
        }
        // Dropping relies on every factor being a finite number of at least
        // 0, the gains too: a gain past the largest number times a recency of
        // 0 is no number, which ranks last.
        prunes = limit < SIZE_MAX && std::isfinite(k) && k + 1 <= 1e100 && std::isfinite(participationFactor) &&
                 participationFactor >= 1;
        reaches = prunes && (k + 1) * participationFactor <= 1e100;
    }

    const DateFacts& factsOf(const std::string& date) {
        auto known = dates.find(date);
        if (known == dates.end()) {
            DateFacts facts{recencyFactor(date, options.now, options.recencyHalfLifeDays), text::nfc(date)};
            known = dates.emplace(date, std::move(facts)).first;
        }
        return known->second;
    }

    // The ceiling of a transcript of this recency.
    double ceiling(double recency, const TranscriptDocument& document) const {
        return reachCeiling(recency, user && !document.turns.empty(), participationFactor, k);
    }

    // Offers the least values of a transcript whose evidence was counted,
    // its row's, with `factor` for who spoke.
    void offerFloors(double factor) {
        if (!reaches) return;
        gains.resize(keywords.size());
        for (size_t w = 0; w < keywords.size(); ++w) gains[w] = row[3 + 2 * w];
        bars.offer(row[0] * factor, gains);
    }

    // What considerRead() counts of a transcript out of reach.
    void countPresent(const std::vector<bool>& holds) {
        bool any = false;
        for (size_t w = 0; w < keywords.size(); ++w) {
            if (!holds[w]) continue;
            ++documentFrequency[w];
            any = true;
        }
        if (any) ++matched;
    }

    // Whether `a` comes before `b` in the ranker's order.
    bool before(const Candidate& a, const Candidate& b) const {
        if (order == Order::added) return a.added < b.added;
        if (a.sortKey != b.sortKey) return a.sortKey > b.sortKey;
        return a.id > b.id;
    }

    double gain(double tf) const { return tf > 0 ? tf * (k + 1) / (tf + k) : 0; }

    size_t rowSize() const { return 2 + 2 * keywords.size(); }
    const double* standing(size_t c) const { return standings.data() + c * rowSize(); }

    // Whether `a`, whose row is `ra`, ranks above `b`, whose row is `rb`,
    // whatever the weights turn out to be. Each keyword must give `a` at
    // least the term it gives `b` under any weight, with room for the
    // rounding of the two computations.
    bool beats(const double* ra, const Candidate& a, const double* rb, const Candidate& b) const {
        if (!(std::isfinite(ra[0]) && std::isfinite(rb[0]) && ra[0] >= rb[0])) return false;
        if (ra[1] < rb[1]) return false;
        // The evidence, cheaper to compare than the dates, is looked at first.
        for (size_t w = 0; w < keywords.size(); ++w) {
            const double tfA = ra[2 + 2 * w];
            const double tfB = rb[2 + 2 * w];
            if (!(tfB > 0) || (tfA > 0 && tfA == tfB)) continue;
            if (!(tfA > 0) || !(ra[3 + 2 * w] > rb[3 + 2 * w] * (1 + 1e-9))) return false;
        }
        return a.canonicalDate > b.canonicalDate || (a.canonicalDate == b.canonicalDate && before(a, b));
    }

    // Takes a candidate that consider() returned, with its row.
    void keep(std::unique_ptr<Candidate> candidate) {
        candidates.push_back(std::move(candidate));
        standings.insert(standings.end(), row.begin(), row.end());
    }

    // The transcript as a candidate, or nothing when it holds no keyword or
    // can never be shown; the caller stores its document. Candidates it beats
    // are counted and those beaten `limit` times dropped.
    // `parsedFrom`, when known, is the text the document was parsed from.
    std::unique_ptr<Candidate> consider(std::string id, const TranscriptDocument& document,
                                        std::optional<std::string_view> parsedFrom = std::nullopt) {
        const size_t position = added++;
        if (keywords.empty()) return nullptr;
        if (reaches &&
            outOfReachOf(bars, ceiling(factsOf(document.date).recency, document), keywords, parsedFrom, presence)) {
            documentPresenceInto(document, parsedFrom, counter, prefilter, presence, present,
                                 [&](size_t) { return document.turns.size(); });
            countPresent(present);
            return nullptr;
        }
        return considerRead(position, std::move(id), document, documentEvidence(document, counter, prefilter, counts),
                            [&] { return Participation::spoke(document, *user, options.participation->minTurns); });
    }

    // consider() of the document at `position` with its evidence read and
    // who spoke to be told by `spoke`; the evidence is taken (or, given as
    // a const reference, copied) only into a candidate.
    template <class Id, class Evidence, class Spoke>
    std::unique_ptr<Candidate> considerRead(size_t position, Id&& id, const TranscriptDocument& document,
                                            Evidence&& evidence, const Spoke& spoke) {
        bool any = false;
        for (size_t w = 0; w < keywords.size(); ++w) {
            if (!(evidence[w].tf > 0)) continue;
            ++documentFrequency[w];
            any = true;
        }
        if (!any) return nullptr;
        ++matched;
        if (limit == 0) return nullptr;

        auto made = std::make_unique<Candidate>();
        Candidate& candidate = *made;
        const DateFacts& facts = factsOf(document.date);
        candidate.recency = facts.recency;
        candidate.canonicalDate = facts.canonical;
        if (order == Order::newestFirst) candidate.sortKey = document.newestFirstKey();
        candidate.added = position;
        candidate.id = std::forward<Id>(id);
        const size_t rowLength = rowSize();
        row.assign(rowLength, 0);
        row[0] = candidate.recency;
        for (size_t w = 0; w < keywords.size(); ++w) {
            row[2 + 2 * w] = evidence[w].tf;
            row[3 + 2 * w] = gain(evidence[w].tf);
        }
        // The candidates that beat one transcript mostly beat the next too:
        // each one found is moved to the front, so the next search meets
        // `limit` of them first. Their order is not the ranking's, which
        // sorts them at the end.
        auto beatenByLimit = [&] {
            size_t beaten = 0;
            for (size_t c = 0; c < candidates.size(); ++c) {
                if (!beats(standing(c), *candidates[c], row.data(), candidate)) continue;
                if (c != beaten) {
                    std::swap(candidates[c], candidates[beaten]);
                    std::swap_ranges(standings.begin() + static_cast<std::ptrdiff_t>(c * rowLength),
                                     standings.begin() + static_cast<std::ptrdiff_t>((c + 1) * rowLength),
                                     standings.begin() + static_cast<std::ptrdiff_t>(beaten * rowLength));
                }
                if (++beaten >= limit) return true;
            }
            candidate.beatenBy = beaten;
            return false;
        };
        // Reading who spoke walks every turn: a transcript beaten even were
        // it raised is dropped without it.
        const bool mayBeRaised = user && !document.turns.empty();
        auto setSpoke = [&](bool spoke) {
            candidate.spoke = spoke;
            row[1] = spoke ? participationFactor : 1;
        };
        setSpoke(mayBeRaised);
        if (prunes && mayBeRaised && beatenByLimit()) {
            offerFloors(1); // who spoke is not read
            return nullptr;
        }
        setSpoke(mayBeRaised && spoke());
        offerFloors(row[1]);
        if (prunes) {
            if (beatenByLimit()) return nullptr;
            size_t kept = 0;
            for (size_t c = 0; c < candidates.size(); ++c) {
                if (beats(row.data(), candidate, standing(c), *candidates[c])) ++candidates[c]->beatenBy;
                if (candidates[c]->beatenBy >= limit) continue;
                if (kept != c) {
                    candidates[kept] = std::move(candidates[c]);
                    std::copy_n(standing(c), rowLength,
                                standings.begin() + static_cast<std::ptrdiff_t>(kept * rowLength));
                }
                ++kept;
            }
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end());
            standings.resize(kept * rowLength);
        }
        candidate.evidence = std::forward<Evidence>(evidence);
        // Evidence read by a Reader names the Reader's keywords.
        for (size_t w = 0; w < keywords.size(); ++w) candidate.evidence[w].keyword = &counter.needles()[w];
        return made;
    }

    // `Document` is TranscriptDocument&& or const TranscriptDocument&: a
    // kept transcript's document is moved or copied in.
    template <class Document>
    void add(std::string id, Document&& document) {
        std::unique_ptr<Candidate> candidate = consider(std::move(id), document);
        if (!candidate) return;
        candidate->document = std::forward<Document>(document);
        keep(std::move(candidate));
    }

    void add(std::string id, const TranscriptDocument& document, std::string&& text) {
        std::unique_ptr<Candidate> candidate = consider(std::move(id), document, text);
        if (!candidate) return;
        candidate->text = std::move(text);
        keep(std::move(candidate));
    }

    void addRereadable(std::string id, const TranscriptDocument& document, std::string_view text) {
        std::unique_ptr<Candidate> candidate = consider(std::move(id), document, text);
        if (!candidate) return;
        candidate->reread = TextFingerprint(text);
        keep(std::move(candidate));
    }

    // add() and addRereadable() of a document a Reader read.
    std::unique_ptr<Candidate> considerReading(std::string_view id, const TranscriptDocument& document,
                                               const Reading::Data& reading) {
        const size_t position = added++;
        if (keywords.empty()) return nullptr;
        if (reading.bounded) {
            countPresent(reading.present);
            return nullptr;
        }
        return considerRead(position, id, document, reading.evidence, [&] { return reading.spoke; });
    }

    // Nothing when a text read again is not the one added.
    std::optional<Result> finish(const ReadText* read) {
        Result result;
        result.scannedCount = static_cast<int64_t>(added);
        if (keywords.empty() || added == 0) return result;
        const std::optional<std::vector<double>> weights = keywordWeights(documentFrequency, added, options);
        if (!weights) return result;
        result.totalMatched = static_cast<int64_t>(matched);

        std::vector<double> relevance(candidates.size());
        for (size_t c = 0; c < candidates.size(); ++c) {
            relevance[c] = keywordRelevance(candidates[c]->evidence, *weights, k) * candidates[c]->recency;
            if (candidates[c]->spoke) relevance[c] *= participationFactor;
        }
        std::vector<size_t> ranked(candidates.size());
        for (size_t c = 0; c < ranked.size(); ++c) ranked[c] = c;
        auto key = [](double value) { return std::isnan(value) ? -INFINITY : value; };
        std::sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
            double ra = key(relevance[a]);
            double rb = key(relevance[b]);
            if (ra != rb) return ra > rb;
            if (candidates[a]->canonicalDate != candidates[b]->canonicalDate)
                return candidates[a]->canonicalDate > candidates[b]->canonicalDate;
            return before(*candidates[a], *candidates[b]);
        });
        if (ranked.size() > limit) ranked.resize(limit);
        for (size_t c : ranked) {
            Candidate& candidate = *candidates[c];
            if (candidate.text) MarkdownTranscriptParser::parseInto(*candidate.text, candidate.document);
            if (candidate.reread) {
                std::optional<std::string> text = read ? (*read)(candidate.id) : std::nullopt;
                if (!text || TextFingerprint(*text) != *candidate.reread ||
                    !MarkdownTranscriptParser::parseInto(*text, candidate.document)) {
                    return std::nullopt;
                }
            }
            std::vector<const TermEvidence*> found;
            for (const TermEvidence& e : candidate.evidence) {
                if (e.tf > 0) found.push_back(&e);
            }
            DocumentMatch match = documentMatch(candidate.document, found);
            result.hits.push_back(AnswerHit<std::string>{std::move(candidate.id), std::move(candidate.document),
                                                         static_cast<int64_t>(found.size()), std::move(match),
                                                         relevance[c]});
        }
        candidates.clear();
        standings.clear();
        return result;
    }
};

RankedTranscriptSearch::AnswerRanker::Reading::Reading() : data_(std::make_unique<Data>()) {}

RankedTranscriptSearch::AnswerRanker::Reading::~Reading() = default;

// The ranker's tables, made again: the prefilter and the counter keep
// buffers of their own, so no two threads may share them.
struct RankedTranscriptSearch::AnswerRanker::Reader::Tables {
    std::vector<Keyword> keywords;
    KeywordPrefilter prefilter;
    QueryTokenizer::KeywordCounter counter;
    std::vector<size_t> counts;
    std::optional<SpeakerIdentity> user;
    int64_t minTurns = 0;
    // The ranker's bars, and what its ceiling() reads, with recencies of
    // this reader's own.
    const ReachBars& bars;
    bool reaches = false;
    double k = 0;
    double participationFactor = 1;
    platform::Instant now;
    std::optional<double> halfLifeDays;
    std::unordered_map<std::string, double> recency;
    PresenceScratch presence;

    explicit Tables(const State& state)
        : keywords(state.keywords), prefilter(keywords), counter(keywords), user(state.user),
          minTurns(state.options.participation ? state.options.participation->minTurns : 0), bars(state.bars),
          reaches(state.reaches), k(state.k), participationFactor(state.participationFactor), now(state.options.now),
          halfLifeDays(state.options.recencyHalfLifeDays) {}

    double ceiling(const TranscriptDocument& document) {
        auto known = recency.find(document.date);
        if (known == recency.end())
            known = recency.emplace(document.date, recencyFactor(document.date, now, halfLifeDays)).first;
        return reachCeiling(known->second, user && !document.turns.empty(), participationFactor, k);
    }

    // Reader::read(), with the document's turns read on through `turnsUpTo`
    // as documentPresenceInto() reads them: whether there is one first, for
    // the ceiling; then, for a transcript out of reach, only as far as its
    // keywords are found; else every one.
    template <class TurnsUpTo>
    bool read(const TranscriptDocument& document, Reading::Data& data, std::optional<std::string_view> parsedFrom,
              const TurnsUpTo& turnsUpTo) {
        data.spoke = false;
        data.bounded = false;
        if (keywords.empty()) {
            data.evidence.clear();
            return false;
        }
        turnsUpTo(1);
        if (reaches && outOfReachOf(bars, ceiling(document), keywords, parsedFrom, presence)) {
            documentPresenceInto(document, parsedFrom, counter, prefilter, presence, data.present, turnsUpTo);
            data.bounded = true;
            return false;
        }
        turnsUpTo(SIZE_MAX);
        documentEvidenceInto(document, counter, prefilter, counts, data.evidence);
        const bool any =
            std::any_of(data.evidence.begin(), data.evidence.end(), [](const TermEvidence& e) { return e.tf > 0; });
        if (!any) return false;
        // The ranker asks who spoke only when the user is known and the turns are there.
        if (user && !document.turns.empty()) data.spoke = Participation::spoke(document, *user, minTurns);
        return true;
    }
};

RankedTranscriptSearch::AnswerRanker::Reader::Reader(const AnswerRanker& ranker)
    : tables_(std::make_unique<Tables>(*ranker.state_)) {}

RankedTranscriptSearch::AnswerRanker::Reader::~Reader() = default;

bool RankedTranscriptSearch::AnswerRanker::Reader::mayMatch(std::string_view text) const {
    return tables_->prefilter.mayHoldAnywhere(text);
}

bool RankedTranscriptSearch::AnswerRanker::Reader::read(const TranscriptDocument& document, Reading& reading) {
    return read(document, reading, std::nullopt);
}

bool RankedTranscriptSearch::AnswerRanker::Reader::read(const TranscriptDocument& document, Reading& reading,
                                                        std::optional<std::string_view> parsedFrom) {
    return tables_->read(document, *reading.data_, parsedFrom, [&](size_t) { return document.turns.size(); });
}

bool RankedTranscriptSearch::AnswerRanker::Reader::read(TranscriptDocument& document, Reading& reading,
                                                        std::string_view text,
                                                        MarkdownTranscriptParser::DeferredTurns& turns) {
    const bool mayBeKept =
        tables_->read(document, *reading.data_, text, [&](size_t count) { return turns.readUpTo(document, count); });
    // Only the presence walk of a transcript out of reach stops early, and
    // the ranker reads nothing of such a document: any other is left whole.
    if (!reading.data_->bounded) turns.readAll(document);
    return mayBeKept;
}

// Read newest first, most transcripts that hold a keyword are beaten at
// once: the fingerprint is made for the few kept, on the ranker's thread,
// rather than for every one on the readers'.
void RankedTranscriptSearch::AnswerRanker::addRereadable(std::string_view id, const TranscriptDocument& document,
                                                         const Reading& reading, std::string_view text) {
    std::unique_ptr<State::Candidate> candidate = state_->considerReading(id, document, *reading.data_);
    if (!candidate) return;
    candidate->reread = answer_detail::TextFingerprint(text);
    state_->keep(std::move(candidate));
}

void RankedTranscriptSearch::AnswerRanker::add(std::string_view id, const TranscriptDocument& document,
                                               const Reading& reading, std::string_view text) {
    std::unique_ptr<State::Candidate> candidate = state_->considerReading(id, document, *reading.data_);
    if (!candidate) return;
    candidate->text = std::string(text);
    state_->keep(std::move(candidate));
}

RankedTranscriptSearch::AnswerRanker::AnswerRanker(std::string_view question, const AnswerRankOptions& options,
                                                   size_t limit, Order order)
    : state_(std::make_unique<State>(keywordStems(question), options, limit, order)) {}

RankedTranscriptSearch::AnswerRanker::~AnswerRanker() = default;

void RankedTranscriptSearch::AnswerRanker::add(std::string id, TranscriptDocument&& document) {
    state_->add(std::move(id), std::move(document));
}

void RankedTranscriptSearch::AnswerRanker::add(std::string id, const TranscriptDocument& document) {
    state_->add(std::move(id), document);
}

void RankedTranscriptSearch::AnswerRanker::add(std::string id, const TranscriptDocument& document, std::string&& text) {
    state_->add(std::move(id), document, std::move(text));
}

bool RankedTranscriptSearch::AnswerRanker::mayMatch(std::string_view text) const {
    return state_->prefilter.mayHoldAnywhere(text);
}

void RankedTranscriptSearch::AnswerRanker::skip() { ++state_->added; }

void RankedTranscriptSearch::AnswerRanker::addRereadable(std::string id, const TranscriptDocument& document,
                                                         std::string_view text) {
    state_->addRereadable(std::move(id), document, text);
}

RankedTranscriptSearch::AnswerRanker::Result RankedTranscriptSearch::AnswerRanker::finish() {
    std::optional<Result> result = state_->finish(nullptr);
    return result ? std::move(*result) : Result{};
}

std::optional<RankedTranscriptSearch::AnswerRanker::Result> RankedTranscriptSearch::AnswerRanker::finish(
    const ReadText& read) {
    return state_->finish(&read);
}

} // namespace ostrel
