// Intent classification by cue phrases and the plans built from it.
#include "OstrelAnswerKit/AskIntentRouter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OstrelAnswerKit/AnswerShapePlanner.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {
namespace {

// Checks how a question is sorted into an intent by cue phrases, and how that intent becomes a
// plan with a time window, answer shape, tier and written rationale. Classification walks a table
// of six rows; freeform has no row, because it is the result when no cue matches. Routing then
// adds the horizon and the typed-scope flag, and the shape planner decides the shape for freeform
// questions. The counts here are fixed so that a cue cannot be added or lost unnoticed, and the
// row order matters because an earlier row wins when a question holds cues of several intents.
TEST(AskIntentRouterTest, TableShape) {
    const auto& rows = AskIntentRouter::table();
    ASSERT_EQ(rows.size(), 6u);
    std::vector<std::pair<AskIntent, size_t>> expected{{AskIntent::openEnded, 30}, {AskIntent::myCommitments, 13},
                                                       {AskIntent::owedToMe, 9},   {AskIntent::plan, 12},
                                                       {AskIntent::decisions, 8},  {AskIntent::catchUp, 7}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].intent, expected[i].first) << i;
        EXPECT_EQ(rows[i].phrases.size(), expected[i].second) << i;
    }
    EXPECT_EQ(AskIntentRouter::selfDirectedCues().size(), 14u);
    EXPECT_EQ(AskIntentRouter::selfDirectedCues().count("my weaknesses"), 1u);
    EXPECT_EQ(AskIntentRouter::selfDirectedCues().count("ideas for"), 0u);
}

TEST(AskIntentRouterTest, ClassifyTable) {
    struct Case {
        const char* question;
        AskIntent intent;
        std::optional<std::string> cue;
    };
    const Case cases[] = {
        {"What\u2019s on my plate this week?", AskIntent::plan, "on my plate"},
        {"I said I\u2019d send it", AskIntent::myCommitments, "i said i'd"},
        {"I said I\u2018d send it", AskIntent::myCommitments, "i said i'd"},
        {"Why is the launch undecided?", AskIntent::freeform, std::nullopt},
        {"Show my todos", AskIntent::freeform, std::nullopt},
        {"Check the to-do list", AskIntent::plan, "to-do"},
        {"Who owes me a decision?", AskIntent::owedToMe, "who owes me"},
        {"Mirel owes me a decision", AskIntent::owedToMe, "owes me"},
        {"Recap the decisions", AskIntent::decisions, "decisions"},
        {"What did I commit to in my performance review?", AskIntent::openEnded, "performance review"},
        {"Brainstorm ideas for the offsite", AskIntent::openEnded, "ideas for"},
        {"WHAT DID I MISS", AskIntent::catchUp, "what did i miss"},
        {"We decided on pricing", AskIntent::decisions, "decided"},
        {"", AskIntent::freeform, std::nullopt},
    };
    for (const Case& c : cases) {
        auto found = AskIntentRouter::classify(c.question);
        EXPECT_EQ(found.intent, c.intent) << c.question;
        EXPECT_EQ(found.cue, c.cue) << c.question;
    }
}

