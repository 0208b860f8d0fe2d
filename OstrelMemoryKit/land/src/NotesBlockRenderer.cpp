#include "OstrelMemoryKit/Land/NotesBlockRenderer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// A line that, after blanks and tabs, is a run of two or more "#" and then a
// blank, a tab or its end: a section or topic heading to the block's reader.
bool headingLike(std::string_view line) {
    const size_t start = std::min(line.find_first_not_of(" \t"), line.size());
    const size_t run = std::min(line.find_first_not_of('#', start), line.size());
    return run >= start + 2 && (run == line.size() || line[run] == ' ' || line[run] == '\t');
}

// The transcript reader takes a section from the first place its heading
// line stands, at a line's end too.
constexpr std::array<std::string_view, 6> sectionHeadings{"## Notes",         "## Transcript",   "## Summary",
                                                          "## Meeting Notes", "## Action Items", "## Key Moments"};

// Model text on the lines of the block: kept off the block's markers; a line
// that would read as a heading gets a backslash before its "#", and a
// section's heading line at a line's end one between its two "#", so the
// block holds the output's sections and topics and no others. The first line
// is left alone below `fromLine`: it follows a prefix of its own.
std::string modelText(std::string_view s, size_t fromLine) {
    std::vector<std::string> lines =
        text::split(text::replaceAll(text::trimWhitespaceAndNewlines(s), "<!--", "<! --"), "\n");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        const bool heading = i >= fromLine && headingLike(line);
        const std::string_view ended = std::string_view(line).substr(0, line.size() - (line.ends_with('\r') ? 1 : 0));
        for (const std::string_view section : sectionHeadings) {
            if (ended.ends_with(section)) {
                line.insert(ended.size() - section.size() + 1, 1, '\\');
                break;
            }
        }
        if (heading) line.insert(line.find('#'), 1, '\\');
    }
    return text::join(lines, "\n");
}

} // namespace

std::string NotesBlockRenderer::payload(const LandOutput& output, const EngineProvenance& provenance,
                                        std::string_view timeZone) {
    std::vector<std::string> lines{"## Summary", modelText(output.summary, 0)};
    if (!output.notes.empty()) {
        lines.emplace_back();
        lines.emplace_back("## Meeting Notes");
        for (const LandNoteTopic& topic : output.notes) {
            lines.emplace_back();
            lines.push_back("### " + modelText(topic.topic, 1));
            for (const std::string& bullet : topic.bullets) lines.push_back("- " + modelText(bullet, 1));
        }
    }
    lines.emplace_back();
    lines.push_back(provenance.humanLine(std::string(timeZone)));
    lines.push_back(provenance.machineLine());
    return text::join(lines, "\n");
}

} // namespace ostrel
