// Fuzzes the answer ranking's shortcuts against the plain way, for any
// question and transcripts: answerRank matches the plain reference (every
// field tokenised whole, every keyword counted in its tokens), and the ranker
// fed one transcript at a time gives exactly answerRank's first hits, in the
// order they were added and in scan order, and fed the transcripts' file
// texts (in either order), or readings of them made a few files ahead (of
// documents parsed whole, or with their turns read only as far as each
// reading asks), the hits of the documents parsed from them.
//
// Input: the question, then transcripts separated by NUL bytes. A transcript
// is lines: "T:" title, "D:" date, "S:" start time, "P:" participant,
// "N:", "U:", "A:", "K:" notes, summary, action items and key moments, and
// any other line a turn, its speaker before the first ":". A control byte
// other than a tab or a line end stands for a piece of text beyond ASCII
// whose folding or word breaks are special (see spelledOut()), so that
// mutations reach the letters of many scripts in one step.
//
// Every input is ranked some sixty times over, each ranker folding its text
// anew, so an input is kept small: a few hundred bytes give every shape
// (many scripts in one word, several transcripts beaten and kept) and run
// many times faster than the long ones the mutator also grows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AnswerRankReference.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/OwnTranscriptScan.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::RankedTranscriptSearch;
using ostrel::TranscriptDocument;
using Items = std::vector<std::pair<std::string, TranscriptDocument>>;

// Past these an input is not run.
constexpr size_t kMaxInputBytes = 1024;
constexpr size_t kMaxTextBytes = 3072;    // once spelled out
constexpr size_t kMaxQuestionBytes = 256; // once spelled out
constexpr size_t kMaxTranscripts = 16;

TranscriptDocument documentOf(std::string_view chunk) {
    TranscriptDocument document;
    for (std::string_view line : ostrel::platform::text::split(chunk, "\n")) {
        std::string_view rest = line.size() >= 2 ? line.substr(2) : std::string_view();
        const std::string_view head = line.substr(0, std::min<size_t>(2, line.size()));
        if (head == "T:")
            document.title += rest;
        else if (head == "D:")
            document.date = rest;
        else if (head == "S:")
            document.startedAt = rest;
        else if (head == "P:")
            document.participants.emplace_back(rest);
        else if (head == "N:")
            document.notes += rest;
        else if (head == "U:")
            document.summary += rest;
        else if (head == "A:")
            document.actionItems += rest;
        else if (head == "K:")
            document.keyMoments += rest;
        else {
            size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                document.turns.push_back({"Me", std::string(line)});
            else
                document.turns.push_back({std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
        }
    }
    return document;
}

// Sharp s, dotted and dotless i, sigmas, ligatures, the Kelvin sign, long s,
// combining marks, joiners, a soft hyphen, a prepended mark, emoji
// sequences, fullwidth and math letters, CJK, Devanagari, Cyrillic.
std::string spelledOut(std::string_view input) {
    static constexpr std::string_view pieces[32] = {
        "",
        "\u00df",
        "\u0130",
        "\u0131",
        "\u03a3",
        "\u03c2",
        "\ufb01",
        "\ufb03",
        "\u212a",
        "", // tab
        "", // line feed
        "\u017f",
        "e\u0301",
        "", // carriage return
        "\u0301",
        "\u200d",
        "\u200c",
        "\u00ad",
        "\u0600",
        "\U0001f469\u200d\U0001f4bb",
        "\U0001f1e9\U0001f1ea",
        "\uff50\uff52\uff49\uff43\uff45",
        "\U0001d429\U0001d42b",
        "\u4f1a\u8b70",
        "\u30df\u30fc\u30c6\u30a3\u30f3\u30b0",
        "\u092c\u0948\u0920\u0915",
        "\u0928\u093f\u0930\u094d\u0923\u092f",
        "\u0431\u044e\u0434\u0436\u0435\u0442",
        "\u03a3\u039f\u03a6\u039f\u03a3",
        "Gr\u00f6\u00dfe",
        "\u1e9e",
        "\u2019s",
    };
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte >= 32 || pieces[byte].empty()) {
            out.push_back(c);
        } else {
            out.append(pieces[byte]);
        }
    }
    return out;
}

std::vector<RankedTranscriptSearch::AnswerHit<std::string>> firstOf(
    std::vector<RankedTranscriptSearch::AnswerHit<std::string>> hits, size_t limit) {
    if (hits.size() > limit) hits.resize(limit);
    return hits;
}

// A relevance that is no number (a gain past the largest number times a
// recency of 0) equals nothing, itself included, and is ranked last: hits
// are compared with it as a number no relevance is.
std::vector<RankedTranscriptSearch::AnswerHit<std::string>> numbered(
    std::vector<RankedTranscriptSearch::AnswerHit<std::string>> hits) {
    for (auto& hit : hits) {
        if (std::isnan(hit.relevance)) hit.relevance = -1;
    }
    return hits;
}

