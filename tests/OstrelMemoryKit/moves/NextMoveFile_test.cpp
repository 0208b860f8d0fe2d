/*
 * Pins the Markdown file written for a next move: front matter, a region between engine markers,
 * and text around it that belongs to the user. The tests render a resolved move with its meta and
 * parse the result, because render must refuse what parse could not give back. Given an existing
 * file, render replaces the front matter and the region and keeps the rest, but returns nothing if
 * the markers are broken or the file names another move. Corrections written below the region take
 * part in the effective state. Expected local times depend on the zone pinned at start-up.
 */
#include "OstrelMemoryKit/Moves/NextMoveFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "MovesFixtures.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Moves/MoveMarkdown.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Time.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using ostrel::testing::at;

// The wall-clock zone is taken once per process, on first use: pin it before
// any test runs.
const bool berlin = [] {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // The value only gives the constant something to hold. What matters is that its initializer
    // runs during static initialization, ahead of the tests.
    return true;
}();

// The claim cites turn 0 only, yet the exchange built from it also holds turn 1, which is why the
// golden file quotes both speakers. Claims and line ids are filled in first because the lifecycle
// and the resolver both take the move as it stands.
ResolvedMove resolvedMove() {
    PreparedMove move = moves_fixtures::promptMove();
    const MoveSource src = moves_fixtures::source("m-1", {"We send the recap.", "Yes, Friday."});
    move.claims = {moves_fixtures::claim("k", "m-1", {src.turns[0].id})};
    move.blocks[0].lines[0].claimIds = {"k"};
    return MoveEvidence::resolve(move, MoveLifecycle::initial(move, Preparation::ready), {{"m-1", src}});
}

NextMoveFile::Meta meta() {
    return NextMoveFile::Meta::fromResolved(resolvedMove(), "Weekly sync", "2026-03-04", at("2026-03-04T15:30:00Z"));
}

// Seven seconds later than `updated` in meta, so a mix-up of the two times would show in the
// output.
const platform::Instant writtenAt = at("2026-03-04T15:30:07Z");

// No existing text is passed, so this is the file as first created. The dereference relies on
// render accepting this move and meta.
std::string newFile() { return *NextMoveFile::render(resolvedMove(), meta(), "Hannah", "Ostrel", writtenAt); }

TEST(NextMoveFile, NewFileGolden) {
    ASSERT_TRUE(berlin);
    const ResolvedMove move = resolvedMove();
    // Turn ids are derived from position and text, so they are taken from the move instead of
    // being spelled out.
    const std::string turn0 = move.exchanges[0].turns[0].id;
    const std::string turn1 = move.exchanges[0].turns[1].id;
    // `updated` is local time without a zone, the marker's `at` is UTC: 15:30 UTC is 16:30 in
    // Berlin in March, before summer time starts.
    EXPECT_EQ(newFile(),
              "---\n"
              "title: Send the recap\n"
              "source: Ostrel Next Move\n"
              "kind: prompt\n"
              "stance: stated\n"
              "meeting: Weekly sync\n"
              "meeting_date: 2026-03-04\n"
              "meeting_key: m-1\n"
              "move: mv-0000abcd\n"
              "commitments:\n"
              "  - c-1\n"
              "recipients: []\n"
              "state: open\n"
              "updated: 2026-03-04T16:30:00\n"
              "---\n"
              "\n"
              "<!-- ostrel:engine v1 by=\"Ostrel\" at=\"2026-03-04T15:30:07Z\" sources=\"1\" -->\n"
              "## Goal\n- Draft it\n- Send it\n"
              "\n---\n\nWhat was said\n\n"
              "<!-- ostrel:said source=\"m-1\" turns=\"" +
                  turn0 + "," + turn1 +
                  "\" -->\n"
                  "Weekly sync, Wed Mar 4, 2026\n> S0: We send the recap.\n> S1: Yes, Friday.\n"
                  "<!-- /ostrel:engine -->\n"
                  "\n## Notes\n(Yours. Ostrel never edits below its markers.)\n\n## Corrections\n");

    const auto parsed = NextMoveFile::parse(newFile());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->meta, meta());
    EXPECT_EQ(parsed->writer, "Ostrel");
    EXPECT_EQ(parsed->writtenAt, writtenAt);
    EXPECT_EQ(parsed->cited, (std::vector<NextMoveFile::Cited>{{"m-1", {turn0, turn1}}}));
    EXPECT_TRUE(parsed->corrections.empty());
}

