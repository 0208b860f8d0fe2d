// answer: check the question, find and scan the folder, then read a skill ask
// or plan, rank and cite a plain one. The envelope is the only output of a
// plain ask; a skill ask's lines come first unless --json.
#include "OstrelCLI/AnswerCommand.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "OstrelAnswerKit/AskContext.h"
#include "OstrelAnswerKit/AskIntentRouter.h"
#include "OstrelAnswerKit/ExtractiveFloor.h"
#include "OstrelAnswerKit/SkillRequestReader.h"
#include "OstrelCLI/AnswerFolderResolver.h"
#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelMarkdownKit/AnswerScope.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelMarkdownKit/ScopingPolicy.h"
#include "OstrelMarkdownKit/TimeScopeParser.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/OpenFolder.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Threads.h"
#include "OstrelPlatform/Time.h"
#include "OstrelPlatform/UTF8.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;
using platform::json::putOptional;
namespace text = platform::text;

namespace {

using Item = OwnTranscriptScan::Item;
using Hit = RankedTranscriptSearch::AnswerHit<std::string>;

constexpr const char* commandName = "ostrel-cli answer";
constexpr int64_t snippetCap = 8;
constexpr int64_t commitmentCap = 12;

// How a plain ask ranks. A keyword's count saturates: said once it counts
// its weight, three times 1.67 of it, ten times 2.17, so a meeting that
// repeats one word cannot outrank one that covers the whole question.
constexpr double termSaturationK = 1.5;
// Asks are mostly about the user's own meetings: one the user spoke in
// ranks 1.6 times as high.
constexpr double participationBoost = 0.6;
// Two substantive turns, not one passing remark, count as having spoken.
constexpr int64_t participationMinTurns = 2;
// When more than half the keywords' weight lies in words no transcript holds,
// the question is about something not on file: citing nothing beats citing
// meetings that share only its common words.
constexpr double unmatchedMassLimit = 0.5;

Json stringArray(const std::vector<std::string>& values) {
    Json array = Json::array();
    for (const auto& value : values) array.push_back(value);
    return array;
}

bool listsWhenNothingMatches(AskIntent intent) {
    return intent == AskIntent::plan || intent == AskIntent::myCommitments || intent == AskIntent::owedToMe;
}

// The order of that listing: the larger date first, then scan order. It is
// not scan order itself, which goes by startedAt: a meeting whose start falls
// on another day than its date, or that has no date, lists by its date.
bool listsBefore(const std::string& idA, const TranscriptDocument& a, const std::string& idB,
                 const TranscriptDocument& b) {
    if (a.date != b.date) return a.date > b.date;
    return OwnTranscriptScan::scansBefore(idA, a, idB, b);
}

// The folder's own transcripts in scan order as the records a skill ask
// reads: front matter alone, and of it only what a record keeps.
std::vector<AskMeeting> scanMeetings(const std::string& folder, const std::string& memoryFolderName) {
    std::vector<AskMeeting> pool;
    // parseFrontMatter gives nothing exactly when parse does.
    OwnTranscriptScan::forEachFrontMatter(folder, memoryFolderName, platform::threads::scanThreadCount(),
                                          [&](const std::string& entryPath, TranscriptDocument&& document) {
                                              pool.emplace_back(platform::path::standardized(entryPath), document,
                                                                folder);
                                          });
    // The scan's order, from what the records keep.
    std::stable_sort(pool.begin(), pool.end(), [](const AskMeeting& a, const AskMeeting& b) {
        return OwnTranscriptScan::scansBefore(a.start.empty() ? a.date : a.start, a.id,
                                              b.start.empty() ? b.date : b.start, b.id);
    });
    // The count is only known once the walk is done; growth by doubling can
    // leave close to half the records' room unused for the whole ask.
    pool.shrink_to_fit();
    return pool;
}

void runSkillAsk(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io, const std::string& question,
                 const SkillRequestReader::Split& split, const std::vector<AskMeeting>& pool,
                 const std::optional<std::string>& userName, platform::Instant now,
                 const platform::Calendar& calendar) {
    AskViewContext view;
    view.place = AskPlace::recent;
    view.today = AskContext::day(now, calendar);
    AskRead read = AskContext::read(question, view, pool, AnswerScope::all(), {}, userName.value_or(""), std::nullopt,
                                    now, calendar);

    AnswerCommand::SkillReadPayload payload;
    payload.question = question;
    payload.skill = split.command;
    payload.request = split.request;
    payload.named = read.named();
    payload.phrases = read.phrases;
    payload.person = read.person;
    payload.unmatched = read.unmatched;
    payload.saidBack = read.saidBack();
    payload.statement = read.statement;
    // The pool by id, made once: the material may name every meeting of it.
    // The first meeting of an id is the one listed.
    std::unordered_map<std::string_view, const AskMeeting*> byId;
    byId.reserve(pool.size());
    for (const AskMeeting& meeting : pool) byId.emplace(meeting.id, &meeting);
    for (const auto& id : read.material) {
        if (const auto found = byId.find(id); found != byId.end())
            payload.meetings.push_back({found->second->id, found->second->title, found->second->date});
    }

    if (!parsed.flag("json")) {
        std::string lines = "/" + printedField(split.command) + "  " +
                            (payload.named ? "the ask names what to read" : "where you are decides") + "\n";
        if (payload.saidBack) lines += printedField(*payload.saidBack) + "\n";
        for (const auto& meeting : payload.meetings) {
            lines += printedField(meeting.date) + "  " + printedField(meeting.title) + "  " +
                     printedField(meeting.path) + "\n";
        }
        if (payload.meetings.empty() && !payload.saidBack) lines += "no meetings on file to read\n";
        io.out.write(lines);
    }
    emitSuccess(io, commandName, payload.toJson(), context.databaseURL);
}

// What a plain ask shows: its hits cut to the page, or, when nothing matches
// and the intent lists, the newest admitted meetings.
struct RankedAsk {
    std::vector<Hit> hits;
    int64_t scannedCount = 0;
    int64_t totalMatched = 0;
};

// What rankLastMeetings() makes of each file on a worker of the scan: its id
// and front matter, and whether the scope admits it, each slot's buffers
// reused from file to file.
class LastMeetingsWorker final : public OwnTranscriptScan::Worker {
public:
    struct Made {
        bool admitted = false;
        std::string id;
        std::optional<TranscriptDocument> head;
        // The speaker filter's reading of the turns.
        TranscriptDocument document;
    };
    std::array<Made, OwnTranscriptScan::slotsPerWorker> made;

