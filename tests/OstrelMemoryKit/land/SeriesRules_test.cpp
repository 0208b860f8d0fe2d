// Meeting series rules: title normalisation, people and their overlap, the
// pool, and the three questions asked of it.
#include "OstrelMemoryKit/Land/SeriesRules.h"

#include <gtest/gtest.h>

#include "LandTestSupport.h"

#include <random>
#include <string>
#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using land_test::annAliases;

using SeriesRules::File;
using SeriesRules::Meeting;
using Strings = std::vector<std::string>;

const std::string kUser = "Sam Stone";

File file(std::string id, std::string title, std::string date, Strings participants, std::string event = "",
          std::string start = "") {
    return File{.id = std::move(id),
                .title = std::move(title),
                .date = std::move(date),
                .startedAt = std::move(start),
                .calendarEventID = std::move(event),
                .participants = std::move(participants)};
}

std::vector<Meeting> poolOf(const std::vector<File>& files) { return SeriesRules::pool(files, kUser, annAliases()); }

TEST(SeriesRulesTest, NormalizeTitleRemovesDatesAndPunctuation) {
    const struct {
        const char* title;
        const char* expected;
    } cases[] = {
        {"Weekly Sync \u2014 Acme / Jan 5th", "weekly sync acme"},
        {"1:1 Alex/Sam (3/5)", "1 1 alex sam"},
        {"Design Review 2024-03-05", "design review"},
        {"Sept. 9 offsite", "offsite"},
        {"12 March budget", "budget"},
        {"Sync 03/05/24", "sync"},
        {"Q3 Planning: May 2", "q3 planning"},
        {"Maybe 12 later", "maybe 12 later"},
        {"\u2014 3/5 \u2014", ""},
        {"", ""},
        {"  Plan\t\tthe\nlaunch\u2028now ", "plan the launch now"},
        {"Sync\u000b3", "sync 3"},                                   // a vertical tab parts words too
        {"Cafe\u0301 Plan", "cafe plan"},                            // a combining mark is neither letter nor number
        {"Plan \uff13/\uff15", "plan"},                              // full-width digits are digits
        {"\u00dcBER Stra\u00dfe 3rd dec.", "\u00fcber stra\u00dfe"}, // day before month, full stop
        {"Weekly sync acme", "weekly sync acme"},                    // cadence words stay
    };
    for (const auto& c : cases) EXPECT_EQ(SeriesRules::normalizeTitle(c.title), c.expected) << c.title;
    EXPECT_EQ(SeriesRules::datePatterns().size(), 4u);
    EXPECT_EQ(SeriesRules::punctuation().pattern(), R"([^\p{L}\p{N}\s])");
}

