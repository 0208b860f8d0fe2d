// An answer read into its shape: prose text, or a summary with the entries of
// a timeline or a commitments list, plus the ids of the cited sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OstrelAnswerKit/AnswerShape.h"
#include "OstrelAnswerKit/SynthesizedAnswer.h"

namespace ostrel {

struct StructuredAnswer {
    struct Item {
        std::optional<std::string> date;      // a timeline entry's day; absent when undated and for commitments
        std::optional<std::string> owner;     // a commitment's owner; absent when unowned and for timelines
        std::string text;                     // citation markers included
        std::vector<int64_t> citationIndices; // source numbers in order of first appearance, each once

        bool operator==(const Item&) const = default;
    };

    AnswerShape shape = AnswerShape::prose; // prose whenever the asked-for form was not found
    std::optional<std::string> summary;     // always absent for prose
    std::vector<Item> items;                // empty for prose
    std::optional<std::string> proseText;   // absent for a structured answer
    std::vector<std::string> citationIDs;   // passed through unchanged

    bool operator==(const StructuredAnswer&) const = default;

    // The answer as prose: its text unchanged (even when empty) and its citation ids.
    static StructuredAnswer prose(const SynthesizedAnswer& answer);
};

} // namespace ostrel