    explicit LastMeetingsWorker(const AnswerScope& scope) : scope_(scope) {}

    bool prepare(size_t slot, const std::string& path, std::string& text) override {
        Made& m = made[slot];
        m.admitted = false;
        m.head = MarkdownTranscriptParser::parseFrontMatter(text);
        if (!m.head) return false;
        m.id = platform::path::standardized(path);
        if (scope_.speaker) {
            if (!MarkdownTranscriptParser::parseInto(text, m.document) || !scope_.admits(m.id, m.document))
                return false;
        } else if (!scope_.admits(m.id, *m.head)) {
            return false;
        }
        m.admitted = true;
        // Whether it is kept depends on the files before it: the caller
        // copies the text only when it is.
        return true;
    }

private:
    const AnswerScope& scope_;
};

// The hits a scope cut to its last N meetings gives: which N remain is only
// known once the whole folder is in scan order, so the first N admitted so
// far are kept with their texts as the folder is read (their front matter
// orders them; the speaker filter alone reads the turns), and only the N
// that remain are parsed in full.
RankedAsk rankLastMeetings(const std::string& folder, const std::string& memoryFolderName, std::string_view question,
                           const AnswerScope& scope, const RankedTranscriptSearch::AnswerRankOptions& options,
                           size_t cut, bool lists) {
    const size_t limit = *scope.lastN <= 0 ? 0 : static_cast<size_t>(*scope.lastN);
    struct Kept {
        Item head; // the id and the front matter
        std::string text;
    };
    std::vector<Kept> kept;
    auto scanOrder = [](const Kept& a, const Kept& b) {
        return OwnTranscriptScan::scansBefore(a.head.first, a.head.second, b.head.first, b.head.second);
    };
    // Sorting and cutting once the list doubles keeps it short at little cost.
    auto cutToLimit = [&] {
        std::sort(kept.begin(), kept.end(), scanOrder);
        if (kept.size() > limit) kept.resize(limit);
    };
    if (const size_t threads = platform::threads::scanThreadCount(); limit > 0 && threads > 1) {
        // The same steps as below, each file's front matter and scope made
        // on the workers, the list kept here in walk order. Once it has been
        // cut to N, a meeting that comes after the last of them can never be
        // among the N: it is passed over before its text is copied (the slot
        // keeps its own). Which N remain hangs on no order of reading, and
        // transcripts are named by their dates: read from the last name to
        // the first, the newest come first and most files are passed over.
        bool full = false;
        auto take = [&](OwnTranscriptScan::Worker& worker, size_t slot, const std::string&, std::string& text) {
            const LastMeetingsWorker::Made& made = static_cast<LastMeetingsWorker&>(worker).made[slot];
            if (!made.admitted) return;
            if (full) {
                const Item& last = kept[limit - 1].head;
                if (!OwnTranscriptScan::scansBefore(made.id, *made.head, last.first, last.second)) return;
            }
            kept.push_back(Kept{Item{made.id, *made.head}, text});
            if (kept.size() >= 2 * limit) {
                cutToLimit();
                full = true;
            }
        };
        OwnTranscriptScan::forEachOnThreads(
            folder, memoryFolderName, threads, [&] { return std::make_unique<LastMeetingsWorker>(scope); }, take,
            OwnTranscriptScan::UTF8Names::wholePath, false, platform::WalkOrder::byNameDescending);
        cutToLimit();
    } else if (limit > 0) {
        OwnTranscriptScan::forEach(folder, memoryFolderName, [&](const std::string& entryPath, std::string&& text) {
            std::optional<TranscriptDocument> head = MarkdownTranscriptParser::parseFrontMatter(text);
            if (!head) return;
            std::string id = platform::path::standardized(entryPath);
            if (scope.speaker) {
                std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(text);
                if (!document || !scope.admits(id, *document)) return;
            } else if (!scope.admits(id, *head)) {
                return;
            }
            kept.push_back(Kept{Item{std::move(id), std::move(*head)}, std::move(text)});
            if (kept.size() >= 2 * limit) cutToLimit();
        });
        cutToLimit();
    }
    std::vector<Item> documents;
    documents.reserve(kept.size());
    for (Kept& meeting : kept) {
        std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(meeting.text);
        if (document) documents.emplace_back(std::move(meeting.head.first), std::move(*document));
    }
    kept.clear();
    // At most N hits, so copying their documents costs little.
    RankedTranscriptSearch::ScopedAnswerResult ranked =
        RankedTranscriptSearch::answerRank(documents, question, scope, options);
    RankedAsk result;
    result.scannedCount = ranked.scannedCount;
    result.totalMatched = ranked.totalMatched();
    result.hits = std::move(ranked.hits);
    if (result.hits.size() > cut) result.hits.resize(cut);
    if (result.hits.empty() && lists) {
        const std::vector<Item> admitted = AnswerScope::apply(scope, documents);
        std::vector<const Item*> newest;
        for (const Item& item : admitted) newest.push_back(&item);
        // `admitted` is in scan order, which breaks the ties between equal dates.
        std::stable_sort(newest.begin(), newest.end(), [](const Item* a, const Item* b) {
            return listsBefore(a->first, a->second, b->first, b->second);
        });
        if (newest.size() > cut) newest.resize(cut);
        for (const Item* item : newest) result.hits.push_back(Hit{item->first, item->second, 0, {}, 0});
        result.totalMatched = static_cast<int64_t>(admitted.size());
    }
    return result;
}

// The text of a meeting the scan read, read again the way the scan reads a
// linked one: through its checked place inside the folder.
std::optional<std::string> readAgain(const std::string& folder, const std::string& memoryFolderName,
                                     const std::string& id) {
    std::optional<std::string> target = OwnTranscriptScan::resolveInside(folder, id, memoryFolderName);
    if (!target) return std::nullopt;
    // No link followed on the checked path: a folder swapped for a link
    // since the check is refused, not followed.
    platform::FileRead read = platform::readUTF8NoLinks(*target, platform::readBound::transcript);
    if (!read.ok()) return std::nullopt;
    return std::move(read.contents);
}

// What rankAsRead() makes of each file on a worker of the scan: its id, its
// front matter or document, and the ranker's reading of it, each slot's
// buffers reused from file to file.
class RankWorker final : public OwnTranscriptScan::Worker {
public:
    using Ranker = RankedTranscriptSearch::AnswerRanker;
    enum class Outcome {
        none,    // not counted: unparsed, or outside the scope
        skipped, // counted unparsed, as it cannot hold a keyword
        added,   // parsed and read
    };
    struct Made {
        Outcome outcome = Outcome::none;
        std::string id;
        std::optional<TranscriptDocument> head;
        // Whole but for a transcript out of the ranker's reach that nothing
        // lists: the ranker reads nothing of it, and its turns are read only
        // as far as the reading needed.
        TranscriptDocument document;
        MarkdownTranscriptParser::DeferredTurns turns;
        Ranker::Reading reading;
    };
    std::array<Made, OwnTranscriptScan::slotsPerWorker> made;

