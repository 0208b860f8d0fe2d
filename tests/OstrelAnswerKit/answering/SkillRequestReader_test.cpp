// Reading slash asks: the command split, meeting and project phrases over a
// small pool, the user's own entry among participants, and the word steps.
#include "OstrelAnswerKit/SkillRequestReader.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Read = SkillRequestReader::Read;
using Split = SkillRequestReader::Split;

// The user sits in each pool meeting. Reading a 1:1 means taking this name out of the participants
// and counting who is left.
const std::string user = "Venna Brenk";

// Starts at 09:00 UTC on the given day, so the day in the date and the day of the start agree
// under the UTC calendar below. The folder matters to matching too, since its words count among
// the title words.
AskMeeting timedMeeting(const std::string& id, const std::string& title, const std::string& date,
                        std::vector<std::string> participants, const std::string& folder = "") {
    return AskMeeting(id, title, date, date + "T09:00:00Z", std::move(participants), folder);
}

// Wednesday 2024-05-15 is "now"; last week runs from Sunday 05-05 to Saturday 05-11.
std::vector<AskMeeting> pool(bool withHarbor = true) {
    // Three people keep these meetings from being read as 1:1s; only the chat "o1" has two.
    const std::vector<std::string> trio{user, "Mirel Quarrow", "Tova Linn"};
    // The list is not in date order, while the expected material runs newest first, so the order
    // in the results comes from the reader. Another test takes the chat as pool()[12]; a meeting
    // added above "o1" shifts that index.
    std::vector<AskMeeting> meetings{
        timedMeeting("s1", "Standup", "2024-05-06", {user, "Orvane Valdt", "Mirel Quarrow"}),
        timedMeeting("s2", "Standup", "2024-05-07", trio),
        timedMeeting("s3", "Standup", "2024-05-08", {user, "Orvane Valdt", "Tova Linn"}),
        timedMeeting("s4", "Daily standup", "2024-05-13", trio),
        timedMeeting("s5", "Standup", "2024-05-14", {user, "Orvane Valdt", "Mirel Quarrow"}),
        timedMeeting("d1", "Design review", "2024-04-20", trio),
        timedMeeting("d2", "Design reviews: onboarding", "2024-04-22", trio),
        timedMeeting("d3", "Design review", "2024-04-25", trio),
        timedMeeting("b1", "Budget review", "2024-04-26", trio),
        timedMeeting("r1", "Retro", "2024-04-03", trio),
        timedMeeting("r2", "Retro", "2024-04-10", trio),
        timedMeeting("r3", "Sprint retro", "2024-04-17", trio),
        timedMeeting("o1", "Chat", "2024-05-02", {user, "Mirel Quarrow"}, "Team/Ops"),
    };
    // Added last so that the index of "o1" is the same with and without it. It is the only meeting
    // with the word Harbor, and as third newest it also closes "last 3 calls".
    if (withHarbor) meetings.push_back(timedMeeting("h1", "Harbor launch prep", "2024-05-09", trio, "Clients/North"));
    return meetings;
}

const platform::Calendar calendar("UTC", 1);
// Must stay below the calendar: globals in one source file are initialised from top to bottom, and
// this one calls it.
const platform::Instant now = *calendar.date(2024, 5, 15, 10);

// Fixes user, time and calendar so that a case varies only by request and meetings. The default
// pool is built anew for each call.
Read read(const std::string& request, const std::vector<AskMeeting>& meetings = pool()) {
    return SkillRequestReader::read(request, meetings, user, now, calendar);
}

