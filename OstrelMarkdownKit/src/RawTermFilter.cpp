// Folding works one grapheme cluster at a time and leaves ASCII letters as
// their lower case, so a folded match that touches no non-ASCII character is
// a caseless byte match in the raw text, and one that does lies within the
// term's length of such a character. Those neighbourhoods (merged where they
// meet, and always cut at ASCII bytes) are folded and searched; the rest of
// the text never is. A neighbourhood whose characters each stand alone and
// fold to bytes the term does not hold cannot carry a match at all: the term
// would have to lie in the ASCII between them, where the raw search already
// looked. Such a neighbourhood is not even folded. A term beyond ASCII has
// a byte that only the folding of a character beyond ASCII gives, so its
// matches too lie in those neighbourhoods, which are all it needs folded.
#include "OstrelMarkdownKit/RawTermFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "CaselessScan.h"
#include "CodePointFolds.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

using caseless_scan::nextNonASCII;

// The folding of `window` put together from its ASCII, lowered, and the
// foldings of its runs beyond ASCII, when each run folds the same wherever
// it stands; false otherwise.
bool spliced(std::string_view window, std::string& out) {
    out.clear();
    for (size_t i = 0; i < window.size();) {
        const size_t run = nextNonASCII(window, i);
        const size_t mark = out.size();
        out.append(window.data() + i, run - i);
        for (size_t k = mark; k < out.size(); ++k) out[k] = caseless_scan::lowerByte(out[k]);
        i = run;
        if (i == window.size()) break;
        const code_point_folds::RunKind& kind = code_point_folds::kindOfRunAt(window, i, i);
        if (!kind.known) return false;
        out.append(kind.folded, kind.length);
    }
    return true;
}

// Whether `term` occurs, overlapping the run's folding, in the folding of
// the text around one run [start, end) that folds the same wherever it
// stands: ASCII, lowered, from `from` up to the run, the run's folding, then
// ASCII up to `to`. Matches that miss the run lie in the ASCII, where the
// caseless search looks.
bool holdsAcross(std::string_view raw, size_t from, size_t start, size_t end, size_t to,
                 const code_point_folds::RunKind& run, std::string_view term) {
    const size_t before = start - from;
    const size_t folding = run.length;
    const size_t size = before + folding + (to - end);
    const size_t m = term.size();
    auto at = [&](size_t x) {
        if (x < before) return caseless_scan::lowerByte(raw[from + x]);
        if (x < before + folding) return run.folded[x - before];
        return caseless_scan::lowerByte(raw[end + (x - before - folding)]);
    };
    const size_t first = before >= m ? before - m + 1 : 0;
    for (size_t q = first; q < before + folding && q + m <= size; ++q) {
        size_t k = 0;
        while (k < m && at(q + k) == term[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

} // namespace

bool RawTermFilter::holdsASCIICaseless(std::string_view hay, std::string_view needle) {
    return caseless_scan::holdsASCIICaseless(hay, needle);
}

RawTermFilter::RawTermFilter(const std::vector<std::string>& terms) {
    std::unordered_set<std::string> seen;
    for (const std::string& term : terms) {
        // Line breaks are rewritten (CR LF) or inserted (between a turn's
        // paragraphs) by the parser, so such a term is not judged here.
        if (term.find_first_of("\r\n") != std::string::npos) continue;
        std::string folded = text::folded(term);
        if (folded.empty()) continue;
        // A term given again rules out nothing more, and would cost another
        // pass over every file.
        if (!seen.insert(folded).second) continue;
        folded_.push_back(std::move(folded));
    }
}

bool RawTermFilter::mayMatch(std::string_view raw) const {
    return std::all_of(folded_.begin(), folded_.end(),
                       [&](const std::string& folded) { return mayHoldFolded(raw, folded, scratch_); });
}

bool RawTermFilter::mayHoldFolded(std::string_view raw, std::string_view folded) {
    std::string scratch;
    return mayHoldFolded(raw, folded, scratch);
}

bool RawTermFilter::mayHoldFolded(std::string_view raw, std::string_view folded, std::string& scratch) {
    const bool asciiTerm = text::isASCII(folded);
    if (asciiTerm && holdsASCIICaseless(raw, folded)) return true;
    const size_t n = raw.size();
    const size_t pad = folded.size() + 1;
    // The run test of ASCII terms: a run whose folding holds none of the
    // term's bytes cannot be part of a match.
    code_point_folds::ASCIISet inTerm;
    for (char c : folded) inTerm.add(static_cast<unsigned char>(c));
    // A term beyond ASCII has bytes beyond ASCII only a run's folding gives,
    // and ASCII stands between any two runs: the bytes of its first character
    // beyond ASCII lie within the folding of one run. A run that folds the
    // same wherever it stands and whose folding lacks them gives that
    // character to no match, and a window of such runs holds none.
    std::string_view lead;
    if (!asciiTerm) {
        const size_t at = nextNonASCII(folded, 0);
        size_t end = at + 1;
        while (end < folded.size() && (static_cast<unsigned char>(folded[end]) & 0xC0) == 0x80) ++end;
        lead = folded.substr(at, end - at);
    }
    auto bars = [&](const code_point_folds::RunKind& kind) {
        if (asciiTerm) return kind.bars(inTerm);
        return kind.known && std::string_view(kind.folded, kind.length).find(lead) == std::string_view::npos;
    };
    auto foldWindow = [&](std::string_view window) {
        scratch.clear();
        code_point_folds::appendFolded(window, scratch);
        return scratch.find(folded) != std::string::npos;
    };
    for (size_t start = nextNonASCII(raw, 0); start < n;) {
        // A window from pad bytes before a run of non-ASCII bytes to pad
        // bytes after the last run that lies within reach of it; one whose
        // runs no match can reach into is not folded.
        size_t end = start;
        const code_point_folds::RunKind* only = &code_point_folds::kindOfRunAt(raw, start, end);
        bool barred = bars(*only);
        size_t next = nextNonASCII(raw, end);
        while (next < n && next - end <= 2 * pad) {
            only = nullptr; // the next look-up may reuse its entry
            barred = bars(code_point_folds::kindOfRunAt(raw, next, end)) && barred;
            next = nextNonASCII(raw, end);
        }
        const size_t from = start > pad ? start - pad : 0;
        const size_t to = std::min(n, end + pad);
        if (!barred && only != nullptr && only->known) {
            if (holdsAcross(raw, from, start, end, to, *only, folded)) return true;
        } else if (!barred) {
            const std::string_view window = raw.substr(from, to - from);
            if (spliced(window, scratch) ? scratch.find(folded) != std::string::npos : foldWindow(window)) return true;
        }
        start = next;
    }
    return false;
}

} // namespace ostrel
