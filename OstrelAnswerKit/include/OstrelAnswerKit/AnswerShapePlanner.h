// Chooses the shape of an answer for a question: by the router's plan, or by
// the older word rule that the router still uses for free-form questions.
#pragma once

#include <string_view>

#include "OstrelAnswerKit/AnswerShape.h"

namespace ostrel {

struct AnswerShapePlanner {
    AnswerShapePlanner() = delete;

    // The shape of AskIntentRouter::route(question, no horizon, no typed scope).
    static AnswerShape plan(std::string_view question);
    // Plain substrings of the lower-cased question: commitment words first,
    // then timeline words, else prose.
    static AnswerShape legacyShape(std::string_view question);
};

} // namespace ostrel
