// Gathering candidates from land sidecars: matching, newest-first order,
// thread decisions and questions, folding, the meeting lists and display names.
#include "OstrelMemoryKit/Memory/MemoryCandidates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using ostrel::Certainty;
using ostrel::ConsolidateCandidate;
using ostrel::LandSidecar;
using ostrel::MemoryCandidates;
using FactKind = ostrel::LandMemoryFact::Kind;

// The title is built from s.meetingKey and not from key, which has been moved from by then. The
// key "m3" gives "Meeting m3", the title the collect test expects. The meeting's date and its
// landing time are separate arguments, so two sidecars can share a day and differ only in when
// they landed.
LandSidecar sidecar(std::string key, std::string date, const char* landed, std::vector<std::string> participants,
                    std::vector<ostrel::LandMemoryFact> memory, std::vector<ostrel::LandDecision> decisions = {},
                    std::vector<ostrel::LandOpenQuestion> questions = {}) {
    LandSidecar s;
    s.meetingKey = std::move(key);
    s.title = "Meeting " + s.meetingKey;
    s.date = std::move(date);
    s.landedAt = ostrel::testing::at(landed);
    s.participants = std::move(participants);
    s.output.memory = std::move(memory);
    s.output.decisions = std::move(decisions);
    s.output.openQuestions = std::move(questions);
    return s;
}

// The kind is person even for facts under a "thread:" key. The thread tests still find those
// facts, so matching there goes by the entity key alone.
ostrel::LandMemoryFact fact(std::string key, std::string text, Certainty certainty = Certainty::recorded) {
    return ostrel::LandMemoryFact{.entityKey = std::move(key),
                                  .kind = FactKind::person,
                                  .fact = std::move(text),
                                  .quote = "q",
                                  .certainty = certainty};
}

// Reduces candidates to their fact texts, so one comparison checks both which were found and in
// what order.
std::vector<std::string> facts(const std::vector<ConsolidateCandidate>& candidates) {
    std::vector<std::string> out;
    for (const ConsolidateCandidate& c : candidates) out.push_back(c.fact);
    return out;
}

std::vector<std::string> keys(const std::vector<LandSidecar>& sidecars) {
    std::vector<std::string> out;
    for (const LandSidecar& s : sidecars) out.push_back(s.meetingKey);
    return out;
}

// The shared cases. Three of the sidecars have the same date, so only landing times (12:00 for m3,
// 09:00 for both m2) can order them. The key m2 appears twice, the second time without
// participants, and m1 spells its participant with extra blanks and one of its fact keys with a
// leading blank.
const std::vector<LandSidecar> kSidecars{
    sidecar("m1", "2025-03-01", "2025-03-01T10:00:00Z", {" Ada   Lovelace"},
            {fact("Name:Ada Lovelace", "old"), fact(" name:ada lovelace", "blank key")}),
    sidecar("m2", "2025-03-04", "2025-03-04T09:00:00Z", {"Bob"},
            {fact("name:ada lovelace", "early landing", Certainty::calendarInferred)}),
    sidecar("m3", "2025-03-04", "2025-03-04T12:00:00Z", {"Ada Lovelace"},
            {fact("name:ada", "alias", Certainty::read), fact("name:ada lovelace", "late landing")}),
    sidecar("m2", "2025-03-04", "2025-03-04T09:00:00Z", {}, {fact("name:ada lovelace", "same key again")}),
};

TEST(MemoryCandidatesTest, CollectMatchesKeysNewestFirst) {
    const auto candidates = MemoryCandidates::collect("name:ada lovelace", {"NAME:ADA"}, kSidecars);
    // Letter case in keys is ignored, so the alias "NAME:ADA" finds "name:ada" and "Name:Ada
    // Lovelace" is found too. A leading blank is not ignored, which is why "blank key" is missing.
    // Newest first means m3 (12:00), the two m2 (09:00, in list order), then m1. Facts of one
    // sidecar keep their own order.
    EXPECT_EQ(facts(candidates),
              (std::vector<std::string>{"alias", "late landing", "early landing", "same key again", "old"}));
    EXPECT_EQ(candidates[0].certainty, Certainty::read);
    // A candidate does not carry the calendar-inferred certainty on; it arrives as recorded, while
    // read at index 0 stays read.
    EXPECT_EQ(candidates[2].certainty, Certainty::recorded); // calendar-inferred
    EXPECT_EQ(candidates[1].meetingTitle, "Meeting m3");
    EXPECT_EQ(candidates[1].date, "2025-03-04");
    // Plain facts have no kind. Only decisions and open questions set one, as the thread test
    // below shows.
    EXPECT_EQ(candidates[1].kind, std::nullopt);
    EXPECT_TRUE(MemoryCandidates::collect("name:x", {}, {}).empty());
    // A key written composed finds the facts written decomposed.
    const std::vector<LandSidecar> accented{
        sidecar("m1", "2025-03-01", "2025-03-01T10:00:00Z", {}, {fact("name:jose\u0301", "decomposed")}),
        sidecar("m2", "2025-03-02", "2025-03-02T10:00:00Z", {}, {fact("name:jos\u00E9", "composed")})};
    EXPECT_EQ(facts(MemoryCandidates::collect("name:Jos\u00E9", {}, accented)),
              (std::vector<std::string>{"composed", "decomposed"}));
}

