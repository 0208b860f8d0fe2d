// Tests of the engine region markers: finding the one region, reading the
// open line, building and rewriting files, and that no value can forge a marker.
#include "OstrelMemoryKit/Foundations/EngineRegion.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Time.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using testing::at;

// Has the exact shape openMarker writes: by, at, sources, one space between them. Most tests build
// their files around it, so changing it also changes the values ParseOpenLine expects (writer
// Ostrel, count 3).
const std::string kOpen = "<!-- ostrel:engine v1 by=\"Ostrel\" at=\"2026-03-04T15:30:00Z\" sources=\"3\" -->";

TEST(EngineRegionTest, OpenMarkerAndCloseMarker) {
    // Double quotes in the writer's name become single quotes, since a double quote would end the
    // by value early.
    EXPECT_EQ(EngineRegion::openMarker("Ann \"A\" Lee", at("2026-03-04T15:30:00Z"), 3),
              "<!-- ostrel:engine v1 by=\"Ann 'A' Lee\" at=\"2026-03-04T15:30:00Z\" sources=\"3\" -->");
    // The instant lies 0.75 seconds past 15:30:00, and the fraction is cut off rather than rounded
    // up. A negative count is written as given, not clamped to zero.
    EXPECT_EQ(EngineRegion::openMarker("Ostrel", platform::Instant{1772638200.75}, -2),
              "<!-- ostrel:engine v1 by=\"Ostrel\" at=\"2026-03-04T15:30:00Z\" sources=\"-2\" -->");
    EXPECT_EQ(EngineRegion::closeMarker, "<!-- /ostrel:engine -->");
}

TEST(EngineRegionTest, ParseFindsTheOneRegion) {
    const std::string file = "---\ntitle: A\n---\n" + kOpen + "\n- one\n- two\n<!-- /ostrel:engine -->\n\n## Mine\n";
    const auto parsed = EngineRegion::parse(file);
    // ASSERT rather than EXPECT, because the lines below dereference the optional and must not run
    // when it is empty.
    ASSERT_TRUE(parsed);
    // The line feeds show where the cuts fall: `before` keeps the one ahead of the open line,
    // openLine carries none, content keeps its last one, and `after` starts with the one that ends
    // the close line.
    EXPECT_EQ(parsed->before, "---\ntitle: A\n---\n");
    EXPECT_EQ(parsed->openLine, kOpen);
    EXPECT_EQ(parsed->content, "- one\n- two\n");
    EXPECT_EQ(parsed->after, "\n\n## Mine\n");

    // CR LF parses like LF.
    std::string crlf;
    for (const char c : file) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // Comparing the whole result shows that the carriage returns are gone from all parts of it,
    // not merely accepted as line ends.
    EXPECT_EQ(EngineRegion::parse(crlf), parsed);

    // The prefix may stand mid-line; the text in front ends `before`.
    const auto midLine = EngineRegion::parse("note: " + kOpen + "\nx\n<!-- /ostrel:engine -->");
    ASSERT_TRUE(midLine);
    EXPECT_EQ(midLine->before, "note: ");
    EXPECT_EQ(midLine->content, "x\n");
    // The close marker may be the very end of the file; `after` is then empty.
    EXPECT_EQ(midLine->after, "");
}