TEST(NextMoveFile, FrontMatterQuotingRoundTrips) {
    const std::string titles[] = {"Plain title",
                                  "Recap: Friday",
                                  "Say \"yes\"",
                                  "[draft] recap",
                                  "Ana's #1",
                                  "",
                                  "Two\nlines <!-- ostrel:engine v1 x -->"};
    for (const std::string& title : titles) {
        NextMoveFile::Meta m = meta();
        m.title = title;
        m.meeting = title;
        m.recipients = {title, "Ben: CFO"};
        const std::string front = NextMoveFile::frontmatter(m);
        // Front matter without a region is enough for parse, so quoting can be tested apart from
        // the rest of the file.
        const auto parsed = NextMoveFile::parse(front + "\n");
        ASSERT_TRUE(parsed) << title;
        // Values are flattened to one line before they are written, so the two-line title is
        // compared in that form and not as given.
        const std::string expected = EngineRegion::singleLine(title);
        EXPECT_EQ(parsed->meta.title, expected) << title;
        EXPECT_EQ(parsed->meta.meeting, expected);
        EXPECT_EQ(parsed->meta.recipients, (std::vector<std::string>{expected, "Ben: CFO"}));
    }
    NextMoveFile::Meta m = meta();
    m.title = "Recap: \"Friday\"";
    // The colon here has no blank after it and the value stays bare, while the title, with a colon
    // and blank as well as quotes, is quoted and its inner quotes escaped.
    m.meetingDate = "2026:03";
    m.due = "2026-03-06";
    const std::string front = NextMoveFile::frontmatter(m);
    EXPECT_NE(front.find("\ntitle: \"Recap: \\\"Friday\\\"\"\n"), std::string::npos);
    EXPECT_NE(front.find("\nmeeting_date: 2026:03\n"), std::string::npos);
    EXPECT_NE(front.find("\ndue: 2026-03-06\n"), std::string::npos);
    // An empty `due` drops its whole line, whereas an empty list is still written, as [].
    m.due = "";
    m.commitments = {};
    const std::string bare = NextMoveFile::frontmatter(m);
    EXPECT_EQ(bare.find("due:"), std::string::npos);
    EXPECT_NE(bare.find("\ncommitments: []\n"), std::string::npos);
}

// A file whose `updated` its own reader refuses is never written, neither
// new nor over an existing one; what is written reads back to the second.
TEST(NextMoveFile, WritesOnlyAnUpdatedItReadsBack) {
    struct Case {
        const char* name;
        platform::Instant updated;
        bool writable;
    };
    // The second after the end of 9999 needs a five-digit year and must still read back. Going
    // back 200 days from the first day of year 1 lands inside year 0, which is refused.
    const Case cases[] = {
        {"a fraction of a second", at("2026-03-04T15:30:00Z").advanced(0.5), true},
        {"first second of 10000", at("9999-12-31T23:59:59Z").advanced(1), true},
        // A wall clock writes its year without an era, so these would read
        // back as years after Christ.
        {"year 0000", at("0001-01-01T00:00:00Z").advanced(-200 * 86400.0), false},
        {"a century before", at("0001-01-01T00:00:00Z").advanced(-100 * 365.25 * 86400.0), false},
        {"first day of year 1", at("0001-01-02T12:00:00Z"), true},
        {"infinity", platform::Instant{std::numeric_limits<double>::infinity()}, false},
        {"minus infinity", platform::Instant{-std::numeric_limits<double>::infinity()}, false},
        {"not a number", platform::Instant{std::numeric_limits<double>::quiet_NaN()}, false},
    };
    // The extra line stands for the user's own text, so each case is tried both as a new file and
    // as a rewrite.
    const std::string old = newFile() + "mine\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextMoveFile::Meta m = meta();
        m.updated = c.updated;
        for (const std::optional<std::string>& existing : {std::optional<std::string>(), std::optional(old)}) {
            const auto text = NextMoveFile::render(resolvedMove(), m, "Hannah", "Ostrel", writtenAt, existing);
            if (!c.writable) {
                EXPECT_EQ(text, std::nullopt);
                continue;
            }
            ASSERT_TRUE(text);
            const auto parsed = NextMoveFile::parse(*text);
            ASSERT_TRUE(parsed);
            // The file keeps whole seconds: 15:30:00.5 reads back as 15:30:00.
            EXPECT_EQ(parsed->meta.updated, platform::Instant{std::floor(c.updated.seconds)});
        }
    }
    // Nor a writer time the open line could not give back.
    for (const double seconds : {std::nan(""), HUGE_VAL, 1e15}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(NextMoveFile::render(resolvedMove(), meta(), "Hannah", "Ostrel", platform::Instant{seconds}, old),
                  std::nullopt);
    }
}

