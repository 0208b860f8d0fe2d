#include "OstrelMemoryKit/Moves/NextMoveFile.h"

#include <array>
#include <cmath>
#include <set>

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Memory/BeforeCard.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"
#include "OstrelMemoryKit/Moves/MoveMarkdown.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

constexpr std::array<std::pair<NextMoveFile::State, std::string_view>, 3> stateWords{{
    {NextMoveFile::State::open, "open"},
    {NextMoveFile::State::done, "done"},
    {NextMoveFile::State::discarded, "discarded"},
}};

const platform::Regex& anchorPattern() {
    static const platform::Regex pattern(R"re(<!-- ostrel:said source="([^"]*)" turns="([^"]*)" -->)re");
    return pattern;
}

// `written`, the form of a value on one line (`line`), where the reader reads
// it back as that line; otherwise the line between double quotes, which the
// reader unwraps whole: blanks at its ends, or quotes around a value written
// bare, would not come back.
std::string readingBack(std::string written, std::string_view line) {
    if (MemoryFile::value("v", "v: " + written) == line) return written;
    return "\"" + text::replaceAll(line, "\"", "\\\"") + "\"";
}

// A value that may need quoting; every value is kept on one line.
std::string quotedValue(std::string_view value) {
    const std::string line = EngineRegion::singleLine(value);
    return readingBack(MemoryFile::quoted(line), line);
}
// A value written bare, unless it would not read back so.
std::string bareValue(std::string_view value) {
    const std::string line = EngineRegion::singleLine(value);
    return readingBack(line, line);
}

// The lines between the opening "---" and the first LF "---" LF; absent when
// the text does not open a front matter or never closes it. An empty front
// matter ("---\n---\n") reads as none.
std::optional<std::vector<std::string>> frontMatterLines(std::string_view text) {
    if (!text.starts_with("---\n")) return std::nullopt;
    const size_t close = text.find("\n---\n", 3);
    if (close == std::string_view::npos || close < 4) return std::nullopt;
    return text::split(text.substr(4, close - 4), "\n");
}

// The last `move:` value of the text's front matter.
std::optional<std::string> storedMoveId(std::string_view text) {
    const auto lines = frontMatterLines(text);
    if (!lines) return std::nullopt;
    std::optional<std::string> found;
    for (const std::string& line : *lines)
        if (auto value = MemoryFile::value("move", line)) found = std::move(value);
    return found;
}

// EngineRegion::compose with nothing around it gives LF, the region and LF:
// the same neutralising of markers inside the content as a whole new file.
std::string regionText(std::string_view openLine, std::string_view content) {
    const std::string composed = EngineRegion::compose("", openLine, content, "");
    return composed.substr(1, composed.size() - 2);
}

} // namespace

std::string_view rawValue(NextMoveFile::State state) {
    for (const auto& [value, word] : stateWords)
        if (value == state) return word;
    return {};
}

std::optional<NextMoveFile::State> nextMoveFileStateFromRawValue(std::string_view raw) {
    for (const auto& [value, word] : stateWords)
        if (word == raw) return value;
    return std::nullopt;
}

const std::vector<NextMoveFile::State>& allNextMoveFileStates() {
    static const std::vector<NextMoveFile::State> all{NextMoveFile::State::open, NextMoveFile::State::done,
                                                      NextMoveFile::State::discarded};
    return all;
}

NextMoveFile::State NextMoveFile::fromMoveState(const MoveState& state) {
    if (state.dismissed) return State::discarded;
    if (state.obligation == Obligation::done) return State::done;
    return State::open;
}

NextMoveFile::Meta NextMoveFile::Meta::fromResolved(const ResolvedMove& move, std::string meeting,
                                                    std::string meetingDate, platform::Instant updated) {
    Meta meta;
    meta.title = move.title;
    meta.kind = move.move.kind;
    meta.stance = move.move.stance;
    meta.meeting = std::move(meeting);
    meta.meetingDate = std::move(meetingDate);
    meta.meetingKey = move.move.sourceId;
    meta.moveId = move.move.id;
    meta.commitments = move.move.commitmentIds;
    if (move.due) meta.due = move.due->iso;
    meta.recipients = move.recipients.value_or(std::vector<std::string>{});
    meta.state = fromMoveState(move.state);
    meta.updated = updated;
    return meta;
}

NextMoveFile::State NextMoveFile::Parsed::effectiveState() const {
    return MoveCorrections::apply(corrections, meta.state, meta.moveId);
}

