// Span edits of transcript files. All searches are plain byte-wise substring
// searches over UTF-8, which never match inside a character, so every offset
// found is a character boundary.
#include "OstrelMarkdownKit/TranscriptEditor.h"

#include <algorithm>
#include <array>
#include <vector>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::TranscriptEditor {
namespace {

namespace text = platform::text;

constexpr std::string_view transcriptHeading = "## Transcript";
constexpr std::string_view provenancePrefix = "<!-- ostrel:written-by ";

constexpr std::array<std::string_view, 4> machineHeaders = {"## Summary", "## Meeting Notes", "## Action Items",
                                                            "## Key Moments"};
constexpr std::array<std::string_view, 6> sectionBoundaries = {"## Notes",         "## Transcript",   "## Summary",
                                                               "## Meeting Notes", "## Action Items", "## Key Moments"};
// "## Meeting Notes" alone does not open a block: a user may type that heading.
constexpr std::array<std::string_view, 3> blockOpeners = {"## Summary", "## Action Items", "## Key Moments"};

struct Span {
    size_t begin = 0;
    size_t end = 0;
};

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    size_t size = 0;
    for (std::string_view p : parts) size += p.size();
    out.reserve(size);
    for (std::string_view p : parts) out.append(p);
    return out;
}

std::string replaced(std::string_view text, Span span, std::string_view with) {
    return concat({text.substr(0, span.begin), with, text.substr(span.end)});
}

std::string_view trimmed(std::string_view s) { return text::trimWhitespaceAndNewlines(s); }

// Where the body begins: behind the front matter's closing line as the
// reader finds it (CR LF read as LF, after a byte-order mark), or at the start
// of a text without front matter.
size_t bodyStart(std::string_view s) {
    const size_t mark = s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const std::string_view rest = s.substr(mark);
    const size_t opening = rest.starts_with("---\n") ? 4 : rest.starts_with("---\r\n") ? 5 : 0;
    if (opening == 0) return 0;
    const size_t from = mark + opening;
    const size_t lf = s.find("\n---\n", from);
    const size_t crlf = s.find("\n---\r\n", from);
    if (lf != std::string_view::npos || crlf != std::string_view::npos) return lf < crlf ? lf + 5 : crlf + 6;
    const size_t bare = s.find("\n---", from);
    return bare == std::string_view::npos ? 0 : bare + 4;
}

// Where the transcript heading's text ends: the first line of the body that
// is exactly "## Transcript" (ended by LF or CR LF), as turns are read from.
// A notes heading such as "### Transcript excerpts" or "## Transcripts to
// review" only holds those characters, and a front matter line of those words
// is a value; searching from either would take the user's own text below it
// for the block.
std::optional<size_t> transcriptLineEnd(std::string_view s) {
    for (size_t t = s.find(transcriptHeading, bodyStart(s)); t != std::string_view::npos;
         t = s.find(transcriptHeading, t + 1)) {
        if (t > 0 && s[t - 1] != '\n') continue;
        const std::string_view rest = s.substr(t + transcriptHeading.size());
        if (rest.starts_with('\n') || rest.starts_with("\r\n")) return t + transcriptHeading.size();
    }
    return std::nullopt;
}

// The first end marker that starts a line at or after `from`, as the parser
// ends a section at one; a marker quoted inside a turn's line closes nothing.
size_t endMarkerLine(std::string_view s, size_t from) {
    for (size_t e = s.find(enhancedBlockEndMarker, from); e != std::string_view::npos;
         e = s.find(enhancedBlockEndMarker, e + 1)) {
        if (e > 0 && s[e - 1] == '\n') return e;
    }
    return std::string_view::npos;
}

struct BlockRange {
    Span span;
    // False when the start cannot be told from the user's text above it: a
    // line between the transcript line and the block's first heading that
    // begins with a block heading's words ("## Summary of my own",
    // "## Meeting Notes") may be a section of the user's or the first section
    // of a block an earlier release wrote. Blocks are written with their
    // sections in the order of machineHeaders, each once, so a heading at or
    // before an earlier one in that order means two writers' headings meet.
    bool told = true;
};

