// The transcript Markdown reader as it was before its one-pass turn reading
// and its reuse of a document's storage, for tests and fuzz targets to hold
// MarkdownTranscriptParser to byte for byte: every paragraph found by a
// search for "\n\n", trimmed by the platform's trim, and a document started
// afresh on every parse.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::testing::parser_reference {

namespace text = platform::text;
using Turn = TranscriptDocument::Turn;

constexpr size_t npos = std::string_view::npos;

// The six headings in their fixed order, with and without the line feed that
// opens a section.
constexpr size_t sectionCount = 6;
constexpr std::array<std::string_view, sectionCount> headings = {
    "## Notes", "## Transcript", "## Summary", "## Meeting Notes", "## Action Items", "## Key Moments",
};
constexpr std::array<std::string_view, sectionCount> headingLines = {
    "## Notes\n", "## Transcript\n", "## Summary\n", "## Meeting Notes\n", "## Action Items\n", "## Key Moments\n",
};
constexpr std::string_view endMarker = "<!-- /ostrel:ai -->";
constexpr size_t endMarkerKind = sectionCount;

// Plain keys in the order a line is tested against them.
enum class Key {
    title,
    startedAt,
    date,
    durationMin,
    sourceApp,
    source,
    asrSummary,
    asr,
    status,
    isPrivate,
    calendarEventID,
    spendID,
    pendingOffset,
    pendingReason,
    topicHint,
};
struct KeySpelling {
    std::string_view prefix; // the key and its colon
    Key key;
};
constexpr std::array<KeySpelling, 15> plainKeys = {{
    {"title:", Key::title},
    {"started_at:", Key::startedAt},
    {"date:", Key::date},
    {"duration_min:", Key::durationMin},
    {"source_app:", Key::sourceApp},
    {"source:", Key::source},
    {"asr_summary:", Key::asrSummary},
    {"asr:", Key::asr},
    {"status:", Key::status},
    {"private:", Key::isPrivate},
    {"calendar_event_id:", Key::calendarEventID},
    {"spend_id:", Key::spendID},
    {"pending_offset:", Key::pendingOffset},
    {"pending_reason:", Key::pendingReason},
    {"topic_hint:", Key::topicHint},
}};

constexpr std::string_view listItemPrefix = "  - ";

enum class OpenList { none, participants, pendingAudio, tags };

// The line's value trimmed of blanks when the line begins with the key and its
// colon, else nothing.
inline std::optional<std::string_view> frontmatterValue(std::string_view keyAndColon, std::string_view line) {
    if (!line.starts_with(keyAndColon)) return std::nullopt;
    return text::trimBlanks(line.substr(keyAndColon.size()));
}

// Outer double quotes removed and \" read as ", for values of at least two
// characters in double quotes; nothing else is unescaped.
inline std::string unquoted(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    const std::string_view inner = value.substr(1, value.size() - 2);
    if (inner.find("\\\"") == npos) return std::string(inner);
    return text::replaceAll(inner, "\\\"", "\"");
}

// The tags of a non-empty "tags:" value: a bracketed list split at every comma
// (quotes do not protect one), or else the whole value as one tag.
inline std::vector<std::string> parseInlineTags(std::string_view value) {
    std::vector<std::string> tags;
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
        const std::string_view inner = value.substr(1, value.size() - 2);
        size_t start = 0;
        while (start <= inner.size()) {
            size_t comma = inner.find(',', start);
            if (comma == npos) comma = inner.size();
            std::string tag = unquoted(text::trimBlanks(inner.substr(start, comma - start)));
            if (!tag.empty()) tags.push_back(std::move(tag));
            start = comma + 1;
        }
        return tags;
    }
    std::string tag = unquoted(value);
    if (!tag.empty()) tags.push_back(std::move(tag));
    return tags;
}