TEST(MemoryCandidatesTest, ThreadCandidatesKeepTheThreadsMeetings) {
    const std::vector<LandSidecar> sidecars{
        sidecar("a", "2025-03-01", "2025-03-01T10:00:00Z", {},
                {fact("thread:q3", "fact a"), fact("thread:q3-old", "alias fact")},
                {{"Ship it", "let's ship", " Me\t"}, {"Price", "ok", "Speaker 2"}, {"Lines", "x", "you\n"}},
                {{"Who writes copy?", "who?"}}),
        sidecar("b", "2025-03-02", "2025-03-02T10:00:00Z", {}, {fact("THREAD:Q3", "fact b")}),
        sidecar("c", "2025-03-03", "2025-03-03T10:00:00Z", {}, {fact("thread:q3", "not in the thread")},
                {{"Other", "x", "me"}}),
    };
    // The set of meeting keys limits the result: sidecar c has a matching fact and a decision, and
    // neither appears. No alias is passed, so "thread:q3-old" does not match either. Facts come
    // first, newest meeting first, then the decisions, then the questions.
    const auto candidates = MemoryCandidates::threadCandidates("thread:q3", {"a", "b"}, sidecars, "Ada");
    EXPECT_EQ(facts(candidates),
              (std::vector<std::string>{"fact b", "fact a", "Ship it", "Price", "Lines", "Who writes copy?"}));
    EXPECT_EQ(candidates[2].kind, ConsolidateCandidate::Kind::decision);
    // The decider " Me\t" stands for the user. It is recognised after trimming blanks and ignoring
    // case, and is replaced by the name passed in.
    EXPECT_EQ(candidates[2].who, "Ada");
    EXPECT_EQ(candidates[3].who, "Speaker 2");
    EXPECT_EQ(candidates[4].who, "you\n"); // a line end is no blank
    EXPECT_EQ(candidates[5].kind, ConsolidateCandidate::Kind::openQuestion);
    // An open question names nobody, so who stays empty, but its quote is carried over.
    EXPECT_EQ(candidates[5].who, std::nullopt);
    EXPECT_EQ(candidates[5].quote, "who?");
}

// The list is already newest first, from 2025-01-30 down to 2025-01-1, and fold relies on that
// order when it keeps the front.
TEST(MemoryCandidatesTest, FoldKeepsTheNewest) {
    std::vector<ConsolidateCandidate> list;
    for (int i = 0; i < 30; ++i)
        list.push_back({"f" + std::to_string(i), "q", "t", "2025-01-" + std::to_string(30 - i), Certainty::recorded,
                        std::nullopt, std::nullopt});
    const auto folded = MemoryCandidates::fold(list, 20);
    // With 30 candidates and a limit of 20, the first 20 stay and the other 10 become one summary
    // entry. The result can therefore be one longer than the limit.
    ASSERT_EQ(folded.size(), 21u);
    EXPECT_EQ(folded[19], list[19]);
    EXPECT_EQ(folded[20], (ConsolidateCandidate{"earlier: 10 facts from meetings back to 2025-01-1", "", "(folded)",
                                                "2025-01-1", Certainty::read, std::nullopt, std::nullopt}));
    // A list exactly as long as the limit is returned unchanged, with no summary entry.
    EXPECT_EQ(MemoryCandidates::fold(list, 30), list);
    const auto all = MemoryCandidates::fold(list, 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].fact, "earlier: 30 facts from meetings back to 2025-01-1");
    // A negative limit works like zero: nothing is kept and the summary covers the whole list.
    EXPECT_EQ(MemoryCandidates::fold(list, -5), all);
    // With nothing to fold there is no summary entry, not one that counts 0 facts.
    EXPECT_TRUE(MemoryCandidates::fold({}, 0).empty());
}