// Nor is one whose move id reads back empty, which parse refuses.
TEST(NextMoveFile, WritesOnlyAMoveIdItReadsBack) {
    const std::string old = newFile() + "mine\n";
    for (const char* id : {"", " ", "\t", "\n", " \r\n"}) {
        NextMoveFile::Meta m = meta();
        m.moveId = id;
        for (const std::optional<std::string>& existing : {std::optional<std::string>(), std::optional(old)})
            EXPECT_EQ(NextMoveFile::render(resolvedMove(), m, "Hannah", "Ostrel", writtenAt, existing), std::nullopt)
                << ::testing::PrintToString(id);
    }
    // An id with blanks at its ends, or in quotes, is written so that it
    // reads back as given, and every later render takes the file as its own;
    // one with a line break would read back as another and is refused.
    for (const char* id : {" mv-1 ", "\"mv-1\"", "\tmv-1", "mv-1\n2", "mv <!-- 1"}) {
        SCOPED_TRACE(::testing::PrintToString(id));
        NextMoveFile::Meta m = meta();
        m.moveId = id;
        const auto text = NextMoveFile::render(resolvedMove(), m, "Hannah", "Ostrel", writtenAt);
        // An id that singleLine would change cannot read back as given, so the file is refused,
        // where a title would be flattened and written.
        if (EngineRegion::singleLine(id) != id) {
            EXPECT_EQ(text, std::nullopt);
            continue;
        }
        ASSERT_TRUE(text);
        const auto parsed = NextMoveFile::parse(*text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->meta.moveId, id);
        EXPECT_TRUE(NextMoveFile::render(resolvedMove(), m, "Hannah", "Ostrel", writtenAt, *text));
    }
    // A file an earlier writer wrote with the id bare, as its reader read
    // it, is still this move's.
    NextMoveFile::Meta m = meta();
    m.moveId = " mv-1 ";
    std::string earlier = *NextMoveFile::render(resolvedMove(), m, "Hannah", "Ostrel", writtenAt);
    // Bare, the id loses its blanks on reading and comes back as "mv-1", which no longer equals
    // the id in meta; render has to accept the file all the same.
    earlier = platform::text::replaceAll(earlier, "\nmove: \" mv-1 \"\n", "\nmove:  mv-1 \n");
    // Guards the replacement above: had the quoted line not been found, the id would still read
    // with its blanks and the next check would prove nothing.
    ASSERT_EQ(NextMoveFile::parse(earlier)->meta.moveId, "mv-1");
    EXPECT_TRUE(NextMoveFile::render(resolvedMove(), m, "Hannah", "Ostrel", writtenAt, earlier));
    // Only blanks at the ends are forgiven; an id that differs otherwise makes it another move's
    // file.
    m.moveId = "mv-2";
    EXPECT_EQ(NextMoveFile::render(resolvedMove(), m, "Hannah", "Ostrel", writtenAt, earlier), std::nullopt);
}

