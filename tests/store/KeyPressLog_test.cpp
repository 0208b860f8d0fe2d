// Tests of the key-press log: the line record, the lenient reader and the
// per-application statistics.
#include "OstrelCore/KeyPressLog.h"

#include "OstrelPlatform/Json.h"

#include <algorithm>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TwoProcesses.h"

namespace {

using ostrel::KeyPressLog;
using ostrel::KeyPressSummary;
using ostrel::platform::Json;

// Builds one complete log line by plain joining, with no JSON escaping. A raw byte such as 0xFF
// therefore reaches the reader unchanged, and extra has to start with its own comma because it
// lands right after the last required key.
std::string line(const std::string& bundle, const std::string& outcome, const std::string& extra = "") {
    return R"({"bundleID":")" + bundle + R"(","outcome":")" + outcome +
           R"(","partialRead":false,"at":"2026-03-01T10:00:00Z")" + extra + "}";
}

// Sets only the three fields the statistics tests vary. Leaving kind out makes the entry count as
// a press, while the exact text "pull" makes it count as a pull.
KeyPressSummary press(std::string bundle, std::string outcome, std::optional<std::string> kind = std::nullopt) {
    KeyPressSummary s;
    s.bundleID = std::move(bundle);
    s.outcome = std::move(outcome);
    s.kind = std::move(kind);
    return s;
}

// A path that cannot be read as a log gives an empty list rather than an error, so callers need no
// check of their own before reading.
TEST(KeyPressLogTest, LocationAndMissingFile) {
    EXPECT_EQ(KeyPressLog::url("/S"), "/S/key-presses.jsonl");
    ostrel::testing::TempDir dir;
    EXPECT_TRUE(KeyPressLog::read(dir / "none.jsonl").empty());
    EXPECT_TRUE(KeyPressLog::read(dir.path()).empty()); // a folder
    EXPECT_TRUE(KeyPressLog::stats({}).empty());
}

// A FIFO in the log's place has no writer: reading it would wait for one
// for ever, so it counts as no entries, at once.
TEST(KeyPressLogTest, AFifoInTheLogsPlaceIsNoEntriesAndNoWait) {
    ostrel::testing::TempDir dir;
    const std::string path = KeyPressLog::url(dir.path());
    // Stops the test if the FIFO cannot be made, since read would otherwise meet a missing file,
    // return no entries and pass without trying the case.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(ostrel::testing::finishesWithin(5, [&] { return KeyPressLog::read(path).empty(); }));
}