    RankWorker(const Ranker& ranker, const AnswerScope& scope, bool lists)
        : reader_(ranker), scope_(scope), lists_(lists) {}

    bool prepare(size_t slot, const std::string& path, std::string& text) override {
        Made& m = made[slot];
        m.outcome = Outcome::none;
        m.head.reset();
        // The name is made only for a transcript something reads it of.
        m.id.clear();
        auto name = [&] {
            if (m.id.empty()) m.id = platform::path::standardized(path);
        };
        if (!scope_.isAll()) {
            name();
            m.head = MarkdownTranscriptParser::parseFrontMatter(text);
            if (!m.head || (!scope_.speaker && !scope_.admits(m.id, *m.head))) return false;
        }
        if (!scope_.speaker && !reader_.mayMatch(text)) {
            // Of one that cannot match and lists nowhere, only whether it
            // parses is needed, for the count of those scanned.
            if (!lists_) {
                if (!m.head && !MarkdownTranscriptParser::parses(text)) return false;
                m.outcome = Outcome::skipped;
                return false;
            }
            name();
            if (!m.head) m.head = MarkdownTranscriptParser::parseFrontMatter(text);
            if (!m.head) return false;
            m.outcome = Outcome::skipped;
            // Whether it lists depends on the files before it: the caller
            // parses it only when it does.
            return true;
        }
        name();
        if (!MarkdownTranscriptParser::parseIntoDeferringTurns(text, m.document, m.turns)) return false;
        if (!scope_.isAll()) {
            // The speaker filter alone reads the turns.
            if (scope_.speaker) m.turns.readAll(m.document);
            if (!scope_.admits(m.id, m.document)) return false;
        }
        const bool mayBeKept = reader_.read(m.document, m.reading, text, m.turns);
        // A listing keeps the document as it stands.
        if (lists_) m.turns.readAll(m.document);
        m.outcome = Outcome::added;
        // The ranker copies a kept one's text, or makes its fingerprint.
        return mayBeKept;
    }

private:
    Ranker::Reader reader_;
    const AnswerScope& scope_;
    bool lists_;
};

// Any other scope is decided by each meeting alone, so each is ranked as it
// is read and only the meetings that can still be shown are kept. Those are
// kept as fingerprints of their texts, and the hits read again at the end;
// should one have changed meanwhile, the folder is ranked again keeping the
// texts themselves (`keepTexts`).
RankedAsk rankAsRead(const std::string& folder, const std::string& memoryFolderName, std::string_view question,
                     const AnswerScope& scope, const RankedTranscriptSearch::AnswerRankOptions& options, size_t cut,
                     bool lists, bool keepTexts = false) {
    using Ranker = RankedTranscriptSearch::AnswerRanker;
    Ranker ranker(question, options, cut, Ranker::Order::newestFirst);
    // The first admitted meetings in listing order, for an ask that lists
    // when nothing matches.
    std::vector<Item> newest;
    // The listing's order reads front matter alone.
    auto listingPlace = [&](const std::string& id, const TranscriptDocument& document) {
        size_t at = newest.size();
        while (at > 0 && listsBefore(id, document, newest[at - 1].first, newest[at - 1].second)) --at;
        return at;
    };
    auto list = [&](size_t at, const std::string& id, const TranscriptDocument& document) {
        newest.insert(newest.begin() + static_cast<std::ptrdiff_t>(at), Item{id, document});
        if (newest.size() > cut) newest.pop_back();
    };
    // Every file is parsed into this one document.
    TranscriptDocument document;
    if (const size_t threads = platform::threads::scanThreadCount(); threads > 1) {
        // The same steps as below, the part each file decides alone made on
        // the workers, the part that depends on the files before it here, in
        // walk order.
        auto take = [&](OwnTranscriptScan::Worker& worker, size_t slot, const std::string&, std::string& text) {
            const RankWorker::Made& made = static_cast<RankWorker&>(worker).made[slot];
            if (made.outcome == RankWorker::Outcome::none) return;
            if (made.outcome == RankWorker::Outcome::skipped) {
                if (lists) {
                    const size_t at = listingPlace(made.id, *made.head);
                    if (at < cut && MarkdownTranscriptParser::parseInto(text, document)) list(at, made.id, document);
                }
                ranker.skip();
                return;
            }
            if (lists) {
                const size_t at = listingPlace(made.id, made.document);
                if (at < cut) list(at, made.id, made.document);
            }
            if (keepTexts) {
                ranker.add(made.id, made.document, made.reading, text);
            } else {
                ranker.addRereadable(made.id, made.document, made.reading, text);
            }
        };
        OwnTranscriptScan::forEachOnThreads(
            folder, memoryFolderName, threads, [&] { return std::make_unique<RankWorker>(ranker, scope, lists); }, take,
            OwnTranscriptScan::UTF8Names::wholePath, false, platform::WalkOrder::byNameDescending);
    } else {
        auto each = [&](const std::string& entryPath, std::string&& text) {
            // The name is made only for a transcript something reads it of.
            std::string id;
            auto name = [&] {
                if (id.empty()) id = platform::path::standardized(entryPath);
            };
            std::optional<TranscriptDocument> head;
            if (!scope.isAll()) {
                name();
                // Scopes test front matter only, but for the speaker filter, which reads the turns.
                head = MarkdownTranscriptParser::parseFrontMatter(text);
                if (!head || (!scope.speaker && !scope.admits(id, *head))) return;
            }
            // A transcript that cannot hold a keyword is counted unparsed: its
            // front matter says whether it parses at all, and where it lists.
            if (!scope.speaker && !ranker.mayMatch(text)) {
                if (!lists) {
                    if (head || MarkdownTranscriptParser::parses(text)) ranker.skip();
                    return;
                }
                if (!head) head = MarkdownTranscriptParser::parseFrontMatter(text);
                if (!head) return;
                name();
                const size_t at = listingPlace(id, *head);
                if (at < cut && MarkdownTranscriptParser::parseInto(text, document)) list(at, id, document);
                ranker.skip();
                return;
            }
            if (!MarkdownTranscriptParser::parseInto(text, document)) return;
            name();
            if (!scope.isAll() && !scope.admits(id, document)) return;
            if (lists) {
                const size_t at = listingPlace(id, document);
                if (at < cut) list(at, id, document);
            }
            if (keepTexts) {
                ranker.add(std::move(id), document, std::move(text));
            } else {
                ranker.addRereadable(std::move(id), document, text);
            }
        };
        // What is shown hangs on no order of reading, and transcripts are named
        // by their dates: read from the last name to the first, the newest come
        // first, and most older ones are beaten at once by those already read,
        // costing neither a fingerprint nor a place among the candidates.
        OwnTranscriptScan::forEach(folder, memoryFolderName, each, OwnTranscriptScan::UTF8Names::wholePath, {},
                                   platform::WalkOrder::byNameDescending);
    }
    std::optional<Ranker::Result> finished =
        ranker.finish([&](const std::string& id) { return readAgain(folder, memoryFolderName, id); });
    if (!finished) return rankAsRead(folder, memoryFolderName, question, scope, options, cut, lists, true);
    Ranker::Result& ranked = *finished;
    RankedAsk result;
    result.scannedCount = ranked.scannedCount;
    result.totalMatched = ranked.totalMatched;
    result.hits = std::move(ranked.hits);
    if (result.hits.empty() && lists) {
        for (Item& item : newest) result.hits.push_back(Hit{item.first, std::move(item.second), 0, {}, 0});
        result.totalMatched = ranked.scannedCount;
    }
    return result;
}

void runPlainAsk(const CLIContext& context, CommandIO& io, const std::string& question, int64_t limit,
                 const std::string& folder, const std::string& memoryFolderName,
                 const std::optional<std::string>& userName, platform::Instant now,
                 const platform::Calendar& calendar) {
    TimeScopeParser::Parse timeScope = TimeScopeParser::parse(question, now, calendar);
    AskPlan plan = AskIntentRouter::route(timeScope.strippedQuestion, timeScope.horizonDays, !timeScope.scope.isAll());

    AnswerCommand::AnswerPayload payload;
    payload.question = question;
    payload.intent = std::string(rawValue(plan.intent));
    payload.tier = std::string(rawValue(plan.tier));
    payload.shape = std::string(rawValue(plan.shape));
    payload.horizonDays = timeScope.horizonDays;

    AnswerScope scope = timeScope.scope;
    if (plan.windowDays >= 1) {
        ScopingPolicy::Window window = ScopingPolicy::windowOfDays(plan.windowDays, now, calendar);
        scope = timeScope.scope.merging(window.scope());
        payload.window = AnswerCommand::Window{window.from, window.to, window.days};
    }

    std::vector<std::string> aliases;
    if (userName && !userName->empty()) aliases.push_back(*userName);
    aliases.emplace_back("Me");
    aliases.emplace_back("You");

    RankedTranscriptSearch::AnswerRankOptions options;
    options.useIDF = true;
    options.tfSaturationK = termSaturationK;
    options.recencyHalfLifeDays = static_cast<double>(plan.recencyHalfLifeDays);
    if (plan.participation) {
        options.participation =
            RankedTranscriptSearch::ParticipationBoost{aliases, participationBoost, participationMinTurns};
    }
    options.unmatchedMassLimit = unmatchedMassLimit;
    options.now = now;

    payload.keywords = QueryTokenizer::keywords(timeScope.strippedQuestion);
    const size_t cut = static_cast<size_t>(std::max<int64_t>(limit, 1));
    const bool lists = listsWhenNothingMatches(plan.intent);
    RankedAsk ranked =
        scope.lastN ? rankLastMeetings(folder, memoryFolderName, timeScope.strippedQuestion, scope, options, cut, lists)
                    : rankAsRead(folder, memoryFolderName, timeScope.strippedQuestion, scope, options, cut, lists);
    payload.scannedCount = ranked.scannedCount;
    payload.totalMatched = ranked.totalMatched;
    const std::vector<Hit>& hits = ranked.hits;

    for (const Hit& hit : hits) {
        payload.sources.push_back({hit.id, hit.document.title, hit.document.date, hit.document.participants,
                                   hit.matchedKeywords, hit.match.snippets});
    }

    if (hits.empty()) {
        payload.note = AnswerCommand::noSourceNote;
    } else if (plan.shape == AnswerShape::prose) {
        payload.note = AnswerCommand::proseNote;
    } else {
        std::vector<RetrievedCitation> citations;
        // The floor quotes only the documents its citations name, in scan order.
        std::vector<Item> quoted;
        for (const Hit& hit : hits) {
            citations.push_back(
                {hit.id, hit.document.title, hit.document.date, hit.document.participants, hit.match.snippets});
            quoted.emplace_back(hit.id, hit.document);
        }
        OwnTranscriptScan::sortNewestFirst(quoted);
        ExtractiveFloor floor(aliases, quoted, snippetCap, commitmentCap);
        payload.floor = floor.markdown(citations, plan.shape, plan.intent);
    }
    emitSuccess(io, commandName, payload.toJson(), context.databaseURL);
}

void runAnswer(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    const std::string question(text::trimWhitespaceAndNewlines(parsed.string("question")));
    if (question.empty()) {
        throw CLIError::invalidInput("The question is empty.",
                                     R"(ostrel-cli answer "what did we decide about pricing")");
    }
    const std::string folder = AnswerFolderResolver::resolve(context.supportDirectory);
    // A path holding NUL would name some other file to the operating system.
    if (folder.find('\0') != std::string::npos || !platform::files().isDirectory(folder)) {
        // The fix names the file the folder came from, so that a user with
        // transcripts of their own knows which line to write.
        const std::string configuration = platform::path::join(context.supportDirectory, "config.json");
        throw CLIError::notFound("Transcript folder not found at " + folder + ".",
                                 "Record a meeting in Ostrel, set output_folder_display_path in " +
                                     text::repairUTF8(configuration) +
                                     " to your transcripts folder, or pass --support-dir to point at the right "
                                     "data directory.");
    }
    const std::string memoryFolderName = AnswerFolderResolver::memoryFolderName(context.supportDirectory);

    const platform::Calendar calendar = platform::Calendar::current();
    platform::Instant now = platform::now();
    if (auto text = parsed.optionalString("now"); text && !text->empty()) {
        std::optional<platform::Instant> given = AnswerCommand::referenceTime(*text, calendar);
        if (!given) {
            throw CLIError::invalidInput("--now must be YYYY-MM-DD, got " + *text + ".",
                                         "ostrel-cli answer \"\u2026\" --now 2026-08-21");
        }
        now = *given;
    }
    const std::optional<std::string> userName = AnswerFolderResolver::userName(context.supportDirectory);

    if (std::optional<SkillRequestReader::Split> split = SkillRequestReader::split(question)) {
        runSkillAsk(parsed, context, io, question, *split, scanMeetings(folder, memoryFolderName), userName, now,
                    calendar);
        return;
    }
    runPlainAsk(context, io, question, parsed.integer("limit"), folder, memoryFolderName, userName, now, calendar);
}

} // namespace

