// A cheap test of a transcript file's raw text, before it is parsed, for
// search terms it cannot contain. Every field the literal search reads is a
// piece of the file's text, and a term occurs in a field when its folded form
// is a substring of the field's folded form; so a term whose folded form is
// not in the folded raw text occurs nowhere in the document. The test never
// rules out a file that could match: terms with line breaks are passed over,
// and only the neighbourhood of the text's non-ASCII characters is ever
// folded.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class RawTermFilter {
public:
    explicit RawTermFilter(const std::vector<std::string>& terms);
    ~RawTermFilter();
    RawTermFilter(RawTermFilter&&) noexcept;
    RawTermFilter& operator=(RawTermFilter&&) noexcept;

    // False only when some term cannot occur in any field of the document
    // parsed from `raw` (the whole file text, valid UTF-8). Not for use from
    // two threads at once: it keeps one buffer for the foldings it makes,
    // and learns what the characters it meets add to them as it goes.
    bool mayMatch(std::string_view raw) const;

    // Whether the folded form of `raw` could hold the `folded` text; for a
    // text beyond ASCII, whether it does.
    static bool mayHoldFolded(std::string_view raw, std::string_view folded);
    // The same, making its foldings in `scratch`.
    static bool mayHoldFolded(std::string_view raw, std::string_view folded, std::string& scratch);

    // Whether the folded form of `raw` holds the ASCII `folded` text, where
    // that is sure without folding `raw` whole; nothing when some caseless
    // match of the raw bytes stands against a byte beyond ASCII, which the
    // folding of its cluster might change.
    static std::optional<bool> holdsFoldedASCII(std::string_view raw, std::string_view folded, std::string& scratch);

    // Whether `text` holds `loweredNeedle` with ASCII letters compared
    // ignoring case: the answer of text::findASCIICaseless, found faster.
    static bool holdsASCIICaseless(std::string_view text, std::string_view loweredNeedle);

private:
    class Measures;
    static Measures& lateMeasures(std::string_view folded);
    static bool mayHold(std::string_view raw, Measures& measures, std::string& scratch);
    // Whether a match of the term lies in the folding of the neighbourhood
    // of some character beyond ASCII; an ASCII term's matches elsewhere are
    // caseless matches of the raw bytes, which this does not look for. Only
    // the neighbourhoods from the one at `start` (the first byte beyond
    // ASCII of one) to those starting before `until` are looked at, with
    // `start` moved to the next one after them.
    static bool holdsNearWide(std::string_view raw, Measures& measures, std::string& scratch, size_t& start,
                              size_t until);

    std::vector<std::unique_ptr<Measures>> measures_; // of the terms it can judge, filled as texts need them
    mutable std::string scratch_;
};

} // namespace ostrel
