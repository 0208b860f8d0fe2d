// The transcript Markdown reader. Scans parse thousands of files per question,
// so every search here is linear over string views of the one (line-end
// normalised) text, and a file is copied only into the fields it fills.
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

namespace {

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
std::optional<std::string_view> frontmatterValue(std::string_view keyAndColon, std::string_view line) {
    if (!line.starts_with(keyAndColon)) return std::nullopt;
    return text::trimBlanks(line.substr(keyAndColon.size()));
}

// Outer double quotes removed and \" read as ", for values of at least two
// characters in double quotes; nothing else is unescaped. Into `out`, whose
// storage a document parsed into again keeps.
void assignUnquoted(std::string& out, std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        out.assign(value);
        return;
    }
    const std::string_view inner = value.substr(1, value.size() - 2);
    if (inner.find("\\\"") == npos) {
        out.assign(inner);
        return;
    }
    out = text::replaceAll(inner, "\\\"", "\"");
}

std::string unquoted(std::string_view value) {
    std::string out;
    assignUnquoted(out, value);
    return out;
}

// The tags of a non-empty "tags:" value: a bracketed list split at every comma
// (quotes do not protect one), or else the whole value as one tag.
std::vector<std::string> parseInlineTags(std::string_view value) {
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

void setField(TranscriptDocument& document, Key key, std::string_view value) {
    switch (key) {
        case Key::title: assignUnquoted(document.title, value); break;
        case Key::startedAt: document.startedAt.assign(value); break;
        case Key::date: document.date.assign(value); break;
        case Key::durationMin: document.durationMin = platform::parseInt64(value).value_or(0); break;
        case Key::sourceApp: assignUnquoted(document.sourceApp, value); break;
        case Key::source: document.source.assign(value); break;
        case Key::asrSummary: assignUnquoted(document.asrSummary, value); break;
        case Key::asr: document.asr.assign(value); break;
        case Key::status: document.status.assign(value); break;
        case Key::isPrivate: {
            const std::string lowered = text::lowercased(unquoted(value));
            document.isPrivate = lowered == "true" || lowered == "yes" || lowered == "1";
            break;
        }
        case Key::calendarEventID: assignUnquoted(document.calendarEventID, value); break;
        case Key::spendID: assignUnquoted(document.spendID, value); break;
        case Key::pendingOffset: {
            // Decimal notation, and also "inf" and "infinity" in any case, as the
            // platform's reader takes them; hexadecimal is refused. A "nan" counts
            // as unreadable: it would make the document unequal to itself.
            const double seconds = platform::parseDouble(value).value_or(0.0);
            document.pendingOffsetSeconds = std::isnan(seconds) ? 0.0 : seconds;
            document.hasPendingOffset = true;
            break;
        }
        case Key::pendingReason: assignUnquoted(document.pendingReason, value); break;
        case Key::topicHint: assignUnquoted(document.topicHint, value); break;
    }
}

void addListItem(TranscriptDocument& document, OpenList list, std::string_view item) {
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

void readFrontMatter(std::string_view frontMatter, TranscriptDocument& document) {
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
// on, that is not its own heading. Every such line feed comes after the
// heading it may end, so each section is ended as the pass meets it, and
// nothing is kept of the line feeds but the ends.
std::array<std::string_view, sectionCount> findSections(std::string_view body) {
    // Every heading line starts with a "#" at a line start, so the first
    // place of each is among those met on the way. A heading is its whole
    // line: "### Summary" or a line ending in "## Summary" is the user's text.
    std::array<size_t, sectionCount> starts;
    starts.fill(npos);
    std::array<size_t, sectionCount> ends;
    ends.fill(npos);
    auto noteHeadingLine = [&](size_t at) {
        if (at > 0 && body[at - 1] != '\n') return;
        const std::string_view next = body.substr(at);
        if (!next.starts_with("## ")) return;
        for (size_t h = 0; h < sectionCount; ++h) {
            if (starts[h] == npos && next.starts_with(headingLines[h])) starts[h] = at + headingLines[h].size();
        }
    };
    // A line feed before a heading of `kind` (or the end marker) ends every
    // section begun by its line feed and not yet ended, but one of that kind.
    auto endSections = [&](size_t lineFeed, size_t kind) {
        for (size_t h = 0; h < sectionCount; ++h) {
            // From the heading's own line feed: a heading or end marker on the
            // very next line ends the section there, empty.
            if (h != kind && starts[h] != npos && ends[h] == npos && lineFeed + 1 >= starts[h])
                ends[h] = std::max(lineFeed, starts[h]);
        }
    };
    // Lines are many and headings few: the boundaries are found at the
    // "#" and "<" that start a line, in line order.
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
                    endSections(at - 1, h);
                    break;
                }
            }
        } else if (next.starts_with(endMarker)) {
            endSections(at - 1, endMarkerKind);
        }
    }

    std::array<std::string_view, sectionCount> sections{};
    for (size_t h = 0; h < sectionCount; ++h) {
        if (starts[h] == npos) continue;
        const size_t end = ends[h] == npos ? body.size() : ends[h];
        sections[h] = body.substr(starts[h], end - starts[h]);
    }
    return sections;
}