// Every front-matter value reads back as written (on one line), blanks at
// its ends and quotes around it included: written, read, written again, the
// same file.
TEST(NextMoveFile, RandomValuesReadBackAndWriteTheSameFile) {
    // The fixed seed repeats the same values on every run, so a failing round can be reproduced.
    std::mt19937 random(55);
    const std::vector<std::string> pieces{"Weekly sync", "\"",  "'", ":", "#",  "[",      " ",  "\t",  "\\",
                                          "<!--",        "-->", ",", "x", "\n", "\u00E9", "- ", "\r\n"};
    // Joins zero to four pieces, so empty values turn up too. The pieces are quotes, colons, list
    // dashes, comment marks and line breaks, which the front matter could misread if written bare.
    auto value = [&] {
        std::string out;
        for (size_t i = 0, n = random() % 5; i < n; ++i) out += pieces[random() % pieces.size()];
        return out;
    };
    // Counts the rounds that were really compared, so that the bound at the end fails if too many
    // were skipped over their move id.
    size_t written = 0;
    for (int round = 0; round < 3000; ++round) {
        NextMoveFile::Meta m = meta();
        m.title = value();
        m.meeting = value();
        m.meetingDate = value();
        m.meetingKey = value();
        // The prefix keeps the id from reading back empty, which leaves a change by singleLine as
        // the one ground for refusal.
        m.moveId = "mv-" + value();
        m.commitments = {value(), value()};
        m.due = value();
        m.recipients = {value()};
        const auto text = NextMoveFile::render(resolvedMove(), m, "Hannah", "Ostrel", writtenAt);
        if (EngineRegion::singleLine(m.moveId) != m.moveId) {
            EXPECT_EQ(text, std::nullopt);
            continue;
        }
        ASSERT_TRUE(text);
        const auto parsed = NextMoveFile::parse(*text);
        ASSERT_TRUE(parsed) << *text;
        const auto line = [](const std::string& v) { return EngineRegion::singleLine(v); };
        EXPECT_EQ(parsed->meta.title, line(m.title));
        EXPECT_EQ(parsed->meta.meeting, line(m.meeting));
        EXPECT_EQ(parsed->meta.meetingDate, line(m.meetingDate));
        EXPECT_EQ(parsed->meta.meetingKey, line(m.meetingKey));
        EXPECT_EQ(parsed->meta.moveId, m.moveId);
        EXPECT_EQ(parsed->meta.commitments, (std::vector<std::string>{line(m.commitments[0]), line(m.commitments[1])}));
        // A `due` that flattens to nothing is not compared: its line is left out, so it reads back
        // as no value and not as an empty one.
        if (!line(*m.due).empty()) {
            EXPECT_EQ(parsed->meta.due, line(*m.due));
        }
        EXPECT_EQ(parsed->meta.recipients, std::vector<std::string>{line(m.recipients[0])});
        // Uses the parsed meta and not the original, so a value changed on the way through quoting
        // and reading would show up as a different text.
        const auto again = NextMoveFile::render(resolvedMove(), parsed->meta, "Hannah", "Ostrel", writtenAt, *text);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *text);
        ++written;
    }
    EXPECT_GT(written, 2000u);
}