TEST(SeriesRulesTest, SamePeopleNeedsHalfOfTheFirstList) {
    const struct {
        const char* name;
        Strings a;
        Strings b;
        bool expected;
    } cases[] = {
        {"2 of 4", {"a", "b", "c", "d"}, {"a", "b"}, true},
        {"2 of 2", {"a", "b"}, {"a", "b", "c", "d"}, true},
        {"1 of 3", {"a", "b", "c"}, {"a", "x"}, false},
        {"1 of 2", {"a", "b"}, {"a"}, true},
        {"only person shared", {"a"}, {"a", "b", "c"}, true},
        {"only person missing", {"a"}, {"b"}, false},
        {"empty first", {}, {"a"}, false},
        {"empty both", {}, {}, false},
        {"empty second", {"a", "b"}, {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SeriesRules::detail::samePeople(c.a, c.b), c.expected) << c.name;
}

TEST(SeriesRulesTest, PeopleLeaveOutTheUserSelfLabelsAndGenericSpeakers) {
    const Strings participants = {"me", " YOU ", "Sam Stone", "Speaker 2", "Ann Lee", "annie", "Bob Ray", "Me\n"};
    EXPECT_EQ(SeriesRules::people(participants, kUser, annAliases()), (Strings{"email:ann@acme.com", "name:bob ray"}));
    EXPECT_EQ(SeriesRules::peopleIn(participants, kUser), (Strings{"Ann Lee", "annie", "Bob Ray"}));
    EXPECT_TRUE(SeriesRules::people({"you", "Them"}, kUser, annAliases()).empty());
}

TEST(SeriesRulesTest, MeetingAndPoolPrepareTheirFields) {
    const Meeting meeting("m1", "Sync / Mar 3", "2024-03-03", "09:00", std::string(" ev-1\n"), std::string("  "),
                          {"name:b", "name:a", "name:b"});
    EXPECT_EQ(meeting.title(), "Sync / Mar 3");
    EXPECT_EQ(meeting.normalizedTitle(), "sync");
    EXPECT_EQ(meeting.calendarEventID(), "ev-1");
    EXPECT_EQ(meeting.seriesID(), std::nullopt);
    EXPECT_EQ(meeting.people(), (Strings{"name:b", "name:a"}));

    EXPECT_TRUE(poolOf({}).empty());
    const auto pool = poolOf({
        file("a", "Plan", "2024-01-01", {"Ann Lee", "me"}, "ev-1"),
        file("b", "Plan", "2024-01-02", {}, " ev-1 "),
        file("c", "Plan", "2024-01-03", {}, "ev-2"),
        file("d", "Plan", "2024-01-04", {}, "   "),
        file("e", "Plan", "2024-01-05", {}, "   "),
    });
    ASSERT_EQ(pool.size(), 5u);
    EXPECT_EQ(pool[0].id(), "a");
    EXPECT_EQ(pool[0].seriesID(), "ev-1");
    EXPECT_EQ(pool[1].seriesID(), "ev-1"); // surrounding spaces do not make another id
    EXPECT_EQ(pool[2].calendarEventID(), "ev-2");
    EXPECT_EQ(pool[2].seriesID(), std::nullopt); // carried once
    EXPECT_EQ(pool[3].calendarEventID(), std::nullopt);
    EXPECT_EQ(pool[4].seriesID(), std::nullopt); // blank ids are not counted
    EXPECT_EQ(pool[0].people(), (Strings{"email:ann@acme.com"}));
}

TEST(SeriesRulesTest, SeriesByEventIDThenByTitleAndPeople) {
    const auto pool = poolOf({
        file("x1", "Budget", "2024-01-01", {"Cem Ak"}, "ev-1"),
        file("x2", "Hiring", "2024-02-01", {"Dan Fox"}, " ev-1"),
        file("y1", "Sync", "2024-01-01", {"Ann Lee", "Bob Ray"}, "ev-3"),
        file("y2", "Sync", "2024-01-08", {"Ann Lee", "Bob Ray"}, "ev-3"),
        file("w1", "Sync", "2024-01-02", {"Ann Lee", "Bob Ray"}, "ev-4"),
        file("w2", "Sync", "2024-01-09", {"Annie", "Bob Ray"}, "ev-4"),
        file("z1", "Sync", "2024-01-15", {"Ann Lee", "Bob Ray"}, "ev-9"),
    });
    // Unrelated titles and people, one series id.
    EXPECT_EQ(SeriesRules::seriesOf("x1", pool), (MeetingSeries{"ev-1", "Hiring", {"x2", "x1"}}));
    // Different series ids never meet, even with equal titles and people; z1's
    // id is carried once, so title and people put it with either.
    EXPECT_EQ(SeriesRules::seriesOf("y1", pool), (MeetingSeries{"ev-3", "Sync", {"z1", "y2", "y1"}}));
    EXPECT_EQ(SeriesRules::seriesOf("w1", pool), (MeetingSeries{"ev-4", "Sync", {"z1", "w2", "w1"}}));
    // The series id is that of the newest member that has one.
    EXPECT_EQ(SeriesRules::seriesOf("z1", pool), (MeetingSeries{"ev-4", "Sync", {"z1", "w2", "y2", "w1", "y1"}}));
    EXPECT_EQ(SeriesRules::seriesOf("nope", pool), std::nullopt);

    EXPECT_TRUE(SeriesRules::sameSeries(pool[0], pool[1]));
    EXPECT_FALSE(SeriesRules::sameSeries(pool[2], pool[4]));
    EXPECT_TRUE(SeriesRules::sameSeries(pool[5], pool[6])); // the alias counts as Ann
}

// A title and a name typed composed in one meeting and decomposed in the
// other are the same title and person: one series, named as it was written.
TEST(SeriesRulesTest, CanonicallyEquivalentTitlesAndPeopleAreOne) {
    const auto pool = poolOf({file("s1", "Caf\u00E9 sync", "2024-01-01", {"Jos\u00E9 Ruiz", "Bob Ray"}),
                              file("s2", "Cafe\u0301 sync", "2024-01-08", {"Jose\u0301 Ruiz", "Bob Ray"})});
    EXPECT_TRUE(SeriesRules::sameSeries(pool[0], pool[1]));
    EXPECT_EQ(SeriesRules::seriesOf("s1", pool),
              (MeetingSeries{"title:" + pool[0].normalizedTitle(), "Cafe\u0301 sync", {"s2", "s1"}}));
    // One person listed in both forms counts once.
    const Meeting twice("m", "Sync", "2024-01-01", "", std::nullopt, std::nullopt,
                        {"name:jos\u00E9 ruiz", "name:jose\u0301 ruiz", "name:bob ray"});
    EXPECT_EQ(twice.people(), (Strings{"name:jos\u00E9 ruiz", "name:bob ray"}));
    // Unaccented is another word.
    const auto plain = poolOf(
        {file("s1", "Caf\u00E9 sync", "2024-01-01", {"Bob Ray"}), file("s2", "Cafe sync", "2024-01-08", {"Bob Ray"})});
    EXPECT_FALSE(SeriesRules::sameSeries(plain[0], plain[1]));
    // Titles that differ in letter case alone, where lower-casing the capital
    // decomposes it.
    const auto cased = poolOf({file("s1", "J\u030Canus sync", "2024-01-01", {"Bob Ray"}),
                               file("s2", "\u01F0anus sync", "2024-01-08", {"Bob Ray"})});
    EXPECT_TRUE(SeriesRules::sameSeries(cased[0], cased[1]));
}

// A composed title is compared as normalised; its decomposed form compares
// the same.
TEST(SeriesRulesTest, ComposedTitlesCompareAsNormalised) {
    const std::vector<std::string> words = {"Caf\u00E9", "\u00DCber", "Jan 5th",    "r\u00E9sum\u00E9",
                                            "/",         "Sync",      "\u00C5sa",   "2024-03-05",
                                            "(3/5)",     "\u1E9E",    "na\u00EFve", "\u2014"};
    std::mt19937 rng(9203);
    for (int round = 0; round < 2000; ++round) {
        std::string title;
        for (size_t n = rng() % 5 + 1; n > 0; --n) title += words[rng() % words.size()] + (rng() % 2 ? " " : "");
        const Meeting composed("a", title, "", "", std::nullopt, std::nullopt, {});
        const Meeting decomposed("b", platform::text::nfd(title), "", "", std::nullopt, std::nullopt, {});
        ASSERT_EQ(composed.comparedTitle(), composed.normalizedTitle()) << title;
        ASSERT_EQ(decomposed.comparedTitle(), composed.comparedTitle()) << title;
    }
}

TEST(SeriesRulesTest, SeriesByTitleNeedsHalfThePeopleBothWays) {
    const auto twoOfFour = poolOf({file("s1", "Sync", "2024-01-01", {"Ann Lee", "Bob Ray"}),
                                   file("s2", "Sync", "2024-01-08", {"Ann Lee", "Bob Ray", "Cem Ak", "Dan Fox"})});
    EXPECT_EQ(SeriesRules::seriesOf("s1", twoOfFour), (MeetingSeries{"title:sync", "Sync", {"s2", "s1"}}));

    const auto oneOfThree = poolOf({file("s1", "Sync", "2024-01-01", {"Ann Lee"}),
                                    file("s2", "Sync", "2024-01-08", {"Ann Lee", "Bob Ray", "Cem Ak"})});
    EXPECT_EQ(SeriesRules::seriesOf("s1", oneOfThree), std::nullopt);
    EXPECT_EQ(SeriesRules::seriesOf("s2", oneOfThree), std::nullopt);

    // Self labels and generic speakers never count; without other people
    // there is no series by title.
    const auto selfOnly = poolOf({file("s1", "Sync", "2024-01-01", {"me", "Speaker 2"}),
                                  file("s2", "Sync", "2024-01-08", {"YOU", "Speaker 2"})});
    EXPECT_EQ(SeriesRules::seriesOf("s1", selfOnly), std::nullopt);
    const auto withSelf = poolOf({file("s1", "Sync", "2024-01-01", {"me", "Ann Lee", "Speaker 1"}),
                                  file("s2", "Sync", "2024-01-08", {"YOU", "Annie", "Speaker 2", "Sam Stone"})});
    EXPECT_EQ(SeriesRules::seriesOf("s1", withSelf), (MeetingSeries{"title:sync", "Sync", {"s2", "s1"}}));

    // Each question compares with the asked meeting only; membership is not transitive.
    const auto chain = poolOf({file("a", "Sync", "2024-01-01", {"Ann Lee", "Bob Ray"}),
                               file("b", "Sync", "2024-01-02", {"Ann Lee", "Bob Ray", "Cem Ak", "Dan Fox"}),
                               file("c", "Sync", "2024-01-03", {"Cem Ak", "Dan Fox"})});
    EXPECT_EQ(SeriesRules::seriesOf("a", chain)->meetingIDs, (Strings{"b", "a"}));
    EXPECT_EQ(SeriesRules::seriesOf("b", chain)->meetingIDs, (Strings{"c", "b", "a"}));
    EXPECT_EQ(SeriesRules::seriesOf("c", chain)->meetingIDs, (Strings{"c", "b"}));
}

TEST(SeriesRulesTest, SeriesIDsTitlesAndOrder) {
    const auto pool = poolOf({
        file("w1", "Weekly Sync \u2014 Acme / Jan 5th", "2024-01-05", {"Ann Lee"}, "", "09:00"),
        file("w2", "weekly sync: ACME (Jan 12)", "2024-01-12", {"Ann Lee"}, "", "09:00"),
        file("w3", "Weekly Sync - Acme", "2024-01-12", {"Ann Lee"}, "", "09:00"),
        file("w4", "Weekly Sync Acme", "2024-01-12", {"Ann Lee"}, "", "08:00"),
        file("p1", "\u2014 3/5 \u2014", "2024-03-05", {"Bob Ray"}),
        file("p2", "!!! 2024-03-12", "2024-03-12", {"Bob Ray"}),
    });
    // Equal date and start keep pool order; the newest names the series.
    EXPECT_EQ(SeriesRules::seriesOf("w1", pool),
              (MeetingSeries{"title:weekly sync acme", "weekly sync: ACME (Jan 12)", {"w2", "w3", "w4", "w1"}}));
    EXPECT_EQ(SeriesRules::seriesOf("p1", pool), (MeetingSeries{"title:", "!!! 2024-03-12", {"p2", "p1"}}));

    const std::vector<Meeting> sorted = SeriesRules::detail::newestFirst(pool);
    Strings ids;
    for (const Meeting& meeting : sorted) ids.push_back(meeting.id());
    EXPECT_EQ(ids, (Strings{"p2", "p1", "w2", "w3", "w4", "w1"}));
}

TEST(SeriesRulesTest, RelatedMeetingsShareThePeopleOutsideTheSeries) {
    const auto pool = poolOf({
        file("s1", "Sync", "2024-01-01", {"Ann Lee", "Bob Ray"}),
        file("s2", "Sync", "2024-01-08", {"Annie", "Bob Ray"}),
        file("r1", "Budget", "2024-01-03", {"Ann Lee", "Cem Ak", "Dan Fox", "Eve Ng"}),
        file("r2", "Hiring", "2024-01-20", {"Bob Ray"}),
        file("n1", "Offsite", "2024-01-21", {"Cem Ak"}),
        file("n2", "Lunch", "2024-01-22", {}),
    });
    // One way: half of s1's people took part, whoever else was there.
    EXPECT_EQ(SeriesRules::relatedTo("s1", pool), (Strings{"r2", "r1"}));
    // r1 has no series; 1 of its 4 people is not half.
    EXPECT_EQ(SeriesRules::relatedTo("r1", pool), Strings{});
    EXPECT_EQ(SeriesRules::relatedTo("r2", pool), (Strings{"s2", "s1"}));
    EXPECT_EQ(SeriesRules::relatedTo("n2", pool), Strings{});
    EXPECT_EQ(SeriesRules::relatedTo("nope", pool), Strings{});
}

TEST(SeriesRulesTest, SeriesOfAnUpcomingCall) {
    const auto pool = poolOf({
        file("s1", "Acme Sync", "2024-01-01", {"Ann Lee", "Bob Ray"}, "ev-1"),
        file("s2", "Acme Sync", "2024-01-08", {"Ann Lee", "Bob Ray"}),
        file("o1", "Offsite", "2024-01-02", {"Cem Ak"}, "ev-7"),
        file("b1", "Board", "2024-01-03", {"Dan Fox"}, "ev-8"),
        file("b2", "Board", "2024-01-10", {"Dan Fox"}, "ev-8"),
    });
    const auto call = [&](std::string title, std::optional<std::string> event, Strings attendees) {
        return SeriesRules::seriesOfCall(title, event, attendees, pool, kUser, annAliases());
    };
    const MeetingSeries acme{"title:acme sync", "Acme Sync", {"s2", "s1"}};
    const MeetingSeries board{"ev-8", "Board", {"b2", "b1"}};
    // By event id, whatever the title and attendees say.
    EXPECT_EQ(call("Unrelated", std::string(" ev-8 "), {}), board);
    EXPECT_EQ(call("Unrelated", std::string("ev-1"), {}), acme);
    // The event's meeting has no second instance.
    EXPECT_EQ(call("Board", std::string("ev-7"), {"Dan Fox"}), std::nullopt);
    // Unknown or blank event ids fall back to title and people.
    EXPECT_EQ(call("Acme sync \u2014 Jan 15", std::string("ev-404"), {"Annie", "Bob Ray", "me"}), acme);
    EXPECT_EQ(call("Board", std::string("  "), {"Dan Fox"}), board);
    EXPECT_EQ(call("Board", std::nullopt, {"Dan Fox", "Eve Ng", "Cem Ak"}), std::nullopt); // 1 of 3
    EXPECT_EQ(call("Acme Sync", std::nullopt, {}), std::nullopt);
    EXPECT_EQ(call("Offsite", std::nullopt, {"Cem Ak"}), std::nullopt); // a single earlier meeting
}

} // namespace
} // namespace ostrel
