// Window-text matching: participant entries and titles read as people, the
// user's handles, organisation and plain words, day numbers, and the scoring
// and choice of candidate meetings.
#include "OstrelAnswerKit/KeyMatcher.h"

#include <gtest/gtest.h>

#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using Person = KeyMatcher::Person;
using Surface = KeyMatcher::Surface;

// The user that the person and title cases are read against. Both tokens and the handles derived
// from them are refused as other people, so "venna@" and "vbrenk@" entries give no person.
// matchedWorld passes the same name as plain text, so the two must be changed together.
const KeyMatcher::Me me(std::vector<std::string>{"Venna Brenk"});

// Dates go in as raw text, so a test can also pass "" or "someday" and see how an undated meeting
// fares.
AskMeeting poolMeeting(const std::string& id, const std::string& title, const std::string& date,
                       std::vector<std::string> participants, const std::string& folder = "") {
    return AskMeeting(id, title, date, "", std::move(participants), folder);
}

// Keeps the order of the candidates, so comparisons made through it check ranking as well as
// membership.
std::vector<std::string> candidateIDs(const KeyPress::World& world) {
    std::vector<std::string> out;
    for (const auto& candidate : world.candidates) out.push_back(candidate.id);
    return out;
}

// The default today is the date of most meetings meant to score in full, so age takes nothing off
// them. The threads map goes from meeting id to thread label.
KeyPress::World matchedWorld(const Surface& surface, const std::vector<AskMeeting>& pool,
                             const std::string& today = "2025-03-10",
                             const std::map<std::string, std::string>& threads = {}) {
    return KeyMatcher::world(surface, pool, threads, "Venna Brenk", {}, today);
}

TEST(KeyMatcherTest, ParticipantEntries) {
    struct Case {
        const char* entry;
        // No value means the entry names nobody usable. In a Person the full name comes first,
        // then a first name that may stand alone, then the initial and surname read out of a
        // one-word address: "ovaldt" is also tried as "o" plus "valdt".
        std::optional<Person> person;
    };
    const Case cases[] = {
        {"Orvane Valdt", Person{"orvane valdt", "orvane"}},
        {"  Orvane Valdt <orvane@kestrel.example>", Person{"orvane valdt", "orvane"}},
        {"ovaldt@kestrel.example", Person{"ovaldt", std::nullopt, "o", "valdt"}},
        {"orvane.valdt@kestrel.example", Person{"orvane valdt", "orvane"}},
        {"ova@kestrel.example", Person{"ova"}},
        {"ov@kestrel.example", std::nullopt},
        {"venna@kestrel.example", std::nullopt}, // the user's handle
        {"vbrenk@kestrel.example", std::nullopt},
        {"kestrel@other.example", std::nullopt}, // an organisation name
        {"Speaker 2", std::nullopt},
        {"Guest", std::nullopt},
        {"Sales Team", std::nullopt},
        {"Room (Zoom)", std::nullopt},
        {"J Valdt", std::nullopt},
        {"orvane2", std::nullopt},
        {"Venna", std::nullopt},
        {"Venna Brenk", std::nullopt},
        {"Al Bo Cy Di Ed", std::nullopt},
        {"Venna Brenk Quarrow", std::nullopt}, // every user token is among them
        {"Al Brenk Quarrow", Person{"al brenk quarrow"}},
        {"Al Quarrow", Person{"al quarrow"}},
        {"\u00c9mile Z\u00f6ller", Person{"\u00e9mile z\u00f6ller", "\u00e9mile"}},
    };
    const std::set<std::string> orgs{"kestrel"};
    for (const Case& c : cases) EXPECT_EQ(KeyMatcher::person(c.entry, me, orgs), c.person) << c.entry;
    // No first name when an address makes it an organisation.
    EXPECT_EQ(KeyMatcher::person("Orvane Valdt", me, {"orvane"}), (Person{"orvane valdt"}));
}