TEST(NextMoveFile, ParseReadsItsFrontMatterLeniently) {
    const std::string base =
        "---\nsource: Ostrel Next Move\nkind: hold\nstance: suggested\nmove: mv-1234\n"
        "state: done\nupdated: 2026-03-04T12:00:00Z\n";
    // `due:` with nothing after it reads as an empty value, which differs from no `due` line at
    // all. The [] ends its list at once, so the item below is not taken, and a lone dash is an
    // empty item.
    auto parsed =
        NextMoveFile::parse(base + "due: \ncommitments: []\n  - ignored\nrecipients:\n  - \"A: B\"\n  - \n---\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->meta.due, "");
    EXPECT_TRUE(parsed->meta.commitments.empty());
    EXPECT_EQ(parsed->meta.recipients, (std::vector<std::string>{"A: B", ""}));
    // A time with a Z is read as UTC, although the writer itself puts local time there without a
    // zone.
    EXPECT_EQ(parsed->meta.updated, at("2026-03-04T12:00:00Z"));
    EXPECT_EQ(parsed->engineText, "");
    EXPECT_EQ(parsed->writer, std::nullopt);
    EXPECT_EQ(NextMoveFile::parse(base + "---\n")->meta.due, std::nullopt);

    // A list opens only on a line that begins with its key; blanks may
    // follow the colon but not precede the key.
    struct ListCase {
        const char* lines;
        std::vector<std::string> commitments;
        std::vector<std::string> recipients;
    };
    // Where a key does not open its list, the items below it are dropped and the rest of the file
    // still parses. In the third case "Ann" does not end up among the commitments either.
    const ListCase lists[] = {
        {"commitments:\n  - c-1\nrecipients:\n  - Ann\n", {"c-1"}, {"Ann"}},
        {"commitments: \t\n  - c-1\nrecipients:  \n  - Ann\n", {"c-1"}, {"Ann"}},
        {"  commitments:\n  - c-1\n\trecipients:\n  - Ann\n", {}, {}},
        {" recipients:\n  - Ann\n", {}, {}},
        {"commitments:x\n  - c-1\n", {}, {}},
    };
    for (const ListCase& c : lists) {
        const auto withLists = NextMoveFile::parse(base + c.lines + "---\n");
        ASSERT_TRUE(withLists) << c.lines;
        EXPECT_EQ(withLists->meta.commitments, c.commitments) << c.lines;
        EXPECT_EQ(withLists->meta.recipients, c.recipients) << c.lines;
    }

    std::string crlf = base + "---\n";
    // Each replacement moves the line feed one place on, so the search has to step by 2; a step of
    // 1 would find the same line feed again and never end. `at` is a position here and hides the
    // time helper.
    for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.replace(at, 1, "\r\n");
    EXPECT_EQ(NextMoveFile::parse(crlf), NextMoveFile::parse(base + "---\n"));

    // Leniency stops at the fences and the required keys. In turn: empty front matter, keys after
    // an early close, no closing line, an unknown kind, wrong case in stance and in state, no
    // move, an unreadable time, and text before the opening line.
    const std::string refused[] = {
        "---\n---\n",
        "---\n---\nsource: Ostrel Next Move\nkind: hold\nstance: stated\nmove: mv-1\nstate: open\nupdated: "
        "2026-03-04T12:00:00Z\n---\n",
        base, // never closed
        "---\nsource: Ostrel Next Move\nkind: brief\nstance: stated\nmove: mv-1\nstate: open\nupdated: "
        "2026-03-04T12:00:00Z\n---\n",
        "---\nsource: Ostrel Next Move\nkind: hold\nstance: Stated\nmove: mv-1\nstate: open\nupdated: "
        "2026-03-04T12:00:00Z\n---\n",
        "---\nsource: Ostrel Next Move\nkind: hold\nstance: stated\nmove: mv-1\nstate: OPEN\nupdated: "
        "2026-03-04T12:00:00Z\n---\n",
        "---\nsource: Ostrel Next Move\nkind: hold\nstance: stated\nstate: open\nupdated: 2026-03-04T12:00:00Z\n---\n",
        "---\nsource: Ostrel Next Move\nkind: hold\nstance: stated\nmove: mv-1\nstate: open\nupdated: soon\n---\n",
        "source: Ostrel Next Move\n---\nkind: hold\n---\n",
    };
    for (const std::string& text : refused) EXPECT_EQ(NextMoveFile::parse(text), std::nullopt) << text;
}

TEST(NextMoveFile, AnchorsAreReadFromTheRegionOnly) {
    const std::string file = newFile();
    const size_t close = file.find("<!-- /ostrel:engine -->");
    std::string edited = file;
    // These two anchors go in just before the closing marker and count, while the one appended to
    // the end of the file does not: one from the new file plus two makes three.
    edited.insert(
        close, "<!-- ostrel:said source=\"m-2\" turns=\"a, ,b,\" -->\n<!-- ostrel:said source=\"\" turns=\"\" -->\n");
    edited += "<!-- ostrel:said source=\"m-9\" turns=\"z\" -->\n";
    const auto parsed = NextMoveFile::parse(edited);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->cited.size(), 3u);
    // Blank entries in the turn list are skipped, so "a, ,b," gives a and b. An anchor with
    // nothing in it still counts as a citation.
    EXPECT_EQ(parsed->cited[1], (NextMoveFile::Cited{"m-2", {"a", "b"}}));
    EXPECT_EQ(parsed->cited[2], (NextMoveFile::Cited{"", {}}));
}