// The line that starts at `at`, without its line feed and the carriage
// return in front of it.
std::string_view lineAt(std::string_view s, size_t at) {
    const size_t lineFeed = s.find('\n', at);
    std::string_view line = s.substr(at, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - at);
    if (lineFeed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

bool beginsLikeAMachineHeading(std::string_view line) {
    return std::any_of(machineHeaders.begin(), machineHeaders.end(),
                       [&](std::string_view heading) { return line.starts_with(heading); });
}

// The block runs from the line feed before its first opener below the
// transcript line to the end of the first end marker line after that line.
// An opener is a line of the heading's words alone, as the reader takes a
// heading.
std::optional<BlockRange> machineBlock(std::string_view s) {
    const std::optional<size_t> tEnd = transcriptLineEnd(s);
    if (!tEnd) return std::nullopt;
    size_t e = endMarkerLine(s, *tEnd);
    if (e == std::string_view::npos) return std::nullopt;
    size_t start = std::string_view::npos;
    bool likeAHeadingAbove = false;
    int last = -1;
    bool inOrder = true;
    for (size_t at = s.find('\n', *tEnd); at != std::string_view::npos && at + 1 < e; at = s.find('\n', at + 1)) {
        const std::string_view line = lineAt(s, at + 1);
        if (start == std::string_view::npos) {
            if (std::find(blockOpeners.begin(), blockOpeners.end(), line) != blockOpeners.end()) {
                start = at;
            } else {
                likeAHeadingAbove = likeAHeadingAbove || beginsLikeAMachineHeading(line);
                continue;
            }
        }
        // The notes or transcript heading is never the block's: the block
        // would then have begun in the user's text above it.
        if (line.starts_with(sectionBoundaries[0]) || line.starts_with(sectionBoundaries[1])) inOrder = false;
        for (size_t h = 0; h < machineHeaders.size(); ++h) {
            if (!line.starts_with(machineHeaders[h])) continue;
            if (static_cast<int>(h) <= last) inOrder = false;
            last = static_cast<int>(h);
        }
    }
    if (start == std::string_view::npos) return std::nullopt;
    // A second transcript line, wherever it stands, means the first may be
    // one the user typed in the notes, with the block found there.
    const bool oneTranscriptLine = !transcriptLineEnd(s.substr(*tEnd));
    return BlockRange{Span{start, e + enhancedBlockEndMarker.size()},
                      inOrder && !likeAHeadingAbove && oneTranscriptLine};
}

std::optional<Span> machineBlockRange(std::string_view s) {
    const std::optional<BlockRange> block = machineBlock(s);
    if (!block) return std::nullopt;
    return block->span;
}

bool isInsideMachineBlock(Span range, std::string_view s) {
    const std::optional<size_t> tEnd = transcriptLineEnd(s);
    if (!tEnd) return false;
    if (!(*tEnd < range.begin)) return false;
    size_t e = endMarkerLine(s, *tEnd);
    if (e == std::string_view::npos) return false;
    return range.end < e;
}

// How many trailing bytes are line feeds or spaces that each form a character
// of their own. A CR LF pair is one character and stops the removal, as does
// a space joined to a preceding prepended mark.
size_t strippableTail(std::string_view s) {
    size_t run = s.size();
    while (run > 0 && (s[run - 1] == '\n' || s[run - 1] == ' ')) --run;
    if (run == s.size()) return 0;
    // Cluster boundaries inside the run depend only on the code point before it.
    size_t from = run > 0 ? text::sequenceStart(s, run - 1) : 0;
    std::string_view tail = s.substr(from);
    std::vector<size_t> bounds = text::graphemeBoundaries(tail);
    size_t keep = tail.size();
    for (size_t i = bounds.size(); i >= 2; --i) {
        std::string_view cluster = tail.substr(bounds[i - 2], bounds[i - 1] - bounds[i - 2]);
        if (cluster != "\n" && cluster != " ") break;
        keep = bounds[i - 2];
    }
    return tail.size() - keep;
}

std::string withoutLineBreaks(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    std::vector<char32_t> cps = text::codePoints(title);
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (text::isLineBreak(c)) {
            if (c == U'\r' && i + 1 < cps.size() && cps[i + 1] == U'\n') ++i;
            out.push_back(' ');
        } else {
            out += text::fromCodePoint(c);
        }
    }
    return out;
}

} // namespace

