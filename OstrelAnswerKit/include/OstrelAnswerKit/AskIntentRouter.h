// Turns a plain-English question into an answer plan: its intent (by fixed
// cue phrases, matched as whole words in table order), window, shape, tier,
// recency half-life and a one-line rationale. Pure: same question, same plan.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelAnswerKit/AskIntent.h"
#include "OstrelAnswerKit/AskPlan.h"

namespace ostrel {

struct AskIntentRouter {
    AskIntentRouter() = delete;

    struct Row {
        AskIntent intent;
        std::vector<std::string> phrases; // lower-case, in matching order
    };

    struct Classification {
        AskIntent intent = AskIntent::freeform;
        std::optional<std::string> cue; // the phrase that decided; absent for freeform
        bool operator==(const Classification&) const = default;
    };

    // Built once on first use, read-only afterwards.
    static const std::vector<Row>& table();
    static const std::vector<std::string>& openEndedCues();
    static const std::set<std::string>& selfDirectedCues();

    // The first phrase of the table (row order, then phrase order) found as a
    // whole word in the lower-cased, quote-straightened question.
    static Classification classify(std::string_view question);

    // `horizonDays`: the days the question's own time phrase spans, if any.
    // `hasTypedScope`: the caller has already narrowed the meetings.
    static AskPlan route(std::string_view question, std::optional<int64_t> horizonDays, bool hasTypedScope);
};

} // namespace ostrel
