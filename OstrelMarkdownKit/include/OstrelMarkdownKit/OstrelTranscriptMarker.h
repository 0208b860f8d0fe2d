// The own-file rule: which texts of the transcripts folder are this system's
// own transcripts. Every transcript scan applies it before parsing a file.
#pragma once

#include <string_view>

namespace ostrel::OstrelTranscriptMarker {

// The front-matter line that declares a file as one of ours.
inline constexpr std::string_view markerLine = "source: Ostrel";

// True when the text holds the marker as a whole line ended by a line feed
// (CR LF counts as a line feed, a lone CR does not), anywhere in the text.
// Exact and case-sensitive: no blanks around it.
bool declares(std::string_view text);

} // namespace ostrel::OstrelTranscriptMarker
