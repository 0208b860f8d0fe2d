// Tests of the agent activity feed: the line format, tolerant reading, the
// age and count caps, appends in a temporary support directory, and appends
// from two processes at once.
#include "OstrelMarkdownKit/AgentActivityFeed.h"

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OstrelPlatform/Text.h"
#include "TestSupport.h"
#include "TwoProcesses.h"

namespace {

using ostrel::AgentActivityFeed;
using Entry = ostrel::AgentActivityFeed::Entry;
using ostrel::platform::Calendar;
using ostrel::platform::Instant;
using ostrel::testing::readFile;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;

using ostrel::testing::at;

// A fixed zone keeps the 60-day cap independent of the machine's own, and one with summer time is
// needed for the daylight saving test.
const Calendar feedZone("Europe/Berlin");

// Detail, path and client stay unset, and the encoder then leaves their keys out.
Entry entry(Instant ts, std::string tool, bool triggered = false) {
    Entry e;
    e.ts = ts;
    e.tool = std::move(tool);
    e.triggered = triggered;
    return e;
}

// Spells out the exact form encodedLine gives an entry without optional texts, so whole files can
// be compared byte for byte. Nothing is escaped here, so the arguments must need no escaping.
std::string line(const char* ts, const char* tool) {
    return std::string("{\"tool\":\"") + tool + "\",\"triggered\":false,\"ts\":\"" + ts + "\"}";
}

TEST(AgentActivityFeed, EncodedLineHasSortedKeysEscapedSlashesAndNoNulls) {
    Entry full = entry(at("2026-03-05T14:03:27Z"), "read_meeting", true);
    full.detail = "Budget / Q3";
    full.path = "/Users/ana/Documents/Ostrel/m.md";
    full.client = "Claude";
    EXPECT_EQ(AgentActivityFeed::encodedLine(full),
              "{\"client\":\"Claude\",\"detail\":\"Budget \\/ Q3\","
              "\"path\":\"\\/Users\\/ana\\/Documents\\/Ostrel\\/m.md\",\"tool\":\"read_meeting\","
              "\"triggered\":true,\"ts\":\"2026-03-05T14:03:27Z\"}");
    EXPECT_EQ(AgentActivityFeed::encodedLine(entry(at("2026-03-05T14:03:27Z"), "search_meetings")),
              "{\"tool\":\"search_meetings\",\"triggered\":false,\"ts\":\"2026-03-05T14:03:27Z\"}");
    // The fraction is cut off, not rounded: 27.75 seconds are written as 27. This matters because
    // the reader refuses a time with fractional seconds.
    EXPECT_EQ(AgentActivityFeed::encodedLine(entry(at("2026-03-05T14:03:27Z").advanced(0.75), "x")),
              "{\"tool\":\"x\",\"triggered\":false,\"ts\":\"2026-03-05T14:03:27Z\"}");
    // A text that is not valid UTF-8 gives no line at all instead of a damaged one.
    EXPECT_EQ(AgentActivityFeed::encodedLine(entry(at("2026-03-05T14:03:27Z"), "bad\xff")), std::nullopt);
}

TEST(AgentActivityFeed, LineSeparatorsInsideTextsAreEscapedSoTheLineReadsBack) {
    Entry e = entry(at("2026-03-05T14:03:27Z"), "search_meetings");
    // The reader ends a line at each of these four characters, so any of them written raw would
    // cut the entry into pieces that no longer parse.
    e.detail = "one\u2028two\u2029three\u0085four\vfive";
    std::optional<std::string> encoded = AgentActivityFeed::encodedLine(e);
    ASSERT_TRUE(encoded.has_value());
    // These are the UTF-8 bytes of U+2028, which must not appear raw in the line.
    EXPECT_EQ(encoded->find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_NE(encoded->find("one\\u2028two\\u2029three\\u0085four"), std::string::npos);
    EXPECT_EQ(AgentActivityFeed::entries(*encoded), std::vector<Entry>{e});
}

TEST(AgentActivityFeed, ReadingSkipsBadLinesOneByOne) {
    struct Case {
        const char* name;
        std::string line;
        bool kept;
    };
    // Unknown keys, a null optional and a numeric offset are accepted. The time, tool and
    // triggered flag must be present with the right type, and one wrongly typed optional costs the
    // whole entry.
    const Case cases[] = {
        {"plain", line("2026-03-05T14:03:27Z", "a"), true},
        {"extra key", "{\"tool\":\"a\",\"triggered\":true,\"ts\":\"2026-03-05T14:03:27Z\",\"x\":[1]}", true},
        {"plain slashes", "{\"path\":\"/a/b\",\"tool\":\"a\",\"triggered\":true,\"ts\":\"2026-03-05T14:03:27Z\"}",
         true},
        {"null optional", "{\"detail\":null,\"tool\":\"a\",\"triggered\":true,\"ts\":\"2026-03-05T14:03:27Z\"}", true},
        {"numeric offset", line("2026-03-05T16:03:27+02:00", "a"), true},
        {"fractional seconds", line("2026-03-05T14:03:27.500Z", "a"), false},
        {"date only", line("2026-03-05", "a"), false},
        {"missing ts", "{\"tool\":\"a\",\"triggered\":true}", false},
        {"missing tool", "{\"triggered\":true,\"ts\":\"2026-03-05T14:03:27Z\"}", false},
        {"missing triggered", "{\"tool\":\"a\",\"ts\":\"2026-03-05T14:03:27Z\"}", false},
        {"triggered as number", "{\"tool\":\"a\",\"triggered\":1,\"ts\":\"2026-03-05T14:03:27Z\"}", false},
        {"detail as number", "{\"detail\":3,\"tool\":\"a\",\"triggered\":true,\"ts\":\"2026-03-05T14:03:27Z\"}", false},
        {"not an object", "[1,2]", false},
        {"not JSON", "{\"tool\":", false},
        {"invalid UTF-8", "{\"tool\":\"a\xff\",\"triggered\":true,\"ts\":\"2026-03-05T14:03:27Z\"}", false},
    };
    std::string file;
    size_t keptCount = 0;
    for (const Case& c : cases) {
        // Each line is read alone first, then all fifteen are joined into one file, where the same
        // five must survive next to their broken neighbours.
        std::vector<Entry> alone = AgentActivityFeed::entries(c.line);
        EXPECT_EQ(alone.size(), c.kept ? 1u : 0u) << c.name;
        file += c.line + "\n";
        keptCount += c.kept ? 1 : 0;
    }
    // Bad lines cost nothing but themselves.
    EXPECT_EQ(AgentActivityFeed::entries(file).size(), keptCount);

    // Cases are picked by position here and below: 3 is the null optional, 2 the plain slashes. A
    // case inserted before them shifts both.
    std::vector<Entry> read = AgentActivityFeed::entries(cases[3].line);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].detail, std::nullopt);
    EXPECT_EQ(read[0].ts, at("2026-03-05T14:03:27Z"));
    EXPECT_EQ(AgentActivityFeed::entries(cases[2].line)[0].path, "/a/b");
}

