// Turn windows, full walks, shares and trimming of grounded packs.
#include "OstrelAnswerKit/GroundingBuilder.h"

#include <gtest/gtest.h>

#include "OstrelAnswerKit/ContextBudget.h"

namespace ostrel {
namespace {

using Turn = TranscriptDocument::Turn;

// Turns "t0".."tN" whose texts are 4 characters: each costs 1 + 1 + 8 = 10 tokens.
TranscriptDocument numbered(size_t count, std::string date = "2026-03-04") {
    TranscriptDocument document;
    document.title = "T";
    document.date = std::move(date);
    for (size_t i = 0; i < count; ++i) {
        std::string label = "t" + std::to_string(i);
        document.turns.push_back(Turn{"A", label + std::string(4 - label.size(), '.')});
    }
    return document;
}

std::vector<std::string> texts(const std::vector<AnswerContextPack::Turn>& turns) {
    std::vector<std::string> out;
    for (const auto& turn : turns) out.push_back(turn.text.substr(0, turn.text.find('.')));
    return out;
}

TEST(GroundingBuilderTest, WindowPreferenceOrder) {
    TranscriptDocument document = numbered(10);
    // Preference 3, 6, 2, 4, 5, 7, 1, 8: each budget step admits the next one.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3, 6}, 2, 30)), (std::vector<std::string>{"t2", "t3", "t6"}));
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3, 6}, 2, 40)),
              (std::vector<std::string>{"t2", "t3", "t4", "t6"}));
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3, 6}, 2, 70)),
              (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5", "t6", "t7"}));
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3, 6}, 2, 1000)).size(), 8u);
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {0}, 2, 20)), (std::vector<std::string>{"t0", "t1"}));
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {0}, -1, 1000)), (std::vector<std::string>{"t0"}));
    // A radius wider than any transcript reaches every turn, from the hit outwards.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {9}, INT64_MAX, 30)),
              (std::vector<std::string>{"t7", "t8", "t9"}));
    EXPECT_EQ(GroundingBuilder::turns(document, {5}, INT64_MAX, 1000).size(), 10u);
    // Out-of-range hits are ignored; with none left the turns come from the start.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {-1, 10}, 2, 20)), (std::vector<std::string>{"t0", "t1"}));
    EXPECT_TRUE(GroundingBuilder::turns(TranscriptDocument{}, {0}, 2, 100).empty());
}

TEST(GroundingBuilderTest, FullWalkStopsWhileWindowSkips) {
    TranscriptDocument document = numbered(6);
    document.turns[0].text = std::string(400, 'x'); // 100 tokens
    document.turns[3].text = std::string(400, 'y');
    EXPECT_TRUE(GroundingBuilder::fullTurns(document, 50).empty());
    // Near the hit the costly turn is passed over; cheaper ones further away still fit.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3}, 2, 50)), (std::vector<std::string>{"t1", "t2", "t4", "t5"}));
}

TEST(GroundingBuilderTest, CleaningAndMeetingFields) {
    TranscriptDocument document = numbered(0);
    document.turns = {Turn{"  \t", "text"}, Turn{"A", " \n "}, Turn{" \tMirel ", "\n hello \n"}};
    document.actionItems = "- first\n* second\n\n  plain  \n-nospace";
    document.notes = std::string(TranscriptDocument::notesPlaceholder);
    auto turns = GroundingBuilder::fullTurns(document, 1000);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0], (AnswerContextPack::Turn{"Mirel", "hello"}));
    auto meeting = GroundingBuilder::meeting("id", document, {});
    EXPECT_EQ(meeting.actionItems, (std::vector<std::string>{"first", "second", "plain", "-nospace"}));
    EXPECT_FALSE(meeting.notes.has_value());
    document.actionItems = " \n\t";
    document.notes = "  my notes \n";
    meeting = GroundingBuilder::meeting("id", document, {});
    EXPECT_FALSE(meeting.actionItems.has_value());
    EXPECT_EQ(meeting.notes, "my notes");
    // id 1 + title 1 + date 3 + notes 2 + 24
    EXPECT_EQ(GroundingBuilder::headerCost(meeting), 31);
}

