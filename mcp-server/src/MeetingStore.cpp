// Scanning, searching and path checks over the transcripts folder. The scan
// admits only what read_meeting would read, so no result ever names a file
// that the reader then refuses.
#include "OstrelMCP/MeetingStore.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "OstrelMarkdownKit/AnswerScope.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/OwnTranscriptScan.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelMarkdownKit/RawTermFilter.h"
#include "OstrelMarkdownKit/SkillsFolder.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/OpenFolder.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Threads.h"

namespace ostrel {

namespace path = platform::path;
namespace text = platform::text;

namespace {

constexpr int64_t kMaxLimit = 100;
constexpr std::string_view kGenericLabelPrefix = "Speaker ";

bool hasMarkdownExtension(std::string_view filePath) { return text::lowercased(path::extension(filePath)) == "md"; }

// The folder is looked up by its bytes but every path the store gives out is
// JSON text: an id is the folder's standardised path, repaired, and the names
// below it, which the walk passes on only when they are UTF-8. A path that an
// agent sends back inside the folder as shown is looked up inside its bytes.
class MeetingIds {
public:
    explicit MeetingIds(std::string_view folder) : root_(path::standardized(folder)) {
        if (!text::isValidUTF8(root_)) shownRoot_ = text::repairUTF8(root_);
    }
    // The id of a path the walk gave.
    std::string operator()(std::string_view walkPath) const {
        std::string id = path::standardized(walkPath);
        if (shownRoot_ && id.starts_with(root_)) id.replace(0, root_.size(), *shownRoot_);
        return id;
    }
    // The path to look up for an absolute path as sent: the shown folder at
    // its start becomes the folder's bytes, and the rest is the kernel's.
    std::string lookedUp(std::string sent) const {
        if (shownRoot_ && sent.starts_with(*shownRoot_) &&
            (sent.size() == shownRoot_->size() || sent[shownRoot_->size()] == '/')) {
            sent.replace(0, shownRoot_->size(), root_);
        }
        return sent;
    }

private:
    std::string root_;
    std::optional<std::string> shownRoot_; // only when it differs from the bytes
};

} // namespace

MeetingStore::StoreError::StoreError(Case errorCase, std::string path)
    : std::runtime_error(message(errorCase, path)), errorCase(errorCase), path(std::move(path)) {}

std::string MeetingStore::StoreError::message(Case errorCase, std::string_view path) {
    // The message goes out as JSON text; the error keeps the bytes.
    const std::string p = text::repairUTF8(path);
    switch (errorCase) {
        case Case::folderMissing:
            return "Transcript folder not found at " + p +
                   ". Ostrel may not have recorded any meetings yet, or the folder moved — check "
                   "output_folder_display_path in ~/Library/Application Support/Ostrel/config.json.";
        case Case::outsideFolder:
            return "Refused: " + p +
                   " is outside the transcript folder. Pass a path exactly as returned by search_meetings.";
        case Case::notMarkdown:
            return "Refused: " + p +
                   " is not a .md transcript file. Pass a path exactly as returned by search_meetings.";
        case Case::notFound:
            return "No transcript at " + p +
                   ". It may have been renamed or filed into a subfolder — re-run search_meetings for a fresh "
                   "path.";
        case Case::notOstrelTranscript: return "Refused: " + p + " is not a Ostrel transcript (no 'source: Ostrel').";
        case Case::skillFile:
            return "Refused: " + p +
                   " is one of the user's skills, not a meeting. Pass a path exactly as returned by "
                   "search_meetings.";
    }
    return p;
}

void MeetingStore::forEachOwnTranscript(
    const std::function<void(const std::string& path, std::string&& contents)>& visit,
    const std::function<bool(std::string_view bytes)>& mayHold, platform::WalkOrder order) const {
    if (!OwnTranscriptScan::forEach(folder, memoryFolderName, visit, OwnTranscriptScan::UTF8Names::belowFolder, mayHold,
                                    order))
        throw StoreError(StoreError::Case::folderMissing, folder);
}

std::vector<MeetingStore::Meeting> MeetingStore::scan() const {
    const MeetingIds ids(folder);
    std::vector<OwnTranscriptScan::Item> items;
    forEachOwnTranscript([&](const std::string& entryPath, std::string&& contents) {
        if (std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(contents))
            items.emplace_back(ids(entryPath), std::move(*document));
    });
    OwnTranscriptScan::sortNewestFirst(items);
    std::vector<Meeting> meetings;
    meetings.reserve(items.size());
    for (auto& [id, document] : items) meetings.push_back(Meeting{std::move(id), std::move(document)});
    return meetings;
}

namespace {

// One meeting that may still reach the page: where it sorts, and what the
// page needs to finish it. Without terms only the front matter was parsed, so
// the file's text is kept to parse the whole document should it make the page;
// with terms, the snippets are cut only for the page.
// What a worker of the scan made for a meeting that may reach the page:
// its document, and without terms its text.
struct Made {
    TranscriptDocument document;
    std::string contents;
};
class SearchWorker;

struct Candidate {
    std::string key; // startedAt, else date
    int64_t score = 0;
    MeetingStore::Meeting meeting;
    std::string contents;
    // On several threads: the document (and text) as the worker made them,
    // to be handed back to `from` should the candidate leave the page, and
    // taken into `meeting` and `contents` once the scan is done.
    std::unique_ptr<Made> made;
    SearchWorker* from = nullptr;
};

// The call's order: the scan's newest first (key, then the greater path) or,
// for relevance, the score first with the scan's order breaking ties, which
// is what a stable sort by score over the scan gives.
bool before(const Candidate& a, const Candidate& b, bool byScore) {
    if (byScore && a.score != b.score) return a.score > b.score;
    if (a.key != b.key) return a.key > b.key;
    return a.meeting.path > b.meeting.path;
}

// What a search makes of one file, on whichever thread reads it: with terms
// the whole document, in scope and matching; without, its front matter, in
// scope. False rules the file out; else `document`, `id`, `key` and `score`
// are the file's.
struct Judged {
    std::string id;
    std::string key;
    int64_t score = 0;
};

bool judge(const std::string& path, const std::string& contents, const std::vector<std::string>& terms,
           const std::vector<std::string>& folded, const AnswerScope& scope, const MeetingIds& ids,
           RankedTranscriptSearch::MatchDepth depth, TranscriptDocument& document, Judged& judged) {
    if (terms.empty()) {
        std::optional<TranscriptDocument> head = MarkdownTranscriptParser::parseFrontMatter(contents);
        if (!head) return false;
        document = std::move(*head);
    } else if (!MarkdownTranscriptParser::parseInto(contents, document)) {
        return false;
    }
    judged.id = ids(path);
    if (!scope.admits(judged.id, document)) return false;
    judged.score = 0;
    if (!terms.empty()) {
        // Newest first needs only whether it matches; relevance its score.
        std::optional<RankedTranscriptSearch::DocumentMatch> match =
            RankedTranscriptSearch::match(document, terms, folded, depth);
        if (!match) return false;
        judged.score = match->score;
    }
    judged.key = document.newestFirstKey();
    return true;
}

// What a search makes of each file on a worker of the scan. A slot's
// document stays the worker's: should the file reach the page, the calling
// thread takes it whole and hands it back when the file leaves the page, so
// that it is reused (or freed) on the thread that made it; only the few on
// the page at the end stay with the calling thread.
class SearchWorker final : public OwnTranscriptScan::Worker {
public:
    struct Slot {
        bool matched = false; // admitted, and with terms, matching
        Judged judged;
        std::unique_ptr<Made> made; // nothing once the calling thread took it
    };
    std::array<Slot, OwnTranscriptScan::slotsPerWorker> slots;