TEST(AgentActivityFeed, MessyLineEndsAndIndentsReadLikeAClean) {
    // The times are out of order on purpose, which shows that reading does not sort.
    std::string a = line("2026-03-05T14:00:00Z", "a");
    std::string b = line("2026-03-05T13:00:00Z", "b");
    std::string c = line("2026-03-05T15:00:00Z", "c");
    std::vector<Entry> clean = AgentActivityFeed::entries(a + "\n" + b + "\n" + c + "\n");
    ASSERT_EQ(clean.size(), 3u);
    EXPECT_EQ(clean[1].tool, "b"); // file order, not time order
    // Between them these cover CRLF, a lone CR, vertical tab, form feed and the Unicode line ends,
    // along with blank lines, indents and a trailing no-break space. A last line without an end
    // still counts.
    const std::string messy[] = {
        a + "\r\n" + b + "\r\n" + c + "\r\n",
        "\n\n   " + a + " \t\n\n\t" + b + "\r" + c,
        a + "\v" + b + "\f" + c + "\u2028",
        a + "\u0085" + b + "\u2029" + c + "\u00a0",
    };
    for (const std::string& text : messy) EXPECT_EQ(AgentActivityFeed::entries(text), clean) << text;
}

TEST(AgentActivityFeed, CappedKeepsSixtyDaysAndTheNewestThreeHundred) {
    Instant now = at("2026-03-05T12:00:00Z");
    // The age limit is inclusive, so exactly 60 days stays. The result runs oldest first, and
    // equal times keep their list order: "now b" stays before "now c" although an earlier entry
    // stood between them.
    std::vector<Entry> list = {
        entry(feedZone.addingDays(now, -61), "too old"),
        entry(feedZone.addingDays(now, -60), "exactly sixty"),
        entry(now, "now b"),
        entry(now.advanced(-10), "earlier"),
        entry(now, "now c"),
    };
    std::vector<Entry> kept = AgentActivityFeed::capped(list, now, feedZone);
    std::vector<std::string> tools;
    for (const Entry& e : kept) tools.push_back(e.tool);
    EXPECT_EQ(tools, (std::vector<std::string>{"exactly sixty", "earlier", "now b", "now c"}));

    std::vector<Entry> many;
    // A higher number is an older entry, so the cap of 300 drops e300 to e304, and the result,
    // turned oldest first, begins with e299.
    for (int i = 0; i < 305; ++i) many.push_back(entry(now.advanced(-i), "e" + std::to_string(i)));
    kept = AgentActivityFeed::capped(many, now, feedZone);
    ASSERT_EQ(kept.size(), 300u);
    EXPECT_EQ(kept.front().tool, "e299");
    EXPECT_EQ(kept.back().tool, "e0");
}