// A machine-written section's text into `out`: trimmed, and without its
// whole-line comments.
void assignMachineSection(std::string& out, std::string_view section) {
    if (section.find("<!--") == npos) {
        out.assign(text::trimWhitespaceAndNewlines(section));
        return;
    }
    out.assign(text::trimWhitespaceAndNewlines(MarkdownTranscriptParser::stripCommentLines(section)));
}

// Every field of `document` back to its default but the turns, which
// readTurns() overwrites in place; texts and lists keep their storage for the
// next file. The bindings name every field: a field added to the document
// does not compile here until it is reset too.
void resetAllButTurns(TranscriptDocument& document) {
    auto& [title, date, participants, durationMin, source, notes, turns, startedAt, asr, status, calendarEventID,
           pendingAudioPaths, pendingOffsetSeconds, hasPendingOffset, pendingReason, spendID, topicHint, asrSummary,
           sourceApp, tags, isPrivate, summary, meetingNotes, actionItems, keyMoments] = document;
    for (std::string* field :
         {&title, &date, &source, &notes, &startedAt, &asr, &status, &calendarEventID, &pendingReason, &spendID,
          &topicHint, &asrSummary, &sourceApp, &summary, &meetingNotes, &actionItems, &keyMoments}) {
        field->clear();
    }
    participants.clear();
    pendingAudioPaths.clear();
    tags.clear();
    durationMin = 0;
    pendingOffsetSeconds = 0.0;
    hasPendingOffset = false;
    isPrivate = false;
}

// The bytes below 0x80 that the trim of white space and line breaks removes.
constexpr bool isASCIISpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// text::trimWhitespaceAndNewlines(), which decodes code points at both ends:
// a paragraph that begins and ends in an ASCII byte it keeps, as nearly every
// paragraph of a transcript does, comes back as it is without decoding.
std::string_view trimmedParagraph(std::string_view paragraph) {
    if (paragraph.empty()) return paragraph;
    const auto first = static_cast<unsigned char>(paragraph.front());
    const auto last = static_cast<unsigned char>(paragraph.back());
    if (first < 0x80 && last < 0x80 && !isASCIISpace(first) && !isASCIISpace(last)) return paragraph;
    return text::trimWhitespaceAndNewlines(paragraph);
}

// Where the first ":**" at or after offset 2 begins, else npos. A label is a
// few bytes long: sixteen bytes tested at once mostly find its end without a
// call of the library's search.
size_t labelEndIn(std::string_view paragraph) {
#if defined(__SSE2__)
    // The sixteen bytes from offset 2 on, and the two after them, lie in the paragraph.
    if (paragraph.size() >= 20) {
        const char* p = paragraph.data();
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
        auto colons = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'))));
        while (colons != 0) {
            const size_t at = 2 + static_cast<size_t>(std::countr_zero(colons));
            if (p[at + 1] == '*' && p[at + 2] == '*') return at;
            colons &= colons - 1;
        }
        return paragraph.find(":**", 18);
    }
#endif
    return paragraph.find(":**", 2);
}

// The turns of a transcript section from the paragraph at `at` on, into
// `turns`, whose first `used` elements are the section's turns read so far;
// `place(used)` gives the element the next turn is written into. It stops
// once `want` turns are whole, at the label of the next one (`at` left on
// that paragraph, where reading resumes: a turn takes in the unlabelled
// paragraphs that follow it), or at the section's end, `at` then past it.
template <class Place>
void readTurnsOn(std::string_view transcript, size_t& at, std::vector<Turn>& turns, size_t& used, size_t want,
                 const Place& place) {
    size_t start = at;
    while (start <= transcript.size()) {
        size_t gap = transcript.find("\n\n", start);
        if (gap == npos) gap = transcript.size();
        const std::string_view paragraph = trimmedParagraph(transcript.substr(start, gap - start));
        const size_t next = gap + 2;
        if (paragraph.empty()) {
            start = next;
            continue;
        }

        const size_t labelEnd = paragraph.starts_with("**") ? labelEndIn(paragraph) : npos;
        if (labelEnd != npos) {
            const std::string_view speaker = paragraph.substr(2, labelEnd - 2);
            if (speaker.empty()) {
                start = next;
                continue;
            }
            if (used >= want) break;
            start = next;
            std::string_view said = paragraph.substr(labelEnd + 3);
            if (said.starts_with(' ')) said.remove_prefix(1);
            Turn& turn = place(used);
            turn.speaker.assign(speaker);
            turn.text.assign(said);
            ++used;
        } else {
            start = next;
            if (used > 0) {
                std::string& text = turns[used - 1].text;
                text.append("\n\n");
                text.append(paragraph);
            }
        }
    }
    at = start;
}

