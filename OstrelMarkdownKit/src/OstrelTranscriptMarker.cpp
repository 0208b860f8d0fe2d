// The own-file rule. Scans run it over every Markdown file of the transcripts
// folder, so it reads the text in place instead of normalising line ends first.
#include "OstrelMarkdownKit/OstrelTranscriptMarker.h"

namespace ostrel::OstrelTranscriptMarker {

bool declares(std::string_view text) {
    // Equivalent to replacing CR LF with LF and looking for the marker between
    // line feeds: the marker's own first character is no CR, so the byte
    // before an occurrence is LF exactly when it is LF after the replacement,
    // and the line end after it is LF or CR LF.
    for (size_t at = text.find(markerLine); at != std::string_view::npos; at = text.find(markerLine, at + 1)) {
        if (at != 0 && text[at - 1] != '\n') continue;
        const std::string_view rest = text.substr(at + markerLine.size());
        if (rest.starts_with('\n') || rest.starts_with("\r\n")) return true;
    }
    return false;
}

} // namespace ostrel::OstrelTranscriptMarker