TEST(AgentActivityFeed, SixtyDaysAreCalendarDaysAcrossDaylightSaving) {
    // 60 calendar days before 2026-05-10 12:00 in Berlin is 2026-03-11 12:00 local,
    // which is 61 days minus an hour of elapsed time (summer time began on 29 March).
    Instant now = at("2026-05-10T10:00:00Z");
    // Noon in Berlin is 11:00 UTC in March but 10:00 UTC in May. A limit of 60 times 24 hours
    // would fall at 10:00 UTC on 11 March and keep "just before" as well, so that entry tells the
    // two ways of counting apart.
    Instant cutoff = at("2026-03-11T11:00:00Z");
    std::vector<Entry> list = {entry(cutoff, "at cutoff"), entry(cutoff.advanced(-1), "just before")};
    std::vector<Entry> kept = AgentActivityFeed::capped(list, now, feedZone);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].tool, "at cutoff");
}

// Gives each test an empty support directory of its own and one fixed time for both the entries
// and the cap.
class FeedInSupportDir : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, which must therefore stay declared above it.
    std::string feed = dir / "agent-activity-log.jsonl";
    Instant now = at("2026-03-05T14:03:27Z");
};

TEST_F(FeedInSupportDir, AppendGolden) {
    // Ties the file name spelled out in the fixture to the one the feed really uses. The other
    // tests write to one and append through the other.
    EXPECT_EQ(AgentActivityFeed::fileURL(dir.path()), feed);
    writeFile(
        feed,
        line("2026-03-05T15:00:00Z", "later") + "\n\nnot json\n" +
            "{\"detail\":\"q\",\"tool\":\"search_meetings\",\"triggered\":true,\"ts\":\"2026-03-05T13:00:00Z\"}\n");
    // This helper fills in the tool name and sets triggered, and it leaves the client unset.
    Entry e = AgentActivityFeed::postNotesEntry(std::string("Weekly sync"), "/Users/ana/Ostrel/w.md", now);
    EXPECT_EQ(AgentActivityFeed::append(e, dir.path(), now, feedZone), AgentActivityFeed::AppendResult::written);
    // An append rewrites the whole file: the blank and broken lines are gone, slashes come out
    // escaped, and the new entry lands between 13:00 and 15:00. An entry later than now is kept.
    EXPECT_EQ(readFile(feed),
              "{\"detail\":\"q\",\"tool\":\"search_meetings\",\"triggered\":true,\"ts\":\"2026-03-05T13:00:00Z\"}\n"
              "{\"detail\":\"Weekly sync\",\"path\":\"\\/Users\\/ana\\/Ostrel\\/w.md\",\"tool\":\"post_meeting_notes\","
              "\"triggered\":true,\"ts\":\"2026-03-05T14:03:27Z\"}\n"
              "{\"tool\":\"later\",\"triggered\":false,\"ts\":\"2026-03-05T15:00:00Z\"}\n");
    std::vector<Entry> loaded = AgentActivityFeed::load(dir.path());
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[1], e);
    EXPECT_EQ(AgentActivityFeed::postNotesEntry(std::nullopt, "/p", now).detail, std::nullopt);
}

TEST_F(FeedInSupportDir, FullFeedDropsItsOldestAndEqualTimesKeepTheirOrder) {
    std::string file;
    // Starts an hour before now in steps of ten seconds, so the last of these is still 610 seconds
    // old.
    for (int i = 0; i < 300; ++i) {
        file += *AgentActivityFeed::encodedLine(entry(now.advanced(-3600 + i * 10), "old" + std::to_string(i))) + "\n";
    }
    file += *AgentActivityFeed::encodedLine(entry(now, "same time, written first")) + "\n";
    writeFile(feed, file);
    // The file already holds 301 entries, and this one makes 302. The cap takes the two oldest,
    // old0 and old1. Of the two with equal times, the one already in the file stays first.
    ASSERT_EQ(AgentActivityFeed::append(entry(now, "new"), dir.path(), now, feedZone),
              AgentActivityFeed::AppendResult::written);
    std::vector<Entry> loaded = AgentActivityFeed::load(dir.path());
    ASSERT_EQ(loaded.size(), 300u);
    EXPECT_EQ(loaded[0].tool, "old2");
    EXPECT_EQ(loaded[298].tool, "same time, written first");
    EXPECT_EQ(loaded[299].tool, "new");
}

