// The two shape rules.
#include "OstrelAnswerKit/AnswerShapePlanner.h"

#include <array>
#include <string>

#include "OstrelAnswerKit/AskIntentRouter.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

// Picks the form of an answer from the question's wording. The current rule takes the shape out of
// the intent router's decision; the legacy rule looks for fixed words in the question itself and
// does not consult the router.
AnswerShape AnswerShapePlanner::plan(std::string_view question) {
    return AskIntentRouter::route(question, std::nullopt, false).shape;
}

AnswerShape AnswerShapePlanner::legacyShape(std::string_view question) {
    static constexpr std::array<std::string_view, 12> commitmentWords{
        "commit",       "owe",        "action item", "who's doing", "who is doing", "promised",
        "agreed to do", "next steps", "follow-up",   "follow up",   "todo",         "to-do"};
    static constexpr std::array<std::string_view, 11> timelineWords{"decide",   "decision",    "history", "over time",
                                                                    "when did", "evolv",       "changed", "timeline",
                                                                    "progress", "recap every", "journey"};
    // The word lists are lower case, so the question has to be lowered before the search. Matches
    // count anywhere, even inside a longer word: "evolv" finds "evolving".
    std::string lowered = platform::text::lowercased(question);
    // Commitment words are tried first and win a tie: "Did we decide on next steps?" holds words
    // from both lists and gives commitments.
    for (std::string_view word : commitmentWords) {
        if (lowered.find(word) != std::string::npos) return AnswerShape::commitments;
    }
    for (std::string_view word : timelineWords) {
        if (lowered.find(word) != std::string::npos) return AnswerShape::timeline;
    }
    return AnswerShape::prose;
}

} // namespace ostrel