// An ASCII question is matched without the compiled patterns; a blank
// beyond ASCII at its end, which changes no cue's match, sends the same
// question through them. Both must agree at every kind of word edge.
TEST(AskIntentRouterTest, ASCIIQuestionsMatchAsThePatternsDo) {
    std::vector<std::string> questions = {
        "decide",
        "DECIDE",
        "we decided",
        "undecided",
        "undecided, decide",
        "_decide",
        "decide_",
        "decide9",
        "9decide",
        "re-decide",
        "decide-ish",
        "(decide)",
        "i'd",
        "i said i'd've",
        "i said i'dx",
        "to-do",
        "to-dos",
        "a to-do-list",
        "todo_list",
        "mytodo",
        "owes me",
        "who owes me?",
        "owes med",
        "catch me up!",
        "summary of x",
        "summary ofx",
        "tackle\tit",
        "on my plate\n",
        "priority1",
        "priorities.",
        "self-review",
        "self review",
        "self  review",
        "be better at",
        "x land on y",
        "landed on",
        "  recap  ",
        "recaps",
        "fill me in",
        "what did i miss",
        "what did i missed",
        "i owe",
        "do i owe you",
        "i owed",
        "",
    };
    // Every cue on its own and between letters, digits, underscores and marks.
    for (const AskIntentRouter::Row& row : AskIntentRouter::table()) {
        // The table has 79 phrases; with seven edges and four forms each, this adds 2212 questions
        // to the list above. Cues added to the table later are covered without a change here.
        for (const std::string& phrase : row.phrases) {
            for (const char* edge : {"", " ", "a", "1", "_", "-", "'"}) {
                questions.push_back(phrase);
                questions.push_back(edge + phrase);
                questions.push_back(phrase + edge);
                questions.push_back(std::string(edge) + phrase + edge);
            }
        }
    }
    for (const std::string& question : questions) {
        const auto plain = AskIntentRouter::classify(question);
        const auto viaPatterns = AskIntentRouter::classify(question + " \u00a0");
        // This shows only that the two paths agree. Which intent is right is settled by the
        // classification table above, so a new matching rule needs a row there as well.
        EXPECT_EQ(plain.intent, viaPatterns.intent) << question;
        EXPECT_EQ(plain.cue, viaPatterns.cue) << question;
    }
}

TEST(AskIntentRouterTest, PlanFamilyHorizons) {
    struct Case {
        std::optional<int64_t> horizon;
        int64_t window;
    };
    // The horizon is held between 7 and 30 days, with 14 when none is given: 3 is raised to 7, 90
    // is lowered to 30, and 21 passes through.
    for (Case c : {Case{std::nullopt, 14}, Case{3, 7}, Case{90, 30}, Case{21, 21}}) {
        AskPlan plan = AskIntentRouter::route("what are my priorities", c.horizon, false);
        EXPECT_EQ(plan.windowDays, c.window);
        EXPECT_EQ(plan.shape, AnswerShape::commitments);
        EXPECT_EQ(plan.recencyHalfLifeDays, 7);
        EXPECT_TRUE(plan.participation);
    }
    // Other intents ignore the horizon.
    EXPECT_EQ(AskIntentRouter::route("what was decided", 3, false).windowDays, 30);
}

