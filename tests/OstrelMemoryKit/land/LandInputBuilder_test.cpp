// The land input builder: assembling an input, chunking, the synthetic turns
// of chunk outputs, and the far-end speakers.
#include "OstrelMemoryKit/Land/LandInputBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

using Turn = TranscriptDocument::Turn;

// A turn that costs exactly `cost` (speaker "S" plus text plus 32).
Turn costing(int64_t cost, std::string speaker = "S") {
    // The text takes whatever is left of the cost: costing(40) gives 40 - 32 - 1 = 7 bytes of "x".
    // The cost must be at least 32 plus the speaker's length, because the subtraction is unsigned
    // and would wrap to a huge string length.
    return Turn{.speaker = speaker, .text = std::string(static_cast<size_t>(cost) - 32 - speaker.size(), 'x')};
}

// Reduces chunks to their turn counts, so an expectation can state just where the cuts fall: {2,
// 1} means three turns cut before the last.
std::vector<size_t> sizes(const std::vector<std::vector<Turn>>& chunks) {
    std::vector<size_t> out;
    for (const auto& chunk : chunks) out.push_back(chunk.size());
    return out;
}

TEST(LandInputBuilderTest, ChunksNeverSplitDropOrReorderTurns) {
    // No turns give no chunks, rather than one empty chunk.
    EXPECT_TRUE(LandInputBuilder::chunks({}, 200).empty());
    EXPECT_EQ(sizes(LandInputBuilder::chunks({costing(40), costing(40)}, 200)), (std::vector<size_t>{2}));
    // Exactly the budget still fits; the next turn opens a new chunk.
    EXPECT_EQ(sizes(LandInputBuilder::chunks({costing(120), costing(80), costing(40)}, 200)),
              (std::vector<size_t>{2, 1}));
    // 40 + 500 passes 200, so the large turn opens a new chunk. 500 + 40 passes it again, so the
    // last turn can't join the large one.
    const auto big = LandInputBuilder::chunks({costing(40), costing(500, "B"), costing(40)}, 200);
    ASSERT_EQ(sizes(big), (std::vector<size_t>{1, 1, 1}));
    // The speaker tells the large turn from its neighbours and shows that it kept its middle
    // place.
    EXPECT_EQ(big[1][0].speaker, "B");
    // A lone turn over the budget is its own chunk, also first.
    EXPECT_EQ(sizes(LandInputBuilder::chunks({costing(500), costing(500)}, 200)), (std::vector<size_t>{1, 1}));
    // Order and content survive.
    std::vector<Turn> turns;
    // Costs run from 40 to 100 in steps of 10, with a different speaker per turn so that a swap
    // would show. With a budget of 150, the chunks should be 40 + 50 + 60 = 150, then 70 + 80 =
    // 150, then 90 and 100 alone, so the rejoining below crosses both full and partly filled
    // chunks.
    for (int i = 0; i < 7; ++i) turns.push_back(costing(40 + 10 * i, "S" + std::to_string(i)));
    std::vector<Turn> rejoined;
    for (const auto& chunk : LandInputBuilder::chunks(turns, 150))
        rejoined.insert(rejoined.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(rejoined, turns);
}

TEST(LandInputBuilderTest, CostsCountUTF8Bytes) {
    // "ab" + "abcd" + 32 = 38: fits 38, not 37.
    const Turn small{.speaker = "ab", .text = "abcd"};
    // Two turns of 38 need exactly 76. One byte less, in the next check, forces the cut, so the
    // pair fixes the overhead of 32 as well as the limit being inclusive.
    EXPECT_EQ(sizes(LandInputBuilder::chunks({small, small}, 76)), (std::vector<size_t>{2}));
    EXPECT_EQ(sizes(LandInputBuilder::chunks({small, small}, 75)), (std::vector<size_t>{1, 1}));
    // Ten "é" are 20 bytes: two such turns (2 + 20 + 32 each) overflow 100.
    const Turn accented{.speaker = "ab", .text = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"};
    const Turn plain{.speaker = "ab", .text = "eeeeeeeeee"};
    // Each plain turn costs 2 + 10 + 32 = 44, so two cost 88 and fit in 100.
    EXPECT_EQ(sizes(LandInputBuilder::chunks({plain, plain}, 100)), (std::vector<size_t>{2}));
    // These turns have as many visible characters as the plain ones. A count by character would
    // give 88 and one chunk; the byte count gives 108 and two.
    EXPECT_EQ(sizes(LandInputBuilder::chunks({accented, accented}, 100)), (std::vector<size_t>{1, 1}));
    EXPECT_EQ(LandInputBuilder::maxChunkBytes, 160000);
}

// The padded title and the padded last turn are there to show that build copies text without
// trimming it. One speaker appears twice, so a count of turns and a count of distinct labels
// differ.
TranscriptDocument meeting() {
    return TranscriptDocument{
        .title = " Sync ",
        .date = "2025-03-04",
        .participants = {"Mirel", "Venna"},
        .turns = {{.speaker = "Mirel", .text = "one"},
                  {.speaker = "Speaker 2", .text = "two"},
                  {.speaker = "Venna", .text = "three"},
                  {.speaker = "Mirel", .text = " four "}},
    };
}

TEST(LandInputBuilderTest, BuildAssemblesTheInput) {
    // Five stubs go in and three are expected back, so both the cap and which end gets cut can be
    // checked.
    const std::vector<LandAttendeeStub> stubs{
        {"k1", "a"}, {"k2", "b"}, {"k3", "c"}, {"k4", "d"}, {"k5", "e"},
    };
    const std::vector<Correction> corrections{Correction::important("c-00000001"),
                                              Correction::notACommitment("c-00000002"), Correction::alias("Mi")};
    // The direction "odd" is not one of the known direction words. It has to come through
    // unchanged, since build copies follow-ups without checking them.
    const std::vector<LandOpenFollowUp> followUps{{.id = "c-1a2b3c4d", .direction = "odd", .who = "w", .what = "x"}};
    const LandInput whole = LandInputBuilder::build(meeting(), "Venna", followUps, stubs, corrections);
    EXPECT_EQ(whole.version, 1);
    // The builder leaves the hash empty; canonical() on the input is what computes one.
    EXPECT_EQ(whole.hash, "");
    EXPECT_EQ(whole.meeting.title, " Sync ");
    EXPECT_EQ(whole.meeting.participants, meeting().participants);
    EXPECT_EQ(whole.meeting.turns, meeting().turns);
    // Four turns have three distinct speakers, and the user's own label is taken off, which leaves
    // two.
    EXPECT_EQ(whole.meeting.remoteLabelCount, 2); // mirel, speaker 2
    EXPECT_EQ(whole.userName, "Venna");
    EXPECT_EQ(whole.openFollowUps, followUps);
    ASSERT_EQ(whole.attendeeStubs.size(), 3u);
    // The stubs are cut from the end, so the first three stay in the order given.
    EXPECT_EQ(whole.attendeeStubs.back().key, "k3");
    // The "important" correction is left out, and the other two become text lines in their
    // original order.
    EXPECT_EQ(whole.corrections, Corrections::lines({corrections[1], corrections[2]}));
    EXPECT_EQ(whole.chunk, std::nullopt);

    // A chunk carries its own turns but the whole meeting's count.
    const std::vector<Turn> part{meeting().turns[0]};
    // The part holds one turn by one remote speaker. Counting labels from it alone would give 1,
    // so the 2 expected below must come from the full document that is passed beside it.
    const LandInput chunk = LandInputBuilder::build(meeting(), "Venna", {}, {}, {}, part, LandChunk{.i = 1, .n = 2});
    EXPECT_EQ(chunk.meeting.turns, part);
    EXPECT_EQ(chunk.meeting.remoteLabelCount, 2);
    EXPECT_EQ(chunk.chunk, (LandChunk{.i = 1, .n = 2}));
}

TEST(LandInputBuilderTest, ReduceTurnsGolden) {
    // Nearly every list has one entry, so the golden text below shows one line of each sort. Both
    // dates are left unset on purpose to show how a missing date is written.
    const LandOutput output{
        .summary = "Pricing agreed.",
        .notes = {{.topic = "Never shown", .bullets = {"x"}}},
        .decisions = {{.text = "Ship v2", .quote = "let's ship", .speaker = "Mirel"}},
        .openQuestions = {{.text = "Who owns QA?", .quote = "who owns QA"}},
        .commitments = {{.direction = CommitmentDirection::userOwes,
                         .who = "Venna",
                         .whoKey = "name:venna",
                         .what = "send the deck",
                         .quote = "I'll send it",
                         .speaker = "Mirel",
                         .dueRaw = "by Friday",
                         .certainty = Certainty::recorded}},
        .resolutions = {{.id = "c-1a2b3c4d", .status = LandResolution::Status::done, .quote = "sent it"}},
        .memory = {{.entityKey = "name:venna",
                    .kind = LandMemoryFact::Kind::person,
                    .fact = "Runs sales",
                    .quote = "I run sales",
                    .certainty = Certainty::read}},
        .unresolvedSpeakers = {"Speaker 2", "Speaker 3"},
        .notSure = {"budget owner"},
    };
    const std::vector<Turn> turns = LandInputBuilder::reduceTurns({output});
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].speaker, "Part 1 of 1");
    // The order of the lines is fixed, and the note is missing because topics and bullets are not
    // carried over. A commitment reads speaker, arrow, who, then the key in brackets. A missing
    // date is spelled "null", with the spoken wording still beside it.
    EXPECT_EQ(turns[0].text,
              "Summary: Pricing agreed.\n"
              "Decision (Mirel): Ship v2 \u2014 \"let's ship\"\n"
              "Open question: Who owns QA? \u2014 \"who owns QA\"\n"
              "Commitment [user_owes, recorded] Mirel \u2192 Venna (name:venna): send the deck; due "
              "null (\"by Friday\") \u2014 \"I'll send it\"\n"
              "Resolution c-1a2b3c4d: done new_due null \u2014 \"sent it\"\n"
              "Memory [person, read] name:venna: Runs sales \u2014 \"I run sales\"\n"
              "Unresolved speakers: Speaker 2, Speaker 3\n"
              "Not sure: budget owner");

    // Dates when present; empty lists give no lines.
    LandOutput dated = output;
    dated.commitments[0].due = "2025-03-07";
    dated.commitments[0].certainty = Certainty::calendarInferred;
    dated.resolutions[0] = {
        .id = "c-1", .status = LandResolution::Status::renegotiated, .quote = "q", .newDue = "2025-04-01"};
    // With an empty summary and no lists, the "Summary: " line is still written, so the turn's
    // text is not empty.
    const LandOutput bare{.summary = ""};
    const std::vector<Turn> two = LandInputBuilder::reduceTurns({dated, bare});
    ASSERT_EQ(two.size(), 2u);
    // The label is the output's position counted from 1, with the number of outputs after it.
    EXPECT_EQ(two[0].speaker, "Part 1 of 2");
    EXPECT_EQ(two[1].speaker, "Part 2 of 2");
    EXPECT_NE(two[0].text.find("[user_owes, calendar-inferred]"), std::string::npos);
    EXPECT_NE(two[0].text.find("; due 2025-03-07 (\"by Friday\")"), std::string::npos);
    EXPECT_NE(two[0].text.find("Resolution c-1: renegotiated new_due 2025-04-01 \u2014 \"q\""), std::string::npos);
    EXPECT_EQ(two[1].text, "Summary: ");
    EXPECT_TRUE(LandInputBuilder::reduceTurns({}).empty());
}

