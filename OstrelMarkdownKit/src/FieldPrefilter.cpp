// Probes from keyword stems, and their search in a field's skeleton: in place
// for ASCII, over the folded letters and numbers otherwise.
#include "FieldPrefilter.h"

#include <algorithm>
#include <optional>

#include "CaselessScan.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelPlatform/Text.h"
#include "QueryWords.h"

namespace ostrel::search_detail {

namespace text = platform::text;
using caseless_scan::nextNonASCII;
using query_words::isLetterOrNumber;
using query_words::pieceEnd;
using query_words::pieceStart;

namespace {

// Where every character is a single code point (a carriage return and line
// feed aside, which are dropped either way), as in Latin text with its
// typographic punctuation, the skeleton is the letters and numbers alone and
// needs no cluster boundaries: fills `skeleton` and says so, else false.
bool singlePointCharacters(std::string_view folded, std::string& skeleton) {
    for (size_t at = 0; at < folded.size();) {
        const text::DecodedCodePoint c = text::codePointAt(folded, at);
        // Below the combining marks, and the general punctuation without its format characters.
        const bool single =
            c.value < 0x0300 || (c.value >= 0x2010 && c.value <= 0x2027) || (c.value >= 0x2030 && c.value <= 0x205E);
        if (!single) {
            skeleton.clear();
            return false;
        }
        if (isLetterOrNumber(c.value)) skeleton.append(folded, at, c.length);
        at += c.length;
    }
    return true;
}

} // namespace

KeywordPrefilter::KeywordPrefilter(const std::vector<Keyword>& keywords) {
    for (const Keyword& keyword : keywords) {
        for (const std::string& stem : keyword) {
            std::string probe = QueryTokenizer::stemPrefix(stem);
            if (probe.empty() || stem.find("1o1") != std::string::npos) {
                enabled_ = false;
                return;
            }
            if (std::find(probes_.begin(), probes_.end(), probe) == probes_.end()) probes_.push_back(probe);
        }
    }
    std::vector<std::string> asciiProbes;
    for (const std::string& probe : probes_) {
        if (!text::isASCII(probe)) {
            asciiProbes_ = false;
            continue; // ASCII text cannot hold it
        }
        asciiProbes.push_back(probe);
    }
    asciiSearch_ = ASCIIProbeSearch(std::move(asciiProbes));
}

bool KeywordPrefilter::mayHold(std::string_view field) const {
    if (!enabled_) return true;
    if (text::isASCII(field)) return skeletonHoldsASCII(field);
    if (asciiProbes_) {
        if (const std::optional<bool> decided = asciiProbesIn(field)) return *decided;
    }
    // Characters (grapheme clusters) are judged by their first code point
    // and kept whole, as normalising keeps them. One led by anything else may
    // still hold a letter after a prepended mark, where a word can begin and
    // keep that letter: such a field is not ruled out.
    const std::string folded = text::folded(field);
    std::string skeleton;
    if (singlePointCharacters(folded, skeleton)) return holdsProbe(skeleton);
    const std::vector<size_t> bounds = text::graphemeBoundaries(folded);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const text::DecodedCodePoint first = text::codePointAt(folded, bounds[i]);
        if (isLetterOrNumber(first.value)) {
            skeleton.append(folded, bounds[i], bounds[i + 1] - bounds[i]);
            continue;
        }
        for (size_t at = bounds[i] + first.length; at < bounds[i + 1];) {
            const text::DecodedCodePoint next = text::codePointAt(folded, at);
            if (isLetterOrNumber(next.value)) return true;
            at += next.length;
        }
    }
    return holdsProbe(skeleton);
}

// No word runs over an ASCII blank or line end, so the text is judged as
// its ASCII letters and digits in place, and only the blank-separated pieces
// that hold other characters, which folding may turn into letters, are
// judged whole. Transcripts repeat the same few such pieces (the names of
// their speakers), so each piece's verdict is remembered.
bool KeywordPrefilter::mayHoldAnywhere(std::string_view text) const {
    if (!enabled_) return true;
    // A text that holds a keyword mostly holds it early: the pieces beyond
    // ASCII that a stretch reaches, then every probe, are looked at a
    // stretch at a time, so the search stops near the first. A keyword
    // folded from letters beyond ASCII ("strasse" from "Straße") is met in
    // such a piece alone, which its remembered verdict tells sooner than
    // the probes' letters are looked for among the ASCII.
    constexpr size_t stretch = 4096;
    size_t high = nextNonASCII(text, 0);
    for (size_t from = 0; from < text.size(); from += stretch) {
        const size_t to = std::min(text.size(), from + stretch);
        for (; high < to; high = nextNonASCII(text, high)) {
            const size_t start = pieceStart(text, high);
            const size_t end = pieceEnd(text, high);
            high = end;
            if (pieces_.verdict(text.substr(start, end - start),
                                [this](std::string_view piece) { return mayHold(piece); }))
                return true;
        }
        if (asciiSearch_.meets(text, from, to)) return true;
    }
    return false;
}

// An ASCII probe is a run of ASCII letters and digits of the skeleton of
// one word, and no word runs over an ASCII blank: the probes are looked for
// among the text's ASCII letters and digits in place, as in ASCII text, and
// in the skeleton the table gives of each blank-separated piece that holds
// other characters, which may fold to ASCII letters. Nothing when the table
// cannot tell.
std::optional<bool> KeywordPrefilter::asciiProbesIn(std::string_view field) const {
    if (asciiSearch_.meets(field, 0, field.size())) return true;
    for (size_t high = nextNonASCII(field, 0); high < field.size(); high = nextNonASCII(field, high)) {
        const size_t start = pieceStart(field, high);
        const size_t end = pieceEnd(field, high);
        skeleton_.clear();
        if (!letters_.asciiSkeleton(field.substr(start, end - start), skeleton_)) return std::nullopt;
        if (holdsProbe(skeleton_)) return true;
        high = end;
    }
    return false;
}

bool KeywordPrefilter::holdsProbe(const std::string& skeleton) const {
    return std::any_of(probes_.begin(), probes_.end(),
                       [&](const std::string& probe) { return skeleton.find(probe) != std::string::npos; });
}

// The skeleton of ASCII text is its lower-cased letters and digits; it is
// searched in place rather than built.
bool KeywordPrefilter::skeletonHoldsASCII(std::string_view field) const {
    return asciiSearch_.meets(field, 0, field.size());
}

} // namespace ostrel::search_detail