TEST(MemoryCandidatesTest, MeetingsOldestFirst) {
    // Landing time does not count here: the second m2 landed before m3 but stays behind it, since
    // both have the same date. Sidecars with the same key are not merged.
    EXPECT_EQ(keys(MemoryCandidates::meetings("name:ada lovelace", {}, kSidecars)),
              (std::vector<std::string>{"m1", "m2", "m3", "m2"}));
    // No fact has Bob's key. The meeting is found through its participant list, so the second m2,
    // which has no participants, is left out.
    EXPECT_EQ(keys(MemoryCandidates::meetings("name:bob", {}, kSidecars)), (std::vector<std::string>{"m2"}));
    // This overload selects by meeting key, and there case counts: "M2" does not match "m2".
    EXPECT_EQ(keys(MemoryCandidates::meetings(std::set<std::string>{"m3", "m1", "M2"}, kSidecars)),
              (std::vector<std::string>{"m1", "m3"}));
    EXPECT_TRUE(MemoryCandidates::meetings("name:x", {}, {}).empty());
}

TEST(MemoryCandidatesTest, DisplayNames) {
    // Both m1 and m3 list her. The spelling of the later meeting, m3, is used.
    EXPECT_EQ(MemoryCandidates::display("name:ada lovelace", kSidecars), "Ada Lovelace");
    // Runs of blanks and letter case are ignored when matching the participant, but the name is
    // returned just as the sidecar has it.
    EXPECT_EQ(MemoryCandidates::display("Name:ADA lovelace", {kSidecars[0]}), " Ada   Lovelace");
    // Without a participant to quote, the name is made from the key: the prefix is dropped and
    // words are capitalised, with the remaining letters lowered. For a thread, hyphens become
    // spaces.
    EXPECT_EQ(MemoryCandidates::display("NAME:ada LOVELACE", {}), "Ada Lovelace");
    EXPECT_EQ(MemoryCandidates::display("thread:q3-launch", {}), "Q3 Launch");
    // Capitalising can lengthen a word, as "ß" becomes "Ss". A word that begins with a digit stays
    // as it is.
    EXPECT_EQ(MemoryCandidates::display("name:ßig 3rd", {}), "Ssig 3rd");
    // An email key holds no name to show, so the caller gets nothing and must have another source
    // for a title.
    EXPECT_EQ(MemoryCandidates::display("email:ada@example.com", kSidecars), std::nullopt);
}

// Keys and names typed composed on one side and decomposed on the other
// match, also where lower-casing is what decomposes a letter.
TEST(MemoryCandidatesTest, CanonicallyEquivalentKeysAndNamesMatch) {
    const std::vector<LandSidecar> sidecars{
        sidecar("a", "2025-03-01", "2025-03-01T10:00:00Z", {"Jose\u0301 Ruiz"},
                {fact("thread:caf\u00e9 sync", "composed"), fact("THREAD:CAFE\u0301 SYNC", "upper decomposed")}),
        sidecar("b", "2025-03-02", "2025-03-02T10:00:00Z", {"J\u030Cane Ek"}, {fact("name:\u01F0ane ek", "jane")}),
    };
    EXPECT_EQ(facts(MemoryCandidates::threadCandidates("thread:cafe\u0301 sync", {"a"}, sidecars, "Ada")),
              (std::vector<std::string>{"composed", "upper decomposed"}));
    EXPECT_EQ(facts(MemoryCandidates::collect("name:J\u030Cane Ek", {}, sidecars)), (std::vector<std::string>{"jane"}));
    EXPECT_EQ(keys(MemoryCandidates::meetings("name:jos\u00e9 ruiz", {}, sidecars)), (std::vector<std::string>{"a"}));
    // The main key matches nothing here, so the meeting is found through the alias alone.
    EXPECT_EQ(keys(MemoryCandidates::meetings("name:x", {"name:\u01F0ane ek"}, sidecars)),
              (std::vector<std::string>{"b"}));
    // The participant as the sidecar lists it.
    EXPECT_EQ(MemoryCandidates::display("name:jos\u00e9 ruiz", sidecars), "Jose\u0301 Ruiz");
}

} // namespace