Json AnswerCommand::AnswerPayload::toJson() const {
    Json object = Json::object();
    object["question"] = question;
    object["keywords"] = stringArray(keywords);
    object["intent"] = intent;
    object["tier"] = tier;
    object["shape"] = shape;
    putOptional(object, "horizonDays", horizonDays);
    if (window) object["window"] = Json{{"from", window->from}, {"to", window->to}, {"days", window->days}};
    object["scannedCount"] = scannedCount;
    object["totalMatched"] = totalMatched;
    Json rows = Json::array();
    for (const Source& source : sources) {
        rows.push_back(Json{{"path", source.path},
                            {"title", source.title},
                            {"date", source.date},
                            {"participants", stringArray(source.participants)},
                            {"matchedKeywords", source.matchedKeywords},
                            {"snippets", stringArray(source.snippets)}});
    }
    object["sources"] = rows;
    putOptional(object, "floor", floor);
    putOptional(object, "note", note);
    object["schemaVersion"] = schemaVersion;
    return object;
}

Json AnswerCommand::SkillReadPayload::toJson() const {
    Json object = Json::object();
    object["question"] = question;
    object["skill"] = skill;
    object["request"] = request;
    object["place"] = place;
    object["named"] = named;
    object["phrases"] = stringArray(phrases);
    putOptional(object, "person", person);
    object["unmatched"] = stringArray(unmatched);
    putOptional(object, "saidBack", saidBack);
    object["statement"] = statement;
    object["count"] = static_cast<int64_t>(meetings.size());
    Json rows = Json::array();
    for (const SkillMeeting& meeting : meetings) {
        rows.push_back(Json{{"path", meeting.path}, {"title", meeting.title}, {"date", meeting.date}});
    }
    object["meetings"] = rows;
    object["schemaVersion"] = schemaVersion;
    return object;
}

