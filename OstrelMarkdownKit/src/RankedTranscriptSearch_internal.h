// What the literal search and the answer ranking share: the body fields in
// search order, the speaker label of a turn snippet, and the ellipsis.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel::search_detail {

inline constexpr std::string_view ellipsis = "\xE2\x80\xA6"; // U+2026

// The body fields in search order: notes, summary, action items, key moments.
inline std::vector<const std::string*> bodyFields(const TranscriptDocument& document) {
    return {&document.notes, &document.summary, &document.actionItems, &document.keyMoments};
}

inline std::string turnLabel(const TranscriptDocument::Turn& turn) { return "**" + turn.speaker + ":** "; }

} // namespace ostrel::search_detail
