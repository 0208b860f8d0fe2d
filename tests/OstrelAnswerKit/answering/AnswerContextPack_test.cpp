// Canonical JSON, hashes, estimates and budgets of context packs.
#include "OstrelAnswerKit/AnswerContextPack.h"

#include <gtest/gtest.h>

#include "OstrelAnswerKit/ContextBudget.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {
namespace {

using Meeting = AnswerContextPack::Meeting;

// Pins the exact serialized form of a context pack, because its hash and token estimate follow
// from that form, then the token budgets. The pack tests build on one sample meeting whose
// optional notes and action items are unset, and change copies of it to see what moves the hash.
// The last test covers the estimator and the budget table without a pack.
Meeting sample() {
    return Meeting{"Clients/Harbor/kickoff.md",
                   "Kickoff",
                   "2026-03-04",
                   {"Mirel"},
                   {{"Mirel", "Hello"}, {"Orvane", "Hi"}},
                   std::nullopt,
                   std::nullopt};
}

TEST(AnswerContextPackTest, EmptyPack) {
    AnswerContextPack pack({}, 1);
    EXPECT_EQ(AnswerContextPack::canonicalJSON(1, {}), "{\"meetings\":[],\"version\":1}");
    EXPECT_EQ(AnswerContextPack::canonicalJSON(1, {}).size(), 27u);
    // The 27 characters above at four to a token, rounded up: 27 / 4 gives 7.
    EXPECT_EQ(pack.estimatedTokens(), 7);
    EXPECT_EQ(pack.hash, "7364f8a56e0f2505b0c624c19e26471f772141ab91974385d5fe782cbc4fe4b3");
    EXPECT_TRUE(pack.hashMatchesContent());
}

TEST(AnswerContextPackTest, CanonicalForm) {
    Meeting meeting = sample();
    EXPECT_EQ(
        AnswerContextPack::canonicalJSON(1, {meeting}),
        "{\"meetings\":[{\"date\":\"2026-03-04\",\"id\":\"Clients/Harbor/kickoff.md\",\"participants\":[\"Mirel\"],"
        "\"title\":\"Kickoff\",\"turns\":[{\"speaker\":\"Mirel\",\"text\":\"Hello\"},{\"speaker\":\"Orvane\","
        "\"text\":\"Hi\"}]}],\"version\":1}");
    // Unset optionals leave no key at all in the form above. Once set, they take their
    // alphabetical place: actionItems before date, notes between id and participants.
    meeting.notes = "n";
    meeting.actionItems = std::vector<std::string>{"a"};
    std::string json = AnswerContextPack::canonicalJSON(1, {meeting});
    // Position 13 is the first meeting's opening brace, right after the 13 characters of
    // {"meetings":[ so actionItems is that object's first key.
    EXPECT_EQ(json.find("{\"actionItems\":[\"a\"],\"date\""), 13u);
    EXPECT_NE(json.find("\"notes\":\"n\",\"participants\""), std::string::npos);
}

TEST(AnswerContextPackTest, HashesFollowContent) {
    Meeting a = sample();
    Meeting b = sample();
    b.id = "other.md";
    // The version, the order of the meetings and the order of the turns each count towards the
    // hash, so reordering the same content gives a different pack.
    EXPECT_NE(AnswerContextPack({a}, 1).hash, AnswerContextPack({a}, 2).hash);
    EXPECT_NE(AnswerContextPack({a, b}, 1).hash, AnswerContextPack({b, a}, 1).hash);
    Meeting swapped = a;
    std::swap(swapped.turns[0], swapped.turns[1]);
    EXPECT_NE(AnswerContextPack({a}, 1).hash, AnswerContextPack({swapped}, 1).hash);
}

TEST(AnswerContextPackTest, JsonRoundTripKeepsStoredHash) {
    AnswerContextPack pack({sample()}, 1);
    platform::Json json = pack.toJson();
    EXPECT_FALSE(json["meetings"][0].contains("notes"));
    EXPECT_FALSE(json["meetings"][0].contains("actionItems"));
    EXPECT_EQ(AnswerContextPack::fromJson(json), pack);
    // Decoding keeps the hash it finds rather than computing a new one; only hashMatchesContent
    // compares it with the meetings, so a mismatch loads without an error.
    json["hash"] = std::string(64, '0');
    AnswerContextPack edited = AnswerContextPack::fromJson(json);
    EXPECT_EQ(edited.hash, std::string(64, '0'));
    EXPECT_FALSE(edited.hashMatchesContent());
    // Unlike notes and actionItems, turns is a required key: a meeting without it is refused.
    json["meetings"][0].erase("turns");
    EXPECT_THROW(AnswerContextPack::fromJson(json), platform::JsonDecodingError);
}

TEST(ContextBudgetTest, EstimatesAndBudgets) {
    EXPECT_EQ(ContextBudget::estimateTokens(""), 0);
    EXPECT_EQ(ContextBudget::estimateTokens("abcd"), 1);
    EXPECT_EQ(ContextBudget::estimateTokens("abcde"), 2);
    // A family emoji joined by zero-width joiners is one character.
    EXPECT_EQ(ContextBudget::estimateTokens("\U0001F468\u200D\U0001F469\u200D\U0001F467abcd"), 2);
    EXPECT_EQ(ContextBudget::tokens(AskIntent::plan, AnswerTier::deep), 120000);
    EXPECT_EQ(ContextBudget::tokens(AskIntent::openEnded, AnswerTier::deep), 120000);
    // Without a tier argument the budget depends on the intent, while both deep calls above give
    // 120000.
    EXPECT_EQ(ContextBudget::tokens(AskIntent::freeform), 40000);
    EXPECT_EQ(ContextBudget::tokens(AskIntent::decisions), 30000);
    AskPlan plan;
    plan.intent = AskIntent::catchUp;
    // The plan's tier is still its default here, so catchUp gets its own 60000; setting deep below
    // raises the same plan to 120000.
    EXPECT_EQ(ContextBudget::tokens(plan), 60000);
    plan.tier = AnswerTier::deep;
    EXPECT_EQ(ContextBudget::tokens(plan), 120000);
    EXPECT_EQ(ContextBudget::minimumPerMeeting, 1500);
}

} // namespace
} // namespace ostrel