std::string renameSpeaker(std::string_view s, std::string_view from, std::string_view newName) {
    // A line break in the new name would split its line: a turn's label
    // from its text, or a participant item into a line that ends the list
    // or, as "---", the front matter itself.
    const std::string name = withoutLineBreaks(newName);
    std::string_view to = name;
    if (from.empty() || to.empty() || from == to) return std::string(s);
    // The label ends at its first ":**": a name holding one would be read as
    // a shorter name saying the rest.
    if (to.find(":**") != std::string_view::npos) return std::string(s);
    std::string oldLabel = concat({"**", from, ":**"});
    std::string newLabel = concat({"**", to, ":**"});
    std::string oldItem = concat({"  - ", from});
    std::string newItem = concat({"  - ", to});
    std::vector<std::string> lines = text::split(s, "\n");
    // Participant items are those the reader takes for them: in the front
    // matter, right under "participants:". An item of the same words in a
    // tags list or in the user's notes is left as it is.
    bool inFrontMatter = !lines.empty() && (lines[0] == "---" || lines[0] == "\xEF\xBB\xBF---");
    bool inParticipants = false;
    // Turns are read below the transcript line only; a label of the same
    // name in the notes is the user's text.
    const std::optional<size_t> turnsFrom = transcriptLineEnd(s);
    size_t lineStart = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        const bool belowTranscriptLine = turnsFrom && lineStart > *turnsFrom;
        lineStart += line.size() + 1;
        if (inFrontMatter && i > 0 && line.starts_with("---")) inFrontMatter = false;
        const bool item = line.starts_with("  - ");
        if (inFrontMatter && !item) inParticipants = line.starts_with("participants:");
        if (belowTranscriptLine && text::startsWith(line, oldLabel)) {
            line = newLabel + line.substr(oldLabel.size());
        } else if (line == oldItem && inFrontMatter && inParticipants) {
            line = newItem;
        }
    }
    return text::join(lines, "\n");
}

std::string setTitle(std::string_view s, std::string_view title) {
    std::string value = withoutLineBreaks(title);
    if (value.find_first_of(":#'\"") != std::string::npos) {
        value = concat({"\"", text::replaceAll(value, "\"", "\\\""), "\""});
    }
    // The reader takes the title from the front matter alone; a "title:"
    // line below it is the user's text.
    const size_t body = bodyStart(s);
    for (size_t at = 0; at < body;) {
        const size_t lineFeed = s.find('\n', at);
        const size_t end = lineFeed == std::string_view::npos ? s.size() : lineFeed;
        const std::string_view line = s.substr(at, end - at);
        if (line.starts_with("title:")) {
            const size_t kept = line.ends_with('\r') ? end - 1 : end;
            return replaced(s, Span{at, kept}, concat({"title: ", value}));
        }
        at = end + 1;
    }
    return std::string(s);
}

