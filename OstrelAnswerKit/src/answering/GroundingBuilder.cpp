// Turn windows, costs and the final trimming of grounded context packs.
#include "OstrelAnswerKit/GroundingBuilder.h"

#include <algorithm>

#include "OstrelAnswerKit/ContextBudget.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/TextBreaks.h"

namespace ostrel {

namespace {

namespace text = platform::text;

bool isBlankNotLineBreak(char32_t c) { return text::isWhitespaceOrNewline(c) && !text::isLineBreak(c); }

// Nothing when the cleaned speaker or text is empty: such a turn is never packed.
std::optional<AnswerContextPack::Turn> cleaned(const TranscriptDocument::Turn& turn) {
    std::string speaker(text::trimIf(turn.speaker, isBlankNotLineBreak));
    std::string body(text::trimWhitespaceAndNewlines(turn.text));
    if (speaker.empty() || body.empty()) return std::nullopt;
    return AnswerContextPack::Turn{std::move(speaker), std::move(body)};
}

int64_t cost(const AnswerContextPack::Turn& turn) {
    return ContextBudget::estimateTokens(turn.speaker) + ContextBudget::estimateTokens(turn.text) + 8;
}

// One meeting's share of the pack's canonical JSON: the graphemes of its
// own canonical JSON, or none when it cannot be encoded (and then neither can
// a pack that holds it).
struct PackPiece {
    std::optional<int64_t> graphemes;

    static int64_t emptyPackGraphemes() {
        static const int64_t count = static_cast<int64_t>(text::graphemeCount(AnswerContextPack::canonicalJSON(1, {})));
        return count;
    }

    static PackPiece of(const AnswerContextPack::Meeting& meeting) {
        const std::string alone = AnswerContextPack::canonicalJSON(1, {meeting});
        if (alone.empty()) return {std::nullopt};
        return {static_cast<int64_t>(text::graphemeCount(alone)) - emptyPackGraphemes()};
    }
};

// ContextBudget::estimateTokens of the pack's canonical JSON without writing
// it: the text is the empty pack's with the meetings' JSON inside its list, a
// comma between two, and every piece begins and ends with ASCII punctuation,
// where graphemes always break; so its grapheme count is the sum of theirs.
// A pack with a meeting that cannot be encoded writes the empty text.
class PackEstimate {
public:
    explicit PackEstimate(const std::vector<PackPiece>& pieces) {
        for (const PackPiece& piece : pieces) add(piece);
    }

    void add(const PackPiece& piece) {
        ++count_;
        if (piece.graphemes)
            graphemes_ += *piece.graphemes;
        else
            ++unencodable_;
    }

    void remove(const PackPiece& piece) {
        --count_;
        if (piece.graphemes)
            graphemes_ -= *piece.graphemes;
        else
            --unencodable_;
    }

