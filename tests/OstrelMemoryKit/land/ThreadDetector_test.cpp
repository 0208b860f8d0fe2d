// Thread detection: the name normaliser and its word tables, folders, person
// keys, and detect over small sets of land sidecars.
#include "OstrelMemoryKit/Land/ThreadDetector.h"

#include <gtest/gtest.h>

#include "LandTestSupport.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "OstrelMemoryKit/Land/LandInputBuilder.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

// Threads print as their fields when a comparison fails.
void PrintTo(const DetectedThread& thread, std::ostream* out) {
    *out << "{" << ::testing::PrintToString(thread.key) << ", " << ::testing::PrintToString(thread.display) << ", "
         << rawValue(thread.series) << ", " << ::testing::PrintToString(thread.meetingKeys) << ", "
         << ::testing::PrintToString(thread.members) << "}";
}

namespace {

using land_test::annAliases;

using Series = DetectedThread::Series;

// The default path has no folder piece, so a sidecar made without one can only end up in a thread
// through its title. The default landing time of 0 leaves the date alone to order the meetings,
// and equal dates then keep their input order.
LandSidecar sidecar(std::string key, std::string title, std::string date, std::string path = "notes.md",
                    std::vector<std::string> participants = {}, double landedAt = 0) {
    return LandSidecar{.meetingKey = std::move(key),
                       .relativePath = std::move(path),
                       .title = std::move(title),
                       .date = std::move(date),
                       .participants = std::move(participants),
                       .landedAt = platform::Instant{landedAt}};
}

// Keeps the order of the threads, so a comparison with a list of keys also checks the order in
// which detect returns them.
std::vector<std::string> keysOf(const std::vector<DetectedThread>& threads) {
    std::vector<std::string> out;
    for (const DetectedThread& thread : threads) out.push_back(thread.key);
    return out;
}

// The title is lower-cased, split into words and stripped of cadence words, dates and numbers, and
// stop words go at the ends but not inside. "Weekly Acme Sync - Mar 5" loses "weekly", "mar" and
// "5" and leaves "acme sync". What remains must still be at least three grapheme clusters long and
// not a generic title, or there is no name at all.
TEST(ThreadDetectorTest, NormalizeTitleKeepsOnlyTheDistinctiveWords) {
    const struct {
        const char* title;
        // A title without a usable name gives nullopt, not an empty string, so callers can test
        // the result directly before grouping by it.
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
    // These sizes have to change together with the tables. They catch a lost or doubled word, but
    // not one word swapped for another.
    EXPECT_EQ(ThreadDetector::months().size(), 24u);
    EXPECT_EQ(ThreadDetector::weekdays().size(), 17u);
    EXPECT_EQ(ThreadDetector::stopWords().size(), 12u);
    EXPECT_EQ(ThreadDetector::genericTitles().size(), 29u);
    // Compared as a list, so the order counts too. The suffixes decide which number words go from
    // a title: "2x" and "22nd" are dropped, while "3d" stays because "d" is not among them.
    EXPECT_EQ(ThreadDetector::digitSuffixes(), (std::vector<std::string>{"am", "pm", "x", "st", "nd", "rd", "th"}));
    // The reference detector further down writes this limit as a plain 2 in its folder and title
    // steps, so a new value here has to be carried over there.
    EXPECT_EQ(ThreadDetector::minMeetings, 2u);
}

// Empty pieces are skipped before the last one is dropped, and the rest are joined with single
// slashes. "/Clients//Acme/notes.md" has the pieces Clients, Acme and notes.md, which leaves
// "Clients/Acme". A trailing slash adds no piece, so "Clients/notes.md/" still loses "notes.md".
// With fewer than two pieces there is no folder and the result is nullopt.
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

// The raw values are matched exactly, letter case included, and a text that matches neither gives
// nullopt instead of a default series.
TEST(ThreadDetectorTest, SeriesRawValues) {
    EXPECT_EQ(rawValue(Series::recurring), "recurring");
    EXPECT_EQ(rawValue(Series::folder), "folder");
    EXPECT_EQ(detectedThreadSeriesFromRawValue("folder"), Series::folder);
    EXPECT_EQ(detectedThreadSeriesFromRawValue("recurring"), Series::recurring);
    EXPECT_EQ(detectedThreadSeriesFromRawValue("Folder"), std::nullopt);
    EXPECT_EQ(detectedThreadSeriesFromRawValue(""), std::nullopt);
}

// Names are compared after lower-casing and collapsing white space, so "Zed  PARK" repeats "Zed
// Park" and "Bob\tRay\n" becomes "name:bob ray". The result follows first appearance and is not
// sorted: Zed's key stays ahead of Ann's.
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
    // So is the user's name.
    EXPECT_EQ(ThreadDetector::memberKeys({"Jose\u0301 Ruiz", "Cem Ak"}, "Jos\u00E9 Ruiz", PersonAliases::empty()),
              (std::vector<std::string>{"name:cem ak"}));
    // The one participant taken for the user by first name.
    EXPECT_EQ(ThreadDetector::memberKeys({"Sam Stone", "Cem Ak"}, "Sam", PersonAliases::empty()),
              (std::vector<std::string>{"name:cem ak"}));
}

TEST(ThreadDetectorTest, DetailMembersCommonTitleAndPersonNames) {
    // Unlike the public memberKeys, the detail version joins the people of several meetings and
    // sorts the keys. Zed Park comes first in m1 and yet last in the result, and Ann, listed once
    // as "Annie" and once as "Ann Lee", counts once.
    const std::vector<LandSidecar> sidecars = {
        sidecar("m1", "Acme Sync", "2024-03-01", "notes.md", {"Zed Park", "Annie", "Sam Stone"}),
        sidecar("m2", "Acme sync", "2024-03-08", "notes.md", {"Ann Lee", "Bob Ray", "Me", " you\n", "Zed Park"}),
    };
    // A thread's members never hold the user, so the self labels go too.
    EXPECT_EQ(ThreadDetector::detail::memberKeys(sidecars, "Sam Stone", annAliases()),
              (std::vector<std::string>{"email:ann@acme.com", "name:bob ray", "name:zed park"}));

    // Builds sidecars that differ in nothing but their title, so the outcome can depend only on
    // the titles and their order.
    const auto titled = [](std::vector<std::string> titles) {
        std::vector<LandSidecar> out;
        for (std::string& title : titles) out.push_back(sidecar("k", std::move(title), "2024-01-01"));
        return out;
    };
    // No sidecars give an empty title, not a failure.
    EXPECT_EQ(ThreadDetector::detail::commonTitle({}), "");
    // The count decides before the length: "Acme Sync" occurs twice and the weekly title once. In
    // the next check both titles occur once, so the shorter wins, with 18 clusters against 24.
    EXPECT_EQ(ThreadDetector::detail::commonTitle(titled({"Acme Sync", "Acme sync weekly", "Acme Sync"})), "Acme Sync");
    EXPECT_EQ(ThreadDetector::detail::commonTitle(titled({"Weekly Acme Sync - Mar 5", "Acme Sync (Mar 12)"})),
              "Acme Sync (Mar 12)");
    // Fewest clusters, not bytes: "Übe" is three clusters in four bytes.
    EXPECT_EQ(ThreadDetector::detail::commonTitle(titled({"Abcd", "\u00dcbe"})), "\u00dcbe");
    // Equally short: byte order.
    EXPECT_EQ(ThreadDetector::detail::commonTitle(titled({"Beta", "Alfa"})), "Alfa");
    // A title typed composed and decomposed counts as one, as first written.
    EXPECT_EQ(ThreadDetector::detail::commonTitle(titled({"Cafe\u0301 Sync", "Acme", "Caf\u00e9 Sync"})),
              "Cafe\u0301 Sync");

    using ThreadDetector::detail::namesAPerson;
    // The first argument is a name as normalizeTitle returns it, already in lower case. It matches
    // when it equals a participant's whole lower-cased name or one of its space-separated words.
    EXPECT_TRUE(namesAPerson("ann", {sidecar("k", "", "", "", {"Ann Lee"})}, "Sam"));
    EXPECT_TRUE(namesAPerson("ann lee", {sidecar("k", "", "", "", {"ANN LEE"})}, "Sam"));
    // Both names contain "ann", but neither has it as a whole word. A plain substring search would
    // wrongly drop threads here.
    EXPECT_FALSE(namesAPerson("ann", {sidecar("k", "", "", "", {"Annabel Lee", "Joann"})}, "Sam"));
    // The user is not a participant to be named after.
    EXPECT_FALSE(namesAPerson("ann", {sidecar("k", "", "", "", {"Ann Lee"})}, "Ann Lee"));
    // Without meetings there are no participants, so no name can match.
    EXPECT_FALSE(namesAPerson("ann", {}, "Sam"));
    // The name is decomposed and the participant composed, so a byte comparison would miss the
    // match.
    EXPECT_TRUE(namesAPerson("jose\u0301", {sidecar("k", "", "", "", {"Jos\u00e9 Ruiz"})}, "Sam"));
}

TEST(ThreadDetectorTest, DetectFindsRecurringAndFolderThreads) {
    EXPECT_TRUE(ThreadDetector::detect({}, "Sam", PersonAliases::empty()).empty());
    // One meeting stays below minMeetings for its title and for its folder alike, so neither
    // series can start.
    EXPECT_TRUE(ThreadDetector::detect({sidecar("m1", "Acme Sync", "2024-03-01", "Clients/Acme/a.md")}, "Sam",
                                       PersonAliases::empty())
                    .empty());

    // The later meeting is passed first, so the expected {"m1", "m2"} shows that detect sorts by
    // date itself. Both titles normalise to "acme sync", each occurs once, and the shorter becomes
    // the display.
    const auto recurring = ThreadDetector::detect(
        {sidecar("m2", "Acme Sync (Mar 12)", "2024-03-12"), sidecar("m1", "Weekly Acme Sync - Mar 5", "2024-03-05")},
        "Sam", PersonAliases::empty());
    ASSERT_EQ(recurring.size(), 1u);
    EXPECT_EQ(recurring[0], (DetectedThread{.key = "thread:acme sync",
                                            .display = "Acme Sync (Mar 12)",
                                            .series = Series::recurring,
                                            .meetingKeys = {"m1", "m2"},
                                            .members = {}}));

    // The titles differ, so no title group reaches two meetings and only the shared folder can
    // make a thread. Its key comes from the last piece of "Clients/Acme", normalised to "acme",
    // while the display keeps the folder's own spelling.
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
    // One thread, not two: folder and titles share the name "acme". The display "ACME" is a
    // meeting title, where the folder would have given "Acme".
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].series, Series::recurring);
    EXPECT_EQ(replaced[0].display, "ACME");

    // One meeting in two threads when its folder and title keys differ.
    const auto both = ThreadDetector::detect({sidecar("m1", "Pricing", "2024-03-01", "Clients/Acme/a.md"),
                                              sidecar("m2", "Pricing", "2024-03-02", "Clients/Acme/b.md")},
                                             "Sam", PersonAliases::empty());
    // Threads come out in the order of their keys, so the folder thread is first here because of
    // its name and not because of its series.
    EXPECT_EQ(keysOf(both), (std::vector<std::string>{"thread:acme", "thread:pricing"}));
}

