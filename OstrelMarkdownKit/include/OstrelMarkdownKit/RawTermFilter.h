// A cheap test of a transcript file's raw text, before it is parsed, for
// search terms it cannot contain. Every field the literal search reads is a
// piece of the file's text, and a term occurs in a field when its folded form
// is a substring of the field's folded form; so a term whose folded form is
// not in the folded raw text occurs nowhere in the document. The test never
// rules out a file that could match: terms it cannot judge cheaply (folded
// forms beyond ASCII, line breaks) are passed over, and only the neighbourhood
// of the text's non-ASCII characters is ever folded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

class RawTermFilter {
public:
    explicit RawTermFilter(const std::vector<std::string>& terms);

    // False only when some term cannot occur in any field of the document
    // parsed from `raw` (the whole file text, valid UTF-8). Not for use from
    // two threads at once: it remembers the foldings of the text it met.
    bool mayMatch(std::string_view raw) const;

    // Whether the folded form of `raw` could hold the ASCII `folded` text.
    static bool mayHoldFolded(std::string_view raw, std::string_view folded);

    // Whether `text` holds `loweredNeedle` with ASCII letters compared
    // ignoring case: the answer of text::findASCIICaseless, found faster.
    static bool holdsASCIICaseless(std::string_view text, std::string_view loweredNeedle);

private:
    // The foldings of the non-ASCII pieces met so far: a folder repeats few of
    // them (speaker labels, names), and each would otherwise go through the
    // Unicode folding again.
    struct PieceHash {
        using is_transparent = void;
        size_t operator()(std::string_view piece) const { return std::hash<std::string_view>{}(piece); }
    };
    using FoldCache = std::unordered_map<std::string, std::string, PieceHash, std::equal_to<>>;

    static bool mayHoldFolded(std::string_view raw, std::string_view folded, FoldCache& cache, std::string& scratch);

    std::vector<std::string> folded_; // the terms it can judge
    mutable FoldCache cache_;
    mutable std::string scratch_;
};

} // namespace ostrel