    int64_t tokens() const {
        if (unencodable_ > 0) return ContextBudget::estimateTokens("");
        const int64_t commas = count_ > 1 ? count_ - 1 : 0;
        // estimateTokens: a quarter of the graphemes, rounded up.
        return (PackPiece::emptyPackGraphemes() + graphemes_ + commas + 3) / 4;
    }

private:
    int64_t count_ = 0;
    int64_t graphemes_ = 0;
    int64_t unencodable_ = 0;
};

} // namespace

std::optional<int64_t> GroundingBuilder::radius(AskIntent intent) {
    switch (intent) {
        case AskIntent::plan:
        case AskIntent::myCommitments:
        case AskIntent::owedToMe:
        case AskIntent::decisions: return 2;
        case AskIntent::freeform: return 6;
        case AskIntent::catchUp:
        case AskIntent::openEnded: return std::nullopt;
    }
    return std::nullopt;
}

AnswerContextPack::Meeting GroundingBuilder::meeting(const std::string& id, const TranscriptDocument& document,
                                                     std::vector<AnswerContextPack::Turn> turns) {
    AnswerContextPack::Meeting out;
    out.id = id;
    out.title = document.title;
    out.date = document.date;
    out.participants = document.participants;
    out.turns = std::move(turns);
    if (document.hasUserNotes()) out.notes = std::string(text::trimWhitespaceAndNewlines(document.notes));
    std::vector<std::string> items;
    for (const std::string& line : text::split(document.actionItems, "\n")) {
        std::string_view item = text::trimIf(line, isBlankNotLineBreak);
        if (text::startsWith(item, "- ") || text::startsWith(item, "* ")) {
            item = text::trimIf(item.substr(2), isBlankNotLineBreak);
        }
        if (!item.empty()) items.emplace_back(item);
    }
    if (!items.empty()) out.actionItems = std::move(items);
    return out;
}

int64_t GroundingBuilder::headerCost(const AnswerContextPack::Meeting& meeting) {
    int64_t total = ContextBudget::estimateTokens(meeting.id) + ContextBudget::estimateTokens(meeting.title) +
                    ContextBudget::estimateTokens(meeting.date) + 24;
    for (const std::string& participant : meeting.participants) total += ContextBudget::estimateTokens(participant) + 2;
    if (meeting.notes) total += ContextBudget::estimateTokens(*meeting.notes);
    if (meeting.actionItems) {
        for (const std::string& item : *meeting.actionItems) total += ContextBudget::estimateTokens(item) + 2;
    }
    return total;
}

std::vector<AnswerContextPack::Turn> GroundingBuilder::fullTurns(const TranscriptDocument& document, int64_t budget) {
    std::vector<AnswerContextPack::Turn> taken;
    int64_t total = 0;
    for (const auto& turn : document.turns) {
        auto clean = cleaned(turn);
        if (!clean) continue;
        int64_t price = cost(*clean);
        if (total + price > budget) break;
        total += price;
        taken.push_back(std::move(*clean));
    }
    return taken;
}

std::vector<AnswerContextPack::Turn> GroundingBuilder::turns(const TranscriptDocument& document,
                                                             const std::vector<int64_t>& around, int64_t radiusValue,
                                                             int64_t budget) {
    const int64_t count = static_cast<int64_t>(document.turns.size());
    if (count == 0) return {};
    std::vector<int64_t> hits;
    for (int64_t hit : around) {
        if (hit >= 0 && hit < count) hits.push_back(hit);
    }
    if (hits.empty()) return fullTurns(document, budget);

    // No window reaches past the transcript, so a larger radius changes nothing (and cannot overflow).
    const int64_t r = std::clamp<int64_t>(radiusValue, 0, count);
    std::map<int64_t, int64_t> distance; // index -> smallest distance to a hit
    for (int64_t hit : hits) {
        for (int64_t i = std::max<int64_t>(hit - r, 0); i <= std::min(hit + r, count - 1); ++i) {
            int64_t d = i > hit ? i - hit : hit - i;
            auto [at, inserted] = distance.emplace(i, d);
            if (!inserted) at->second = std::min(at->second, d);
        }
    }
    std::vector<std::pair<int64_t, int64_t>> candidates; // (distance, index)
    for (const auto& [index, d] : distance) candidates.emplace_back(d, index);
    std::sort(candidates.begin(), candidates.end());

    std::map<int64_t, AnswerContextPack::Turn> taken;
    int64_t total = 0;
    for (const auto& [d, index] : candidates) {
        auto clean = cleaned(document.turns[static_cast<size_t>(index)]);
        if (!clean) continue;
        int64_t price = cost(*clean);
        if (total + price > budget) continue;
        total += price;
        taken.emplace(index, std::move(*clean));
    }
    std::vector<AnswerContextPack::Turn> out;
    for (auto& [index, turn] : taken) out.push_back(std::move(turn));
    return out;
}

AnswerContextPack GroundingBuilder::build(const std::vector<Scoped>& scoped, AskIntent intent,
                                          const std::map<std::string, std::vector<int64_t>>& hitLines, int64_t budget) {
    std::vector<const Scoped*> ordered;
    for (const Scoped& pair : scoped) ordered.push_back(&pair);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Scoped* a, const Scoped* b) { return a->second.date > b->second.date; });
    if (ordered.empty()) return AnswerContextPack({}, 1);

    const int64_t share =
        std::max<int64_t>(budget / static_cast<int64_t>(ordered.size()), ContextBudget::minimumPerMeeting);
    const std::optional<int64_t> intentRadius = radius(intent);

    std::vector<AnswerContextPack::Meeting> meetings;
    for (const Scoped* pair : ordered) {
        const auto& [id, document] = *pair;
        AnswerContextPack::Meeting bare = meeting(id, document, {});
        const int64_t turnBudget = std::max<int64_t>(share - headerCost(bare), 0);
        auto hits = hitLines.find(id);
        if (intentRadius && hits != hitLines.end() && !hits->second.empty()) {
            bare.turns = turns(document, hits->second, *intentRadius, turnBudget);
        } else {
            bare.turns = fullTurns(document, turnBudget);
        }
        meetings.push_back(std::move(bare));
    }

    // The pack's estimate kept as it shrinks: dropping the last meeting takes
    // its canonical JSON and the comma before it away, and dropping a turn
    // changes only the last meeting's text.
    std::vector<PackPiece> pieces;
    pieces.reserve(meetings.size());
    for (const AnswerContextPack::Meeting& meeting : meetings) pieces.push_back(PackPiece::of(meeting));
    PackEstimate current(pieces);
    while (current.tokens() > budget && meetings.size() > 1) {
        current.remove(pieces.back());
        pieces.pop_back();
        meetings.pop_back();
    }
    while (current.tokens() > budget && !meetings.back().turns.empty()) {
        meetings.back().turns.pop_back();
        current.remove(pieces.back());
        pieces.back() = PackPiece::of(meetings.back());
        current.add(pieces.back());
    }
    return AnswerContextPack(std::move(meetings), 1);
}

} // namespace ostrel