TEST(ThreadDetectorTest, DetectDropsGenericAndPersonNamedThreads) {
    // Runs detect with a fixed user and no aliases. Despite its name it is also used below for a
    // case that does yield a thread.
    const auto none = [](std::vector<LandSidecar> sidecars) {
        return ThreadDetector::detect(sidecars, "Sam Stone", PersonAliases::empty());
    };
    // Two meetings per title meet the minimum count, so an empty result can only come from a title
    // that normalises to nothing.
    for (const char* title : {"Weekly Sync", "Standup", "Check-in", "Catch up", "Al"})
        EXPECT_TRUE(none({sidecar("m1", title, "2024-03-01"), sidecar("m2", title, "2024-03-08")}).empty()) << title;
    // Only the folder "People/Ann" is shared here, and its name "ann" is a word of "Ann Lee". She
    // attends just the first meeting, which is enough to drop the whole thread.
    EXPECT_TRUE(none({sidecar("m1", "Intro", "2024-03-01", "People/Ann/a.md", {"Ann Lee", "Sam Stone"}),
                      sidecar("m2", "Budget", "2024-03-02", "People/Ann/b.md", {"Sam Stone"})})
                    .empty());
    // The title normalises to "ann", and Ann Lee is listed in the second meeting only. The check
    // therefore has to look at the participants of the whole group, not just at its first meeting.
    EXPECT_TRUE(none({sidecar("m1", "1:1 with Ann", "2024-03-01", "notes.md", {"Sam Stone"}),
                      sidecar("m2", "1:1 with Ann", "2024-03-08", "notes.md", {"Ann Lee"})})
                    .empty());
    // A name inside a longer word is not a person's name.
    EXPECT_EQ(keysOf(none({sidecar("m1", "Ann review", "2024-03-01", "notes.md", {"Annabel Lee"}),
                           sidecar("m2", "Ann review", "2024-03-08", "notes.md", {"Joann Ray"})})),
              (std::vector<std::string>{"thread:ann review"}));
}

