#include "OstrelMemoryKit/Land/NotesBlockRenderer.h"

#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

std::string modelText(std::string_view s) {
    return text::replaceAll(text::trimWhitespaceAndNewlines(s), "<!--", "<! --");
}

} // namespace

std::string NotesBlockRenderer::payload(const LandOutput& output, const EngineProvenance& provenance,
                                        std::string_view timeZone) {
    std::vector<std::string> lines{"## Summary", modelText(output.summary)};
    if (!output.notes.empty()) {
        lines.emplace_back();
        lines.emplace_back("## Meeting Notes");
        for (const LandNoteTopic& topic : output.notes) {
            lines.emplace_back();
            lines.push_back("### " + modelText(topic.topic));
            for (const std::string& bullet : topic.bullets) lines.push_back("- " + modelText(bullet));
        }
    }
    lines.emplace_back();
    lines.push_back(provenance.humanLine(std::string(timeZone)));
    lines.push_back(provenance.machineLine());
    return text::join(lines, "\n");
}

} // namespace ostrel