inline void setField(TranscriptDocument& document, Key key, std::string_view value) {
    switch (key) {
        case Key::title: document.title = unquoted(value); break;
        case Key::startedAt: document.startedAt = std::string(value); break;
        case Key::date: document.date = std::string(value); break;
        case Key::durationMin: document.durationMin = platform::parseInt64(value).value_or(0); break;
        case Key::sourceApp: document.sourceApp = unquoted(value); break;
        case Key::source: document.source = std::string(value); break;
        case Key::asrSummary: document.asrSummary = unquoted(value); break;
        case Key::asr: document.asr = std::string(value); break;
        case Key::status: document.status = std::string(value); break;
        case Key::isPrivate: {
            const std::string lowered = text::lowercased(unquoted(value));
            document.isPrivate = lowered == "true" || lowered == "yes" || lowered == "1";
            break;
        }
        case Key::calendarEventID: document.calendarEventID = unquoted(value); break;
        case Key::spendID: document.spendID = unquoted(value); break;
        case Key::pendingOffset: {
            // Decimal notation, and also "inf" and "infinity" in any case, as the
            // platform's reader takes them; hexadecimal is refused. A "nan" counts
            // as unreadable: it would make the document unequal to itself.
            const double seconds = platform::parseDouble(value).value_or(0.0);
            document.pendingOffsetSeconds = std::isnan(seconds) ? 0.0 : seconds;
            document.hasPendingOffset = true;
            break;
        }
        case Key::pendingReason: document.pendingReason = unquoted(value); break;
        case Key::topicHint: document.topicHint = unquoted(value); break;
    }
}

inline void addListItem(TranscriptDocument& document, OpenList list, std::string_view item) {
    switch (list) {
        case OpenList::none: break;
        case OpenList::participants: document.participants.emplace_back(item); break;
        case OpenList::pendingAudio: document.pendingAudioPaths.push_back(unquoted(item)); break;
        case OpenList::tags: {
            std::string tag = unquoted(item);
            if (!tag.empty()) document.tags.push_back(std::move(tag));
            break;
        }
    }
}

inline void readFrontMatter(std::string_view frontMatter, TranscriptDocument& document) {
    OpenList open = OpenList::none;
    size_t start = 0;
    while (start <= frontMatter.size()) {
        size_t lineFeed = frontMatter.find('\n', start);
        if (lineFeed == npos) lineFeed = frontMatter.size();
        const std::string_view line = frontMatter.substr(start, lineFeed - start);
        start = lineFeed + 1;

        if (open != OpenList::none && line.starts_with(listItemPrefix)) {
            addListItem(document, open, text::trimBlanks(line.substr(listItemPrefix.size())));
            continue;
        }
        bool matchedKey = false;
        for (const KeySpelling& spelling : plainKeys) {
            if (std::optional<std::string_view> value = frontmatterValue(spelling.prefix, line)) {
                setField(document, spelling.key, *value);
                matchedKey = true;
                break;
            }
        }
        if (matchedKey) {
            open = OpenList::none;
        } else if (line.starts_with("participants:")) {
            open = OpenList::participants;
        } else if (line.starts_with("pending_audio:")) {
            open = OpenList::pendingAudio;
        } else if (std::optional<std::string_view> tags = frontmatterValue("tags:", line)) {
            if (tags->empty()) {
                open = OpenList::tags;
            } else {
                for (std::string& tag : parseInlineTags(*tags)) document.tags.push_back(std::move(tag));
                open = OpenList::none;
            }
        } else {
            open = OpenList::none;
        }
    }
}