TEST(EngineRegionTest, ParseRefusesAmbiguousOrBrokenRegions) {
    const std::string close = "<!-- /ostrel:engine -->";
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text breaks a rule that makes the region certain: one open prefix and one close marker
    // in the whole file, the close on a later line than the open, and an open line of version 1
    // ending in -->. The user's notes count too, so a quoted prefix below a good region is enough
    // for a refusal.
    const Case cases[] = {
        {"two prefixes", kOpen + "\n" + kOpen + "\nx\n" + close + "\n"},
        {"a prefix quoted in the user's notes", kOpen + "\nx\n" + close + "\nsee `<!-- ostrel:engine v1 ` here\n"},
        {"two close markers", kOpen + "\nx\n" + close + "\n" + close + "\n"},
        {"close marker above the open line", close + "\n" + kOpen + "\nx\n"},
        {"no close marker", kOpen + "\nx\n"},
        {"file ends on the open line", "x\n" + kOpen},
        {"open line not ending with -->", "<!-- ostrel:engine v1 by=\"A\"\nx\n" + close},
        {"version 2", "<!-- ostrel:engine v2 by=\"A\" -->\nx\n" + close},
        {"close marker on the open line", kOpen + " " + close + "\nx\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) EXPECT_FALSE(EngineRegion::parse(c.text)) << c.name;
}

TEST(EngineRegionTest, ParseOpenLine) {
    using OpenLine = EngineRegion::OpenLine;
    const auto t = at("2026-03-04T15:30:00Z");
    struct Case {
        const char* name;
        std::string line;
        std::optional<OpenLine> expected;
    };
    // Only `by` is required: without it the whole line is refused. A bad or absent `at` leaves the
    // time empty, and bad or absent `sources` give 0, while the writer is still returned. In the
    // glued case the name read is xby, so there is no `by`. Blanks around the comment and unknown
    // attributes are ignored, but other text after --> is not.
    const Case cases[] = {
        {"written form", kOpen, OpenLine{"Ostrel", t, 3}},
        {"round trip of single quotes", EngineRegion::openMarker("Ann \"A\"", t, 1), OpenLine{"Ann 'A'", t, 1}},
        {"by only", "<!-- ostrel:engine v1 by=\"A\" -->", OpenLine{"A", std::nullopt, 0}},
        {"sources of letters", "<!-- ostrel:engine v1 by=\"A\" sources=\"abc\" -->", OpenLine{"A", std::nullopt, 0}},
        {"sources empty", "<!-- ostrel:engine v1 by=\"A\" sources=\"\" -->", OpenLine{"A", std::nullopt, 0}},
        {"sources minus two", "<!-- ostrel:engine v1 by=\"A\" sources=\"-2\" -->", OpenLine{"A", std::nullopt, -2}},
        {"last by wins", "<!-- ostrel:engine v1 by=\"A\" by=\"B\" -->", OpenLine{"B", std::nullopt, 0}},
        {"spacing, order, extras",
         "\t <!-- ostrel:engine v1   sources=\"4\"  x=\"y\" at=\"2026-03-04T15:30:00Z\" by=\"A\"   -->  ",
         OpenLine{"A", t, 4}},
        {"name glued to text", "<!-- ostrel:engine v1 xby=\"A\" -->", std::nullopt},
        {"fractional seconds", "<!-- ostrel:engine v1 by=\"A\" at=\"2026-03-04T15:30:00.5Z\" -->",
         OpenLine{"A", std::nullopt, 0}},
        {"no by", "<!-- ostrel:engine v1 at=\"2026-03-04T15:30:00Z\" -->", std::nullopt},
        {"no attributes", "<!-- ostrel:engine v1 -->", std::nullopt},
        {"version 2", "<!-- ostrel:engine v2 by=\"A\" -->", std::nullopt},
        {"text after -->", "<!-- ostrel:engine v1 by=\"A\" --> x", std::nullopt},
        {"just the prefix", "<!-- ostrel:engine v1 ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(EngineRegion::parseOpenLine(c.line), c.expected) << c.name;
}

TEST(EngineRegionTest, ComposeThenParse) {
    // The first and third arguments lack a final line feed, and compose adds it so that each
    // marker starts its own line.
    const std::string composed =
        EngineRegion::compose("---\nsource: Ostrel Memory\n---", kOpen, "- a\n- b", "\n## Corrections\n");
    EXPECT_EQ(composed,
              "---\nsource: Ostrel Memory\n---\n" + kOpen + "\n- a\n- b\n<!-- /ostrel:engine -->\n\n## Corrections\n");
    const auto parsed = EngineRegion::parse(composed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->before, "---\nsource: Ostrel Memory\n---\n");
    EXPECT_EQ(parsed->openLine, kOpen);
    EXPECT_EQ(parsed->content, "- a\n- b\n");
    // The first line feed is the one compose puts after the close marker, the second comes from
    // the argument. A parsed `after` is therefore not the string compose was given.
    EXPECT_EQ(parsed->after, "\n\n## Corrections\n");
    // Content that already ends with a line feed gets no second one.
    EXPECT_EQ(EngineRegion::parse(EngineRegion::compose("f", kOpen, "x\n", ""))->content, "x\n");
    // Empty content still gets its line feed, which leaves one blank line between the markers.
    EXPECT_EQ(EngineRegion::parse(EngineRegion::compose("f", kOpen, "", ""))->content, "\n");
}

TEST(EngineRegionTest, ReplaceKeepsTheUsersText) {
    const std::string file =
        "---\r\ntitle: A\r\n---\r\n" + kOpen + "\r\nold\r\n<!-- /ostrel:engine -->\r\n\r\nmine \r\n";
    const std::string open2 = EngineRegion::openMarker("B", at("2027-01-02T03:04:05Z"), 9);
    // Line ends become LF in the user's text as well, but other characters stay, such as the space
    // after "mine". The text below the region gains no extra line feed, unlike with compose.
    EXPECT_EQ(EngineRegion::replace(file, open2, "new"),
              "---\ntitle: A\n---\n" + open2 + "\nnew\n<!-- /ostrel:engine -->\n\nmine \n");
    // Without a region there is no place to write, so the result is empty rather than a file with
    // a region added.
    EXPECT_FALSE(EngineRegion::replace("no region here\n", open2, "new"));
}

TEST(EngineRegionTest, NoValueForgesAMarker) {
    struct Case {
        const char* name;
        std::string value;
        std::string line;
        std::string attribute;
    };
    // The columns are the input, what singleLine gives and what attributeValue gives. A break
    // becomes a space instead of vanishing: dropping it from "<!\n--" would join the halves into a
    // comment opener. attributeValue goes further, swapping double quotes for single ones and
    // splitting -->, which singleLine leaves alone.
    const Case cases[] = {
        {"plain", "Ann Lee", "Ann Lee", "Ann Lee"},
        {"LF", "a\nb", "a b", "a b"},
        {"CR LF counts once", "a\r\nb", "a b", "a b"},
        {"CR, VT, FF", "a\rb\vc\fd", "a b c d", "a b c d"},
        {"Unicode line breaks", "a\u0085b\u2028c\u2029d", "a b c d", "a b c d"},
        {"comment openers", "<!--<!--", "<! --<! --", "<! --<! --"},
        {"a broken-up opener", "<!\n--", "<! --", "<! --"},
        {"quotes and closers", "say \"hi\" -->", "say \"hi\" -->", "say 'hi' -- >"},
        {"dash runs", "--->", "--->", "--- >"},
        {"other text kept", "é · ✓", "é · ✓", "é · ✓"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EngineRegion::singleLine(c.value), c.line) << c.name;
        EXPECT_EQ(EngineRegion::attributeValue(c.value), c.attribute) << c.name;
    }

    // A writer name holding a line break, the open prefix and the close line
    // stays one line, and the file built around it still parses.
    const std::string hostile = "Eve\n<!-- ostrel:engine v1 by=\"x\" -->\n<!-- /ostrel:engine -->";
    const std::string open = EngineRegion::openMarker(hostile, at("2026-03-04T15:30:00Z"), 1);
    EXPECT_EQ(open.find('\n'), std::string::npos);
    const auto read = EngineRegion::parseOpenLine(open);
    ASSERT_TRUE(read);
    // Both line feeds became spaces, each <!-- became <! --, each --> became -- > and the double
    // quotes became single. No marker is left inside the value, and the attributes after it still
    // read correctly.
    EXPECT_EQ(read->by, "Eve <! -- ostrel:engine v1 by='x' -- > <! -- /ostrel:engine -- >");
    EXPECT_EQ(read->sources, 1);

    // Content quoting both markers parses too, through compose and replace,
    // and other comments in the content are left alone.
    const std::string quoting = "see <!-- ostrel:engine v1 by=\"x\" -->\nand <!-- /ostrel:engine -->\n<!-- keep -->\n";
    const std::string composed = EngineRegion::compose("---", open, quoting, "");
    const auto parsed = EngineRegion::parse(composed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->openLine, open);
    // In content only the <!-- of the two engine markers is split; their quotes and --> stay as
    // typed.
    EXPECT_EQ(parsed->content,
              "see <! -- ostrel:engine v1 by=\"x\" -->\nand <! -- /ostrel:engine -->\n<!-- keep -->\n");
    const auto replaced = EngineRegion::replace(composed, kOpen, quoting);
    ASSERT_TRUE(replaced);
    // replace gets the raw quoting text, so it must split the markers itself. Otherwise the new
    // file would hold two open prefixes and parse would refuse it.
    EXPECT_EQ(EngineRegion::parse(*replaced)->content, parsed->content);
}

// The attributes as the pattern reads them: the reading the one-pass scan
// must give.
std::map<std::string, std::string> patternAttributes(std::string_view inner) {
    static const platform::Regex pattern(R"re(([a-z]+)="([^"]*)")re");
    std::map<std::string, std::string> table;
    // Assigning through operator[] overwrites an earlier value, so the last pair of a name wins.
    for (const platform::RegexMatch& match : pattern.allMatches(inner)) table[match.group(1)] = match.group(2);
    return table;
}

TEST(EngineRegionTest, AttributesReadAsThePatternReadsThemInOnePass) {
    // In the non-letter case, Xy="b" gives y because X is no lowercase letter, then x-y="c" gives
    // y again and overwrites it with c. In the case of a pair inside a value, the value runs to
    // the next quote, so `at=` is part of it and starts no pair.
    const struct {
        const char* name;
        std::string inner;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"plain", R"(by="Ostrel" at="2026-03-04T15:30:00Z")", {{"by", "Ostrel"}, {"at", "2026-03-04T15:30:00Z"}}},
        {"later pair wins", R"(by="a" by="b")", {{"by", "b"}}},
        {"name ends at a non-letter", R"(xby="a" Xy="b" x-y="c")", {{"xby", "a"}, {"y", "c"}}},
        {"a pair inside a value", R"(by="a at=" z="q")", {{"by", "a at="}, {"z", "q"}}},
        {"unclosed value", R"(by="a" at="open)", {{"by", "a"}}},
        {"letters without a pair", std::string(80000, 'a') + R"( by="x")", {{"by", "x"}}},
        {"a long name", std::string(80000, 'b') + R"(="v")", {{std::string(80000, 'b'), "v"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EngineRegion::attributes(c.inner), c.expected) << c.name;
        // The 80000-letter texts are checked only against the written result. A backtracking
        // pattern can rescan such a run from each of its letters, billions of steps in all.
        if (c.inner.size() < 1000) {
            EXPECT_EQ(EngineRegion::attributes(c.inner), patternAttributes(c.inner)) << c.name;
        }
    }

    // Random inner texts of the pieces the pattern cares about: 0 differences.
    std::mt19937 random(50);
    // The joined =" piece makes complete pairs likelier: by, =", a, " in a row spell by="a".
    // Others, such as Z, - and é, cut a name short.
    const std::vector<std::string> pieces{"a", "by",     "=",  "\"", "=\"", " ",  "Z",
                                          "-", "\u00E9", "\n", "\t", "\\",  "-->"};
    size_t differences = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string inner;
        // Takes 0 to 11 pieces, so the empty text is tried too.
        for (size_t i = 0, n = random() % 12; i < n; ++i) inner += pieces[random() % pieces.size()];
        if (EngineRegion::attributes(inner) != patternAttributes(inner)) {
            // Only the first three differing texts are printed, while the loop goes on counting
            // the rest.
            if (++differences <= 3) ADD_FAILURE() << ::testing::PrintToString(inner);
        }
    }
    EXPECT_EQ(differences, 0u);
}

} // namespace
} // namespace ostrel
