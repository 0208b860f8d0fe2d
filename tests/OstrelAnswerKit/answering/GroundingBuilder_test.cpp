// Turn windows, full walks, shares and trimming of grounded packs.
#include "OstrelAnswerKit/GroundingBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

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
        // Padding fills the label to four characters so that every turn costs the same. The label
        // must not be longer: "t1000" would make 4 - 5 wrap around and the string constructor
        // throw.
        document.turns.push_back(Turn{"A", label + std::string(4 - label.size(), '.')});
    }
    return document;
}

std::vector<std::string> texts(const std::vector<AnswerContextPack::Turn>& turns) {
    std::vector<std::string> out;
    // Cuts the padding off again. A text without a dot comes back whole, because find then returns
    // npos and substr takes everything.
    for (const auto& turn : turns) out.push_back(turn.text.substr(0, turn.text.find('.')));
    return out;
}

TEST(GroundingBuilderTest, WindowPreferenceOrder) {
    // Hits come first, then turns one step from either hit, then two steps, each listed once
    // although the windows overlap. With 30 tokens the first three choices, 3, 6 and 2, fit and
    // are returned in transcript order.
    TranscriptDocument document = numbered(10);
    // Preference 3, 6, 2, 4, 5, 7, 1, 8: each budget step admits the next one.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3, 6}, 2, 30)), (std::vector<std::string>{"t2", "t3", "t6"}));
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3, 6}, 2, 40)),
              (std::vector<std::string>{"t2", "t3", "t4", "t6"}));
    // Seven turns fit in 70 tokens, so only 8, the last in the preference order, is left out.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3, 6}, 2, 70)),
              (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5", "t6", "t7"}));
    // The budget no longer limits anything. The windows 1 to 5 and 4 to 8 join into eight turns,
    // and 0 and 9 stay out of reach.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3, 6}, 2, 1000)).size(), 8u);
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {0}, 2, 20)), (std::vector<std::string>{"t0", "t1"}));
    // A negative radius acts like zero and leaves just the hit.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {0}, -1, 1000)), (std::vector<std::string>{"t0"}));
    // A radius wider than any transcript reaches every turn, from the hit outwards.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {9}, INT64_MAX, 30)),
              (std::vector<std::string>{"t7", "t8", "t9"}));
    // 5 + INT64_MAX doesn't fit in a signed 64-bit integer, so the window's ends have to be
    // limited to the transcript without forming that sum.
    EXPECT_EQ(GroundingBuilder::turns(document, {5}, INT64_MAX, 1000).size(), 10u);
    // Out-of-range hits are ignored; with none left the turns come from the start.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {-1, 10}, 2, 20)), (std::vector<std::string>{"t0", "t1"}));
    EXPECT_TRUE(GroundingBuilder::turns(TranscriptDocument{}, {0}, 2, 100).empty());
}

TEST(GroundingBuilderTest, FullWalkStopsWhileWindowSkips) {
    TranscriptDocument document = numbered(6);
    document.turns[0].text = std::string(400, 'x'); // 100 tokens
    // The hit itself is now too costly for a budget of 50. Its window, 1 to 5, still yields the
    // other four turns at 10 tokens each, while turn 0 lies outside it.
    document.turns[3].text = std::string(400, 'y');
    // The full walk stops at the first turn that doesn't fit. Turn 0 alone exceeds 50 tokens, so
    // nothing is returned although turn 1 would fit.
    EXPECT_TRUE(GroundingBuilder::fullTurns(document, 50).empty());
    // Near the hit the costly turn is passed over; cheaper ones further away still fit.
    EXPECT_EQ(texts(GroundingBuilder::turns(document, {3}, 2, 50)), (std::vector<std::string>{"t1", "t2", "t4", "t5"}));
}