std::string setNotes(std::string_view s, std::string_view notes) {
    size_t n = s.find("## Notes\n");
    if (n == std::string_view::npos) return std::string(s);
    size_t nEnd = n + std::string_view("## Notes\n").size();
    // The heading's own line feed may be the one in front of "## Transcript".
    size_t x = s.find("\n## Transcript", nEnd - 1);
    if (x == std::string_view::npos) return std::string(s);
    // A section heading the user typed below the notes ends them, as the
    // reader ends them, and so does an end marker line: the notes are what
    // is replaced, never that section or the text below that line.
    for (std::string_view boundary : machineHeaders) {
        x = std::min(x, s.find(concat({"\n", boundary}), nEnd - 1));
    }
    x = std::min(x, s.find(concat({"\n", enhancedBlockEndMarker}), nEnd - 1));
    std::string_view body = trimmed(notes);
    std::string with = body.empty() ? std::string("\n") : concat({"\n", body, "\n"});
    std::string out = x < nEnd ? replaced(s, Span{x, x}, concat({"\n", with})) : replaced(s, Span{nEnd, x}, with);
    // The notes must read back as written and leave the turns as they were:
    // a line among them that begins like a heading of the file, or an end
    // marker line, ends them early, and a transcript line moves the turns.
    if (const std::optional<TranscriptDocument> was = MarkdownTranscriptParser::parse(s)) {
        const std::optional<TranscriptDocument> now = MarkdownTranscriptParser::parse(out);
        if (!now || now->notes != text::normalizeCRLF(body) || !(now->turns == was->turns)) return std::string(s);
        // Nor may they head a section: the reader takes a section from the
        // first line that is its heading, one in the notes too, so the
        // sections must read as they do without any notes.
        if (!body.empty()) {
            const std::string blank = x < nEnd ? replaced(s, Span{x, x}, "\n\n") : replaced(s, Span{nEnd, x}, "\n");
            const std::optional<TranscriptDocument> without = MarkdownTranscriptParser::parse(blank);
            if (!without || now->summary != without->summary || now->meetingNotes != without->meetingNotes ||
                now->actionItems != without->actionItems || now->keyMoments != without->keyMoments) {
                return std::string(s);
            }
        }
    }
    return out;
}

namespace {

// The heading line of a machine section and the section's body after it, for
// the first occurrence of the header followed by a line feed. When the next
// heading or the end marker follows directly, the heading's own line feed is
// the one in front of it: the body is empty and `direct` is set, its span
// standing in front of that line feed.
struct SectionSpans {
    Span heading;
    Span body;
    bool direct = false;
};

std::optional<SectionSpans> sectionSpans(std::string_view s, std::string_view header) {
    if (std::find(machineHeaders.begin(), machineHeaders.end(), header) == machineHeaders.end()) return std::nullopt;
    // The heading is a line of its own, as the reader takes it: "### Summary"
    // or a line ending in the words is text of the section above.
    std::string headerLine = concat({header, "\n"});
    size_t h = s.find(headerLine);
    while (h != std::string_view::npos && h > 0 && s[h - 1] != '\n') h = s.find(headerLine, h + 1);
    if (h == std::string_view::npos) return std::nullopt;
    Span hRange{h, h + headerLine.size()};

    const size_t from = hRange.end - 1;
    size_t sectionEnd = s.size();
    for (std::string_view boundary : sectionBoundaries) {
        if (boundary == header) continue;
        size_t found = s.find(concat({"\n", boundary}), from);
        if (found != std::string_view::npos) sectionEnd = std::min(sectionEnd, found);
    }
    size_t marker = s.find(concat({"\n", enhancedBlockEndMarker}), from);
    if (marker != std::string_view::npos) sectionEnd = std::min(sectionEnd, marker);
    if (sectionEnd < hRange.end) return SectionSpans{hRange, Span{sectionEnd, sectionEnd}, true};
    return SectionSpans{hRange, Span{hRange.end, sectionEnd}};
}

// Puts `with` where the section's body stands, in the layout of a section
// whose heading has a line feed of its own.
std::string withBody(std::string_view s, const SectionSpans& section, std::string_view with) {
    if (section.direct) return replaced(s, section.body, concat({"\n", with}));
    return replaced(s, section.body, with);
}

} // namespace

std::string setAISection(std::string_view s, std::string_view header, std::string_view body) {
    const std::optional<SectionSpans> section = sectionSpans(s, header);
    if (!section) return std::string(s);

    std::string_view newBody = trimmed(body);
    if (!newBody.empty()) return withBody(s, *section, concat({"\n", newBody, "\n"}));

    if (isInsideMachineBlock(section->heading, s)) {
        size_t line = s.find(concat({"\n", header, "\n"}));
        // When the heading stands inside a longer line, the line-started
        // occurrence may lie beyond this section; then only the body goes.
        if (line != std::string_view::npos && line < section->body.end) {
            return replaced(s, Span{line, section->body.end}, "");
        }
    }
    return withBody(s, *section, "\n");
}

