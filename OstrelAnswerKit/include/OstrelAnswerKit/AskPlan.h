// The plan of one answer, made before any transcript is searched.
#pragma once

#include <cstdint>
#include <string>

#include "OstrelAnswerKit/AnswerShape.h"
#include "OstrelAnswerKit/AskIntent.h"

namespace ostrel {

struct AskPlan {
    AskIntent intent = AskIntent::freeform;
    int64_t windowDays = 0;     // days the answer looks back over; 0 means no window
    bool participation = false; // favour meetings in which the user spoke
    AnswerShape shape = AnswerShape::prose;
    AnswerTier tier = AnswerTier::standard;
    int64_t recencyHalfLifeDays = 30;
    std::string rationale; // one line shown to the user

    bool operator==(const AskPlan&) const = default;
};

} // namespace ostrel
