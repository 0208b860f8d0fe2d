// Renders a land output as the engine-written notes block of a meeting's
// transcript: the summary, the note topics, and the two provenance lines.
#pragma once

#include <string>
#include <string_view>

#include "OstrelMemoryKit/Foundations/EngineProvenance.h"
#include "OstrelMemoryKit/Land/LandOutput.h"

namespace ostrel {

struct NotesBlockRenderer {
    NotesBlockRenderer() = delete;

    // Lines joined by LF, none after the last: "## Summary", the trimmed
    // summary (an empty line when blank); when there are topics, an empty
    // line, "## Meeting Notes", and per topic an empty line, "### " and the
    // trimmed topic, then "- " and each trimmed bullet; then an empty line,
    // the provenance's human line in `timeZone` (an Olson id or "UTC") and
    // its machine line. Nothing else of the output is rendered.
    //
    // Inner line breaks stay, but every "<!--" in the summary, topics and
    // bullets becomes "<! --": model text cannot close the transcript's
    // machine-written block early or pass for a machine line, so the two
    // provenance lines stay the block's last lines. A line of model text
    // that would read as a heading ("## ", "### " and longer runs, after
    // blanks) gets a backslash before its "#", so the block holds the
    // output's sections and topics and no others.
    static std::string payload(const LandOutput& output, const EngineProvenance& provenance, std::string_view timeZone);
};

} // namespace ostrel