TEST(GroundingBuilderTest, CleaningAndMeetingFields) {
    TranscriptDocument document = numbered(0);
    // A turn whose speaker or text is blank after trimming is dropped whole, so only the third one
    // remains.
    document.turns = {Turn{"  \t", "text"}, Turn{"A", " \n "}, Turn{" \tMirel ", "\n hello \n"}};
    // A marker is removed only when a space follows the dash or star, which is why "-nospace"
    // stays as it is. Blank lines give no item.
    document.actionItems = "- first\n* second\n\n  plain  \n-nospace";
    // The placeholder counts as no notes at all and must not reach the pack as if someone had
    // written it.
    document.notes = std::string(TranscriptDocument::notesPlaceholder);
    auto turns = GroundingBuilder::fullTurns(document, 1000);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0], (AnswerContextPack::Turn{"Mirel", "hello"}));
    auto meeting = GroundingBuilder::meeting("id", document, {});
    EXPECT_EQ(meeting.actionItems, (std::vector<std::string>{"first", "second", "plain", "-nospace"}));
    EXPECT_FALSE(meeting.notes.has_value());
    // Blank action items give no value and not an empty list.
    document.actionItems = " \n\t";
    // Trimmed to eight characters, the notes count as 2 tokens in the header cost below; the ten
    // characters of the date round up to 3.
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

    // An empty scope still gives a valid pack, with the same hash as an empty pack of version 1.
    AnswerContextPack empty = GroundingBuilder::build({}, AskIntent::plan, {}, 1000);
    EXPECT_TRUE(empty.meetings.empty());
    EXPECT_EQ(empty.hash, AnswerContextPack({}, 1).hash);

    std::vector<GroundingBuilder::Scoped> scoped{{"fourth", numbered(20, "2026-03-04")},
                                                 {"tenth", numbered(20, "2026-03-10")}};
    // "tenth" has an entry with no hits in it. It must be treated like a missing entry, or its
    // meeting would end up without turns.
    std::map<std::string, std::vector<int64_t>> hits{{"fourth", {10}}, {"tenth", {}}};
    // Split over two meetings the budget leaves 50000 tokens each, far above what twenty short
    // turns need, so the counts below come from the windows alone.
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
    // The newest date sits in the middle, so keeping the first or the last meeting of the input
    // would fail the test.
    for (const char* date : {"2026-01-01", "2026-03-01", "2026-02-01"}) {
        TranscriptDocument document = numbered(5, date);
        document.notes = "notes of " + std::string(date);
        document.actionItems = "- item";
        scoped.emplace_back(date, document);
    }
    // Trimming stops at one meeting and never touches its notes or action items, so with a budget
    // of zero the pack is knowingly larger than the budget.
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

namespace ostrel {
namespace {

// The pack as the builder made it before it kept a running estimate: every
// trimming step serialises and counts the whole pack again.
AnswerContextPack wholePackReference(const std::vector<GroundingBuilder::Scoped>& scoped, AskIntent intent,
                                     const std::map<std::string, std::vector<int64_t>>& hitLines, int64_t budget) {
    // Sorting pointers avoids copying whole transcripts. They point into the caller's vector,
    // which must stay unchanged while they are in use.
    std::vector<const GroundingBuilder::Scoped*> ordered;
    for (const auto& pair : scoped) ordered.push_back(&pair);
    // Dates compare as text, which matches calendar order only while they are written year first
    // with padded digits. The stable sort keeps meetings of one day in input order, so the result
    // is repeatable.
    std::stable_sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->second.date > b->second.date; });
    // This has to come before the division by the number of meetings and before back() is called
    // below.
    if (ordered.empty()) return AnswerContextPack({}, 1);
    // The lower limit means that the shares together can exceed the budget, for instance when it
    // is zero. The trimming loops below make up for that.
    const int64_t share =
        std::max<int64_t>(budget / static_cast<int64_t>(ordered.size()), ContextBudget::minimumPerMeeting);
    std::vector<AnswerContextPack::Meeting> meetings;
    for (const auto* pair : ordered) {
        const auto& [id, document] = *pair;
        AnswerContextPack::Meeting bare = GroundingBuilder::meeting(id, document, {});
        // A long header can cost more than the whole share; the turn budget then becomes zero
        // instead of negative.
        const int64_t turnBudget = std::max<int64_t>(share - GroundingBuilder::headerCost(bare), 0);
        const auto hits = hitLines.find(id);
        const auto radius = GroundingBuilder::radius(intent);
        // A window needs both an intent with a radius and at least one hit for this id. In every
        // other case the turns are taken from the start.
        bare.turns = radius && hits != hitLines.end() && !hits->second.empty()
                         ? GroundingBuilder::turns(document, hits->second, *radius, turnBudget)
                         : GroundingBuilder::fullTurns(document, turnBudget);
        meetings.push_back(std::move(bare));
    }
    // Captures the list by reference, so each call measures what the last removal left. Meetings
    // go first, oldest first, until one is left, and only then its turns from the end, so back()
    // always has a meeting to return.
    auto estimate = [&] { return ContextBudget::estimateTokens(AnswerContextPack::canonicalJSON(1, meetings)); };
    while (estimate() > budget && meetings.size() > 1) meetings.pop_back();
    while (estimate() > budget && !meetings.back().turns.empty()) meetings.back().turns.pop_back();
    return AnswerContextPack(std::move(meetings), 1);
}