namespace {

// The value of a decimal digit of any script: each script's digits stand in
// runs of ten, zero first, so the place in its run of digits is the value.
int digitValue(char32_t c) {
    char32_t first = c;
    while (first > 0 && platform::text::isDecimalDigit(first - 1)) --first;
    return static_cast<int>((c - first) % 10);
}

// "yyyy-MM-dd" as the day formatter reads it: blanks before it, a month or
// day of one digit, and the decimal digits of any script; the day as
// "yyyy-MM-dd" in ASCII digits, or nothing.
std::optional<std::string> dayAsWritten(std::string_view given) {
    if (!platform::text::isValidUTF8(given)) return std::nullopt;
    const std::vector<char32_t> text = platform::text::codePoints(given);
    size_t at = 0;
    while (at < text.size() && (text[at] == U' ' || text[at] == U'\t')) ++at;
    auto number = [&](size_t fewest, size_t most, int& value) {
        size_t digits = 0;
        value = 0;
        while (at < text.size() && digits < most && platform::text::isDecimalDigit(text[at])) {
            value = value * 10 + digitValue(text[at++]);
            ++digits;
        }
        return digits >= fewest && (at == text.size() || !platform::text::isDecimalDigit(text[at]));
    };
    auto dash = [&] { return at < text.size() && text[at++] == U'-'; };
    int year = 0, month = 0, day = 0;
    if (!number(4, 4, year) || !dash() || !number(1, 2, month) || !dash() || !number(1, 2, day) || at != text.size())
        return std::nullopt;
    // Room for any int, as the compiler cannot see the digit bounds above.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return std::string(buffer);
}

} // namespace

