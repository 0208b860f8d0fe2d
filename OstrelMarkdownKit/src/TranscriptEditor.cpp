// Span edits of transcript files. All searches are plain byte-wise substring
// searches over UTF-8, which never match inside a character, so every offset
// found is a character boundary.
#include "OstrelMarkdownKit/TranscriptEditor.h"

#include <algorithm>
#include <array>
#include <vector>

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

// The block runs from the line feed before its first opener below the
// transcript heading to the end of the first end marker after that heading.
std::optional<Span> machineBlockRange(std::string_view s) {
    size_t t = s.find(transcriptHeading);
    if (t == std::string_view::npos) return std::nullopt;
    size_t tEnd = t + transcriptHeading.size();
    size_t e = s.find(enhancedBlockEndMarker, tEnd);
    if (e == std::string_view::npos) return std::nullopt;
    size_t start = std::string_view::npos;
    for (std::string_view opener : blockOpeners) {
        std::string needle = concat({"\n", opener});
        size_t found = s.find(needle, tEnd);
        if (found != std::string_view::npos && found + needle.size() <= e) start = std::min(start, found);
    }
    if (start == std::string_view::npos) return std::nullopt;
    return Span{start, e + enhancedBlockEndMarker.size()};
}

bool isInsideMachineBlock(Span range, std::string_view s) {
    size_t t = s.find(transcriptHeading);
    if (t == std::string_view::npos) return false;
    size_t tEnd = t + transcriptHeading.size();
    if (!(tEnd < range.begin)) return false;
    size_t e = s.find(enhancedBlockEndMarker, tEnd);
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

std::string renameSpeaker(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty() || to.empty() || from == to) return std::string(s);
    std::string oldLabel = concat({"**", from, ":**"});
    std::string newLabel = concat({"**", to, ":**"});
    std::string oldItem = concat({"  - ", from});
    std::string newItem = concat({"  - ", to});
    std::vector<std::string> lines = text::split(s, "\n");
    for (std::string& line : lines) {
        if (text::startsWith(line, oldLabel)) {
            line = newLabel + line.substr(oldLabel.size());
        } else if (line == oldItem) {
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
    std::vector<std::string> lines = text::split(s, "\n");
    for (std::string& line : lines) {
        if (text::startsWith(line, "title:")) {
            line = "title: " + value;
            return text::join(lines, "\n");
        }
    }
    return std::string(s);
}

std::string setNotes(std::string_view s, std::string_view notes) {
    size_t n = s.find("## Notes\n");
    if (n == std::string_view::npos) return std::string(s);
    size_t nEnd = n + std::string_view("## Notes\n").size();
    size_t x = s.find("\n## Transcript", nEnd);
    if (x == std::string_view::npos) return std::string(s);
    std::string_view body = trimmed(notes);
    std::string with = body.empty() ? std::string("\n") : concat({"\n", body, "\n"});
    return replaced(s, Span{nEnd, x}, with);
}

namespace {

// The heading line of a machine section and the section's body after it, for
// the first occurrence of the header followed by a line feed.
struct SectionSpans {
    Span heading;
    Span body;
};

std::optional<SectionSpans> sectionSpans(std::string_view s, std::string_view header) {
    if (std::find(machineHeaders.begin(), machineHeaders.end(), header) == machineHeaders.end()) return std::nullopt;
    std::string headerLine = concat({header, "\n"});
    size_t h = s.find(headerLine);
    if (h == std::string_view::npos) return std::nullopt;
    Span hRange{h, h + headerLine.size()};

    size_t sectionEnd = s.size();
    for (std::string_view boundary : sectionBoundaries) {
        if (boundary == header) continue;
        size_t found = s.find(concat({"\n", boundary}), hRange.end);
        if (found != std::string_view::npos) sectionEnd = std::min(sectionEnd, found);
    }
    size_t marker = s.find(concat({"\n", enhancedBlockEndMarker}), hRange.end);
    if (marker != std::string_view::npos) sectionEnd = std::min(sectionEnd, marker);
    return SectionSpans{hRange, Span{hRange.end, sectionEnd}};
}

} // namespace

std::string setAISection(std::string_view s, std::string_view header, std::string_view body) {
    const std::optional<SectionSpans> section = sectionSpans(s, header);
    if (!section) return std::string(s);

    std::string_view newBody = trimmed(body);
    if (!newBody.empty()) return replaced(s, section->body, concat({"\n", newBody, "\n"}));

    if (isInsideMachineBlock(section->heading, s)) {
        size_t line = s.find(concat({"\n", header, "\n"}));
        // When the heading stands inside a longer line, the line-started
        // occurrence may lie beyond this section; then only the body goes.
        if (line != std::string_view::npos && line < section->body.end) {
            return replaced(s, Span{line, section->body.end}, "");
        }
    }
    return replaced(s, section->body, "\n");
}

std::string clearAISection(std::string_view s, std::string_view header) {
    const std::optional<SectionSpans> section = sectionSpans(s, header);
    if (!section) return std::string(s);
    return replaced(s, section->body, "\n");
}

std::string setEnhancedSections(std::string_view s, std::string_view sections) {
    std::string_view content = trimmed(sections);
    if (std::optional<Span> block = machineBlockRange(s)) {
        if (content.empty()) return replaced(s, *block, "");
        return replaced(s, *block, concat({"\n", content, "\n\n", enhancedBlockEndMarker}));
    }
    if (content.empty()) return std::string(s);
    std::string_view kept = s.substr(0, s.size() - strippableTail(s));
    return concat({kept, "\n\n", content, "\n\n", enhancedBlockEndMarker, "\n"});
}

std::optional<EnhancedBlockSpan> enhancedBlockSpan(std::string_view s) {
    const std::optional<Span> block = machineBlockRange(s);
    if (!block) return std::nullopt;
    return EnhancedBlockSpan{block->begin, block->end};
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