std::string clearAISection(std::string_view s, std::string_view header) {
    const std::optional<SectionSpans> section = sectionSpans(s, header);
    if (!section) return std::string(s);
    return withBody(s, *section, "\n");
}

namespace {

// Whether the reader reads `after` as `before` but for the block's four
// sections: the front matter, the notes and the turns. A line of the block
// can head the notes, since the reader takes the first heading line in the
// body, wherever it stands.
bool readsAsBefore(std::string_view before, std::string_view after) {
    std::optional<TranscriptDocument> was = MarkdownTranscriptParser::parse(before);
    if (!was) return true;
    std::optional<TranscriptDocument> now = MarkdownTranscriptParser::parse(after);
    if (!now) return false;
    for (TranscriptDocument* document : {&*was, &*now}) {
        document->summary.clear();
        document->meetingNotes.clear();
        document->actionItems.clear();
        document->keyMoments.clear();
    }
    return *was == *now;
}

// Whether every line of the block's sections that the reader takes for the
// end of a section is one of the block's own headings: a line that only
// begins like one ("## Notes from the call", "## Transcripts", "## Key Moments
// of note") would cut the section above it short.
bool boundariesAreHeadings(std::string_view content) {
    for (size_t at = 0; at < content.size();) {
        const size_t lineFeed = content.find('\n', at);
        const size_t end = lineFeed == std::string_view::npos ? content.size() : lineFeed;
        std::string_view line = content.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (std::find(machineHeaders.begin(), machineHeaders.end(), line) != machineHeaders.end()) continue;
        for (std::string_view boundary : sectionBoundaries) {
            if (line.starts_with(boundary)) return false;
        }
    }
    return true;
}

// Whether the reader, given the block alone, reads each section the block
// holds as the block holds it: it takes a section from the first line that
// is its heading, so the same heading line further up would start the
// section there and leave the block's own unread. For sections whose every
// boundary line is one of their headings.
bool sectionsReadAsWritten(std::string_view content) {
    const std::string lf = text::normalizeCRLF(content);
    const std::string_view all = lf;
    std::array<std::string, 4> written;
    std::array<bool, 4> seen{};
    size_t open = machineHeaders.size();
    size_t bodyStart = 0;
    const auto close = [&](size_t end) {
        if (open == machineHeaders.size() || seen[open]) return;
        seen[open] = true;
        const std::string_view body = all.substr(bodyStart, end > bodyStart ? end - bodyStart : 0);
        written[open] = std::string(trimmed(MarkdownTranscriptParser::stripCommentLines(body)));
    };
    for (size_t at = 0; at <= all.size();) {
        const size_t lineFeed = all.find('\n', at);
        const size_t end = lineFeed == std::string_view::npos ? all.size() : lineFeed;
        const auto heading = std::find(machineHeaders.begin(), machineHeaders.end(), all.substr(at, end - at));
        if (heading != machineHeaders.end()) {
            close(at);
            open = static_cast<size_t>(heading - machineHeaders.begin());
            bodyStart = std::min(end + 1, all.size());
        }
        at = end + 1;
    }
    close(all.size());
    const std::optional<TranscriptDocument> alone =
        MarkdownTranscriptParser::parse(concat({"---\n\n---\n\n", all, "\n\n", enhancedBlockEndMarker, "\n"}));
    if (!alone) return false;
    const std::array<const std::string*, 4> read = {&alone->summary, &alone->meetingNotes, &alone->actionItems,
                                                    &alone->keyMoments};
    for (size_t h = 0; h < read.size(); ++h) {
        if (seen[h] && *read[h] != written[h]) return false;
    }
    return true;
}

} // namespace

