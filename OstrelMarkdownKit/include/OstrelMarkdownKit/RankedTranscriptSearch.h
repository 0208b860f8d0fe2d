// Searching parsed transcripts: literal term matching that ignores case and
// diacritics (with scores, matching turns and snippets cut from the original
// text), and the stemmed, IDF-weighted ranking of transcripts for a question
// with saturation, recency and the user's participation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelMarkdownKit/AnswerScope.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/SpeakerIdentity.h"
#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct RankedTranscriptSearch {
    RankedTranscriptSearch() = delete;

    // How one transcript matches.
    struct DocumentMatch {
        int64_t score = 0;                 // matchingTurns, +3 for the title, +2 for a participant
        int64_t matchingTurns = 0;         // turns whose text holds at least one term
        std::vector<std::string> snippets; // at most 3, in the order found
        bool operator==(const DocumentMatch&) const = default;
    };

    template <class ID>
    struct RankedHit {
        ID id;
        TranscriptDocument document;
        DocumentMatch match;
        bool operator==(const RankedHit&) const = default;
    };

    // Raise for meetings in which the user spoke.
    struct ParticipationBoost {
        std::vector<std::string> userAliases;
        double boost = 0;     // relevance is multiplied by 1 + boost
        int64_t minTurns = 1; // values below 1 count as 1

        static ParticipationBoost fromIdentity(const SpeakerIdentity& identity, double boost, int64_t minTurns) {
            return ParticipationBoost{identity.aliases, boost, minTurns};
        }
        bool operator==(const ParticipationBoost&) const = default;
    };

    struct AnswerRankOptions {
        bool useIDF = false;                       // also enables the unmatched-mass cut-off
        double tfSaturationK = 0;                  // a negative value counts as 0
        std::optional<double> recencyHalfLifeDays; // absent: no recency factor
        std::optional<ParticipationBoost> participation;
        double unmatchedMassLimit = 1; // 1 or more switches the cut-off off
        platform::Instant now;         // meeting ages are measured against it
    };

    template <class ID>
    struct AnswerHit {
        ID id;
        TranscriptDocument document;
        int64_t matchedKeywords = 0;
        DocumentMatch match;
        double relevance = 0;
        bool operator==(const AnswerHit&) const = default;
    };

    struct ScopedAnswerResult {
        std::vector<AnswerHit<std::string>> hits; // best first
        int64_t scannedCount = 0;                 // transcripts the scope admitted
        int64_t totalMatched() const { return static_cast<int64_t>(hits.size()); }
        bool operator==(const ScopedAnswerResult&) const = default;
    };

    static constexpr size_t excerptContext = 90;         // characters each side of a hit
    static constexpr size_t fallbackSnippetLength = 180; // characters
    static constexpr size_t maxSnippets = 3;
    static constexpr int64_t titleBonus = 3;
    static constexpr int64_t participantBonus = 2;
    static constexpr double titleTermWeight = 3.0;
    static constexpr double participantTermWeight = 2.0;
    static constexpr double secondsPerDay = 86400;

    // ---- Literal search ---------------------------------------------------

    // True when `term` occurs in `text` ignoring case and diacritics; an empty term occurs nowhere.
    static bool termMatches(std::string_view text, std::string_view term);
    // The same as QueryTokenizer::terms: white space outside double quotes
    // separates terms, a double-quoted part is one term.
    static std::vector<std::string> terms(std::optional<std::string_view> query);
    // Nothing when `terms` is empty or some term occurs in no turn, body
    // field (notes, summary, action items, key moments), title or participant.
    static std::optional<DocumentMatch> match(const TranscriptDocument& document,
                                              const std::vector<std::string>& terms);
    // How much of a match to work out: whether there is one (an empty
    // DocumentMatch), its score and matching turns, or also its snippets.
    enum class MatchDepth { presence, score, full };
    // match() up to `depth`; the fields it does not reach are left empty.
    static std::optional<DocumentMatch> match(const TranscriptDocument& document, const std::vector<std::string>& terms,
                                              MatchDepth depth);
    // Each term folded as match() folds it, for a caller that matches many
    // documents against one query and folds its terms once.
    static std::vector<std::string> foldedTerms(const std::vector<std::string>& terms);
    // match() up to `depth`, with `folded` the foldedTerms() of `terms`.
    static std::optional<DocumentMatch> match(const TranscriptDocument& document, const std::vector<std::string>& terms,
                                              const std::vector<std::string>& folded, MatchDepth depth);
    // `context` characters (grapheme clusters) each side of the byte range
    // `at`, trimmed, with "…" where the window does not reach the text's ends.
    static std::string excerpt(std::string_view text, platform::TextRange at, size_t context);
    // The excerpt around the term's first occurrence; the first 2 × context
    // characters unchanged when the text does not hold it.
    static std::string excerpt(std::string_view text, std::string_view around, size_t context);

    // The matching transcripts, highest score first; equal scores keep the given order.
    template <class ID>
    static std::vector<RankedHit<ID>> rank(const std::vector<std::pair<ID, TranscriptDocument>>& items,
                                           std::optional<std::string_view> query) {
        std::vector<RankedHit<ID>> hits;
        for (auto& [index, found] : rankIndexes(pointers(items), query)) {
            hits.push_back(RankedHit<ID>{items[index].first, items[index].second, std::move(found)});
        }
        return hits;
    }

    // ---- Answer ranking ---------------------------------------------------

    // The same as QueryTokenizer::keywords.
    static std::vector<std::string> keywords(std::string_view question);

    // Every transcript holding at least one of the question's keywords, best
    // first (relevance, then the later date text, then the given order).
    template <class ID>
    static std::vector<AnswerHit<ID>> answerRank(const std::vector<std::pair<ID, TranscriptDocument>>& items,
                                                 std::string_view question, const AnswerRankOptions& options) {
        std::vector<AnswerHit<ID>> hits;
        for (Scored& scored : answerRankIndexes(pointers(items), question, options)) {
            const auto& item = items[scored.index];
            hits.push_back(AnswerHit<ID>{item.first, item.second, scored.matchedKeywords, std::move(scored.match),
                                         scored.relevance});
        }
        return hits;
    }

    // Applies the scope first; scannedCount is the number of transcripts it admitted.
    static ScopedAnswerResult answerRank(const std::vector<std::pair<std::string, TranscriptDocument>>& items,
                                         std::string_view question, const AnswerScope& scope,
                                         const AnswerRankOptions& options);
    // The same, moving each hit's document out of `items` instead of copying it.
    static ScopedAnswerResult answerRank(std::vector<std::pair<std::string, TranscriptDocument>>&& items,
                                         std::string_view question, const AnswerScope& scope,
                                         const AnswerRankOptions& options);

    // answerRank() over transcripts handed over one at a time as they are
    // read, for a caller that shows only the best `limit` hits: a document is
    // kept only while it can still be one of them, so memory follows the
    // page rather than the folder. Equal relevance and date go to the earlier
    // transcript in the ranker's order.
    class AnswerRanker {
    public:
        enum class Order {
            added,       // the order of add()
            newestFirst, // OwnTranscriptScan's: startedAt, else date, larger first; then the larger id
        };
        struct Result {
            std::vector<AnswerHit<std::string>> hits; // the best `limit`, best first
            int64_t scannedCount = 0;                 // transcripts added
            int64_t totalMatched = 0;                 // of which held a keyword (none when the cut-off applies)
            bool operator==(const Result&) const = default;
        };

        AnswerRanker(std::string_view question, const AnswerRankOptions& options, size_t limit,
                     Order order = Order::added);
        ~AnswerRanker();
        AnswerRanker(const AnswerRanker&) = delete;
        AnswerRanker& operator=(const AnswerRanker&) = delete;

        void add(std::string id, TranscriptDocument&& document);
        // add() that copies the document only when it is kept, for a caller
        // that parses every file into one reused document.
        void add(std::string id, const TranscriptDocument& document);
        // add() for the document MarkdownTranscriptParser::parseInto() gave
        // from `text`: a kept transcript keeps the text it was moved in
        // with, one block rather than every field, and is parsed again only
        // when it is a hit.
        void add(std::string id, const TranscriptDocument& document, std::string&& text);
        // add() of that document that keeps neither it nor its text, only
        // the text's fingerprint: memory follows the page, not the texts of
        // every transcript that may still reach it. finish(read) reads the
        // hits' texts again.
        void addRereadable(std::string id, const TranscriptDocument& document, std::string_view text);
        // Whether a transcript file's text may hold some keyword. When it
        // cannot, skip() does what add() of the document parsed from it
        // would: it counts the transcript as scanned.
        bool mayMatch(std::string_view text) const;
        void skip();

        // What the ranker reads of one transcript that a Reader read apart
        // from it: the keywords' evidence and whether the user spoke, or, of
        // one out of the ranker's reach, only which keywords it holds. One
        // Reading is meant to be reused from transcript to transcript.
        class Reading {
        public:
            Reading();
            ~Reading();
            Reading(const Reading&) = delete;
            Reading& operator=(const Reading&) = delete;

        private:
            friend class AnswerRanker;
            struct Data;
            std::unique_ptr<Data> data_;
        };
        // The ranker's reading of a transcript with tables of its own, for
        // another thread than the ranker's: once made from the ranker (which
        // must outlive it), it reads none of the ranker's state but numbers
        // that only rise: what a transcript that may hold some set of the
        // keywords must be able to reach to be worth counting in full.
        class Reader {
        public:
            explicit Reader(const AnswerRanker& ranker);
            ~Reader();
            Reader(const Reader&) = delete;
            Reader& operator=(const Reader&) = delete;
            // mayMatch() of the ranker.
            bool mayMatch(std::string_view text) const;
            // What add() of `document` would read of it, into `reading`;
            // whether it may be kept, holding some keyword within the
            // ranker's reach, which then needs its text.
            bool read(const TranscriptDocument& document, Reading& reading);
            // read() of the document parsed from `text`, which it may read too.
            bool read(const TranscriptDocument& document, Reading& reading, std::optional<std::string_view> text);
            // read() of the document MarkdownTranscriptParser::
            // parseIntoDeferringTurns() gave from `text` with `turns`, which
            // reads its turns only as far as the reading needs them. It
            // reads them all but where the reading finds the transcript out
            // of the ranker's reach: of such a reading, add() and
            // addRereadable() read nothing of the document, whose turns may
            // be left partly read (readAll() before any other use).
            bool read(TranscriptDocument& document, Reading& reading, std::string_view text,
                      MarkdownTranscriptParser::DeferredTurns& turns);

        private:
            struct Tables;
            std::unique_ptr<Tables> tables_;
        };
        // addRereadable() and add(id, document, text) of a document parsed
        // from `text` whose reading a Reader made: the same ranking, the
        // evidence and text copied, and the fingerprint made, only for a
        // transcript that may be shown.
        void addRereadable(std::string_view id, const TranscriptDocument& document, const Reading& reading,
                           std::string_view text);
        void add(std::string_view id, const TranscriptDocument& document, const Reading& reading,
                 std::string_view text);
        // The hits answerRank() would give for every added transcript, cut to
        // `limit`; for a ranker given nothing rereadable (else no hits).
        Result finish();
        // finish() that reads the text of each hit added rereadable again
        // with `read` (nothing: it cannot be read). Nothing when some text
        // is not the one added, as when its file changed meanwhile: the
        // caller ranks again, keeping the texts.
        using ReadText = std::function<std::optional<std::string>(const std::string& id)>;
        std::optional<Result> finish(const ReadText& read);

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

    // 2^(-age / halfLife) for the day the date text starts with; 1 without a
    // positive half-life, for an unreadable date, and for a date after `now`.
    static double recencyFactor(std::string_view date, platform::Instant now, std::optional<double> halfLifeDays);

private:
    struct Scored {
        size_t index = 0;
        int64_t matchedKeywords = 0;
        DocumentMatch match;
        double relevance = 0;
    };

    template <class ID>
    static std::vector<const TranscriptDocument*> pointers(
        const std::vector<std::pair<ID, TranscriptDocument>>& items) {
        std::vector<const TranscriptDocument*> out;
        out.reserve(items.size());
        for (const auto& item : items) out.push_back(&item.second);
        return out;
    }

    static std::vector<std::pair<size_t, DocumentMatch>> rankIndexes(
        const std::vector<const TranscriptDocument*>& documents, std::optional<std::string_view> query);
    // The scoped ranking; `take(i)` gives item i's document for its hit.
    static ScopedAnswerResult scopedAnswerRank(const std::vector<std::pair<std::string, TranscriptDocument>>& items,
                                               std::string_view question, const AnswerScope& scope,
                                               const AnswerRankOptions& options,
                                               const std::function<TranscriptDocument(size_t)>& take);
    static std::vector<Scored> answerRankIndexes(const std::vector<const TranscriptDocument*>& documents,
                                                 std::string_view question, const AnswerRankOptions& options);
};

} // namespace ostrel