TEST(GroundingBuilderTest, BuildOrderAndRadius) {
    EXPECT_EQ(GroundingBuilder::radius(AskIntent::plan), 2);
    EXPECT_EQ(GroundingBuilder::radius(AskIntent::freeform), 6);
    EXPECT_EQ(GroundingBuilder::radius(AskIntent::catchUp), std::nullopt);

    AnswerContextPack empty = GroundingBuilder::build({}, AskIntent::plan, {}, 1000);
    EXPECT_TRUE(empty.meetings.empty());
    EXPECT_EQ(empty.hash, AnswerContextPack({}, 1).hash);

    std::vector<GroundingBuilder::Scoped> scoped{{"fourth", numbered(20, "2026-03-04")},
                                                 {"tenth", numbered(20, "2026-03-10")}};
    std::map<std::string, std::vector<int64_t>> hits{{"fourth", {10}}, {"tenth", {}}};
    AnswerContextPack pack = GroundingBuilder::build(scoped, AskIntent::plan, hits, 100000);
    ASSERT_EQ(pack.meetings.size(), 2u);
    EXPECT_EQ(pack.meetings[0].id, "tenth");
    EXPECT_EQ(pack.meetings[0].turns.size(), 20u); // empty hits: from the start
    EXPECT_EQ(pack.meetings[1].turns.size(), 5u);  // turns 8 to 12
    EXPECT_TRUE(pack.hashMatchesContent());
    EXPECT_EQ(pack.version, 1);

    // catchUp ignores hits.
    AnswerContextPack catchUp = GroundingBuilder::build(scoped, AskIntent::catchUp, hits, 100000);
    EXPECT_EQ(catchUp.meetings[1].turns.size(), 20u);
}

TEST(GroundingBuilderTest, ZeroBudgetKeepsNewestHeader) {
    std::vector<GroundingBuilder::Scoped> scoped;
    for (const char* date : {"2026-01-01", "2026-03-01", "2026-02-01"}) {
        TranscriptDocument document = numbered(5, date);
        document.notes = "notes of " + std::string(date);
        document.actionItems = "- item";
        scoped.emplace_back(date, document);
    }
    AnswerContextPack pack = GroundingBuilder::build(scoped, AskIntent::freeform, {}, 0);
    ASSERT_EQ(pack.meetings.size(), 1u);
    EXPECT_EQ(pack.meetings[0].id, "2026-03-01");
    EXPECT_TRUE(pack.meetings[0].turns.empty());
    EXPECT_EQ(pack.meetings[0].notes, "notes of 2026-03-01");
    EXPECT_EQ(pack.meetings[0].actionItems, (std::vector<std::string>{"item"}));

    // A budget the share allows but the pack exceeds: the oldest go first, then the last turns.
    AnswerContextPack full = GroundingBuilder::build(scoped, AskIntent::freeform, {}, 100000);
    ASSERT_EQ(full.meetings.size(), 3u);
    // Just short of the newest meeting in full: the older ones go, then its last turns.
    int64_t budget = AnswerContextPack({full.meetings[0]}, 1).estimatedTokens() - 5;
    AnswerContextPack tight = GroundingBuilder::build(scoped, AskIntent::freeform, {}, budget);
    ASSERT_EQ(tight.meetings.size(), 1u);
    EXPECT_EQ(tight.meetings[0].id, "2026-03-01");
    ASSERT_EQ(tight.meetings[0].turns.size(), 4u);
    EXPECT_EQ(tight.meetings[0].turns.back(), full.meetings[0].turns[3]);
    EXPECT_LE(tight.estimatedTokens(), budget);
}

} // namespace
} // namespace ostrel