TEST(AskIntentRouterTest, Rationales) {
    struct Case {
        const char* question;
        bool typed;
        const char* rationale;
    };
    // The parts come in a fixed order: intent, cue, window, then the notes on participation and
    // depth where they apply. Both open-ended rows are deep, but only the one about the user's own
    // strengths is limited to meetings where the user spoke. A catch-up question that names a
    // topic gets a window of 0 instead of 7 days.
    const Case cases[] = {
        {"What's on my plate?", false, "plan \u2014 matched \"on my plate\"; window 14 d; only where you spoke"},
        {"What was decided?", false, "decisions \u2014 matched \"decided\"; window 30 d"},
        {"How is the beta going", true, "freeform \u2014 no intent cue; window typed scope"},
        {"Brainstorm a name", false, "openEnded \u2014 matched \"brainstorm\"; window 180 d; deep"},
        {"What are my strengths?", false,
         "openEnded \u2014 matched \"my strengths\"; window 180 d; only where you spoke; deep"},
        {"Catch me up", false, "catchUp \u2014 matched \"catch me up\"; window 7 d"},
        {"Catch me up on the hiring budget", false, "catchUp \u2014 matched \"catch me up\"; window 0 d"},
        {"", false, "freeform \u2014 no intent cue; window 0 d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AskIntentRouter::route(c.question, std::nullopt, c.typed).rationale, c.rationale) << c.question;
    }
    // The plan's own field is checked as well as the text, since other code would act on the
    // number and not on the sentence.
    EXPECT_EQ(AskIntentRouter::route("Catch me up", std::nullopt, false).windowDays, 7);
    EXPECT_EQ(AskIntentRouter::route("Catch me up on the hiring budget", std::nullopt, false).windowDays, 0);
}

TEST(AskIntentRouterTest, TypedScopeZeroesEveryWindow) {
    for (const char* question : {"on my plate", "what did i promise, i promised", "owes me", "decided", "recap",
                                 "hello there", "brainstorm"}) {
        // The horizon of 21 would give a plan question a 21-day window, as tested above, so the 0
        // shows that a typed scope overrides it.
        AskPlan plan = AskIntentRouter::route(question, 21, true);
        EXPECT_EQ(plan.windowDays, 0) << question;
        EXPECT_NE(plan.rationale.find("; window typed scope"), std::string::npos) << question;
    }
    // A typed scope changes the window and leaves the rest of the plan alone: the tier stays deep.
    // Participation is false because "brainstorm" is not about the user.
    AskPlan open = AskIntentRouter::route("brainstorm", std::nullopt, true);
    EXPECT_EQ(open.tier, AnswerTier::deep);
    EXPECT_EQ(open.recencyHalfLifeDays, 30);
    EXPECT_FALSE(open.participation);
}

TEST(AskIntentRouterTest, FreeformShapeFromPlanner) {
    // No cue matches here, so the shape comes from the wording of the question through the shape
    // planner.
    AskPlan plan = AskIntentRouter::route("When did we ship the beta?", std::nullopt, false);
    EXPECT_EQ(plan.intent, AskIntent::freeform);
    EXPECT_EQ(plan.shape, AnswerShape::timeline);
    EXPECT_EQ(plan.windowDays, 0);
    EXPECT_EQ(plan.tier, AnswerTier::standard);
}

TEST(AskIntentRouterTest, RawValuesAndJson) {
    // Each intent has to survive both conversions, so a new one must be added to the raw values
    // and the JSON reader together.
    for (AskIntent intent : allAskIntents()) {
        EXPECT_EQ(askIntentFromRawValue(rawValue(intent)), intent);
        EXPECT_EQ(askIntentFromJson(toJson(intent)), intent);
    }
    // Six table rows plus freeform.
    EXPECT_EQ(allAskIntents().size(), 7u);
    EXPECT_FALSE(askIntentFromRawValue("Plan").has_value());
    // Raw-value lookup returns an empty optional for an unknown name, while the JSON reader
    // throws, both for an unknown string and for a value that is not a string. Names are compared
    // with exact case.
    EXPECT_THROW(askIntentFromJson(platform::Json("catchup")), platform::JsonDecodingError);
    EXPECT_THROW(askIntentFromJson(platform::Json(3)), platform::JsonDecodingError);
    EXPECT_EQ(answerTierFromRawValue("deep"), AnswerTier::deep);
    EXPECT_FALSE(answerTierFromRawValue("Deep").has_value());
    EXPECT_EQ(toJson(AnswerTier::standard), platform::Json("standard"));
}

// The legacy function looks only at the wording, while plan also takes the classified intent into
// account. Matching ignores case in the question, as "Next Steps?" shows, but the stored shape
// names are case-sensitive.
TEST(AnswerShapePlannerTest, LegacyAndPlannedShapes) {
    EXPECT_EQ(AnswerShapePlanner::legacyShape("however it went"), AnswerShape::commitments);
    EXPECT_EQ(AnswerShapePlanner::legacyShape("when did we decide on pricing"), AnswerShape::timeline);
    EXPECT_EQ(AnswerShapePlanner::legacyShape("what did they say"), AnswerShape::prose);
    EXPECT_EQ(AnswerShapePlanner::legacyShape("Next Steps?"), AnswerShape::commitments);
    EXPECT_EQ(AnswerShapePlanner::plan("what did we decide"), AnswerShape::timeline);
    EXPECT_EQ(AnswerShapePlanner::plan("recap every meeting"), AnswerShape::prose); // catchUp wins over the word rule
    EXPECT_EQ(AnswerShapePlanner::plan("who owes me"), AnswerShape::commitments);
    EXPECT_EQ(answerShapeFromRawValue("timeline"), AnswerShape::timeline);
    EXPECT_FALSE(answerShapeFromRawValue("Timeline").has_value());
    EXPECT_EQ(answerShapeFromJson(toJson(AnswerShape::commitments)), AnswerShape::commitments);
}

} // namespace
} // namespace ostrel
