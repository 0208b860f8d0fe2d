// Thread detection: the name normaliser and its word tables, folders, person
// keys, and detect over small sets of land sidecars.
#include "OstrelMemoryKit/Land/ThreadDetector.h"

#include <gtest/gtest.h>

#include "LandTestSupport.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using land_test::annAliases;

using Series = DetectedThread::Series;

LandSidecar sidecar(std::string key, std::string title, std::string date, std::string path = "notes.md",
                    std::vector<std::string> participants = {}, double landedAt = 0) {
    return LandSidecar{.meetingKey = std::move(key),
                       .relativePath = std::move(path),
                       .title = std::move(title),
                       .date = std::move(date),
                       .participants = std::move(participants),
                       .landedAt = platform::Instant{landedAt}};
}

std::vector<std::string> keysOf(const std::vector<DetectedThread>& threads) {
    std::vector<std::string> out;
    for (const DetectedThread& thread : threads) out.push_back(thread.key);
    return out;
}

TEST(ThreadDetectorTest, NormalizeTitleKeepsOnlyTheDistinctiveWords) {
    const struct {
        const char* title;
        std::optional<std::string> expected;
    } cases[] = {
        {"Weekly Acme Sync - Mar 5", "acme sync"},
        {"Acme / Globex weekly 10am", "acme globex"},
        {"Project Falcon: Part 2", "project falcon"},
        {"1:1 with Ann", "ann"},
        {"Team Sync", "team sync"},
        {"Q3 OKR review", "q3 okr review"},
        {"The 3rd Quarterly Review of Plans", "review of plans"},
        {"1on1 with Ann", "1on1 with ann"},
        {"Review of the Q2 plan on Tues", "review of the q2 plan"},
        {"Acme sync weekly", "acme sync"},
        {"Weekly Sync", std::nullopt},
        {"Standup", std::nullopt},
        {"Stand-up", std::nullopt},
        {"Check-in", std::nullopt},
        {"Catch up", std::nullopt},
        {"One on One", std::nullopt},
        {"Q3", std::nullopt},
        {"Al", std::nullopt},
        {"", std::nullopt},
        {"— 2024 —", std::nullopt},
        // Number words: digits with a suffix go, other rests stay whole.
        {"Launch 2x 22nd 4th 3pm 3d", "launch 3d"},
        {"Launch \u0663rd", "launch"},                      // an Arabic-Indic three with "rd"
        {"Plan for the launch and", "plan for the launch"}, // inner stop words stay
        {"Budget Jan Monday sept wk No 4", "budget"},       // months, weekdays, cadence
        {"X Acme b", "acme"},                               // one-letter words
        {"Caf\u00e9 \u00dcber 2x", "caf\u00e9 \u00fcber"},  // letters beyond ASCII stay
        {"Revue e\u0301 plan", "revue plan"},               // one cluster of two code points
        {"\u00c5sa", "\u00e5sa"},                           // three clusters, four bytes
        {"\u00c5n", std::nullopt},                          // two clusters
        {"Kick-off", std::nullopt},                         // joined two-word generic title
    };
    for (const auto& c : cases) EXPECT_EQ(ThreadDetector::normalizeTitle(c.title), c.expected) << c.title;
}

TEST(ThreadDetectorTest, WordTablesHoldEveryWordOnce) {
    // A mistyped duplicate would shrink a table.
    EXPECT_EQ(ThreadDetector::cadenceWords().size(), 22u);
    EXPECT_EQ(ThreadDetector::months().size(), 24u);
    EXPECT_EQ(ThreadDetector::weekdays().size(), 17u);
    EXPECT_EQ(ThreadDetector::stopWords().size(), 12u);
    EXPECT_EQ(ThreadDetector::genericTitles().size(), 29u);
    EXPECT_EQ(ThreadDetector::digitSuffixes(), (std::vector<std::string>{"am", "pm", "x", "st", "nd", "rd", "th"}));
    EXPECT_EQ(ThreadDetector::minMeetings, 2u);
}

