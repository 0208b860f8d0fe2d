// The grounded-answer prompt texts. They are sent to models verbatim, so
// every byte here is part of the contract.
#include "OstrelAnswerKit/GroundedAnswerPrompt.h"

#include "OstrelPlatform/Text.h"
#include "QuotedSnippet.h"

namespace ostrel {

// Assembles the text a model needs for a cited answer: fixed ground rules, a request listing the
// question and numbered sources, and an optional output format for the chosen shape. Source
// numbers are one-based positions in the citation list, the same numbering ExtractiveFloor writes,
// so a cited [2] can be traced back to the second citation passed in.
const std::string& GroundedAnswerPrompt::instructions() {
    static const std::string text =
        "You answer questions about the user's own meetings using ONLY the numbered sources provided in each "
        "request. Rules, without exception:\n"
        "- Use only what the sources say. Never add facts from outside knowledge.\n"
        "- Cite the sources you use with their bracketed numbers, e.g. [1], [2].\n"
        "- If the sources do not contain the answer, say so plainly. Do not guess or fabricate.\n"
        "- Be concise: 2\u20134 sentences. Plain, factual, no preamble.";
    return text;
}

std::string GroundedAnswerPrompt::build(std::string_view question, const std::vector<RetrievedCitation>& citations) {
    std::vector<std::string> lines;
    lines.push_back("Question: " + std::string(question));
    // An empty element becomes a blank line once the parts are joined with line feeds.
    lines.emplace_back();
    lines.emplace_back("Sources:");
    size_t number = 0;
    for (const RetrievedCitation& citation : citations) {
        // Counts every citation, even one with no snippets, which then shows only its header;
        // skipping one would shift the numbers after it away from the list positions.
        ++number;
        // The header's parts on its line too: a title or date may hold a lone
        // CR or a line separator, a participant a line feed.
        std::string header = "[" + std::to_string(number) + "] " + quotedOnOneLine(citation.title) + " \u2014 " +
                             quotedOnOneLine(citation.date);
        // Without this check a meeting with no participants would end in a dangling "with".
        if (!citation.participants.empty()) {
            header += " \u2014 with " + quotedOnOneLine(platform::text::join(citation.participants, ", "));
        }
        lines.push_back(std::move(header));
        // On one line each, so a snippet's own "[2] …" line starts no source.
        for (const std::string& snippet : citation.snippets) lines.push_back("    \u2022 " + quotedOnOneLine(snippet));
    }
    lines.emplace_back();
    lines.emplace_back(
        "Answer the question using only these sources, citing them by number. If they do not contain the answer, "
        "say so.");
    return platform::text::join(lines, "\n");
}

// Gives the format rules for a shape, or nothing for prose, which needs no fixed layout.
std::optional<std::string> GroundedAnswerPrompt::shapeInstructions(AnswerShape shape) {
    switch (shape) {
        case AnswerShape::prose: return std::nullopt;
        case AnswerShape::timeline:
            // The bullet form matches the timeline ExtractiveFloor writes: date or "undated", a
            // dash, the entry, then its number. Keep the two in step.
            return std::string(
                "Format the answer exactly as:\n"
                "## Timeline\n"
                "- 2026-08-12 \u2014 <entry> [1]\n"
                "One bullet per entry, chronological, ISO dates; write \"undated\" in place of the date when the "
                "sources give none. A short overview sentence may precede the heading.\n"
                "If the sources contain no relevant entries, write exactly: (none)");
        case AnswerShape::commitments:
            // Same agreement with ExtractiveFloor's commitments list, where "unowned" also stands
            // in for a missing owner.
            return std::string(
                "Format the answer exactly as:\n"
                "## Commitments\n"
                "- <owner> \u2014 <commitment> [1]\n"
                "One bullet per commitment; write \"unowned\" in place of the owner when the sources name none. A "
                "short overview sentence may precede the heading.\n"
                "If the sources contain no commitments, write exactly: (none)");
    }
    // Reached only if shape holds a value outside the cases above; it is then treated like prose.
    return std::nullopt;
}

} // namespace ostrel
