// The one-line statement under an answer saying how many meetings were in
// scope and matched, over which window and with which filters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OstrelMarkdownKit/AnswerScope.h"

namespace ostrel {

struct AnswerScopeStatement {
    AnswerScopeStatement() = delete;

    struct Input {
        int64_t packed = 0;       // matching meetings whose material went into the answer
        int64_t totalMatched = 0; // meetings that matched the question
        int64_t scanned = 0;      // meetings in scope that were searched
        bool browsing = false;    // the answer lists the scope instead of matching words
        AnswerScope scope;
        std::vector<std::string> timePhrases; // as written in the question
        std::optional<int64_t> policyWindowDays;
        std::optional<std::string> policyNote; // shown last

        bool operator==(const Input&) const = default;
    };

    // Clauses joined by " · "; never empty.
    static std::string line(const Input& input);
};

} // namespace ostrel
