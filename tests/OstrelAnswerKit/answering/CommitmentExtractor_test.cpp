// Commitment cues, who owes whom, echoes, action items, selection and summary.
#include "OstrelAnswerKit/CommitmentExtractor.h"

#include "OstrelPlatform/Json.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Direction = Commitment::Direction;
using Turn = TranscriptDocument::Turn;

TranscriptDocument transcript(std::vector<Turn> turns, std::vector<std::string> participants = {},
                              std::string actionItems = "", std::string notes = "") {
    TranscriptDocument document;
    document.title = "Weekly";
    document.date = "2026-03-04";
    document.participants = std::move(participants);
    document.turns = std::move(turns);
    document.actionItems = std::move(actionItems);
    document.notes = std::move(notes);
    return document;
}

TEST(CommitmentExtractorTest, CueTests) {
    struct Case {
        const char* text;
        bool firstPerson;
    };
    for (Case c : {Case{"I'll send the deck", true}, Case{"I will not send it", false}, Case{"I can't make it", false},
                   Case{"I can see that", false}, Case{"I can also see it", false},
                   Case{"I\u2019ll never do it", false}, Case{"I\u2019ll do it", true}, Case{"That one is on me", true},
                   Case{"I can draft it", true}, Case{"I cannot", false}, Case{"Let me check", true}}) {
        EXPECT_EQ(CommitmentExtractor::hasFirstPersonCue(c.text), c.firstPerson) << c.text;
    }
    EXPECT_TRUE(CommitmentExtractor::isAddressedToListener("I'll send you the notes"));
    EXPECT_FALSE(CommitmentExtractor::isAddressedToListener("I'll update the board"));
    EXPECT_TRUE(CommitmentExtractor::hasRequestCue("Please review the draft"));
    EXPECT_FALSE(CommitmentExtractor::hasRequestCue("Please note the change"));
    EXPECT_TRUE(CommitmentExtractor::hasRequestCue("COULD YOU look?"));
    EXPECT_TRUE(CommitmentExtractor::isAcknowledgement("  Sure, I'll take a look"));
    EXPECT_TRUE(CommitmentExtractor::isAcknowledgement("I'll do that"));
    EXPECT_FALSE(CommitmentExtractor::isAcknowledgement("I'll send the revised budget to finance on Friday morning"));
    EXPECT_FALSE(CommitmentExtractor::isAcknowledgement("Surely not"));
}

TEST(CommitmentExtractorTest, Deadlines) {
    struct Case {
        const char* text;
        std::optional<std::string> deadline;
    };
    for (const Case& c :
         {Case{"I'll send the deck by Friday", "by Friday"}, Case{"I'll send you the notes tomorrow", "tomorrow"},
          Case{"due end of the quarter please", "due end of the quarter"}, Case{"before March 3rd", "before March 3rd"},
          Case{"by 3/14/2026 ok", "by 3/14/2026"}, Case{"we meet next week", "next week"},
          Case{"ship on 2026-04-01", "2026-04-01"}, Case{"no date here", std::nullopt}}) {
        EXPECT_EQ(CommitmentExtractor::deadline(c.text), c.deadline) << c.text;
    }
}

TEST(CommitmentExtractorTest, FirstPersonDirections) {
    auto document = transcript({{"Ilsa", "I'll send the deck by Friday"},
                                {"Mirel", "I'll send you the notes tomorrow"},
                                {"Orvane", "I'll update the board"}});
    auto found = CommitmentExtractor::extract(document, "m1.md", {"Ilsa"});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (Commitment{Direction::userOwes, "Ilsa", "I'll send the deck by Friday", "by Friday", 0.85,
                                    "m1.md", "Weekly", "2026-03-04"}));
    EXPECT_EQ(found[1].direction, Direction::owedToUser);
    EXPECT_EQ(found[1].owner, "Mirel");
    EXPECT_EQ(found[1].deadline, "tomorrow");
    EXPECT_EQ(found[2].direction, Direction::other);
    EXPECT_EQ(found[2].owner, "Orvane");
}