std::string setEnhancedSections(std::string_view s, std::string_view sections) {
    std::string_view content = trimmed(sections);
    const std::optional<BlockRange> block = machineBlock(s);
    if (block && !block->told) return std::string(s);
    std::string out;
    size_t begin = 0;
    if (block) {
        begin = block->span.begin;
        out = content.empty() ? replaced(s, block->span, "")
                              : replaced(s, block->span, concat({"\n", content, "\n\n", enhancedBlockEndMarker}));
    } else {
        if (content.empty()) return std::string(s);
        std::string_view kept = s.substr(0, s.size() - strippableTail(s));
        begin = kept.size() + 1;
        out = concat({kept, "\n\n", content, "\n\n", enhancedBlockEndMarker, "\n"});
    }
    // The new text must read back as written: the block where it was put,
    // holding exactly the sections, or no block at all after a removal.
    // Sections that start with "## Meeting Notes", hold an end marker line,
    // or land below no transcript line or below a section of the user's that
    // a block could start with would not be found again; writing them would
    // leave a block that nothing reads, replaces or clears.
    const std::optional<BlockRange> after = machineBlock(out);
    if (content.empty()) return after ? std::string(s) : out;
    const size_t end = begin + 1 + content.size() + 2 + enhancedBlockEndMarker.size();
    if (!after || !after->told || after->span.begin != begin || after->span.end != end) return std::string(s);
    if (!boundariesAreHeadings(content) || !sectionsReadAsWritten(content) || !readsAsBefore(s, out))
        return std::string(s);
    // Found where it was put, it must also be what the transcript reader
    // reads: a heading of the user's above it would be read instead.
    if (!blockReadsBack(out)) return std::string(s);
    return out;
}

namespace {

// Each of `headers` that the block holds is read as it reads alone.
bool readsBack(std::string_view s, std::initializer_list<std::string_view> headers) {
    const std::optional<BlockRange> block = machineBlock(s);
    if (!block) return true;
    const std::optional<TranscriptDocument> whole = MarkdownTranscriptParser::parse(s);
    if (!whole) return true;
    const std::string_view own = s.substr(block->span.begin, block->span.end - block->span.begin);
    const std::optional<TranscriptDocument> alone = MarkdownTranscriptParser::parse(concat({"---\n\n---\n", own}));
    if (!alone) return false;
    const auto section = [](const TranscriptDocument& document, std::string_view header) -> const std::string& {
        if (header == machineHeaders[0]) return document.summary;
        if (header == machineHeaders[1]) return document.meetingNotes;
        if (header == machineHeaders[2]) return document.actionItems;
        return document.keyMoments;
    };
    for (std::string_view header : headers) {
        if (std::find(machineHeaders.begin(), machineHeaders.end(), header) == machineHeaders.end()) continue;
        // The reader's own test of a heading: the words and a line feed.
        if (own.find(concat({header, "\n"})) == std::string_view::npos) continue;
        if (section(*whole, header) != section(*alone, header)) return false;
    }
    return true;
}

} // namespace

bool blockReadsBack(std::string_view s) {
    return readsBack(s, {machineHeaders[0], machineHeaders[1], machineHeaders[2], machineHeaders[3]});
}

bool blockReadsBack(std::string_view s, std::string_view header) { return readsBack(s, {header}); }

std::optional<EnhancedBlockSpan> enhancedBlockSpan(std::string_view s) {
    const std::optional<BlockRange> block = machineBlock(s);
    if (!block || !block->told) return std::nullopt;
    return EnhancedBlockSpan{block->span.begin, block->span.end};
}

std::optional<std::string> enhancedSections(std::string_view s) {
    std::optional<Span> block = machineBlockRange(s);
    if (!block) return std::nullopt;
    size_t markerStart = block->end - enhancedBlockEndMarker.size();
    return std::string(trimmed(s.substr(block->begin, markerStart - block->begin)));
}

std::optional<std::string> machineProvenance(std::string_view s) {
    std::optional<std::string> content = enhancedSections(s);
    if (!content) return std::nullopt;
    std::vector<std::string> lines = text::split(*content, "\n");
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::string_view line = text::trimBlanks(*it);
        if (text::startsWith(line, provenancePrefix) && text::endsWith(line, "-->")) return std::string(line);
    }
    return std::nullopt;
}

} // namespace ostrel::TranscriptEditor
