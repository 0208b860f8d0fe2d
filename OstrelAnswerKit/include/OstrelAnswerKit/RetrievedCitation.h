// One numbered source handed to an answer synthesizer. Its number is its
// 1-based position in the list the caller passes; the record does not store it.
#pragma once

#include <string>
#include <vector>

namespace ostrel {

struct RetrievedCitation {
    std::string id; // how a synthesizer names the sources it used
    std::string title;
    std::string date;                      // display text, used unchanged
    std::vector<std::string> participants; // in the order given
    std::vector<std::string> snippets;     // each shown as one line

    bool operator==(const RetrievedCitation&) const = default;
};

} // namespace ostrel