TEST(CommitmentExtractorTest, RequestsAndResponders) {
    // Another speaker asks, the user acknowledges: one userOwes, the answer is consumed.
    auto asked = transcript(
        {{"Mirel", "Can you review the draft?"}, {"Me", "Sure, I'll take a look"}, {"Orvane", "Fine by me all"}});
    auto found = CommitmentExtractor::extract(asked, "a", {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].direction, Direction::userOwes);
    EXPECT_EQ(found[0].owner, "You");
    EXPECT_EQ(found[0].text, "Can you review the draft?");
    EXPECT_EQ(found[0].confidence, 0.7);

    auto answered = transcript({{"You", "Could you share the numbers?"}, {"Mirel", "Will do"}, {"Orvane", "ok"}});
    found = CommitmentExtractor::extract(answered, "b", {"you"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].direction, Direction::owedToUser);
    EXPECT_EQ(found[0].owner, "Mirel");

    auto unanswered =
        transcript({{"You", "Could you share the numbers?"}, {"Mirel", "Let us see later today"}, {"Orvane", "Yes"}});
    found = CommitmentExtractor::extract(unanswered, "c", {});
    ASSERT_GE(found.size(), 1u);
    EXPECT_EQ(found[0].direction, Direction::other);
    EXPECT_EQ(found[0].owner, std::nullopt);

    // Exactly the user and one other speaker: an unanswered request is the user's.
    auto oneOnOne = transcript(
        {{"Ilsa", "Hello there friend"}, {"Mirel", "Could you send the contract?"}, {"Ilsa", "Hmm, maybe later on"}});
    found = CommitmentExtractor::extract(oneOnOne, "d", {"Ilsa Brenk", "Ilsa"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].direction, Direction::userOwes);
    EXPECT_EQ(found[0].owner, "Ilsa Brenk");

    // A named participant in the request owns it.
    auto named = transcript({{"A", "hello all"}, {"B", "Orvane, could you send the contract?"}, {"C", "hmm hmm"}},
                            {"Orvane Valdt", "Pat"});
    found = CommitmentExtractor::extract(named, "e", {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].owner, "Orvane Valdt");
    EXPECT_EQ(found[0].direction, Direction::other);
}

TEST(CommitmentExtractorTest, EchoesAndShortTurns) {
    Turn first{"A", "I'll send the deck by Friday"};
    EXPECT_TRUE(CommitmentExtractor::isEcho({"B", "i'll send the deck, by friday!"}, first));
    EXPECT_TRUE(CommitmentExtractor::isEcho({"B", "yes I'll send the deck by Friday"}, first));
    EXPECT_FALSE(CommitmentExtractor::isEcho({"B", "Totally different words are here"}, first));
    EXPECT_FALSE(CommitmentExtractor::isEcho(first, std::nullopt));
    EXPECT_FALSE(CommitmentExtractor::isEcho({"B", "send deck"}, Turn{"A", "send deck now"}));

    auto document = transcript(
        {{"Mirel", "I'll send the deck by Friday"}, {"Orvane", "I'll send the deck by Friday"}, {"Orvane", "Okay"}});
    EXPECT_EQ(CommitmentExtractor::extract(document, "x", {}).size(), 1u);
}

TEST(CommitmentExtractorTest, ActionItems) {
    struct Case {
        const char* line;
        std::optional<std::pair<std::optional<std::string>, std::string>> parsed;
    };
    using P = std::pair<std::optional<std::string>, std::string>;
    for (const Case& c :
         {Case{"- [x] Valdt: ship it", std::nullopt}, Case{"- [X] Valdt: ship it", std::nullopt},
          Case{"- [ ] Me: book the room", P{"Me", "book the room"}},
          Case{"* Orvane Valdt \u2014 send invoice", P{"Orvane Valdt", "send invoice"}},
          Case{"- Pat \u2013 call back", P{"Pat", "call back"}}, Case{"send it", std::nullopt},
          Case{"- ", std::nullopt}, Case{"- one two three four five: x", P{std::nullopt, "one two three four five: x"}},
          Case{"- just text", P{std::nullopt, "just text"}}}) {
        EXPECT_EQ(CommitmentExtractor::parseActionItem(c.line), c.parsed) << c.line;
    }

    auto document =
        transcript({{"Orvane Valdt", "hello"}}, {"Mirel"},
                   "- [x] Valdt: ship it\n- [ ] Me: book the room\n- Orvane Valdt \u2014 send invoice\n"
                   "- Pat: send invoice\n- orvane: chase legal\n- Ilsa B: draft memo\n- plain item by Friday",
                   "my notes\n  - [ ] Mirel: order lunch\n- not a checkbox");
    auto found = CommitmentExtractor::extract(document, "m", {"Ilsa Brenk"});
    ASSERT_EQ(found.size(), 7u);
    EXPECT_EQ(found[0].direction, Direction::userOwes);
    EXPECT_EQ(found[0].owner, "Ilsa Brenk");
    EXPECT_EQ(found[0].text, "book the room");
    EXPECT_EQ(found[0].confidence, 0.95);
    EXPECT_EQ(found[1].owner, "Orvane Valdt");
    EXPECT_EQ(found[1].direction, Direction::other);
    EXPECT_EQ(found[2].owner, std::nullopt);
    EXPECT_EQ(found[2].text, "Pat: send invoice");
    EXPECT_EQ(found[3].owner, "Orvane Valdt");          // first word of a known name
    EXPECT_EQ(found[4].direction, Direction::userOwes); // first word of a named alias
    EXPECT_EQ(found[5].text, "plain item by Friday");
    EXPECT_EQ(found[5].deadline, "by Friday");
    // The notes' checkbox lines come after the section's items.
    EXPECT_EQ(found[6].owner, "Mirel");
    EXPECT_EQ(found[6].text, "order lunch");
}