TEST(KeyMatcherTest, TextsAndHandles) {
    KeyMatcher::Text text("Re: Orvane Valdt!");
    EXPECT_EQ(text.tokens, (std::vector<std::string>{"re", "orvane", "valdt"}));
    // The blank at each end lets a search for " valdt " hit whole tokens, even the first or last
    // one.
    EXPECT_EQ(text.padded, " re orvane valdt ");
    // An initial and surname match when a longer word with that initial stands before the surname.
    // A bare "O" is not enough, nor is the surname alone, but the surname may be spread over two
    // tokens, as in "val dt".
    EXPECT_TRUE(KeyMatcher::Text("Odlan Valdt").names("o", "valdt"));
    EXPECT_FALSE(KeyMatcher::Text("O Valdt").names("o", "valdt"));
    EXPECT_TRUE(KeyMatcher::Text("odlan val dt").names("o", "valdt"));
    EXPECT_FALSE(KeyMatcher::Text("Valdt").names("o", "valdt"));

    // The empty name adds nothing. "Mirel Venna" gives three handles: the first name, both names
    // joined, and the initial with the last name. The last name alone is a token but no handle.
    KeyMatcher::Me mirel(std::vector<std::string>{"Mirel Venna", "", "M"});
    EXPECT_EQ(mirel.tokens, (std::set<std::string>{"mirel", "venna", "m"}));
    EXPECT_EQ(mirel.handles, (std::set<std::string>{"mirel", "mirelvenna", "mvenna", "m"}));
    // Colon, hyphen and no-break space all split, accented letters stay whole, and repeated tokens
    // are kept in order.
    EXPECT_EQ(KeyMatcher::nameTokens("1:1 caf\u00e9-Plan\u00a0x2"),
              (std::vector<std::string>{"1", "1", "caf\u00e9", "plan", "x2"}));
}

TEST(KeyMatcherTest, TitlesOrgsAndPlainWords) {
    // Of the six parts, the user, the group words "the team" and the organisation fall away, which
    // leaves two people.
    EXPECT_EQ(KeyMatcher::titleNames("Venna / Orvane <> Mirel & the team + Kestrel", me, {"kestrel"}),
              (std::vector<Person>{Person{"orvane"}, Person{"mirel"}}));
    // Without a separator a title is not read as a name, even where it looks like one.
    EXPECT_TRUE(KeyMatcher::titleNames("Orvane Valdt", me, {}).empty());
    EXPECT_EQ(KeyMatcher::titleNames("Sync with Tova and Ilse", me, {}),
              (std::vector<Person>{Person{"tova"}, Person{"ilse"}}));
    // "plan" goes because the caller passed it as plain, the second "pricing" because it is a
    // repeat. A number such as "2025" stays.
    EXPECT_EQ(KeyMatcher::titleWords("Weekly Pricing review: pricing plan 2025", {"plan"}),
              (std::vector<std::string>{"pricing", "2025"}));

    // The organisation is the label before the public ending, so "mail.kestrel.co.uk" gives
    // "kestrel". Webmail hosts, hosts without a dot and entries without an address add nothing,
    // and an address in angle brackets is read like a bare one.
    std::vector<AskMeeting> pool{
        poolMeeting("a", "x", "",
                    {"o@mail.kestrel.co.uk", "p@acme.com", "q@gmail.com", "r@localhost", "s@acme..io",
                     "Orvane Valdt <o@harbor.example>", "plain"}),
    };
    EXPECT_EQ(KeyMatcher::orgNames(pool), (std::set<std::string>{"kestrel", "acme", "harbor"}));

    std::vector<AskMeeting> titled;
    for (int i = 0; i < 4; ++i) titled.push_back(poolMeeting(std::to_string(i), "Pricing roadmap", "", {}));
    titled.push_back(poolMeeting("x", "Launch roadmap", "", {}));
    // "business" stands in no title here: it comes from the fixed common words, which are plain
    // whatever the pool holds.
    std::set<std::string> plain = KeyMatcher::plainWords(titled);
    EXPECT_EQ(plain.count("roadmap"), 1u); // five titles: more than 3
    EXPECT_EQ(plain.count("pricing"), 1u); // four titles: more than 3
    EXPECT_EQ(plain.count("launch"), 0u);
    EXPECT_EQ(plain.count("business"), 1u);
}