TEST(ThreadDetectorTest, DetectOrdersMeetingsAndMembers) {
    // Meetings are ordered by date, then by landing time. "first" landed last (900) but has the
    // earliest date, and on 2024-03-05 "early" (100) goes before "late" (200). The repeated key
    // "early" is not merged: its later date puts it at the end even though it landed at 0.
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
    // Members are sorted by key, not by attendance. Ann appears once for "Annie" and "ann lee",
    // and the user, "Speaker 1" and "You" are gone.
    EXPECT_EQ(threads[0].members, (std::vector<std::string>{"email:ann@acme.com", "name:bob ray", "name:zed park"}));
}

TEST(ThreadDetectorTest, FoldersNamedAlikeGiveOneThreadWhateverTheOrder) {
    // "Clients/Acme" and "Archive/ACME" both normalise to "acme", so they compete for one key.
    // "Pricing" forms a thread from c2 and p1, although only c2 lies in a folder. The dates are
    // all different, which leaves no tie for the input order to settle when the list is shuffled
    // below.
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
    // "Archive/ACME" wins because its path sorts before "Clients/Acme". The losing folder is not
    // merged in, so c1 and c2 and their people are missing from this thread.
    EXPECT_EQ(expected[0], (DetectedThread{.key = "thread:acme",
                                           .display = "ACME",
                                           .series = Series::folder,
                                           .meetingKeys = {"a1", "a2"},
                                           .members = {"email:ann@acme.com", "name:cem ak"}}));
    // With a fixed seed a failing round comes up again when the same build is rerun. The list is
    // shuffled further in each round, not put back first.
    std::mt19937 rng(20);
    for (int round = 0; round < 8; ++round) {
        std::shuffle(sidecars.begin(), sidecars.end(), rng);
        EXPECT_EQ(ThreadDetector::detect(sidecars, "Sam Stone", annAliases()), expected) << "round " << round;
    }

    // A recurring thread under the same key still replaces the winning folder.
    sidecars.push_back(sidecar("t1", "Acme", "2024-04-01", "notes.md", {}, 8));
    // "weekly" is a cadence word, so this title also normalises to "acme" and together with t1
    // reaches the two meetings a recurring thread needs.
    sidecars.push_back(sidecar("t2", "ACME weekly", "2024-04-08", "notes.md", {}, 9));
    const auto replaced = ThreadDetector::detect(sidecars, "Sam Stone", annAliases());
    // Still three threads, since the recurring one takes over the key "thread:acme". It brings its
    // own meetings only, and a1 and a2 are not added to them.
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[0].series, Series::recurring);
    EXPECT_EQ(replaced[0].meetingKeys, (std::vector<std::string>{"t1", "t2"}));
}