// Where each section's text begins and ends in the body. One pass over the
// line starts finds every line feed that is followed by a heading or the end
// marker; a section ends at the first of those, from its heading's line feed
// on, that is not its own heading.
inline std::array<std::string_view, sectionCount> findSections(std::string_view body) {
    struct Boundary {
        size_t lineFeed;
        size_t kind; // a heading's index, or endMarkerKind
    };
    // Lines are many and headings few: the boundaries are found at the
    // "#" and "<" that start a line, in line order.
    std::vector<Boundary> boundaries;
    // Every heading line starts with a "#" at a line start, so the first
    // place of each is among those met on the way. A heading is its whole
    // line: "### Summary" or a line ending in "## Summary" is the user's text.
    std::array<size_t, sectionCount> firstHeadingLine;
    firstHeadingLine.fill(npos);
    auto noteHeadingLine = [&](size_t at) {
        if (at > 0 && body[at - 1] != '\n') return;
        const std::string_view next = body.substr(at);
        if (!next.starts_with("## ")) return;
        for (size_t h = 0; h < sectionCount; ++h) {
            if (firstHeadingLine[h] == npos && next.starts_with(headingLines[h])) firstHeadingLine[h] = at;
        }
    };
    if (body.starts_with('#')) noteHeadingLine(0);
    size_t hash = body.find('#', 1);
    size_t angle = body.find('<', 1);
    while (hash != npos || angle != npos) {
        const size_t at = std::min(hash, angle);
        if (at == hash) {
            hash = body.find('#', at + 1);
            noteHeadingLine(at);
        } else {
            angle = body.find('<', at + 1);
        }
        if (body[at - 1] != '\n') continue;
        const std::string_view next = body.substr(at);
        if (next.starts_with("## ")) {
            // No heading's name is a prefix of another's, so at most one fits.
            for (size_t h = 0; h < sectionCount; ++h) {
                if (next.starts_with(headings[h])) {
                    boundaries.push_back({at - 1, h});
                    break;
                }
            }
        } else if (next.starts_with(endMarker)) {
            boundaries.push_back({at - 1, endMarkerKind});
        }
    }

    std::array<std::string_view, sectionCount> sections{};
    for (size_t h = 0; h < sectionCount; ++h) {
        const size_t found = firstHeadingLine[h];
        if (found == npos) continue;
        const size_t start = found + headingLines[h].size();
        // From the heading's own line feed: a heading or end marker on the
        // very next line ends the section there, empty.
        auto it = std::lower_bound(boundaries.begin(), boundaries.end(), start - 1,
                                   [](const Boundary& b, size_t at) { return b.lineFeed < at; });
        while (it != boundaries.end() && it->kind == h) ++it;
        const size_t end = it == boundaries.end() ? body.size() : std::max(it->lineFeed, start);
        sections[h] = body.substr(start, end - start);
    }
    return sections;
}

inline std::string stripCommentLines(std::string_view input);

inline std::string machineSection(std::string_view section) {
    if (section.find("<!--") == npos) return std::string(text::trimWhitespaceAndNewlines(section));
    return std::string(text::trimWhitespaceAndNewlines(stripCommentLines(section)));
}

// The turns of a transcript section into `turns`, whose elements are
// overwritten in place (keeping their storage) and which ends with exactly
// the section's turns.
inline void readTurns(std::string_view transcript, std::vector<Turn>& turns) {
    size_t used = 0;
    size_t start = 0;
    while (start <= transcript.size()) {
        size_t gap = transcript.find("\n\n", start);
        if (gap == npos) gap = transcript.size();
        const std::string_view paragraph = text::trimWhitespaceAndNewlines(transcript.substr(start, gap - start));
        start = gap + 2;
        if (paragraph.empty()) continue;

        const size_t labelEnd = paragraph.starts_with("**") ? paragraph.find(":**", 2) : npos;
        if (labelEnd != npos) {
            const std::string_view speaker = paragraph.substr(2, labelEnd - 2);
            if (speaker.empty()) continue;
            std::string_view said = paragraph.substr(labelEnd + 3);
            if (said.starts_with(' ')) said.remove_prefix(1);
            if (used < turns.size()) {
                turns[used].speaker.assign(speaker);
                turns[used].text.assign(said);
            } else {
                turns.push_back(Turn{std::string(speaker), std::string(said)});
            }
            ++used;
        } else if (used > 0) {
            std::string& text = turns[used - 1].text;
            text.append("\n\n");
            text.append(paragraph);
        }
    }
    turns.resize(used);
}

struct Split {
    std::string_view frontMatter;
    std::string_view body;
};

// The text a parse reads: without a byte-order mark, and with CR LF as LF
// (written into `normalized` when the text has any).
inline std::string_view parseSource(std::string_view input, std::string& normalized) {
    input = text::dropByteOrderMark(input);
    if (input.find("\r\n") == npos) return input;
    normalized = text::normalizeCRLF(input);
    return normalized;
}

// The front matter and the body of a text whose line ends are LF; nothing
// without the opening and closing lines.
inline std::optional<Split> splitFrontMatter(std::string_view source) {
    constexpr std::string_view opening = "---\n";
    if (!source.starts_with(opening)) return std::nullopt;
    const size_t afterOpening = opening.size();
    size_t closing = source.find("\n---\n", afterOpening);
    size_t bodyStart = 0;
    if (closing != npos) {
        bodyStart = closing + 5;
    } else {
        closing = source.find("\n---", afterOpening);
        if (closing == npos) return std::nullopt;
        bodyStart = closing + 4;
    }
    return Split{source.substr(afterOpening, closing - afterOpening), source.substr(bodyStart)};
}