// Each row shows that a refused line costs only itself: parse goes on with the next line and keeps
// the order of those it accepts.
TEST(KeyPressLogTest, ReaderTable) {
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> bundles; // of the summaries read, in order
    };
    // A line is refused whole when a required key is absent, when an optional key holds the wrong
    // type, or when a number such as 1e999 does not fit a double. The cut-off case keeps 20
    // characters of the second line, which ends inside the "outcome" key, so only "a" remains.
    const Case cases[] = {
        {"bad middle line", line("a", "x") + "\nnot json\n" + line("c", "x") + "\n", {"a", "c"}},
        {"CRLF endings", line("a", "x") + "\r\n" + line("b", "x") + "\r\n", {"a", "b"}},
        {"blank lines and no final newline", "\n\n" + line("a", "x") + "\n\n" + line("b", "x"), {"a", "b"}},
        {"fractional seconds refused",
         R"({"bundleID":"a","outcome":"x","partialRead":false,"at":"2026-03-01T10:00:00.5Z"})",
         {}},
        {"numeric offset accepted",
         R"({"bundleID":"a","outcome":"x","partialRead":false,"at":"2026-03-01T12:00:00+02:00"})",
         {"a"}},
        {"missing partialRead", R"({"bundleID":"a","outcome":"x","at":"2026-03-01T10:00:00Z"})", {}},
        {"missing outcome", R"({"bundleID":"a","partialRead":true,"at":"2026-03-01T10:00:00Z"})", {}},
        {"wrong kind", line("a", "x", R"(,"toMark":"fast")"), {}},
        {"not an object", "[1,2]\n\"x\"\n" + line("a", "x"), {"a"}},
        {"cut-off last line", line("a", "x") + "\n" + line("b", "x").substr(0, 20), {"a"}},
        {"beyond the double range", line("a", "x", R"(,"toFirstDraft":1e999)"), {}},
        {"invalid UTF-8", line("a\xFF", "x"), {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> bundles;
        for (const KeyPressSummary& s : KeyPressLog::parse(c.contents)) bundles.push_back(s.bundleID);
        EXPECT_EQ(bundles, c.bundles) << c.name;
    }
}

TEST(KeyPressLogTest, ReadsAFileAndDecodesEveryField) {
    ostrel::testing::TempDir dir;
    std::string path = KeyPressLog::url(dir.path());
    ostrel::testing::writeFile(
        path, line("com.a", "inserted",
                   R"(,"kind":null,"path":"ax","toMark":1,"toMeetingNamed":2.5,"toFirstDraft":3,"toInserted":4,)"
                   R"("source":"menu","offered":true,"unknown":1)") +
                  "\n" + line("com.b", "cancelled") + "\n");
    auto summaries = KeyPressLog::read(path);
    // Fatal on a mismatch, because both elements are indexed below.
    ASSERT_EQ(summaries.size(), 2u);
    const KeyPressSummary& full = summaries[0];
    // An explicit null in the file reads the same as a key that is not there.
    EXPECT_EQ(full.kind, std::nullopt);
    EXPECT_EQ(full.path, std::optional<std::string>("ax"));
    EXPECT_EQ(full.toMeetingNamed, std::optional<double>(2.5));
    EXPECT_EQ(full.source, std::optional<std::string>("menu"));
    EXPECT_EQ(full.offered, std::optional<bool>(true));
    EXPECT_EQ(full.at, *ostrel::platform::parseISO8601("2026-03-01T10:00:00Z"));
    // The summary survives encoding and decoding even though its source line held a null and an
    // unknown key.
    EXPECT_EQ(KeyPressSummary::fromJson(full.toJson()), full);

    const KeyPressSummary& bare = summaries[1];
    Json encoded = bare.toJson();
    // The encoded form holds just the four keys that line() writes: an absent optional leaves no
    // key behind, not a null, and the time goes back to the same text.
    EXPECT_EQ(encoded, ostrel::platform::parseJson(line("com.b", "cancelled")));
}

// The input need not be sorted. An even count averages the two middle values, so 1, 2, 3, 4 gives
// (2 + 3) / 2 = 2.5, and an empty list gives no value rather than zero.
TEST(KeyPressLogTest, Medians) {
    EXPECT_EQ(KeyPressLog::median({3, 1, 2}), 2);
    EXPECT_EQ(KeyPressLog::median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(KeyPressLog::median({5}), 5);
    EXPECT_EQ(KeyPressLog::median({}), std::nullopt);
}

TEST(KeyPressLogTest, StatisticsPerApplication) {
    std::vector<KeyPressSummary> log;
    auto add = [&](KeyPressSummary s) { log.push_back(std::move(s)); };

    KeyPressSummary first = press("com.mail", "inserted");
    first.toMeetingNamed = 4;
    first.toFirstDraft = 10;
    first.source = "menu";
    first.offered = true;
    add(first);
    KeyPressSummary second = press("com.mail", "cancelled", std::string("Pull")); // another case: a press
    second.toMeetingNamed = 2;
    second.offered = false;
    add(second);
    add(press("com.mail", "inserted", std::string("pull")));  // pulled, not a press
    add(press("com.mail", "cancelled", std::string("pull"))); // neither

    add(press("com.only.pulls", "inserted", std::string("pull")));
    add(press("com.only.pulls", "inserted", std::string("pull")));
    // A pull is counted only when its outcome is "inserted", so this entry leaves the
    // application's pulled count at 2.
    add(press("com.only.pulls", "failed", std::string("pull")));

    auto stats = KeyPressLog::stats(log);
    ASSERT_EQ(stats.size(), 2u);
    const KeyPressLog::AppStats& mail = stats[0];
    EXPECT_EQ(mail.bundleID, "com.mail");
    // Only the first two entries are presses. The inserted pull adds to pulled alone, which is why
    // inserted stays at 1.
    EXPECT_EQ(mail.presses, 2);
    EXPECT_EQ(mail.inserted, 1);
    // The median of 4 and 2 is 3. Below, only one press has a first draft time, and the absent one
    // is left out instead of counting as zero, so the result is 10 and not 5.
    EXPECT_EQ(mail.medianToMeetingNamed, std::optional<double>(3));
    EXPECT_EQ(mail.medianToFirstDraft, std::optional<double>(10));
    // Pulls stay out of the outcomes too; with them, both counts would be 2.
    EXPECT_EQ(mail.outcomes, (std::map<std::string, int64_t>{{"cancelled", 1}, {"inserted", 1}}));
    EXPECT_EQ(mail.sources, (std::map<std::string, int64_t>{{"menu", 1}}));
    // Counts the entries where offered is true; the false on the second press adds nothing.
    EXPECT_EQ(mail.offered, 1);
    EXPECT_EQ(mail.pulled, 1);

    // An application with pulls but no presses still gets its own entry, with zero counts, no
    // medians and empty maps.
    KeyPressLog::AppStats pulls{"com.only.pulls", 0, 0, std::nullopt, std::nullopt, {}, {}, 0, 2};
    EXPECT_EQ(stats[1], pulls);
    Json encoded = pulls.toJson();
    EXPECT_FALSE(encoded.contains("medianToMeetingNamed"));
    EXPECT_FALSE(encoded.contains("medianToFirstDraft"));
    // Empty maps are written as empty objects, whereas absent medians have their keys left out.
    EXPECT_EQ(encoded["outcomes"], Json::object());
    EXPECT_EQ(KeyPressLog::AppStats::fromJson(encoded), pulls);
    EXPECT_EQ(KeyPressLog::AppStats::fromJson(mail.toJson()), mail);
    // The count is required when decoding: a missing key throws instead of reading as zero.
    encoded.erase("pulled");
    EXPECT_THROW(KeyPressLog::AppStats::fromJson(encoded), ostrel::platform::JsonDecodingError);
}

TEST(KeyPressLogTest, StatisticsOrderByPressesThenBundleId) {
    std::vector<KeyPressSummary> log;
    auto presses = [&](const std::string& bundle, int count) {
        for (int i = 0; i < count; ++i) log.push_back(press(bundle, "inserted"));
    };
    presses("com.zeta", 5);
    presses("com.seven", 7);
    presses("com.alpha", 5);
    // This id would sort first by name, but with no presses it has to come last.
    log.push_back(press("com.aaa.pulls", "inserted", std::string("pull")));

    std::vector<std::string> order;
    for (const auto& s : KeyPressLog::stats(log)) order.push_back(s.bundleID);
    EXPECT_EQ(order, (std::vector<std::string>{"com.seven", "com.alpha", "com.zeta", "com.aaa.pulls"}));

    // The same entries in reverse must give the same order, so the result cannot depend on which
    // application was logged first.
    std::reverse(log.begin(), log.end());
    order.clear();
    for (const auto& s : KeyPressLog::stats(log)) order.push_back(s.bundleID);
    EXPECT_EQ(order, (std::vector<std::string>{"com.seven", "com.alpha", "com.zeta", "com.aaa.pulls"}));
}

} // namespace
