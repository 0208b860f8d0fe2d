// The answer ranking's field rule-out: tokenising is the cost of ranking, and
// most fields hold none of the keywords, so a field is tokenised only when
// this prefilter says it may hold one.
//
// Every normalised word is a piece of its field's skeleton (the characters of
// the folded text that are letters or numbers, each kept whole), and every
// stem is a prefix of its word, except that the "ies" rule ends it in "y" and
// the override table maps whole words. So a stem without a final "y", cut to
// what it shares with the override words that map to it, is a probe: a field
// whose skeleton holds no probe yields no keyword and needs no tokens. The
// "1o1" folding rewrites letters, so a keyword holding it switches the probes
// off.
//
// Its one claim: when mayHold(field) is false, no keyword occurs in
// QueryTokenizer::tokens(field).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ASCIIProbeSearch.h"
#include "FoldedLetters.h"
#include "PieceVerdicts.h"

namespace ostrel::search_detail {

using Keyword = std::vector<std::string>; // one stem, or several for a quoted phrase

class KeywordPrefilter {
public:
    explicit KeywordPrefilter(const std::vector<Keyword>& keywords);

    // False only when no keyword can occur among the field's tokens. Not
    // for use from two threads at once either: it learns characters as met.
    bool mayHold(std::string_view field) const;
    // mayHold() for every field at once, given the text they were all cut
    // from: false only when no keyword can occur among the tokens of any
    // piece of `text` that starts and ends at a line end, a blank or a
    // character that joins no word. Not for use from two threads at once:
    // it remembers the pieces of text it judged.
    bool mayHoldAnywhere(std::string_view text) const;

private:
    bool skeletonHoldsASCII(std::string_view field) const;
    bool holdsProbe(const std::string& skeleton) const;
    std::optional<bool> asciiProbesIn(std::string_view field) const;

    bool enabled_ = true;
    bool asciiProbes_ = true; // then text beyond ASCII is judged by its folded letters' table
    std::vector<std::string> probes_;
    ASCIIProbeSearch asciiSearch_{{}}; // of the ASCII probes
    // mayHold() of recent pieces of text beyond ASCII.
    mutable query_words::PieceVerdicts pieces_;
    mutable query_words::FoldedLetters letters_;
    mutable std::string skeleton_;
};

} // namespace ostrel::search_detail