inline bool parseInto(std::string_view input, TranscriptDocument& document) {
    std::vector<Turn> turns = std::move(document.turns);
    document = TranscriptDocument{};
    std::string normalized;
    const std::optional<Split> split = splitFrontMatter(parseSource(input, normalized));
    if (!split) return false;

    document.source = "Ostrel";
    readFrontMatter(split->frontMatter, document);

    const std::array<std::string_view, sectionCount> sections = findSections(split->body);
    document.notes = std::string(text::trimWhitespaceAndNewlines(sections[0]));
    readTurns(sections[1], turns);
    document.turns = std::move(turns);
    document.summary = machineSection(sections[2]);
    document.meetingNotes = machineSection(sections[3]);
    document.actionItems = machineSection(sections[4]);
    document.keyMoments = machineSection(sections[5]);
    return true;
}

inline std::optional<TranscriptDocument> parse(std::string_view input) {
    TranscriptDocument document;
    if (!parseInto(input, document)) return std::nullopt;
    return document;
}

inline std::optional<TranscriptDocument> parseFrontMatter(std::string_view input) {
    // Where the closing line lies depends on the line ends before it, and
    // whether it exists on the whole text: normalise as parse() does.
    std::string normalized;
    const std::optional<Split> split = splitFrontMatter(parseSource(input, normalized));
    if (!split) return std::nullopt;
    TranscriptDocument document;
    document.source = "Ostrel";
    readFrontMatter(split->frontMatter, document);
    return document;
}

inline std::string stripCommentLines(std::string_view input) {
    if (input.find("<!--") == npos) return std::string(input);
    std::string out;
    out.reserve(input.size());
    bool first = true;
    size_t start = 0;
    while (start <= input.size()) {
        size_t lineFeed = input.find('\n', start);
        if (lineFeed == npos) lineFeed = input.size();
        const std::string_view line = input.substr(start, lineFeed - start);
        start = lineFeed + 1;
        const std::string_view trimmed = text::trimBlanks(line);
        if (trimmed.starts_with("<!--") && trimmed.ends_with("-->")) continue;
        if (!first) out.push_back('\n');
        out.append(line);
        first = false;
    }
    return out;
}

inline std::vector<Turn> parseTurns(std::string_view transcript) {
    std::vector<Turn> turns;
    readTurns(transcript, turns);
    return turns;
}

// Every field of the two documents the same byte for byte (numbers bit for
// bit), where the documents' == compares texts by canonical equivalence. The
// bindings name every field: a field added to the document fails to compile
// here until it is compared too.
inline bool identical(const TranscriptDocument& a, const TranscriptDocument& b) {
    const auto& [title, date, participants, durationMin, source, notes, turns, startedAt, asr, status, calendarEventID,
                 pendingAudioPaths, pendingOffsetSeconds, hasPendingOffset, pendingReason, spendID, topicHint,
                 asrSummary, sourceApp, tags, isPrivate, summary, meetingNotes, actionItems, keyMoments] = a;
    if (turns.size() != b.turns.size()) return false;
    for (size_t i = 0; i < turns.size(); ++i) {
        if (turns[i].speaker != b.turns[i].speaker || turns[i].text != b.turns[i].text) return false;
    }
    return title == b.title && date == b.date && participants == b.participants && durationMin == b.durationMin &&
           source == b.source && notes == b.notes && startedAt == b.startedAt && asr == b.asr && status == b.status &&
           calendarEventID == b.calendarEventID && pendingAudioPaths == b.pendingAudioPaths &&
           std::bit_cast<uint64_t>(pendingOffsetSeconds) == std::bit_cast<uint64_t>(b.pendingOffsetSeconds) &&
           hasPendingOffset == b.hasPendingOffset && pendingReason == b.pendingReason && spendID == b.spendID &&
           topicHint == b.topicHint && asrSummary == b.asrSummary && sourceApp == b.sourceApp && tags == b.tags &&
           isPrivate == b.isPrivate && summary == b.summary && meetingNotes == b.meetingNotes &&
           actionItems == b.actionItems && keyMoments == b.keyMoments;
}

} // namespace ostrel::testing::parser_reference