TEST_F(FeedInSupportDir, AnOldAppendedEntryLeavesJustALineFeed) {
    // The new entry goes through the cap like the others and is dropped at once. "Written" thus
    // reports that the file was replaced, not that the entry is in it.
    ASSERT_EQ(AgentActivityFeed::append(entry(feedZone.addingDays(now, -61), "ancient"), dir.path(), now, feedZone),
              AgentActivityFeed::AppendResult::written);
    EXPECT_EQ(readFile(feed), "\n");
    EXPECT_TRUE(AgentActivityFeed::load(dir.path()).empty());
}

TEST_F(FeedInSupportDir, NoSupportDirectoryCreatesNothing) {
    // The append must not create a missing support directory, and loading from one gives an empty
    // list, not a failure.
    std::string absent = dir / "Ostrel";
    EXPECT_EQ(AgentActivityFeed::append(entry(now, "x"), absent, now, feedZone),
              AgentActivityFeed::AppendResult::noSupportDirectory);
    EXPECT_FALSE(ostrel::platform::files().exists(absent));
    EXPECT_TRUE(AgentActivityFeed::load(absent).empty());
}

TEST_F(FeedInSupportDir, AnUnreadableFeedIsNeverReplaced) {
    writeFile(feed, line("2026-03-05T13:00:00Z", "precious") + "\n");
    // With no permission bits set, reading fails while the file plainly exists. Taking that for an
    // empty feed would replace "precious" with the new entry alone.
    ASSERT_EQ(::chmod(feed.c_str(), 0), 0);
    // Permission bits do not stop root, so the same failure has to be made another way.
    if (::geteuid() == 0) {
        // root reads anything; use a folder in the feed's place instead.
        ::chmod(feed.c_str(), 0600);
        std::string other = dir / "other";
        ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((other + "/agent-activity-log.jsonl").c_str(), 0700), 0);
        EXPECT_EQ(AgentActivityFeed::append(entry(now, "x"), other, now, feedZone),
                  AgentActivityFeed::AppendResult::unreadable);
        // The folder must still be there, neither removed nor replaced by a file.
        EXPECT_TRUE(ostrel::platform::files().isDirectory(other + "/agent-activity-log.jsonl"));
        return;
    }
    EXPECT_EQ(AgentActivityFeed::append(entry(now, "x"), dir.path(), now, feedZone),
              AgentActivityFeed::AppendResult::unreadable);
    ::chmod(feed.c_str(), 0600);
    EXPECT_EQ(readFile(feed), line("2026-03-05T13:00:00Z", "precious") + "\n");
}

TEST_F(FeedInSupportDir, InvalidBytesCostOnlyTheirLine) {
    // 0xC3 opens a two-byte sequence that 0x28 cannot finish. Bytes like these must not make the
    // whole feed count as unreadable: the append still succeeds and drops just that line.
    writeFile(feed, line("2026-03-05T13:00:00Z", "kept") + "\n{\"tool\":\"\xc3\x28\"}\n");
    ASSERT_EQ(AgentActivityFeed::append(entry(now, "new"), dir.path(), now, feedZone),
              AgentActivityFeed::AppendResult::written);
    EXPECT_EQ(readFile(feed), line("2026-03-05T13:00:00Z", "kept") + "\n" + line("2026-03-05T14:03:27Z", "new") + "\n");
}

TEST_F(FeedInSupportDir, TwoProcessesAppendingAtOnceLoseNothing) {
    // Two times 120 is 240, below the cap of 300. Above 150 per process the cap itself would drop
    // entries and the test would fail without any being lost.
    constexpr int perProcess = 120;
    // Each append reads the feed and writes it back, so two that overlapped unguarded would each
    // start from the same content, and the later write would wipe out the other's entry.
    auto appendMany = [&](const std::string& tool) {
        for (int i = 0; i < perProcess; ++i) {
            if (AgentActivityFeed::append(entry(now, tool + std::to_string(i)), dir.path(), now, feedZone) !=
                AgentActivityFeed::AppendResult::written) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(ostrel::testing::runInTwoProcesses(appendMany));

    std::vector<Entry> loaded = AgentActivityFeed::load(dir.path());
    EXPECT_EQ(loaded.size(), 2u * perProcess);
    // The two processes may interleave in any way. All entries share one time, so only the order
    // of writing keeps child0 before child1. A lost or repeated entry breaks its run and is
    // reported below.
    int childNext = 0, parentNext = 0;
    for (const Entry& e : loaded) {
        // Each process's own entries keep their order.
        if (e.tool == "child" + std::to_string(childNext))
            ++childNext;
        else if (e.tool == "parent" + std::to_string(parentNext))
            ++parentNext;
        else
            ADD_FAILURE() << "out of order: " << e.tool;
    }
    EXPECT_EQ(childNext, perProcess);
    EXPECT_EQ(parentNext, perProcess);
}

} // namespace