TEST(CommitmentExtractorTest, DisplayNameSkipsBaseAliases) {
    auto document = transcript({{"me", "I'll book it for the team"}});
    EXPECT_EQ(CommitmentExtractor::extract(document, "m", {"You", "me"})[0].owner, "You");
    EXPECT_EQ(CommitmentExtractor::extract(document, "m", {"me", "Ilsa"})[0].owner, "Ilsa");
}

Commitment made(Direction direction, const char* date, double confidence, const char* id, const char* text) {
    return Commitment{direction, std::nullopt, text, std::nullopt, confidence, id, "t", date};
}

TEST(CommitmentExtractorTest, SelectAssembleSummary) {
    std::vector<Commitment> all{made(Direction::other, "2026-03-04", 0.95, "b", "o"),
                                made(Direction::owedToUser, "2026-03-04", 0.7, "b", "w1"),
                                made(Direction::owedToUser, "2026-03-04", 0.85, "b", "w2"),
                                made(Direction::userOwes, "2026-03-01", 0.7, "a", "u-old"),
                                made(Direction::userOwes, "2026-03-04", 0.7, "b", "u")};
    auto texts = [](const std::vector<Commitment>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.text);
        return out;
    };
    EXPECT_EQ(texts(CommitmentExtractor::select(all, std::nullopt, 10)),
              (std::vector<std::string>{"u", "w2", "w1", "o", "u-old"}));
    EXPECT_EQ(texts(CommitmentExtractor::select(all, Direction::userOwes, 10)),
              (std::vector<std::string>{"u", "u-old"}));
    EXPECT_EQ(texts(CommitmentExtractor::select(all, std::nullopt, 2)), (std::vector<std::string>{"u", "w2"}));
    EXPECT_TRUE(CommitmentExtractor::select(all, std::nullopt, 0).empty());
    EXPECT_TRUE(CommitmentExtractor::select(all, std::nullopt, -3).empty());

    StructuredAnswer answer = CommitmentExtractor::assemble(all, Direction::userOwes, 5);
    EXPECT_EQ(answer.shape, AnswerShape::commitments);
    EXPECT_EQ(answer.citationIDs, (std::vector<std::string>{"b", "a"}));
    ASSERT_EQ(answer.items.size(), 2u);
    EXPECT_EQ(answer.items[1].text, "u-old [2]");
    EXPECT_EQ(answer.items[1].citationIndices, (std::vector<int64_t>{2}));
    EXPECT_EQ(answer.summary, "2 commitments across 2 meetings, quoted from your transcripts.");
    EXPECT_FALSE(answer.proseText.has_value());

    EXPECT_EQ(CommitmentExtractor::summary(1, 1), "1 commitment across 1 meeting, quoted from your transcripts.");
    EXPECT_EQ(CommitmentExtractor::summary(0, 3), std::nullopt);
    EXPECT_EQ(rawValue(Direction::owedToUser), "owedToUser");
    EXPECT_EQ(commitmentDirectionFromJson(toJson(Direction::other)), Direction::other);
}

} // namespace
} // namespace ostrel