TEST(ThreadDetectorTest, FolderPathIsEveryPieceButTheLast) {
    const struct {
        const char* path;
        std::optional<std::string> expected;
    } cases[] = {
        {"Clients/Acme/2024-03-05 Sync.md", "Clients/Acme"},
        {"/Clients//Acme/notes.md", "Clients/Acme"},
        {"Clients/notes.md/", "Clients"},
        {"notes.md", std::nullopt},
        {"/notes.md", std::nullopt},
        {"", std::nullopt},
        {"//", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ThreadDetector::folderPath(c.path), c.expected) << c.path;
}

TEST(ThreadDetectorTest, SeriesRawValues) {
    EXPECT_EQ(rawValue(Series::recurring), "recurring");
    EXPECT_EQ(rawValue(Series::folder), "folder");
    EXPECT_EQ(detectedThreadSeriesFromRawValue("folder"), Series::folder);
    EXPECT_EQ(detectedThreadSeriesFromRawValue("recurring"), Series::recurring);
    EXPECT_EQ(detectedThreadSeriesFromRawValue("Folder"), std::nullopt);
    EXPECT_EQ(detectedThreadSeriesFromRawValue(""), std::nullopt);
}

TEST(ThreadDetectorTest, MemberKeysAreCanonicalRemotePeopleInFirstOrder) {
    const PersonAliases aliases = annAliases();
    const std::vector<std::string> participants = {
        "Zed Park", "Sam Stone", " ", "Speaker 2", "ann lee", "Them", "Annie", "Zed  PARK", "me", "Bob\tRay\n",
    };
    // The user, blanks and generic labels go; both of Ann's names become her
    // address key; "me" stays (only the series rules drop it).
    EXPECT_EQ(ThreadDetector::memberKeys(participants, "Sam Stone", aliases),
              (std::vector<std::string>{"name:zed park", "email:ann@acme.com", "name:me", "name:bob ray"}));
    EXPECT_TRUE(ThreadDetector::memberKeys({}, "Sam", aliases).empty());
    // A name typed composed and decomposed is one member, as first written.
    EXPECT_EQ(ThreadDetector::memberKeys({"Jos\u00E9 Ruiz", "Jose\u0301 Ruiz"}, "Sam", PersonAliases::empty()),
              (std::vector<std::string>{"name:jos\u00E9 ruiz"}));
    // The one participant taken for the user by first name.
    EXPECT_EQ(ThreadDetector::memberKeys({"Sam Stone", "Cem Ak"}, "Sam", PersonAliases::empty()),
              (std::vector<std::string>{"name:cem ak"}));
}

TEST(ThreadDetectorTest, DetailMembersCommonTitleAndPersonNames) {
    const std::vector<LandSidecar> sidecars = {
        sidecar("m1", "Acme Sync", "2024-03-01", "notes.md", {"Zed Park", "Annie", "Sam Stone"}),
        sidecar("m2", "Acme sync", "2024-03-08", "notes.md", {"Ann Lee", "Bob Ray", "Me", " you\n", "Zed Park"}),
    };
    // A thread's members never hold the user, so the self labels go too.
    EXPECT_EQ(ThreadDetector::detail::memberKeys(sidecars, "Sam Stone", annAliases()),
              (std::vector<std::string>{"email:ann@acme.com", "name:bob ray", "name:zed park"}));

    const auto titled = [](std::vector<std::string> titles) {
        std::vector<LandSidecar> out;
        for (std::string& title : titles) out.push_back(sidecar("k", std::move(title), "2024-01-01"));
        return out;
    };
    EXPECT_EQ(ThreadDetector::detail::commonTitle({}), "");
    EXPECT_EQ(ThreadDetector::detail::commonTitle(titled({"Acme Sync", "Acme sync weekly", "Acme Sync"})), "Acme Sync");
    EXPECT_EQ(ThreadDetector::detail::commonTitle(titled({"Weekly Acme Sync - Mar 5", "Acme Sync (Mar 12)"})),
              "Acme Sync (Mar 12)");
    // Fewest clusters, not bytes: "Übe" is three clusters in four bytes.
    EXPECT_EQ(ThreadDetector::detail::commonTitle(titled({"Abcd", "\u00dcbe"})), "\u00dcbe");
    // Equally short: byte order.
    EXPECT_EQ(ThreadDetector::detail::commonTitle(titled({"Beta", "Alfa"})), "Alfa");

    using ThreadDetector::detail::namesAPerson;
    EXPECT_TRUE(namesAPerson("ann", {sidecar("k", "", "", "", {"Ann Lee"})}, "Sam"));
    EXPECT_TRUE(namesAPerson("ann lee", {sidecar("k", "", "", "", {"ANN LEE"})}, "Sam"));
    EXPECT_FALSE(namesAPerson("ann", {sidecar("k", "", "", "", {"Annabel Lee", "Joann"})}, "Sam"));
    // The user is not a participant to be named after.
    EXPECT_FALSE(namesAPerson("ann", {sidecar("k", "", "", "", {"Ann Lee"})}, "Ann Lee"));
    EXPECT_FALSE(namesAPerson("ann", {}, "Sam"));
}

TEST(ThreadDetectorTest, DetectFindsRecurringAndFolderThreads) {
    EXPECT_TRUE(ThreadDetector::detect({}, "Sam", PersonAliases::empty()).empty());
    EXPECT_TRUE(ThreadDetector::detect({sidecar("m1", "Acme Sync", "2024-03-01", "Clients/Acme/a.md")}, "Sam",
                                       PersonAliases::empty())
                    .empty());

    const auto recurring = ThreadDetector::detect(
        {sidecar("m2", "Acme Sync (Mar 12)", "2024-03-12"), sidecar("m1", "Weekly Acme Sync - Mar 5", "2024-03-05")},
        "Sam", PersonAliases::empty());
    ASSERT_EQ(recurring.size(), 1u);
    EXPECT_EQ(recurring[0], (DetectedThread{.key = "thread:acme sync",
                                            .display = "Acme Sync (Mar 12)",
                                            .series = Series::recurring,
                                            .meetingKeys = {"m1", "m2"},
                                            .members = {}}));

    const auto folder = ThreadDetector::detect({sidecar("m1", "Kickoff", "2024-03-01", "Clients/Acme/a.md"),
                                                sidecar("m2", "Pricing", "2024-03-02", "Clients/Acme/b.md")},
                                               "Sam", PersonAliases::empty());
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0], (DetectedThread{.key = "thread:acme",
                                         .display = "Acme",
                                         .series = Series::folder,
                                         .meetingKeys = {"m1", "m2"},
                                         .members = {}}));

    // Titles that normalise to the folder's name: the recurring thread takes the key.
    const auto replaced = ThreadDetector::detect({sidecar("m1", "ACME", "2024-03-01", "Clients/Acme/a.md"),
                                                  sidecar("m2", "Acme - Mar 9", "2024-03-09", "Clients/Acme/b.md")},
                                                 "Sam", PersonAliases::empty());
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].series, Series::recurring);
    EXPECT_EQ(replaced[0].display, "ACME");

    // One meeting in two threads when its folder and title keys differ.
    const auto both = ThreadDetector::detect({sidecar("m1", "Pricing", "2024-03-01", "Clients/Acme/a.md"),
                                              sidecar("m2", "Pricing", "2024-03-02", "Clients/Acme/b.md")},
                                             "Sam", PersonAliases::empty());
    EXPECT_EQ(keysOf(both), (std::vector<std::string>{"thread:acme", "thread:pricing"}));
}