    SearchWorker(const std::vector<std::string>& terms, const std::vector<std::string>& folded,
                 const AnswerScope& scope, const MeetingIds& ids, RankedTranscriptSearch::MatchDepth depth)
        : terms_(terms), folded_(folded), filter_(terms), scope_(scope), ids_(ids), depth_(depth) {}

    bool mayHold(std::string_view bytes) override { return filter_.mayMatch(bytes); }

    bool prepare(size_t slot, const std::string& path, std::string& contents) override {
        Slot& m = slots[slot];
        if (!m.made) m.made = reused();
        m.matched = judge(path, contents, terms_, folded_, scope_, ids_, depth_, m.made->document, m.judged);
        // A kept meeting is parsed whole from its text at the end.
        if (m.matched && terms_.empty()) m.made->contents.swap(contents);
        return false;
    }

    // Called on the calling thread for what it took and no longer needs.
    void handBack(std::unique_ptr<Made> made) {
        std::lock_guard<std::mutex> lock(handedBackMutex_);
        handedBack_.push_back(std::move(made));
    }

private:
    std::unique_ptr<Made> reused() {
        {
            std::lock_guard<std::mutex> lock(handedBackMutex_);
            if (!handedBack_.empty()) {
                std::unique_ptr<Made> made = std::move(handedBack_.back());
                handedBack_.pop_back();
                return made;
            }
        }
        return std::make_unique<Made>();
    }