TEST(SkillRequestReaderTest, Split) {
    struct Case {
        const char* ask;
        std::optional<Split> split;
    };
    // The command is lowercased and the rest is trimmed but keeps its inner text. Any space ends
    // the command, a tab or no-break space included. A name may hold digits and hyphens, but a
    // leading hyphen, a colon straight after it or a non-ASCII letter makes the whole ask no
    // command, rather than cutting the name short there.
    const Case cases[] = {
        {"  /Weekly-Sync  last two standups  ", Split{"weekly-sync", "last two standups"}},
        {"/prep", Split{"prep", ""}},
        {"/prep\tthe retro\n", Split{"prep", "the retro"}},
        {"/PREP2 x", Split{"prep2", "x"}},
        {"/prep\u00a0x", Split{"prep", "x"}},
        {"/prep: the retro", std::nullopt},
        {"/-x y", std::nullopt},
        {"/ x", std::nullopt},
        {"/", std::nullopt},
        {"prep the retro", std::nullopt},
        {"/\u00fcber x", std::nullopt},
        {"/pr\u00e9p x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SkillRequestReader::split(c.ask), c.split) << c.ask;
}

TEST(SkillRequestReaderTest, Requests) {
    struct Case {
        const char* request;
        bool withHarbor;
        // Not in the order of the request: "standups with Orvane" gives "Orvane" before
        // "standups", and a time or folder phrase likewise comes ahead of the meeting phrase.
        std::vector<std::string> phrases;
        // Meeting ids, newest first. Empty can mean that nothing was named, or that something was
        // named and no meeting fits.
        std::vector<std::string> material;
        // The full name as participants spell it, even when the request gives only the first name.
        std::optional<std::string> person;
        // Only the word that found nothing, not its phrase: "Harbor's standups" without the Harbor
        // meeting gives "Harbor".
        std::vector<std::string> unmatched;
    };
    // A plural takes all of a kind, "the" or "latest" with a singular takes the newest, and a
    // count cuts the list: "last 3 standups" keeps s5, s4 and s3, with "Daily standup" counting as
    // one. "calls" is a generic noun, so with a count it takes meetings of any kind, yet "my
    // meetings" names nothing. In "last 2 budget and design reviews" only "design reviews" is
    // read, so the 2 has no effect and all three design reviews return. Filters combine: "sprint
    // retros from Ops" is empty because r3 is not in that folder.
    const Case cases[] = {
        {"last 3 standups", true, {"last 3 standups"}, {"s5", "s4", "s3"}, {}, {}},
        {"the last two retros", true, {"the last two retros"}, {"r3", "r2"}, {}, {}},
        {"standups", true, {"standups"}, {"s5", "s4", "s3", "s2", "s1"}, {}, {}},
        {"the standup", true, {"the standup"}, {"s5"}, {}, {}},
        {"latest standup", true, {"latest standup"}, {"s5"}, {}, {}},
        {"my meetings", true, {}, {}, {}, {}},
        {"last 3 calls", true, {"last 3 calls"}, {"s5", "s4", "h1"}, {}, {}},
        {"last 2 budget and design reviews", true, {"design reviews"}, {"d3", "d2", "d1"}, {}, {}},
        {"kickoffs", true, {"kickoffs"}, {}, {}, {"kickoffs"}},
        {"1:1s", true, {"1:1s"}, {"o1"}, {}, {}},
        {"notes on the Harbor launch", true, {"on the Harbor launch"}, {"h1"}, {}, {}},
        {"notes on the Harbor launch", false, {"on the Harbor launch"}, {}, {}, {"Harbor"}},
        {"Harbor's standups", false, {"Harbor's standups"}, {}, {}, {"Harbor"}},
        {"standups with Orvane", true, {"Orvane", "standups"}, {"s5", "s3", "s1"}, "Orvane Valdt", {}},
        {"standups last week", true, {"last week", "standups"}, {"s3", "s2", "s1"}, {}, {}},
        {"design standup", true, {"design standup"}, {}, {}, {}},
        {"sprint retros from Ops", true, {"Ops", "sprint retros"}, {}, {}, {}},
        {"Orvane", true, {"Orvane"}, {"s5", "s3", "s1"}, "Orvane Valdt", {}},
    };
    for (const Case& c : cases) {
        Read r = read(c.request, pool(c.withHarbor));
        EXPECT_EQ(r.phrases, c.phrases) << c.request;
        EXPECT_EQ(r.material, c.material) << c.request;
        EXPECT_EQ(r.person, c.person) << c.request;
        EXPECT_EQ(r.unmatched, c.unmatched) << c.request;
        // A request counts as named once a phrase was read, even if it led to no meeting, as with
        // "kickoffs".
        EXPECT_EQ(r.named(), !c.phrases.empty()) << c.request;
    }
}

TEST(SkillRequestReaderTest, NothingToRead) {
    EXPECT_EQ(read(""), Read::none());
    EXPECT_EQ(read(" \n\t"), Read::none());
    // A bare singular names no meeting; it takes an article, "latest" or the plural to do so.
    EXPECT_EQ(read("standup"), Read::none());
    EXPECT_EQ(read("what happened"), Read::none());
    // An empty pool matches no kind: the noun goes back as unmatched.
    Read empty = read("last 2 retros", {});
    // The phrase keeps the count, while the unmatched entry is the noun alone.
    EXPECT_EQ(empty.phrases, std::vector<std::string>{"last 2 retros"});
    EXPECT_EQ(empty.unmatched, std::vector<std::string>{"retros"});
    EXPECT_TRUE(empty.material.empty());
}

TEST(SkillRequestReaderTest, Others) {
    struct Case {
        std::vector<std::string> participants;
        const char* user;
        std::vector<std::string> others;
    };
    // Placeholders such as "me" and "You" and blank entries drop out along with the user. A first
    // name is enough if it fits one participant, but "Venna" fits both Venna Brenk and Venna
    // Lindqvar, so neither is removed. Case, accents and outer spaces are ignored, and an empty
    // user name removes nobody.
    const Case cases[] = {
        {{"Venna Brenk", "Orvane Valdt", "me", "  "}, "Venna Brenk", {"Orvane Valdt"}},
        {{"Venna Brenk", "Orvane Valdt", "me", "  "}, "Venna", {"Orvane Valdt"}},
        {{"Venna Brenk", "Venna Lindqvar"}, "Venna", {"Venna Brenk", "Venna Lindqvar"}},
        {{"V\u00e9nna Brenk", "You", "Orvane Valdt"}, " venna ", {"Orvane Valdt"}},
        {{"Venna Brenk", "Orvane Valdt"}, "", {"Venna Brenk", "Orvane Valdt"}},
        {{"venna", "Orvane Valdt"}, "Venna", {"Orvane Valdt"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SkillRequestReader::others(c.participants, c.user), c.others) << c.user;
}

// Many meetings share their lists of people: a person is spelled as the
// newest meeting spells them, and lists that join to the same words but
// split them otherwise are read apart.
TEST(SkillRequestReaderTest, PeopleAreReadFromEachListAndSpelledAsTheNewestMeetingSpellsThem) {
    std::vector<AskMeeting> meetings;
    // Stops at 9 because the date is built with a fixed leading zero. Eight of the nine meetings
    // write the name in capitals, so picking the first or the most frequent spelling would fail.
    for (int day = 1; day <= 9; ++day) {
        const std::string date = "2024-05-0" + std::to_string(day);
        const std::string tova = day == 9 ? "Tova Linn" : "TOVA LINN";
        meetings.push_back(timedMeeting("m" + std::to_string(day), "Standup", date, {user, tova, "Orvane Valdt"}));
    }
    // Both lists join to "Venna Brenk Ansel Brio Cade". If lists were told apart by their joined
    // words, one would stand in for the other and "Brio Cade" or "Cade" would be lost as a person.
    meetings.push_back(timedMeeting("a", "Sync", "2024-04-01", {user, "Ansel", "Brio Cade"}));
    meetings.push_back(timedMeeting("b", "Sync", "2024-04-02", {user, "Ansel Brio", "Cade"}));
    struct Case {
        const char* request;
        std::optional<std::string> person;
        std::vector<std::string> material;
    };
    // "Cade" is a whole name in b and the last word of "Brio Cade" in a, so both meetings match
    // and the name comes from b, the newer. "Brio Cade" is one person only in a; in b the two
    // words belong to different people.
    const Case cases[] = {
        {"standups with Tova", "Tova Linn", {"m9", "m8", "m7", "m6", "m5", "m4", "m3", "m2", "m1"}},
        {"syncs with Cade", "Cade", {"b", "a"}},
        {"syncs with Brio Cade", "Brio Cade", {"a"}},
    };
    for (const Case& c : cases) {
        const Read r = read(c.request, meetings);
        EXPECT_EQ(r.person, c.person) << c.request;
        EXPECT_EQ(r.material, c.material) << c.request;
    }
}

// A user name from the settings may end in a line break: the asks read as for
// the name without it.
TEST(SkillRequestReaderTest, AUserNameEndingInALineBreakIsTheUser) {
    for (const std::string ending : {"\n", "\r\n", "\u2028", " \n"}) {
        // Each request leans on the user name in its own way: to count the others in a 1:1, as the
        // person asked for, and as someone to leave out beside Orvane.
        for (const char* request : {"1:1s", "standups with Venna", "standups with Orvane"}) {
            SCOPED_TRACE(std::string(request) + ", name ending in " + ending);
            const Read plain = read(request);
            const Read ended = SkillRequestReader::read(request, pool(), user + ending, now, calendar);
            EXPECT_EQ(ended, plain);
        }
        EXPECT_TRUE(SkillRequestReader::isKind("1:1", pool()[12], user + ending)); // the chat with Mirel
        EXPECT_EQ(SkillRequestReader::others({user, "Orvane Valdt"}, user + ending),
                  std::vector<std::string>{"Orvane Valdt"});
    }
    // Pins a real result, since the comparisons above would also hold if both readings found
    // nothing.
    EXPECT_EQ(read("1:1s").material, std::vector<std::string>{"o1"});
}

TEST(SkillRequestReaderTest, KindsAndTitleWords) {
    AskMeeting oneOnOne =
        timedMeeting("x", "1:1 Orvane / Mirel", "2024-05-01", {"Venna Brenk", "Orvane Valdt"}, "Team/Ops");
    // The slash separates words in title and folder, while the colon in "1:1" and the hyphen in
    // "check-in" stay inside theirs.
    EXPECT_EQ(SkillRequestReader::titleWords(oneOnOne),
              (std::vector<std::string>{"1:1", "orvane", "mirel", "team", "ops"}));
    EXPECT_TRUE(SkillRequestReader::isKind("1:1", oneOnOne, "Venna Brenk"));
    // The people decide this kind, not the title: with no user name both participants count as
    // others, so the meeting is no 1:1 although its title says so.
    EXPECT_FALSE(SkillRequestReader::isKind("1:1", oneOnOne, ""));
    AskMeeting reviews = timedMeeting("y", "Design Reviews", "2024-05-01", {});
    EXPECT_TRUE(SkillRequestReader::isKind("review", reviews, ""));
    EXPECT_FALSE(SkillRequestReader::isKind("retro", reviews, ""));
    EXPECT_EQ(SkillRequestReader::titleWords(timedMeeting("z", "Caf\u00e9 check-in", "", {})),
              (std::vector<std::string>{"cafe", "check-in"}));
}

TEST(SkillRequestReaderTest, WordSteps) {
    EXPECT_EQ(SkillRequestReader::number("Three"), 3);
    EXPECT_EQ(SkillRequestReader::number("07"), 7);
    // A sign is accepted and the value returned as it is, so a result is not necessarily a usable
    // count.
    EXPECT_EQ(SkillRequestReader::number("-2"), -2);
    EXPECT_EQ(SkillRequestReader::number("eleven"), std::nullopt);

    EXPECT_EQ(SkillRequestReader::orList({}), "");
    EXPECT_EQ(SkillRequestReader::orList({"budget"}), "budget");
    EXPECT_EQ(SkillRequestReader::orList({"budget", "hiring"}), "budget or hiring");
    EXPECT_EQ(SkillRequestReader::orList({"budget", "hiring", "Q3"}), "budget, hiring or Q3");

    EXPECT_EQ(SkillRequestReader::words(" a\tb\n\nc\u2028d "), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(SkillRequestReader::startsWithArticle("The standup"));
    // An article counts only with a word after it.
    EXPECT_FALSE(SkillRequestReader::startsWithArticle("the"));
    EXPECT_FALSE(SkillRequestReader::startsWithArticle("latest standup"));
    EXPECT_EQ(SkillRequestReader::dropPossessive("Harbor's"), "Harbor");
    EXPECT_EQ(SkillRequestReader::dropPossessive("Harbor\u2019s"), "Harbor");
    // Only a lowercase s is dropped, after a straight or a curly apostrophe.
    EXPECT_EQ(SkillRequestReader::dropPossessive("Harbor'S"), "Harbor'S");
    EXPECT_EQ(SkillRequestReader::escape("a.b*c+?^${}()|[]\\d"), "a\\.b\\*c\\+\\?\\^\\$\\{\\}\\(\\)\\|\\[\\]\\\\d");
}

TEST(SkillRequestReaderTest, TablesAndPatterns) {
    EXPECT_EQ(SkillRequestReader::kindTable().size(), 37u);
    EXPECT_EQ(SkillRequestReader::kindTable().at("one-on-ones"), "1:1");
    EXPECT_EQ(SkillRequestReader::genericNouns().size(), 12u);
    EXPECT_EQ(SkillRequestReader::quiet().size(), 28u);
    EXPECT_EQ(SkillRequestReader::articles().size(), 4u);
    EXPECT_EQ(SkillRequestReader::spelled().size(), 10u);
    EXPECT_EQ(SkillRequestReader::projectNouns().size(), 9u);
    // Longest first; among equal lengths the generic nouns keep their place.
    EXPECT_EQ(SkillRequestReader::nounAlt().rfind("conversations|conversation|walkthroughs|", 0), 0u);
    // The 37 kind nouns and 12 generic nouns add up to 49, so a noun added to either table changes
    // this count as well.
    EXPECT_EQ(platform::text::split(SkillRequestReader::nounAlt(), "|").size(), 49u);

    // The groups are the recency word, the count, the qualifier with its trailing space, and the
    // noun. They keep the case of the request, and the article falls outside them.
    auto m = SkillRequestReader::meetingsPhrase().firstMatch("the LAST 3 design standups");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(SkillRequestReader::group(*m, 1), "LAST");
    EXPECT_EQ(SkillRequestReader::group(*m, 2), "3");
    EXPECT_EQ(SkillRequestReader::group(*m, 3), "design ");
    EXPECT_EQ(SkillRequestReader::group(*m, 4), "standups");
    auto bare = SkillRequestReader::meetingsPhrase().firstMatch("standups");
    ASSERT_TRUE(bare.has_value());
    // A group that took no part gives no value rather than an empty string.
    EXPECT_EQ(SkillRequestReader::group(*bare, 1), std::nullopt);
    EXPECT_EQ(SkillRequestReader::group(*bare, 3), std::nullopt);
    // The noun has to end at a word boundary.
    EXPECT_FALSE(SkillRequestReader::meetingsPhrase().matchesAnywhere("standupsx"));
    auto project = SkillRequestReader::projectPhrase().firstMatch("notes about our Harbor Bay deal");
    ASSERT_TRUE(project.has_value());
    // The name may span several words; the lead-in "about our" is matched but not captured.
    EXPECT_EQ(project->group(1), "Harbor Bay");
    EXPECT_EQ(project->group(2), "deal");
}

} // namespace
} // namespace ostrel