TEST(KeyMatcherTest, Tables) {
    // The sizes pin the tables, so adding or dropping a word fails here until its number is
    // changed too.
    EXPECT_EQ(KeyMatcher::stopwords().size(), 35u);
    EXPECT_EQ(KeyMatcher::fillerWords().size(), 10u);
    EXPECT_EQ(KeyMatcher::groupWords().size(), 31u);
    EXPECT_EQ(KeyMatcher::genericLabels().size(), 6u);
    EXPECT_EQ(KeyMatcher::secondLevel().size(), 7u);
    EXPECT_EQ(KeyMatcher::webmail().size(), 22u);
    EXPECT_EQ(KeyMatcher::commonWords().size(), 400u);
    // Text tokens are lowercased before they are compared, so a capital in this table would keep
    // its word from ever matching.
    for (const std::string& word : KeyMatcher::commonWords()) {
        EXPECT_EQ(platform::text::lowercased(word), word);
        EXPECT_GE(word.size(), 4u) << word;
    }
    for (const char* word : {"about", "against", "business", "company", "question", "together", "zero", "monday",
                             "recruiting", "mini", "role"}) {
        EXPECT_EQ(KeyMatcher::commonWords().count(word), 1u) << word;
    }
    EXPECT_EQ(KeyMatcher::titleSeparators().size(), 9u);
}

TEST(KeyMatcherTest, DayNumbers) {
    // Days count from 1970-01-01 as 0. Months and days past their end roll over: 30 February 2024
    // is 1 March, 19783. The two "x" cases differ in length: the first ten characters of
    // "2025-x-3-4" hold three numbers, those of "2025-x-03-04" only two.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"1970-01-01", 0},         {"1970-01-02", 1},
        {"2025-03-10", 20157},     {"2025-03-10T09:00:00Z", 20157},
        {"2024-13-01", 20089},     {"2025-01-01", 20089},
        {"2024-02-30", 19783},     {"2024-03-01", 19783},
        {"1969-12-31", -1},        {"2025-3-1", 20148},
        {"2025-03", std::nullopt}, {"March 4", std::nullopt},
        {"2025-x-3-4", 20151},     {"2025-x-03-04", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(KeyMatcher::day(text), number) << text;
}

TEST(KeyMatcherTest, OneOnOneNamedInTheWindowTitle) {
    std::vector<AskMeeting> pool{poolMeeting("w", "Weekly sync", "2025-03-10", {"Venna Brenk", "Orvane Valdt"})};
    KeyPress::World found = matchedWorld(Surface{"Orvane Valdt - Chat", "", "", ""}, pool);
    ASSERT_EQ(found.candidates.size(), 1u);
    // The candidate's words are the title's, then the other participant's, then "1:1" because only
    // one person besides the user takes part. The user's own name is left out.
    EXPECT_EQ(
        found.candidates[0],
        (KeyPress::MeetingCandidate{"w", "Weekly sync", "2025-03-10", {"weekly", "sync", "orvane", "valdt", "1:1"}}));
    // Raw 4.0 today: a meeting worth 3.0 (a folder label) stays within the margin, one worth 2.5 does not.
    pool.push_back(poolMeeting("label", "Plans", "2025-03-10", {}, "Clients/Chat"));
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"Orvane Valdt - Chat", "", "", ""}, pool)),
              (std::vector<std::string>{"w", "label"}));
    // Replaces the folder meeting, so that "w" now competes with one that has two title words in
    // the window title.
    pool.back() = poolMeeting("twohits", "Kestrel harbor plans", "2025-03-10", {});
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"Orvane Valdt - kestrel harbor", "", "", ""}, pool)),
              (std::vector<std::string>{"w"}));
    EXPECT_TRUE(matchedWorld(Surface{"Nobody here", "", "", ""}, pool).candidates.empty());
    EXPECT_TRUE(matchedWorld(Surface{"Orvane Valdt", "", "", ""}, {}).candidates.empty());
}

TEST(KeyMatcherTest, AgesAndDates) {
    // All four name the same person, so only the date sets them apart. Today is 2025-03-10: "old"
    // is a day past the limit and "future" a day ahead, and neither is offered.
    std::vector<AskMeeting> pool{
        poolMeeting("old", "Sync", "2025-01-08", {"Orvane Valdt"}),  // 61 days
        poolMeeting("edge", "Sync", "2025-01-09", {"Orvane Valdt"}), // 60 days
        poolMeeting("future", "Sync", "2025-03-11", {"Orvane Valdt"}),
        poolMeeting("undated", "Sync", "someday", {"Orvane Valdt"}),
    };
    // 60 days scores 4 * 2^(-60/14), far below the undated meeting's 4 * 0.5.
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"Orvane Valdt", "", "", ""}, pool)),
              std::vector<std::string>{"undated"});
    // With the undated meeting's 2.0 gone, about 0.2 is enough for "edge", since scores are held
    // against the best one and not against a fixed floor.
    pool.pop_back();
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"Orvane Valdt", "", "", ""}, pool)), std::vector<std::string>{"edge"});
    // An unreadable today scores every meeting with the factor 0.5, newest first.
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"Orvane Valdt", "", "", ""}, pool, "soon")),
              (std::vector<std::string>{"future", "edge", "old"}));
}