TEST(ThreadDetectorTest, DetectDropsGenericAndPersonNamedThreads) {
    const auto none = [](std::vector<LandSidecar> sidecars) {
        return ThreadDetector::detect(sidecars, "Sam Stone", PersonAliases::empty());
    };
    for (const char* title : {"Weekly Sync", "Standup", "Check-in", "Catch up", "Al"})
        EXPECT_TRUE(none({sidecar("m1", title, "2024-03-01"), sidecar("m2", title, "2024-03-08")}).empty()) << title;
    EXPECT_TRUE(none({sidecar("m1", "Intro", "2024-03-01", "People/Ann/a.md", {"Ann Lee", "Sam Stone"}),
                      sidecar("m2", "Budget", "2024-03-02", "People/Ann/b.md", {"Sam Stone"})})
                    .empty());
    EXPECT_TRUE(none({sidecar("m1", "1:1 with Ann", "2024-03-01", "notes.md", {"Sam Stone"}),
                      sidecar("m2", "1:1 with Ann", "2024-03-08", "notes.md", {"Ann Lee"})})
                    .empty());
    // A name inside a longer word is not a person's name.
    EXPECT_EQ(keysOf(none({sidecar("m1", "Ann review", "2024-03-01", "notes.md", {"Annabel Lee"}),
                           sidecar("m2", "Ann review", "2024-03-08", "notes.md", {"Joann Ray"})})),
              (std::vector<std::string>{"thread:ann review"}));
}