bool NextMoveFile::declares(std::string_view raw) {
    const std::string text = text::normalizeCRLF(raw);
    return text.starts_with("---\n") && text.find("\nsource: Ostrel Next Move\n") != std::string::npos;
}

std::string NextMoveFile::fileName(std::string_view meetingDate, std::string_view slug) {
    return BeforeFile::fileName(meetingDate, slug);
}

std::string NextMoveFile::slug(std::string_view title) { return BeforeFile::slug(title); }

std::string NextMoveFile::frontmatter(const Meta& meta) {
    std::vector<std::string> lines{"---"};
    lines.push_back("title: " + quotedValue(meta.title));
    lines.push_back("source: " + std::string(source));
    lines.push_back("kind: " + std::string(rawValue(meta.kind)));
    lines.push_back("stance: " + std::string(rawValue(meta.stance)));
    lines.push_back("meeting: " + quotedValue(meta.meeting));
    lines.push_back("meeting_date: " + bareValue(meta.meetingDate));
    lines.push_back("meeting_key: " + quotedValue(meta.meetingKey));
    lines.push_back("move: " + bareValue(meta.moveId));
    if (meta.commitments.empty()) {
        lines.emplace_back("commitments: []");
    } else {
        lines.emplace_back("commitments:");
        for (const std::string& id : meta.commitments) lines.push_back("  - " + bareValue(id));
    }
    if (meta.due && !meta.due->empty()) lines.push_back("due: " + bareValue(*meta.due));
    if (meta.recipients.empty()) {
        lines.emplace_back("recipients: []");
    } else {
        lines.emplace_back("recipients:");
        for (const std::string& recipient : meta.recipients) lines.push_back("  - " + quotedValue(recipient));
    }
    lines.push_back("state: " + std::string(rawValue(meta.state)));
    lines.push_back("updated: " + BeforeFile::wallClockString(meta.updated));
    lines.emplace_back("---");
    return text::join(lines, "\n") + "\n";
}

std::string NextMoveFile::anchorComment(const ResolvedExchange& exchange) {
    std::vector<std::string> ids;
    for (const ResolvedTurn& turn : exchange.turns) ids.push_back(turn.id);
    return "<!-- ostrel:said source=\"" + exchange.source->id + "\" turns=\"" + text::join(ids, ",") + "\" -->";
}

std::string NextMoveFile::regionContent(const ResolvedMove& move, const std::optional<std::string>& userName) {
    std::vector<std::string> parts{MoveMarkdown::work(move, userName)};
    if (!move.exchanges.empty()) {
        std::vector<std::string> said{"---", "What was said"};
        for (const ResolvedExchange& exchange : move.exchanges)
            said.push_back(anchorComment(exchange) + "\n" + MoveMarkdown::exchangeText(exchange, true));
        parts.push_back(text::join(said, "\n\n"));
    }
    return text::join(parts, "\n\n") + "\n";
}

std::optional<std::string> NextMoveFile::render(const ResolvedMove& move, const Meta& meta,
                                                const std::optional<std::string>& userName, std::string_view writer,
                                                platform::Instant at, const std::optional<std::string>& existing) {
    // A file without a readable `updated` is no next-move file, and an open
    // line's time that reads back as another is no writer time.
    if (!BeforeFile::wallClockReadsBack(meta.updated) || !platform::readableISO8601(at)) return std::nullopt;
    // Nor is one whose move id is blank, and one whose id would read
    // back as another would credit its corrections to that other move.
    const auto id = MemoryFile::value("move", "move: " + bareValue(meta.moveId));
    if (!id || text::trimBlanks(*id).empty() || *id != meta.moveId) return std::nullopt;
    std::set<std::string> sourceIds;
    for (const ResolvedExchange& exchange : move.exchanges) sourceIds.insert(exchange.source->id);
    const std::string openLine = EngineRegion::openMarker(writer, at, static_cast<int64_t>(sourceIds.size()));
    const std::string content = regionContent(move, userName);
    const std::string front = frontmatter(meta);

    if (!existing || text::trimWhitespaceAndNewlines(*existing).empty())
        return EngineRegion::compose(front, openLine, content, humanTail);

    const auto parsed = EngineRegion::parse(*existing);
    if (!parsed) return std::nullopt;
    // A file that belongs to another move (two moves of one day with one
    // slug) is never taken over.
    // The ids are compared as read; a file written before ids were quoted
    // holds this id as its reader then read it, trimmed.
    const auto earlierId = MemoryFile::value("move", "move: " + EngineRegion::singleLine(meta.moveId));
    if (const auto owner = storedMoveId(parsed->before);
        owner && !owner->empty() && *owner != *id && owner != earlierId)
        return std::nullopt;

    std::string head;
    const std::string& before = parsed->before;
    const size_t close = before.starts_with("---\n") ? before.find("\n---\n", 3) : std::string::npos;
    if (close != std::string::npos)
        head = front + before.substr(close + 5);
    else
        head = front + "\n" + before;
    return head + regionText(openLine, content) + parsed->after;
}