// Canonically equivalent titles, folder names and people are one; texts all
// stored one way keep the key and display they are stored under.
TEST(ThreadDetectorTest, CanonicallyEquivalentTextIsOneThread) {
    // The two spellings look the same but differ in bytes: here the accented letter is one code
    // point, below it is a plain "e" followed by a combining accent.
    const std::string composed = "Caf\u00e9";
    const std::string decomposed = "Cafe\u0301";
    // Where both forms occur in a recurring thread, the key takes the spelling of the earliest
    // meeting by date, not of the first in the list. In "two of each form" d1 is the earliest, so
    // the key is decomposed although c1 is passed first. Where a folder and titles share a name,
    // the recurring thread wins and its titles supply key and display.
    const struct {
        const char* name;
        std::vector<LandSidecar> sidecars;
        std::vector<DetectedThread> expected;
    } cases[] = {
        {"composed only",
         {sidecar("m1", composed + " Sync", "2024-03-01"), sidecar("m2", composed + " sync weekly", "2024-03-08")},
         {{"thread:caf\u00e9 sync", composed + " Sync", Series::recurring, {"m1", "m2"}, {}}}},
        {"decomposed only",
         {sidecar("m1", decomposed + " Sync", "2024-03-01"), sidecar("m2", decomposed + " sync weekly", "2024-03-08")},
         {{"thread:cafe\u0301 sync", decomposed + " Sync", Series::recurring, {"m1", "m2"}, {}}}},
        {"mixed, the first composed",
         {sidecar("m2", decomposed + " Sync", "2024-03-08"), sidecar("m1", composed + " Sync", "2024-03-01")},
         {{"thread:caf\u00e9 sync", composed + " Sync", Series::recurring, {"m1", "m2"}, {}}}},
        {"mixed, the first decomposed",
         {sidecar("m1", decomposed + " Sync", "2024-03-01"), sidecar("m2", composed + " Sync", "2024-03-08")},
         {{"thread:cafe\u0301 sync", decomposed + " Sync", Series::recurring, {"m1", "m2"}, {}}}},
        {"two of each form",
         {sidecar("c1", composed + " Sync", "2024-03-08"), sidecar("d1", decomposed + " Sync", "2024-03-01"),
          sidecar("c2", composed + " Sync", "2024-03-15"), sidecar("d2", decomposed + " Sync", "2024-03-02")},
         {{"thread:cafe\u0301 sync", decomposed + " Sync", Series::recurring, {"d1", "d2", "c1", "c2"}, {}}}},
        {"folder decomposed, titles composed",
         {sidecar("m1", composed, "2024-03-01", "Clients/" + decomposed + "/a.md"),
          sidecar("m2", composed + " - Mar 9", "2024-03-09", "Clients/" + decomposed + "/b.md")},
         {{"thread:caf\u00e9", composed, Series::recurring, {"m1", "m2"}, {}}}},
        {"folder decomposed, titles composed elsewhere",
         {sidecar("f1", "Kickoff", "2024-03-01", "Clients/" + decomposed + "/a.md"),
          sidecar("f2", "Pricing", "2024-03-02", "Clients/" + decomposed + "/b.md"),
          sidecar("t1", composed, "2024-03-03"), sidecar("t2", composed, "2024-03-04")},
         {{"thread:caf\u00e9", composed, Series::recurring, {"t1", "t2"}, {}}}},
        {"one folder spelled both ways",
         {sidecar("m2", "Pricing", "2024-03-02", "Clients/" + composed + "/b.md"),
          sidecar("m1", "Kickoff", "2024-03-01", "Clients/" + decomposed + "/a.md")},
         {{"thread:cafe\u0301", decomposed, Series::folder, {"m1", "m2"}, {}}}},
        {"a person in both forms",
         {sidecar("m1", "Acme Sync", "2024-03-01", "notes.md", {"Jose\u0301 Ruiz", "Sam Stone"}),
          sidecar("m2", "Acme Sync", "2024-03-08", "notes.md", {"Bob Ray", "Jos\u00e9 Ruiz"})},
         {{"thread:acme sync",
           "Acme Sync",
           Series::recurring,
           {"m1", "m2"},
           {"name:bob ray", "name:jose\u0301 ruiz"}}}},
        {"named after a person in the other form",
         {sidecar("m1", "1:1 with Jose\u0301", "2024-03-01", "notes.md", {"Jos\u00e9 Ruiz"}),
          sidecar("m2", "1:1 with Jos\u00e9", "2024-03-08", "notes.md", {"Sam Stone"})},
         {}},
        // Both composed as typed; lower-casing the capital J with its caron
        // gives a decomposed j that composes to the other title's letter.
        {"titles composed that differ in letter case only",
         {sidecar("m1", "J\u030Canus Plan", "2024-03-01"), sidecar("m2", "\u01F0anus plan", "2024-03-08")},
         {{"thread:j\u030Canus plan", "J\u030Canus Plan", Series::recurring, {"m1", "m2"}, {}}}},
        {"unaccented is another name",
         {sidecar("m1", decomposed + " Sync", "2024-03-01"), sidecar("m2", "Cafe Sync", "2024-03-08")},
         {}},
    };
    for (const auto& c : cases) {
        // The expected threads are compared byte for byte, so a result in the other, equivalent
        // form fails. That is how the cases pin which spelling is kept.
        EXPECT_EQ(ThreadDetector::detect(c.sidecars, "Sam Stone", PersonAliases::empty()), c.expected) << c.name;
        // Within each case the dates differ, so the meetings have one order whatever the input
        // order, and the reversed list must give exactly the same threads.
        std::vector<LandSidecar> reversed(c.sidecars.rbegin(), c.sidecars.rend());
        EXPECT_EQ(ThreadDetector::detect(reversed, "Sam Stone", PersonAliases::empty()), c.expected)
            << c.name << ", reversed";
    }
}