    const std::vector<std::string>& terms_;
    const std::vector<std::string>& folded_;
    RawTermFilter filter_;
    const AnswerScope& scope_;
    const MeetingIds& ids_;
    RankedTranscriptSearch::MatchDepth depth_;
    // Held only to push or pop one entry.
    std::mutex handedBackMutex_;
    std::vector<std::unique_ptr<Made>> handedBack_;
};

template <class WorseFirst>
MeetingStore::SearchResult page(std::vector<Candidate>& kept, int64_t total, int64_t offset,
                                const std::vector<std::string>& terms, const std::vector<std::string>& folded,
                                const WorseFirst& worseFirst);

} // namespace

MeetingStore::SearchResult MeetingStore::search(const SearchFilters& filters) const {
    const int64_t offset = std::max<int64_t>(filters.offset, 0);
    const int64_t limit = std::clamp<int64_t>(filters.limit, 1, kMaxLimit);
    std::optional<std::string_view> query;
    if (filters.query) query = *filters.query;
    const std::vector<std::string> terms = RankedTranscriptSearch::terms(query);
    // Folded once for the call rather than once for each file matched.
    const std::vector<std::string> folded = RankedTranscriptSearch::foldedTerms(terms);
    // Only blanks or quotes: nothing can match, and the folder need not exist.
    if (filters.query && !filters.query->empty() && terms.empty()) return SearchResult{0, offset, {}};

    AnswerScope scope;
    scope.dateFrom = filters.dateFrom;
    scope.dateTo = filters.dateTo;
    scope.participant = filters.participant;
    const bool byScore = filters.sort && text::lowercased(*filters.sort) == "relevance";
    const RawTermFilter rawFilter(terms);
    const MeetingIds ids(folder);

    // Only the best offset + limit meetings by the call's order can reach the
    // page, so only they are kept, in a heap whose top is the worst of them.
    const size_t keep = static_cast<size_t>(std::min<int64_t>(offset, INT64_MAX - limit) + limit);
    std::vector<Candidate> kept;
    auto worseFirst = [byScore](const Candidate& a, const Candidate& b) { return before(a, b, byScore); };
    int64_t total = 0;
    auto offer = [&](Candidate&& candidate) {
        ++total;
        if (kept.size() < keep) {
            kept.push_back(std::move(candidate));
            std::push_heap(kept.begin(), kept.end(), worseFirst);
        } else if (before(candidate, kept.front(), byScore)) {
            std::pop_heap(kept.begin(), kept.end(), worseFirst);
            if (kept.back().made) kept.back().from->handBack(std::move(kept.back().made));
            kept.back() = std::move(candidate);
            std::push_heap(kept.begin(), kept.end(), worseFirst);
        }
    };

    using Depth = RankedTranscriptSearch::MatchDepth;
    const Depth depth = byScore ? Depth::score : Depth::presence;
    if (const size_t threads = platform::threads::scanThreadCount(); threads > 1) {
        // The same steps as below: each file's parse, scope and match made on
        // the workers, the offers here in walk order, a kept meeting's
        // document and text copied from the worker's slot.
        auto take = [&](OwnTranscriptScan::Worker& worker, size_t slot, const std::string&, std::string&) {
            SearchWorker& from = static_cast<SearchWorker&>(worker);
            SearchWorker::Slot& made = from.slots[slot];
            if (!made.matched) return;
            Candidate candidate;
            candidate.key = made.judged.key;
            candidate.score = made.judged.score;
            candidate.meeting.path = made.judged.id;
            if (kept.size() < keep || before(candidate, kept.front(), byScore)) {
                // The slot stays the worker's until handed back, and the
                // worker finds it without its document then.
                candidate.made = std::move(made.made);
                candidate.from = &from;
            }
            offer(std::move(candidate));
        };
        if (!OwnTranscriptScan::forEachOnThreads(
                folder, memoryFolderName, threads,
                [&] { return std::make_unique<SearchWorker>(terms, folded, scope, ids, depth); }, take,
                OwnTranscriptScan::UTF8Names::belowFolder, !terms.empty(), platform::WalkOrder::byNameDescending))
            throw StoreError(StoreError::Case::folderMissing, folder);
        return page(kept, total, offset, terms, folded, worseFirst);
    }
    // With terms each file is parsed into this one document, whose turn
    // storage the next file reuses; only a meeting that is kept takes it.
    TranscriptDocument scratch;
    // A term the raw text cannot hold rules the file out before its bytes are
    // even checked to be UTF-8.
    std::function<bool(std::string_view)> mayHold;
    if (!terms.empty()) mayHold = [&](std::string_view bytes) { return rawFilter.mayMatch(bytes); };
    Judged judged;
    auto visit = [&](const std::string& entryPath, std::string&& contents) {
        if (!judge(entryPath, contents, terms, folded, scope, ids, depth, scratch, judged)) return;
        Candidate candidate;
        candidate.key = std::move(judged.key);
        candidate.score = judged.score;
        candidate.meeting.path = std::move(judged.id);
        const bool mayKeep = kept.size() < keep || before(candidate, kept.front(), byScore);
        if (mayKeep || terms.empty()) candidate.meeting.doc = std::move(scratch);
        if (mayKeep && terms.empty()) candidate.contents = std::move(contents);
        offer(std::move(candidate));
    };
    // The page hangs on no order of reading, and transcripts are named by
    // their dates: read from the last name to the first, the newest come
    // first, and an older one rarely displaces a kept meeting, so the one
    // document keeps its turns' storage for the next file.
    forEachOwnTranscript(visit, mayHold, platform::WalkOrder::byNameDescending);
    return page(kept, total, offset, terms, folded, worseFirst);
}

namespace {

// The page of a search: the kept meetings in the call's order from
// `offset` on, finished.
template <class WorseFirst>
MeetingStore::SearchResult page(std::vector<Candidate>& kept, int64_t total, int64_t offset,
                                const std::vector<std::string>& terms, const std::vector<std::string>& folded,
                                const WorseFirst& worseFirst) {
    using Depth = RankedTranscriptSearch::MatchDepth;
    using SearchHit = MeetingStore::SearchHit;
    std::sort_heap(kept.begin(), kept.end(), worseFirst);
    for (Candidate& candidate : kept) {
        if (!candidate.made) continue;
        candidate.meeting.doc = std::move(candidate.made->document);
        candidate.contents = std::move(candidate.made->contents);
        candidate.made.reset();
    }
    MeetingStore::SearchResult result;
    result.total = total;
    result.offset = offset;
    for (size_t i = static_cast<size_t>(std::min<int64_t>(offset, static_cast<int64_t>(kept.size()))); i < kept.size();
         ++i) {
        Candidate& candidate = kept[i];
        if (terms.empty()) {
            // parse() succeeds wherever parseFrontMatter() did.
            if (std::optional<TranscriptDocument> whole = MarkdownTranscriptParser::parse(candidate.contents))
                candidate.meeting.doc = std::move(*whole);
            result.hits.push_back(SearchHit{std::move(candidate.meeting), 0, {}});
            continue;
        }
        std::optional<RankedTranscriptSearch::DocumentMatch> match =
            RankedTranscriptSearch::match(candidate.meeting.doc, terms, folded, Depth::full);
        SearchHit hit{std::move(candidate.meeting), match ? match->matchingTurns : 0, {}};
        if (match) hit.snippets = std::move(match->snippets);
        result.hits.push_back(std::move(hit));
    }
    return result;
}

} // namespace

std::vector<MeetingStore::ParticipantSummary> MeetingStore::participants() const {
    std::vector<ParticipantSummary> summaries;
    std::unordered_map<std::string, size_t> indexOfName;
    // Names, dates and titles are all front matter: the bodies are never parsed.
    std::vector<OwnTranscriptScan::Item> meetings;
    const MeetingIds ids(folder);
    if (!OwnTranscriptScan::forEachFrontMatter(
            folder, memoryFolderName, platform::threads::scanThreadCount(),
            [&](const std::string& entryPath, TranscriptDocument&& document) {
                meetings.emplace_back(ids(entryPath), std::move(document));
            },
            OwnTranscriptScan::UTF8Names::belowFolder))
        throw StoreError(StoreError::Case::folderMissing, folder);
    OwnTranscriptScan::sortNewestFirst(meetings);
    for (const OwnTranscriptScan::Item& meeting : meetings) {
        const TranscriptDocument& doc = meeting.second;
        for (const std::string& written : doc.participants) {
            std::string name(text::trimBlanks(written));
            if (name.empty()) continue;
            auto [found, isNew] = indexOfName.try_emplace(name, summaries.size());
            if (isNew) {
                // The scan is newest first, so the first meeting met is the last one held.
                summaries.push_back(ParticipantSummary{name, 0, doc.date, doc.title, isGenericLabel(name)});
            }
            summaries[found->second].meetingCount += 1;
        }
    }
    std::sort(summaries.begin(), summaries.end(), [](const ParticipantSummary& a, const ParticipantSummary& b) {
        if (a.meetingCount != b.meetingCount) return a.meetingCount > b.meetingCount;
        return a.name < b.name;
    });
    return summaries;
}

std::string MeetingStore::resolveInsideFolder(std::string_view sent) const {
    const std::string sentPath(sent);
    // The operating system would cut the path at the NUL and open something else.
    if (sent.find('\0') != std::string_view::npos) throw StoreError(StoreError::Case::outsideFolder, sentPath);
    const std::string root = path::resolvingSymlinks(path::absolute(folder));
    // A ".." is the kernel's to take: after a link it climbs from the link's
    // target, so the path is not standardised lexically first.
    const std::string candidate = path::resolvingSymlinks(MeetingIds(folder).lookedUp(path::absolute(sent)));
    if (!path::isInside(candidate, root)) throw StoreError(StoreError::Case::outsideFolder, sentPath);
    if (!hasMarkdownExtension(candidate)) throw StoreError(StoreError::Case::notMarkdown, sentPath);
    if (SkillsFolder::holds(candidate, memoryFolderName)) throw StoreError(StoreError::Case::skillFile, sentPath);
    return candidate;
}

std::optional<std::string> MeetingStore::readResolved(const std::string& resolvedPath) {
    // Opened along the checked path with no link followed at any component:
    // a folder swapped for a link since the check is refused, not followed.
    platform::FileRead read = platform::readUTF8NoLinks(resolvedPath, platform::readBound::transcript);
    if (!read.ok()) return std::nullopt;
    return std::move(read.contents);
}

bool MeetingStore::isGenericLabel(std::string_view name) {
    if (!text::startsWith(name, kGenericLabelPrefix)) return false;
    std::string_view rest = name.substr(kGenericLabelPrefix.size());
    if (rest.empty()) return false;
    for (char32_t c : text::codePoints(rest)) {
        if (!text::isNumber(c)) return false;
    }
    return true;
}

} // namespace ostrel