std::optional<platform::Instant> AnswerCommand::referenceTime(std::string_view given,
                                                              const platform::Calendar& calendar) {
    const std::optional<std::string> day = dayAsWritten(given);
    if (!day) return std::nullopt;
    std::optional<platform::Instant> start = platform::parseDayStart(*day, calendar);
    if (!start) return std::nullopt;
    return start->advanced(12 * 3600);
}

CommandNode AnswerCommand::node() {
    return leafCommand(
        "answer",
        "Answer a question from your meetings \u2014 the plan (intent \u00b7 window), ranked cited sources, and the "
        "extractive floor (cited list, no model). Model answers come from your Claude or Ostrel in the app. An ask "
        "that starts with a skill's command (\"/slack-recap my last 3 Quarrow meetings\") prints the meetings that "
        "skill ask would read, and says back any word no meeting on file has.",
        {ArgumentDefinition::positional("question", "question", "The question to ask across your meetings."),
         ArgumentDefinition::option("limit", "n", "Max meetings to cite (default 5).",
                                    ArgumentDefinition::ValueType::integer, "5"),
         ArgumentDefinition::option("now", "date", "Evaluate as if today were this date (YYYY-MM-DD). Testing aid."),
         ArgumentDefinition::flag("json", "Print the JSON envelope only (no table)."),
         // Agents have been shown this flag; answers are extractive with or without it.
         ArgumentDefinition::flag("no-synthesis", "Accepted and ignored: answers are always extractive.")},
        runAnswer);
}

} // namespace ostrel