// Random meetings over a small vocabulary with letters beyond ASCII, so that
// groups, folders, person names and generic titles all occur.
// Meeting keys repeat unless `uniqueKeys`.
std::vector<LandSidecar> randomDetectorSidecars(std::mt19937& rng, bool uniqueKeys = false) {
    // All entries are composed, and the byte-comparing detector relies on that: each word then has
    // a single spelling. Words such as "weekly", "Mar" and "5" vanish in normalisation, so
    // different titles can still fall into one group. "Ann" and "José" also occur among the
    // people, which makes person-named threads turn up.
    static const std::vector<std::string> words = {"Acme",   "Caf\u00e9", "\u00dcber", "Plan", "Jos\u00e9",
                                                   "weekly", "Sync",      "Mar",       "5",    "the",
                                                   "Ann",    "\u00c5sa",  "Review",    "Beta", "r\u00e9sum\u00e9"};
    // Each folder ends in a slash because the file name is appended directly, and the empty one
    // gives a path without a folder. "Clients/Acme/" and "Archive/ACME/" are there to compete for
    // the same key.
    static const std::vector<std::string> folders = {"",
                                                     "Clients/Acme/",
                                                     "Clients/Caf\u00e9/",
                                                     "People/Ann/",
                                                     "Archive/ACME/",
                                                     "Plans/\u00dcber/",
                                                     "People/Jos\u00e9/"};
    // Besides plain names the list holds the user, a self label, a generic speaker label and
    // "Annie", an alias of Ann, so that filtering and merging of members are exercised too.
    static const std::vector<std::string> people = {"Ann Lee", "Jos\u00e9 Ruiz", "Bob Ray",       "Sam Stone",
                                                    "Me",      "Speaker 1",      "\u00c5sa Berg", "Annie"};
    // The list must not be empty, since the remainder by its size would then be undefined.
    const auto pickFrom = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
    // Gives 0 to 11 meetings, so the empty input is among the cases.
    std::vector<LandSidecar> out(rng() % 12);
    for (size_t i = 0; i < out.size(); ++i) {
        std::string title = pickFrom(words);
        // Adds none, one or two further words, joined by a space or a dash. Titles that differ
        // only in such separators share a normalised name but compete for the display.
        for (size_t n = rng() % 3; n > 0; --n) title += (rng() % 2 ? " " : " - ") + pickFrom(words);
        std::vector<std::string> participants(rng() % 4);
        for (std::string& participant : participants) participant = pickFrom(people);
        // With four dates and three landing times, full ties are common, so the order of equal
        // meetings is tested as well. The draws stand in arguments whose order of evaluation the
        // language leaves open, so a round number names the same meetings only within one build.
        out[i] = sidecar(
            "m" + std::to_string(uniqueKeys ? i : rng() % 8), title, "2024-03-0" + std::to_string(rng() % 4 + 1),
            pickFrom(folders) + "n" + std::to_string(i) + ".md", participants, static_cast<double>(rng() % 3));
    }
    return out;
}