std::optional<NextMoveFile::Parsed> NextMoveFile::parse(std::string_view raw) {
    const std::string text = text::normalizeCRLF(raw);
    if (!declares(text)) return std::nullopt;
    const auto lines = frontMatterLines(text);
    if (!lines) return std::nullopt;

    enum class List { none, commitments, recipients };
    List current = List::none;
    std::string title, kind, stance, meeting, meetingDate, meetingKey, moveId, state, updated;
    std::optional<std::string> due;
    std::vector<std::string> commitments, recipients;
    const std::array<std::pair<std::string_view, std::string*>, 9> keys{{
        {"title", &title},
        {"kind", &kind},
        {"stance", &stance},
        {"meeting_date", &meetingDate},
        {"meeting_key", &meetingKey},
        {"meeting", &meeting},
        {"move", &moveId},
        {"due", nullptr},
        {"state", &state},
    }};
    for (const std::string& line : *lines) {
        if (current != List::none && line.starts_with("  - ")) {
            // MemoryFile::value's unquoting, over a made-up key.
            std::string item = MemoryFile::value("i", "i:" + line.substr(4)).value_or("");
            (current == List::commitments ? commitments : recipients).push_back(std::move(item));
            continue;
        }
        current = List::none;
        bool matched = false;
        for (const auto& [key, target] : keys) {
            if (auto value = MemoryFile::value(key, line)) {
                if (target)
                    *target = std::move(*value);
                else
                    due = std::move(*value);
                matched = true;
                break;
            }
        }
        if (!matched) {
            if (auto value = MemoryFile::value("updated", line)) {
                updated = std::move(*value);
                continue;
            }
        }
        if (matched) continue;
        // Like every key, a list's key must begin the line; only blanks may
        // follow its colon.
        const std::string_view trimmed = text::trimBlanks(line);
        if (line.starts_with("commitments:") && trimmed == "commitments:")
            current = List::commitments;
        else if (line.starts_with("recipients:") && trimmed == "recipients:")
            current = List::recipients;
    }

    const auto parsedKind = moveKindFromRawValue(kind);
    const auto parsedStance = stanceFromRawValue(stance);
    const auto parsedState = nextMoveFileStateFromRawValue(state);
    const auto parsedUpdated = BeforeFile::parseWallClock(updated);
    if (!parsedKind || !parsedStance || !parsedState || moveId.empty() || !parsedUpdated) return std::nullopt;

    Parsed out;
    out.meta = Meta{.title = title,
                    .kind = *parsedKind,
                    .stance = *parsedStance,
                    .meeting = meeting,
                    .meetingDate = meetingDate,
                    .meetingKey = meetingKey,
                    .moveId = moveId,
                    .commitments = commitments,
                    .due = due,
                    .recipients = recipients,
                    .state = *parsedState,
                    .updated = *parsedUpdated};

    std::string outside = text;
    if (const auto region = EngineRegion::parse(text)) {
        out.engineText = region->content;
        if (const auto open = EngineRegion::parseOpenLine(region->openLine)) {
            out.writer = open->by;
            out.writtenAt = open->at;
        }
        for (const platform::RegexMatch& match : anchorPattern().allMatches(out.engineText)) {
            Cited cited{.sourceId = match.group(1), .turnIds = {}};
            for (const std::string& piece : text::split(match.group(2), ",")) {
                const std::string_view id = text::trimBlanks(piece);
                if (!id.empty()) cited.turnIds.emplace_back(id);
            }
            out.cited.push_back(std::move(cited));
        }
        // The region's own text never hides or forges the user's corrections.
        outside = region->before + region->after;
    }
    out.corrections = MoveCorrections::parseIn(outside);
    return out;
}

} // namespace ostrel