TEST(NextMoveFile, RewriteKeepsEverythingOutsideTheRegion) {
    std::string user = newFile();
    // Puts a paragraph between the front matter and the region, the one stretch above the markers
    // that render has to keep.
    user.insert(user.find("\n<!-- ostrel:engine"), "\nA paragraph of mine.\n");
    user += "- done: mv-0000abcd on 2026-03-05\nMy own words.\n";
    NextMoveFile::Meta later = meta();
    later.state = NextMoveFile::State::done;
    later.title = "New title";
    const platform::Instant when = at("2026-03-09T08:00:00Z");
    const auto rewritten = NextMoveFile::render(resolvedMove(), later, "Hannah", "Ostrel", when, user);
    ASSERT_TRUE(rewritten);
    const std::string front = NextMoveFile::frontmatter(later);
    const std::string oldFront = NextMoveFile::frontmatter(meta());
    const size_t regionAt = user.find("<!-- ostrel:engine");
    const size_t closeAt = user.find("<!-- /ostrel:engine -->");
    // Built piece by piece: new front matter, the user's text from the end of the old front matter
    // to the opening marker, a new region, then the old file from its closing marker on. The old
    // front matter's length can serve as the offset because the paragraph was inserted after it.
    const std::string expected = front + user.substr(oldFront.size(), regionAt - oldFront.size()) +
                                 EngineRegion::openMarker("Ostrel", when, 1) + "\n" +
                                 NextMoveFile::regionContent(resolvedMove(), "Hannah") + user.substr(closeAt);
    EXPECT_EQ(*rewritten, expected);
    EXPECT_EQ(NextMoveFile::parse(*rewritten)->effectiveState(), NextMoveFile::State::done);

    std::string crlf = user;
    for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.replace(at, 1, "\r\n");
    // Line endings are normalized over the whole file, the user's parts included, so both inputs
    // give the same text.
    EXPECT_EQ(NextMoveFile::render(resolvedMove(), later, "Hannah", "Ostrel", when, crlf), rewritten);

    // Text before the region without a front matter is kept under the new one.
    const std::string loose = "Loose text\n<!-- ostrel:engine v1 by=\"x\" -->\nold\n<!-- /ostrel:engine -->\ntail";
    // A blank line separates the new front matter from the kept text. The old marker has no time
    // and names another writer, yet its region is replaced like any other.
    EXPECT_EQ(*NextMoveFile::render(resolvedMove(), later, "Hannah", "Ostrel", when, loose),
              front + "\nLoose text\n" + EngineRegion::openMarker("Ostrel", when, 1) + "\n" +
                  NextMoveFile::regionContent(resolvedMove(), "Hannah") + "<!-- /ostrel:engine -->\ntail");
}

TEST(NextMoveFile, RenderRefusesBrokenMarkersAndOtherMovesFiles) {
    const std::string file = newFile();
    // An existing text of blanks alone counts as no file and gives the same result as a new one.
    EXPECT_EQ(NextMoveFile::render(resolvedMove(), meta(), "H", "O", writtenAt, std::string(" \n\n")),
              NextMoveFile::render(resolvedMove(), meta(), "H", "O", writtenAt));
    std::string noClose = file;
    // 23 is the length of the closing marker.
    noClose.erase(noClose.find("<!-- /ostrel:engine -->"), 23);
    std::string twoOpen = file + "<!-- ostrel:engine v1 by=\"x\" -->\n";
    // Without exactly one marker pair the bounds of the region are unknown, so render returns
    // nothing and the user's text stays as it was.
    for (const std::string& broken : {noClose, twoOpen, std::string("no markers at all")})
        EXPECT_EQ(NextMoveFile::render(resolvedMove(), meta(), "H", "O", writtenAt, broken), std::nullopt);

    std::string other = file;
    // 17 is the length of the line being replaced, "move: " with its 6 characters plus the 11 of
    // the id.
    other.replace(other.find("move: mv-0000abcd"), 17, "move: mv-ffff0000");
    EXPECT_EQ(NextMoveFile::render(resolvedMove(), meta(), "H", "O", writtenAt, other), std::nullopt);
    std::string unnamed = file;
    // An empty id names no other move, so render takes the file over, even though parse would
    // refuse it.
    unnamed.replace(unnamed.find("move: mv-0000abcd"), 17, "move: ");
    EXPECT_TRUE(NextMoveFile::render(resolvedMove(), meta(), "H", "O", writtenAt, unnamed));
}