// The detector's steps with every text compared byte for byte.
std::vector<DetectedThread> detectComparingBytes(const std::vector<LandSidecar>& sidecars, std::string_view user,
                                                 const PersonAliases& aliases) {
    // Holds pointers into the caller's list instead of copies, so that list must stay unchanged
    // while the groups are in use.
    std::vector<const LandSidecar*> ordered;
    for (const LandSidecar& s : sidecars) ordered.push_back(&s);
    // The sort has to be stable: meetings equal in date and landing time keep their input order,
    // and that order shows in meetingKeys. Dates compare as text, which works because they are
    // written year first with fixed widths.
    std::stable_sort(ordered.begin(), ordered.end(), [](const LandSidecar* a, const LandSidecar* b) {
        return a->date != b->date ? a->date < b->date : a->landedAt < b->landedAt;
    });
    using Group = std::vector<const LandSidecar*>;
    // Ordered maps matter here. The byte order of the paths decides which of two folders with the
    // same name wins, and the order of names further down becomes the order of the result.
    std::map<std::string, Group> byFolder, byTitle;
    for (const LandSidecar* s : ordered) {
        // A meeting can enter a folder group and a title group, which is how it ends up in two
        // threads. Both groups receive their meetings already sorted.
        if (const auto folder = ThreadDetector::folderPath(s->relativePath)) byFolder[*folder].push_back(s);
        if (const auto name = ThreadDetector::normalizeTitle(s->title)) byTitle[*name].push_back(s);
    }
    struct Found {
        std::string name, display;
        Series series;
        Group group;
    };
    std::map<std::string, Found> found;
    for (const auto& [path, group] : byFolder) {
        // Takes the last piece of the path: in "Clients/Acme" the slash is at 7, so the name
        // starts at 8. A path without a slash is used whole.
        const std::string folderName = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        const auto name = ThreadDetector::normalizeTitle(folderName);
        // try_emplace keeps an entry that is already there, so the folder with the smallest path
        // holds the name and later ones are ignored.
        if (group.size() >= 2 && name) found.try_emplace(*name, Found{*name, folderName, Series::folder, group});
    }
    // Must run after the folders, because insert_or_assign below overwrites a folder thread of the
    // same name. In the reverse order try_emplace would still leave the recurring thread, but the
    // rule would then rest on the other step.
    for (const auto& [name, group] : byTitle) {
        if (group.size() < 2) continue;
        std::map<std::string, size_t> counts;
        for (const LandSidecar* s : group) ++counts[s->title];
        std::string best;
        size_t bestCount = 0, bestClusters = 0;
        // Titles come in byte order and only a strictly better one replaces the best, so a full
        // tie goes to the smallest: of "Alfa" and "Beta", once each, "Alfa" stays. The first title
        // is always taken, since its count is above the initial 0.
        for (const auto& [title, count] : counts) {
            const size_t clusters = platform::text::graphemeCount(title);
            if (count > bestCount || (count == bestCount && clusters < bestClusters)) {
                best = title;
                bestCount = count;
                bestClusters = clusters;
            }
        }
        found.insert_or_assign(name, Found{name, best, Series::recurring, group});
    }
    std::vector<DetectedThread> out;
    for (const auto& [name, f] : found) {
        bool person = false;
        std::vector<std::string> members;
        for (const LandSidecar* s : f.group) {
            // One matching person in one meeting marks the whole group. The user is left out
            // first, so a thread is not dropped for carrying the user's own name.
            for (const std::string& p : LandInputBuilder::remoteParticipants(s->participants, user)) {
                const std::string lower = platform::text::lowercased(p);
                const std::vector<std::string> pieces = platform::text::split(lower, " ");
                person = person || lower == name || std::find(pieces.begin(), pieces.end(), name) != pieces.end();
            }
            // Self labels are removed before the call because memberKeys keeps them and would
            // return "name:me" as a member.
            for (const std::string& key :
                 ThreadDetector::memberKeys(LandInputBuilder::withoutSelfLabels(s->participants), user, aliases))
                members.push_back(key);
        }
        if (person) continue;
        // std::unique removes only neighbouring duplicates, so the keys must be sorted first.
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        DetectedThread thread{"thread:" + name, f.display, f.series, {}, members};
        // Keys are copied without removing repeats, so two meetings with one key give two entries,
        // as in detect.
        for (const LandSidecar* s : f.group) thread.meetingKeys.push_back(s->meetingKey);
        out.push_back(std::move(thread));
    }
    return out;
}