TEST(LandInputBuilderTest, RemoteLabelCount) {
    // Wraps bare labels in turns with a dummy text, since the count depends on speakers and the
    // user's name.
    const auto count = [](std::vector<std::string> speakers, std::string_view user) {
        std::vector<Turn> turns;
        for (auto& speaker : speakers) turns.push_back({.speaker = speaker, .text = "t"});
        return LandInputBuilder::remoteLabelCount(turns, user);
    };
    // "Me" and "you" stand for the user whatever the user's name is, after trimming and ignoring
    // case.
    EXPECT_EQ(count({"Me", " you", "ME"}, "Venna"), 0);
    // Case and outer blanks don't make a new label, so the first two entries count once.
    EXPECT_EQ(count({"Speaker 1", "speaker 1 ", "Speaker 2"}, "Venna"), 2);
    EXPECT_EQ(count({"venna", "VENNA", "Venna  Lind", "venna lind"}, "Venna Lind"),
              1); // "venna" alone is another
    // Outer tabs are trimmed and inner runs of blanks collapse to one, so this label equals the
    // user's name.
    EXPECT_EQ(count({" Venna  Lind\t"}, "venna lind"), 0);
    EXPECT_EQ(count({"", "  ", "Mirel"}, "Venna"), 2); // the blank label counts once
    EXPECT_EQ(count({"", "Mirel"}, ""), 2);            // no user key: nothing is the user
    EXPECT_EQ(count({"Mirel\n"}, "Venna"), 1);         // a line break is not a blank
    EXPECT_EQ(count({}, "Venna"), 0);
}