TEST(GroundingBuilderTest, TrimmingMatchesTheWholePackEstimate) {
    // Random small scopes whose meetings overflow the budget: long and
    // non-ASCII turns (combining marks and emoji count as one grapheme each),
    // notes, action items, hits, and bytes that cannot be encoded.
    std::mt19937 random(41);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const std::vector<std::string> pieces{
        "word ",  "caf\u00E9 ",           "e\u0301", "\U0001F44B\U0001F3FD", "\u4E2D\u6587", "\"q\" ", "\\", "\n", "\t",
        "\u200D", "\U0001F1E9\U0001F1EA", "x"};
    // Joins between zero and `most` pieces, the upper end included, hence the + 1.
    auto textOf = [&](size_t most) {
        std::string out;
        for (size_t i = 0, n = pick(most + 1); i < n; ++i) out += pieces[pick(pieces.size())];
        return out;
    };
    const AskIntent intents[] = {AskIntent::openEnded, AskIntent::decisions, AskIntent::freeform};
    int trimmed = 0, unencodable = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<GroundingBuilder::Scoped> scoped;
        std::map<std::string, std::vector<int64_t>> hits;
        for (size_t m = 0, count = 1 + pick(6); m < count; ++m) {
            TranscriptDocument document;
            document.title = textOf(4);
            // Gives days from 2026-01-10 to 2026-09-19, always two digits wide so that text order
            // is date order. Meetings can share a day, which also tests the order of ties.
            document.date = "2026-0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(10));
            document.participants = {textOf(2), "Ana"};
            if (pick(2) == 0) document.notes = textOf(20);
            if (pick(2) == 0) document.actionItems = "- " + textOf(6) + "\n* " + textOf(6) + "\n";
            for (size_t t = 0, turns = pick(60); t < turns; ++t)
                document.turns.push_back({pick(8) == 0 ? " " : "Ana", textOf(400)});
            // The byte 0xFF never occurs in valid UTF-8, so a pack that keeps this turn can't be
            // encoded as JSON.
            if (pick(40) == 0) document.turns.push_back({"Ana", "bad \xFF byte"});
            const std::string id = "m" + std::to_string(m) + textOf(1);
            // The first hit may lie past the last turn and the second may be -1, so hits out of
            // range are mixed with valid ones.
            if (pick(2) == 0) hits[id] = {static_cast<int64_t>(pick(70)), static_cast<int64_t>(pick(5)) - 1};
            scoped.emplace_back(id, std::move(document));
        }
        // Runs from -50 to 5949, so negative budgets are covered too.
        const int64_t budget = static_cast<int64_t>(pick(6000)) - 50;
        const AskIntent intent = intents[pick(3)];
        const AnswerContextPack built = GroundingBuilder::build(scoped, intent, hits, budget);
        const AnswerContextPack reference = wholePackReference(scoped, intent, hits, budget);
        ASSERT_EQ(built.meetings, reference.meetings) << "round " << round;
        ASSERT_EQ(built.hash, reference.hash) << "round " << round;
        // These counters show that the rounds reached the rare cases. Without them the comparison
        // could pass on packs that never needed trimming.
        if (built.meetings.size() < scoped.size()) ++trimmed;
        if (AnswerContextPack::canonicalJSON(1, built.meetings).empty()) ++unencodable;
    }
    // The rounds reach both trimming loops and packs that cannot be encoded.
    EXPECT_GT(trimmed, 100);
    EXPECT_GT(unencodable, 0);
}

} // namespace
} // namespace ostrel