// The turns of a transcript section into `turns`, whose elements are
// overwritten in place (keeping their storage) and which ends with exactly
// the section's turns.
void readTurns(std::string_view transcript, std::vector<Turn>& turns) {
    size_t at = 0;
    size_t used = 0;
    readTurnsOn(transcript, at, turns, used, SIZE_MAX,
                [&](size_t next) -> Turn& { return next < turns.size() ? turns[next] : turns.emplace_back(); });
    turns.resize(used);
}

} // namespace

namespace {

struct Split {
    std::string_view frontMatter;
    std::string_view body;
};

// The text a parse reads: without a byte-order mark, and with CR LF as LF
// (written into `normalized` when the text has any).
std::string_view parseSource(std::string_view input, std::string& normalized) {
    input = text::dropByteOrderMark(input);
    if (input.find("\r\n") == npos) return input;
    normalized = text::normalizeCRLF(input);
    return normalized;
}

// The front matter and the body of a text whose line ends are LF; nothing
// without the opening and closing lines.
std::optional<Split> splitFrontMatter(std::string_view source) {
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

} // namespace

std::optional<TranscriptDocument> MarkdownTranscriptParser::parse(std::string_view input) {
    TranscriptDocument document;
    if (!parseInto(input, document)) return std::nullopt;
    return document;
}

namespace {

// Every field of `document` as parse() gives it but the turns, and the text
// of its transcript section (in `input` or `normalized`, which holds the text
// with LF line ends where it has CR LF); nothing where parse() gives nothing.
std::optional<std::string_view> readAllButTurns(std::string_view input, std::string& normalized,
                                                TranscriptDocument& document) {
    resetAllButTurns(document);
    const std::optional<Split> split = splitFrontMatter(parseSource(input, normalized));
    if (!split) return std::nullopt;

    document.source = "Ostrel";
    readFrontMatter(split->frontMatter, document);

    const std::array<std::string_view, sectionCount> sections = findSections(split->body);
    document.notes.assign(text::trimWhitespaceAndNewlines(sections[0]));
    assignMachineSection(document.summary, sections[2]);
    assignMachineSection(document.meetingNotes, sections[3]);
    assignMachineSection(document.actionItems, sections[4]);
    assignMachineSection(document.keyMoments, sections[5]);
    return sections[1];
}

} // namespace

bool MarkdownTranscriptParser::parseInto(std::string_view input, TranscriptDocument& document) {
    std::string normalized;
    const std::optional<std::string_view> transcript = readAllButTurns(input, normalized, document);
    if (!transcript) {
        document.turns.clear();
        return false;
    }
    readTurns(*transcript, document.turns);
    return true;
}

bool MarkdownTranscriptParser::parseIntoDeferringTurns(std::string_view input, TranscriptDocument& document,
                                                       DeferredTurns& turns) {
    // The last file's turns become the room this one's are read into.
    turns.room_.swap(document.turns);
    document.turns.clear();
    turns.normalized_.clear();
    const std::optional<std::string_view> transcript = readAllButTurns(input, turns.normalized_, document);
    turns.transcript_ = transcript.value_or(std::string_view{});
    turns.at_ = transcript ? 0 : npos;
    return transcript.has_value();
}

size_t MarkdownTranscriptParser::DeferredTurns::readUpTo(TranscriptDocument& document, size_t count) {
    std::vector<Turn>& turns = document.turns;
    if (turns.size() >= count || at_ > transcript_.size()) return turns.size();
    size_t used = turns.size();
    readTurnsOn(transcript_, at_, turns, used, count, [&](size_t next) -> Turn& {
        return next < room_.size() ? turns.emplace_back(std::move(room_[next])) : turns.emplace_back();
    });
    return turns.size();
}

std::optional<TranscriptDocument> MarkdownTranscriptParser::parseFrontMatter(std::string_view input) {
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

bool MarkdownTranscriptParser::parses(std::string_view input) {
    std::string normalized;
    return splitFrontMatter(parseSource(input, normalized)).has_value();
}

std::string MarkdownTranscriptParser::stripCommentLines(std::string_view input) {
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

std::vector<Turn> MarkdownTranscriptParser::parseTurns(std::string_view transcript) {
    std::vector<Turn> turns;
    readTurns(transcript, turns);
    return turns;
}

} // namespace ostrel