TEST(LandInputBuilderTest, RemoteParticipants) {
    using List = std::vector<std::string>;
    const auto remote = LandInputBuilder::remoteParticipants;
    // A one-word user name also matches a participant by first name, provided just one participant
    // has that first name.
    EXPECT_EQ(remote({"Tova Brenk", "Odlan Quarrow"}, "Tova"), (List{"Odlan Quarrow"}));
    // Two participants share the first name, so neither can be taken for the user and both stay.
    EXPECT_EQ(remote({"Tova Brenk", "Tova Lindqvar"}, "Tova"), (List{"Tova Brenk", "Tova Lindqvar"}));
    // The full name matches despite case and the double blank, and "Speaker 2" goes as a generic
    // label, which leaves an empty list.
    EXPECT_EQ(remote({"tova  brenk", "Speaker 2"}, "Tova Brenk"), List{});
    // Kept as recorded, in order, with repeats; blanks, generic labels and the user go.
    EXPECT_EQ(remote({" Odlan ", "", " \n", "Odlan", " Odlan ", "someone in sales", "Them", "TOVA"}, " Tova "),
              (List{" Odlan ", "Odlan", " Odlan "}));
    // A two-word user name takes no alias by first name.
    EXPECT_EQ(remote({"Tova", "Tova Brenk"}, "Tova Lind"), (List{"Tova", "Tova Brenk"}));
    // An empty user name matches nobody, so the participant stays.
    EXPECT_EQ(remote({"Mirel"}, ""), (List{"Mirel"}));
    // The user's name typed composed, a participant's decomposed, or the other way round.
    EXPECT_EQ(remote({"Jose\u0301 Ruiz", "Odlan"}, "Jos\u00e9 Ruiz"), (List{"Odlan"}));
    // Both rules work together here: the one-word name matches by first name even though its
    // accent is a separate code point.
    EXPECT_EQ(remote({"Jos\u00e9 Ruiz", "Odlan"}, "Jose\u0301"), (List{"Odlan"}));
    // Composed and decomposed forms are equal, but a missing accent makes a different name.
    EXPECT_EQ(remote({"Jose Ruiz"}, "Jos\u00e9 Ruiz"), (List{"Jose Ruiz"}));
    EXPECT_EQ(LandInputBuilder::selfLabels(), (std::set<std::string>{"me", "you"}));
}

} // namespace
} // namespace ostrel