// Over composed text the detector compares as it always did, byte for byte.
TEST(ThreadDetectorTest, ComposedTextDetectsAsComparedByBytes) {
    std::mt19937 rng(55);
    // Counts the threads over all rounds, so that the test cannot pass merely because both
    // detectors return nothing.
    size_t threads = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::vector<LandSidecar> sidecars = randomDetectorSidecars(rng);
        const auto expected = detectComparingBytes(sidecars, "Sam Stone", annAliases());
        threads += expected.size();
        ASSERT_EQ(ThreadDetector::detect(sidecars, "Sam Stone", annAliases()), expected) << "round " << round;
    }
    EXPECT_GT(threads, 1000u); // the vocabulary does make threads
}

// Canonically equivalent texts become the same bytes in composed form, so they can serve as map
// keys and be compared with ==.
std::string composedKey(std::string_view s) { return platform::text::nfc(s); }

// The titles of a recurring thread's meetings that tie for its display (most
// often, fewest clusters, canonically equivalent titles counted as one),
// composed. Which of them wins goes by bytes, so by the form it was stored in.
std::vector<std::string> tiedDisplays(const DetectedThread& thread, const std::vector<LandSidecar>& sidecars) {
    // Meetings are found by key, so the keys must be unique. With a repeated key, the title of a
    // meeting outside the thread would be counted too.
    std::map<std::string, size_t> counts;
    for (const LandSidecar& s : sidecars)
        if (std::find(thread.meetingKeys.begin(), thread.meetingKeys.end(), s.meetingKey) != thread.meetingKeys.end())
            ++counts[composedKey(s.title)];
    // Two passes are needed: the fewest clusters may be sought only among the titles with the
    // highest count. In a single pass a short but rarer title could set the limit, and no title
    // would then meet both conditions.
    size_t highest = 0, fewest = SIZE_MAX;
    for (const auto& [title, count] : counts) highest = std::max(highest, count);
    for (const auto& [title, count] : counts)
        if (count == highest) fewest = std::min(fewest, platform::text::graphemeCount(title));
    std::vector<std::string> out;
    for (const auto& [title, count] : counts)
        if (count == highest && platform::text::graphemeCount(title) == fewest) out.push_back(title);
    return out;
}

