// Folding works one grapheme cluster at a time and leaves ASCII letters as
// their lower case, so a folded match that touches no non-ASCII character is
// a caseless byte match in the raw text, and one that does lies within the
// term's length of such a character. Those neighbourhoods (merged where they
// meet, and always cut at ASCII bytes) are folded and searched; the rest of
// the text never is.
#include "OstrelMarkdownKit/RawTermFilter.h"

#include <algorithm>

#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

RawTermFilter::RawTermFilter(const std::vector<std::string>& terms) {
    for (const std::string& term : terms) {
        // Line breaks are rewritten (CR LF) or inserted (between a turn's
        // paragraphs) by the parser, so such a term is not judged here.
        if (term.find_first_of("\r\n") != std::string::npos) continue;
        std::string folded = text::folded(term);
        if (folded.empty() || !text::isASCII(folded)) continue;
        folded_.push_back(std::move(folded));
    }
}

bool RawTermFilter::mayMatch(std::string_view raw) const {
    return std::all_of(folded_.begin(), folded_.end(),
                       [&](const std::string& folded) { return mayHoldFolded(raw, folded); });
}

bool RawTermFilter::mayHoldFolded(std::string_view raw, std::string_view folded) {
    if (text::findASCIICaseless(raw, folded)) return true;
    const size_t n = raw.size();
    const size_t pad = folded.size() + 1;
    auto nonASCII = [&](size_t from) {
        while (from < n && static_cast<unsigned char>(raw[from]) < 0x80) ++from;
        return from;
    };
    auto asciiAfter = [&](size_t from) {
        while (from < n && static_cast<unsigned char>(raw[from]) >= 0x80) ++from;
        return from;
    };
    for (size_t start = nonASCII(0); start < n;) {
        // A window from pad bytes before a run of non-ASCII bytes to pad
        // bytes after the last run that lies within reach of it.
        size_t end = asciiAfter(start);
        size_t next = nonASCII(end);
        while (next < n && next - end <= 2 * pad) {
            end = asciiAfter(next);
            next = nonASCII(end);
        }
        const size_t from = start > pad ? start - pad : 0;
        const size_t to = std::min(n, end + pad);
        if (text::folded(raw.substr(from, to - from)).find(folded) != std::string::npos) return true;
        start = next;
    }
    return false;
}

} // namespace ostrel