TEST(NextMoveFile, ValuesCannotBreakTheFile) {
    ResolvedMove move = resolvedMove();
    // The line text holds both markers, the label repeats the name of the user's section, and the
    // title tries to close the front matter and set another move id. None of them may change how
    // the file is read.
    move.blocks[0].lines[0].text = "Text <!-- /ostrel:engine --> and <!-- ostrel:engine v1 by=\"y\" -->";
    move.blocks[0].label = "Corrections";
    NextMoveFile::Meta m = meta();
    m.title = "Recap\n---\nmove: mv-evil";
    const std::string writer = "Ost\"rel";
    std::string file = *NextMoveFile::render(move, m, std::nullopt, writer, writtenAt);
    // The new file ends with the Corrections heading, so the appended line falls under it.
    file += "- discard: mv-0000abcd\n";
    // A double quote would end the `by` value early, so it is written as a single one, and parse
    // returns the changed name.
    EXPECT_NE(file.find("by=\"Ost'rel\""), std::string::npos);
    const auto parsed = NextMoveFile::parse(file);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->meta.moveId, "mv-0000abcd");
    EXPECT_EQ(parsed->writer, "Ost'rel");
    // Exactly one correction is found, so the block labelled Corrections inside the region is not
    // mistaken for the user's section.
    EXPECT_EQ(parsed->corrections, std::vector<MoveCorrection>{MoveCorrection::discard("mv-0000abcd")});
    // Meta still says open; the user's correction outranks it.
    EXPECT_EQ(parsed->effectiveState(), NextMoveFile::State::discarded);
    // And the file can be rewritten again.
    EXPECT_TRUE(NextMoveFile::render(move, m, std::nullopt, writer, writtenAt, file));
}

TEST(NextMoveFile, NamesStatesAndDeclaration) {
    EXPECT_EQ(NextMoveFile::fileName("2026-03-04", NextMoveFile::slug("Send: the Recap!")),
              "2026-03-04-send-the-recap.md");
    // Only a real calendar day gets into the name. "../../x" would lead out of the folder, and
    // 2026-02-30 has the right shape but does not exist, so both become "undated".
    EXPECT_EQ(NextMoveFile::fileName("../../x", "send-recap"), "undated-send-recap.md");
    EXPECT_EQ(NextMoveFile::fileName("2026-02-30", "send-recap"), "undated-send-recap.md");

    MoveState state;
    EXPECT_EQ(NextMoveFile::fromMoveState(state), NextMoveFile::State::open);
    state.obligation = Obligation::done;
    EXPECT_EQ(NextMoveFile::fromMoveState(state), NextMoveFile::State::done);
    // The obligation is still done at this point, so this shows that a dismissal outranks it.
    state.dismissed = true;
    EXPECT_EQ(NextMoveFile::fromMoveState(state), NextMoveFile::State::discarded);
    EXPECT_EQ(allNextMoveFileStates().size(), 3u);
    EXPECT_EQ(nextMoveFileStateFromRawValue("Done"), std::nullopt);

    // The opening fence and the source line are enough, with no closed front matter needed. The
    // fence must be the first line and the value must match in full, so one extra letter is
    // refused.
    EXPECT_TRUE(NextMoveFile::declares("---\r\nsource: Ostrel Next Move\r\n"));
    EXPECT_FALSE(NextMoveFile::declares("---\nsource: Ostrel Next Moves\n"));
    EXPECT_FALSE(NextMoveFile::declares("x\n---\nsource: Ostrel Next Move\n"));
}

} // namespace
} // namespace ostrel