// Which form each title, path and name was typed in changes no thread: the
// same meetings, and keys, displays and members canonically equivalent.
TEST(ThreadDetectorTest, TheFormTextIsTypedInChangesNoThread) {
    namespace text = platform::text;
    std::mt19937 rng(56);
    // Decides afresh for each text, so one list can hold both spellings of a word. Pure ASCII text
    // is the same in either form.
    const auto either = [&](const std::string& s) { return rng() % 2 ? s : text::nfd(s); };
    size_t mixedThreads = 0;
    for (int round = 0; round < 3000; ++round) {
        // Unique keys are required here because tiedDisplays looks up a thread's meetings by key.
        const std::vector<LandSidecar> sidecars = randomDetectorSidecars(rng, true);
        // Only titles, paths and participants are respelled in the copy. Keys, dates, landing
        // times and list order stay, so the same meetings must come back in the same order.
        std::vector<LandSidecar> mixed = sidecars;
        for (LandSidecar& s : mixed) {
            s.title = either(s.title);
            s.relativePath = either(s.relativePath);
            for (std::string& participant : s.participants) participant = either(participant);
        }
        // The plain list is composed throughout, so its thread keys are too, and a key from the
        // mixed list finds its partner once it is composed.
        std::map<std::string, DetectedThread> expected;
        for (const DetectedThread& t : ThreadDetector::detect(sidecars, "Sam Stone", annAliases()))
            expected.emplace(t.key, t);
        const auto found = ThreadDetector::detect(mixed, "Sam Stone", annAliases());
        ASSERT_EQ(found.size(), expected.size()) << "round " << round;
        for (const DetectedThread& t : found) {
            const auto hit = expected.find(composedKey(t.key));
            // Has to stop the test on a miss, since the iterator is dereferenced right after.
            ASSERT_NE(hit, expected.end()) << "round " << round << ": " << t.key;
            mixedThreads += t.key != hit->first;
            // A recurring display may differ when titles tie. "weekly Über" and "Über weekly" both
            // have 11 clusters: composed, "Ü" starts with a byte above "w" and the first title
            // wins, while decomposed it starts with a plain "U" and the second does. Both displays
            // must then be among the tied titles. Folder displays get no such leeway.
            if (t.series == Series::recurring && composedKey(t.display) != hit->second.display) {
                const std::vector<std::string> tied = tiedDisplays(t, sidecars);
                EXPECT_NE(std::find(tied.begin(), tied.end(), composedKey(t.display)), tied.end()) << "round " << round;
                EXPECT_NE(std::find(tied.begin(), tied.end(), hit->second.display), tied.end()) << "round " << round;
            } else {
                EXPECT_EQ(composedKey(t.display), hit->second.display) << "round " << round;
            }
            EXPECT_EQ(t.series, hit->second.series) << "round " << round;
            EXPECT_EQ(t.meetingKeys, hit->second.meetingKeys) << "round " << round;
            // Composing is not enough, because the form also changes the sort order: "name:åsa
            // berg" sorts after "name:bob ray" when composed but before it when decomposed. The
            // keys are therefore sorted again before the comparison.
            std::vector<std::string> members;
            for (const std::string& m : t.members) members.push_back(composedKey(m));
            std::sort(members.begin(), members.end());
            EXPECT_EQ(members, hit->second.members) << "round " << round;
        }
    }
    // Without this floor the test could pass even if no decomposed spelling ever reached a key,
    // and so prove nothing about mixed forms.
    EXPECT_GT(mixedThreads, 300u); // threads whose key was stored decomposed
}

} // namespace
} // namespace ostrel