TEST(KeyMatcherTest, FieldLengthInCharacters) {
    std::vector<AskMeeting> pool{poolMeeting("m", "Sync", "2025-03-10", {"Orvane Valdt"})};
    std::string flags;
    for (int i = 0; i < 132; ++i) flags += "\U0001F1E9\U0001F1EA"; // one character, four UTF-16 units
    const std::string at140 = flags + " Orvane.";                  // 132 + 8 = 140 characters
    // Guards the setup: the same text is 132 * 4 + 8 = 536 UTF-16 units, so a limit counted in
    // units would refuse it and the next check would fail.
    ASSERT_EQ(platform::text::graphemeCount(at140), 140u);
    ASSERT_GT(platform::text::utf16Length(at140), 140u);
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"", "", at140, ""}, pool)), std::vector<std::string>{"m"});
    // At 141 characters the field is not read at all. The name is still a token of its own in
    // "Orvane.x", so only the length can be the reason.
    EXPECT_TRUE(matchedWorld(Surface{"", "", at140 + "x", ""}, pool).candidates.empty());
    // Near text is read whatever its length.
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"", "", "", at140 + "x"}, pool)), std::vector<std::string>{"m"});
}

TEST(KeyMatcherTest, TitleWordsAndLabels) {
    std::vector<AskMeeting> pool;
    // These are far more than 60 days old, so they cannot be candidates themselves, yet their
    // titles still count towards what is plain in the pool.
    for (int i = 0; i < 4; ++i)
        pool.push_back(poolMeeting("p" + std::to_string(i), "Pricing roadmap", "2024-01-01", {}));
    pool.push_back(poolMeeting("k", "Kestrel pricing roadmap", "2025-03-10", {}));
    pool.push_back(poolMeeting("h", "Harbor launch business", "2025-03-09", {}));
    // "pricing" and "roadmap" are plain in this pool; "business" is a common word.
    EXPECT_TRUE(matchedWorld(Surface{"pricing roadmap", "", "", ""}, pool).candidates.empty());
    // Once "business" is set aside only "launch" is left, and a single title word in the window
    // title is too little. The next check has two and finds the meeting.
    EXPECT_TRUE(matchedWorld(Surface{"launch business", "", "", ""}, pool).candidates.empty());
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"harbor launch", "", "", ""}, pool)), std::vector<std::string>{"h"});
    // Field title hits count even for plain words.
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"", "", "kestrel pricing", ""}, pool)), std::vector<std::string>{"k"});
    // A thread label in the window title earns the label bonus.
    EXPECT_EQ(candidateIDs(matchedWorld(Surface{"Re: Quarterly Review", "", "", ""}, pool, "2025-03-10",
                                        {{"h", " Quarterly review "}})),
              std::vector<std::string>{"h"});
}

TEST(KeyMatcherTest, AtMostFourNewestFirst) {
    std::vector<AskMeeting> pool;
    for (int i = 0; i < 5; ++i) {
        // Even numbers fall on 5 March and odd ones on 6 March, so m1 and m3 are a day newer than
        // m0, m2 and m4. All five match, and the limit of four leaves out m4.
        pool.push_back(
            poolMeeting("m" + std::to_string(i), "Sync", "2025-03-0" + std::to_string(5 + i % 2), {"Orvane Valdt"}));
    }
    KeyPress::World found = matchedWorld(Surface{"Orvane Valdt", "", "", ""}, pool);
    // m1 and m3 (newer) first; of the three older ones with equal scores, the first two in pool order.
    EXPECT_EQ(candidateIDs(found), (std::vector<std::string>{"m1", "m3", "m0", "m2"}));
}

} // namespace
} // namespace ostrel