RankedTranscriptSearch::AnswerRanker::Result numbered(RankedTranscriptSearch::AnswerRanker::Result result) {
    result.hits = numbered(std::move(result.hits));
    return result;
}

std::optional<RankedTranscriptSearch::AnswerRanker::Result> numbered(
    std::optional<RankedTranscriptSearch::AnswerRanker::Result> result) {
    if (result) result = numbered(std::move(*result));
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace text = ostrel::platform::text;
    if (size > kMaxInputBytes) return 0;
    // Transcripts are read as valid UTF-8, and questions arrive as text.
    const std::string input = text::repairUTF8(spelledOut(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (input.size() > kMaxTextBytes) return 0;
    const std::vector<std::string> parts = text::split(input, std::string_view("\0", 1));
    if (parts.empty() || parts[0].size() > kMaxQuestionBytes) return 0;
    const std::string& question = parts[0];
    Items items;
    for (size_t i = 1; i < parts.size() && i <= kMaxTranscripts; ++i) {
        items.emplace_back("m" + std::to_string(i % 7) + "-" + std::to_string(i), documentOf(parts[i]));
    }

    RankedTranscriptSearch::AnswerRankOptions plain;
    plain.useIDF = true;
    plain.tfSaturationK = 1.5;
    const auto fast = RankedTranscriptSearch::answerRank(items, question, ostrel::AnswerScope::all(), plain);
    const auto expected = ostrel::testing::referenceAnswerRank(items, question, plain.tfSaturationK);
    if (fast.hits.size() != expected.size()) std::abort();
    for (const auto& hit : fast.hits) {
        const ostrel::testing::ReferenceAnswerHit* found = nullptr;
        for (const auto& e : expected) {
            if (e.id == hit.id) found = &e;
        }
        if (found == nullptr || found->matchedKeywords != hit.matchedKeywords ||
            found->matchingTurns != hit.match.matchingTurns || found->score != hit.match.score ||
            !(std::fabs(found->relevance - hit.relevance) <= 1e-9 * std::max(1.0, std::fabs(found->relevance)))) {
            std::abort();
        }
    }

    // Every factor the ranker's dropping has to respect.
    RankedTranscriptSearch::AnswerRankOptions full = plain;
    full.recencyHalfLifeDays = 20;
    full.participation = RankedTranscriptSearch::ParticipationBoost{{"Me", "You"}, 0.6, 2};
    full.unmatchedMassLimit = 0.5;
    full.now = ostrel::platform::Calendar::utc().date(2026, 6, 1).value();
    // Factors at the edges of the numbers, one set an input, picked by its
    // size: no saturation or saturation past the largest number, recencies
    // that underflow, boosts that overflow or scale subnormal recencies.
    RankedTranscriptSearch::AnswerRankOptions edge = full;
    switch (size % 6) {
        case 0: edge.tfSaturationK = 0; break;
        case 1:
            edge.tfSaturationK = 1e308;
            edge.recencyHalfLifeDays = 1;
            edge.participation.reset();
            break;
        case 2:
            edge.tfSaturationK = 1.9;
            edge.recencyHalfLifeDays = 1;
            edge.participation->boost = 1e300;
            break;
        case 3:
            edge.tfSaturationK = -1;
            edge.recencyHalfLifeDays = 1000;
            edge.participation->boost = 1e308;
            edge.useIDF = false;
            break;
        case 4: edge.recencyHalfLifeDays = 1e-3; break;
        default:
            edge.tfSaturationK = 40;
            edge.recencyHalfLifeDays = 2;
            edge.participation->boost = 1e6;
            edge.unmatchedMassLimit = 0.3;
            break;
    }
    Items scanOrder = items;
    ostrel::OwnTranscriptScan::sortNewestFirst(scanOrder);
    // The transcripts as the files a scan reads, and what it parses from them.
    std::vector<std::string> files;
    Items parsed;
    std::map<std::string, size_t> fileOf;
    for (const auto& [id, document] : items) {
        std::string file = ostrel::testing::transcriptMarkdown(document);
        std::optional<TranscriptDocument> read = ostrel::MarkdownTranscriptParser::parse(file);
        if (!read) std::abort();
        fileOf[id] = files.size();
        files.push_back(std::move(file));
        parsed.emplace_back(id, std::move(*read));
    }
    const auto readFile = [&](const std::string& id) -> std::optional<std::string> { return files[fileOf.at(id)]; };
    for (const auto* options : {&plain, &full, &edge}) {
        const auto byAdded = RankedTranscriptSearch::answerRank(items, question, ostrel::AnswerScope::all(), *options);
        const auto byScan =
            RankedTranscriptSearch::answerRank(scanOrder, question, ostrel::AnswerScope::all(), *options);
        // The factors at the edges are ranked for one page size, as each
        // input is ranked many times already.
        const size_t firstLimit = options == &edge ? 1 : 2;
        for (size_t limit : {size_t{1}, size_t{2}, size_t{5}}) {
            if (options == &edge && limit != firstLimit) continue;
            using Ranker = RankedTranscriptSearch::AnswerRanker;
            Ranker added(question, *options, limit);
            Ranker newest(question, *options, limit, Ranker::Order::newestFirst);
            for (const auto& [id, document] : items) {
                added.add(id, TranscriptDocument(document));
                newest.add(id, TranscriptDocument(document));
            }
            const Ranker::Result a = added.finish();
            const Ranker::Result b = newest.finish();
            if (numbered(a.hits) != numbered(firstOf(byAdded.hits, limit)) ||
                numbered(b.hits) != numbered(firstOf(byScan.hits, limit)))
                std::abort();
            if (a.totalMatched != byAdded.totalMatched() || b.totalMatched != byAdded.totalMatched()) std::abort();
            if (a.scannedCount != byAdded.scannedCount || b.scannedCount != byAdded.scannedCount) std::abort();

            // Fed file texts: those that cannot hold a keyword skipped, the
            // others kept as texts or fingerprints, the same as their
            // documents; the fingerprints from the last file to the first, as
            // the answer walk reads a folder's names.
            Ranker documents(question, *options, limit, Ranker::Order::newestFirst);
            Ranker texts(question, *options, limit, Ranker::Order::newestFirst);
            Ranker fingerprints(question, *options, limit, Ranker::Order::newestFirst);
            for (size_t i = 0; i < files.size(); ++i) {
                const auto& [id, document] = parsed[i];
                documents.add(id, document);
                if (!texts.mayMatch(files[i])) {
                    texts.skip();
                    continue;
                }
                texts.add(id, document, std::string(files[i]));
            }
            for (size_t i = files.size(); i-- > 0;) {
                if (!fingerprints.mayMatch(files[i])) {
                    fingerprints.skip();
                    continue;
                }
                fingerprints.addRereadable(parsed[i].first, parsed[i].second, files[i]);
            }
            const Ranker::Result fromDocuments = documents.finish();
            const std::optional<Ranker::Result> fromFingerprints = fingerprints.finish(readFile);
            if (numbered(texts.finish()) != numbered(fromDocuments) ||
                numbered(fromFingerprints) != numbered(fromDocuments))
                std::abort();
            // Read apart, as the scan's workers read: each file a few ahead
            // of the ranker, so against the ranker as it stood then. For one
            // page size only, as every input is ranked many times already.
            if (limit != firstLimit) continue;
            Ranker apart(question, *options, limit, Ranker::Order::newestFirst);
            Ranker::Reader reader(apart);
            constexpr size_t ahead = 3;
            std::vector<Ranker::Reading> readings(ahead + 1);
            std::vector<bool> readable(files.size());
            auto readOne = [&](size_t n) {
                const size_t i = files.size() - 1 - n;
                readable[i] = reader.mayMatch(files[i]);
                if (readable[i]) reader.read(parsed[i].second, readings[n % readings.size()], files[i]);
            };
            for (size_t n = 0; n < ahead && n < files.size(); ++n) readOne(n);
            for (size_t n = 0; n < files.size(); ++n) {
                if (n + ahead < files.size()) readOne(n + ahead);
                const size_t i = files.size() - 1 - n;
                if (!readable[i]) {
                    apart.skip();
                    continue;
                }
                apart.addRereadable(parsed[i].first, parsed[i].second, readings[n % readings.size()], files[i]);
            }
            if (numbered(apart.finish(readFile)) != numbered(fromDocuments)) std::abort();
            // The same, each file parsed again into its slot's document with
            // its turns read only as far as its reading asks, as the workers
            // parse, and that document added.
            Ranker deferring(question, *options, limit, Ranker::Order::newestFirst);
            Ranker::Reader deferringReader(deferring);
            std::vector<ostrel::TranscriptDocument> slots(ahead + 1);
            std::vector<ostrel::MarkdownTranscriptParser::DeferredTurns> slotTurns(ahead + 1);
            auto readDeferring = [&](size_t n) {
                const size_t i = files.size() - 1 - n;
                const size_t slot = n % readings.size();
                if (!readable[i]) return;
                if (!ostrel::MarkdownTranscriptParser::parseIntoDeferringTurns(files[i], slots[slot], slotTurns[slot]))
                    std::abort();
                deferringReader.read(slots[slot], readings[slot], files[i], slotTurns[slot]);
            };
            for (size_t n = 0; n < ahead && n < files.size(); ++n) readDeferring(n);
            for (size_t n = 0; n < files.size(); ++n) {
                if (n + ahead < files.size()) readDeferring(n + ahead);
                const size_t i = files.size() - 1 - n;
                if (!readable[i]) {
                    deferring.skip();
                    continue;
                }
                const size_t slot = n % readings.size();
                deferring.addRereadable(parsed[i].first, slots[slot], readings[slot], files[i]);
            }
            if (numbered(deferring.finish(readFile)) != numbered(fromDocuments)) std::abort();
        }
    }
    return 0;
}