TEST(ThreadDetectorTest, DetectOrdersMeetingsAndMembers) {
    const auto threads = ThreadDetector::detect(
        {
            sidecar("late", "Acme Sync", "2024-03-05", "notes.md", {"Zed Park", "Sam Stone", "Speaker 1"}, 200),
            sidecar("early", "Acme Sync", "2024-03-05", "notes.md", {"Annie", "Zed Park"}, 100),
            sidecar("first", "Acme Sync", "2024-03-01", "notes.md", {"Bob Ray", "ann lee", "You"}, 900),
            sidecar("early", "Acme Sync", "2024-03-09", "notes.md", {}, 0), // repeated key: two meetings
        },
        "Sam Stone", annAliases());
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].meetingKeys, (std::vector<std::string>{"first", "early", "late", "early"}));
    EXPECT_EQ(threads[0].members, (std::vector<std::string>{"email:ann@acme.com", "name:bob ray", "name:zed park"}));
}

TEST(ThreadDetectorTest, FoldersNamedAlikeGiveOneThreadWhateverTheOrder) {
    std::vector<LandSidecar> sidecars = {
        sidecar("c1", "Kickoff", "2024-03-01", "Clients/Acme/a.md", {"Zed Park"}, 1),
        sidecar("c2", "Pricing", "2024-03-02", "Clients/Acme/b.md", {"Bob Ray"}, 2),
        sidecar("a1", "Retro", "2023-01-01", "Archive/ACME/c.md", {"Cem Ak"}, 3),
        sidecar("a2", "Demo", "2023-01-02", "Archive/ACME/d.md", {"Annie"}, 4),
        sidecar("r1", "Roadmap - Jan 5", "2024-01-05", "notes.md", {"Zed Park"}, 5),
        sidecar("r2", "Roadmap (Feb 2)", "2024-02-02", "Plans/x.md", {"Bob Ray"}, 6),
        sidecar("p1", "Pricing", "2024-03-09", "notes.md", {"Dan Fox"}, 7),
    };
    const auto expected = ThreadDetector::detect(sidecars, "Sam Stone", annAliases());
    ASSERT_EQ(keysOf(expected), (std::vector<std::string>{"thread:acme", "thread:pricing", "thread:roadmap"}));
    EXPECT_EQ(expected[0], (DetectedThread{.key = "thread:acme",
                                           .display = "ACME",
                                           .series = Series::folder,
                                           .meetingKeys = {"a1", "a2"},
                                           .members = {"email:ann@acme.com", "name:cem ak"}}));
    std::mt19937 rng(20);
    for (int round = 0; round < 8; ++round) {
        std::shuffle(sidecars.begin(), sidecars.end(), rng);
        EXPECT_EQ(ThreadDetector::detect(sidecars, "Sam Stone", annAliases()), expected) << "round " << round;
    }

    // A recurring thread under the same key still replaces the winning folder.
    sidecars.push_back(sidecar("t1", "Acme", "2024-04-01", "notes.md", {}, 8));
    sidecars.push_back(sidecar("t2", "ACME weekly", "2024-04-08", "notes.md", {}, 9));
    const auto replaced = ThreadDetector::detect(sidecars, "Sam Stone", annAliases());
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[0].series, Series::recurring);
    EXPECT_EQ(replaced[0].meetingKeys, (std::vector<std::string>{"t1", "t2"}));
}

} // namespace
} // namespace ostrel
