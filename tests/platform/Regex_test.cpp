// Tests of the regular expressions: group ranges in UTF-16 and bytes after
// non-BMP text, absent groups, all matches, replacement templates, options
// and the error for a pattern that does not compile.
#include "OstrelPlatform/Regex.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ostrel::platform::Regex;
using ostrel::platform::RegexError;
using ostrel::platform::RegexMatch;
using ostrel::platform::TextRange;

// Ranges are location and length. Before "10:30" stand the emoji, a space, "café", a space, "at"
// and a space: 2+1+4+1+2+1 = 11 units, but 4+1+5+1+2+1 = 14 bytes.
TEST(Regex, GroupRangesCountUTF16UnitsAfterAnEmoji) {
    Regex re("(\\d+):(\\d+)");
    const std::string subject = "\xF0\x9F\x98\x80 caf\xC3\xA9 at 10:30"; // 😀 is 2 units, 4 bytes; é 1 unit, 2 bytes
    std::optional<RegexMatch> m = re.firstMatch(subject);
    ASSERT_TRUE(m.has_value());
    // Group 0 is the whole match, followed by the two captures. The check is fatal because the
    // lines below index into the groups.
    ASSERT_EQ(m->groups.size(), 3u);
    EXPECT_EQ(m->text(), "10:30");
    EXPECT_EQ(m->groups[0]->utf16, (TextRange{11, 5}));
    EXPECT_EQ(m->groups[0]->bytes, (TextRange{14, 5}));
    EXPECT_EQ(m->groups[1]->utf16, (TextRange{11, 2}));
    EXPECT_EQ(m->groups[2]->utf16, (TextRange{14, 2}));
    EXPECT_EQ(m->groups[2]->bytes, (TextRange{17, 2}));
    EXPECT_EQ(m->group(2), "30");

    // A match of the emoji itself spans both of its surrogates.
    Regex any("\\p{Extended_Pictographic}");
    std::optional<RegexMatch> e = any.firstMatch("ab\xF0\x9F\x98\x80");
    ASSERT_TRUE(e.has_value());
    // The two ASCII letters count the same both ways, so only the lengths differ.
    EXPECT_EQ(e->groups[0]->utf16, (TextRange{2, 2}));
    EXPECT_EQ(e->groups[0]->bytes, (TextRange{2, 4}));
    EXPECT_EQ(e->text(), "\xF0\x9F\x98\x80");
}

TEST(Regex, NestedAndLookBehindGroupsMapToTheirOwnBytes) {
    // Groups that start before the match (in a look-behind) or inside an
    // earlier group still get their own byte ranges, match after match.
    Regex re("(?<=(\\p{So}))(x(y))");
    // The literal is split before "a" because a hex escape takes every hex digit that follows, and
    // "a" is one.
    const std::string subject =
        "\xF0\x9F\x98\x80"
        "a\xF0\x9F\x98\x80xy \xE2\x9C\x85xy"; // 😀a😀xy ✅xy
    std::vector<RegexMatch> all = re.allMatches(subject);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].groups[0]->utf16, (TextRange{5, 2}));
    EXPECT_EQ(all[0].groups[0]->bytes, (TextRange{9, 2}));
    // Group 1 starts at unit 3, before group 0 at unit 5. Turning units into bytes in one forward
    // walk over the groups would therefore go wrong here.
    EXPECT_EQ(all[0].groups[1]->utf16, (TextRange{3, 2}));
    EXPECT_EQ(all[0].groups[1]->bytes, (TextRange{5, 4}));
    EXPECT_EQ(all[0].groups[3]->bytes, (TextRange{10, 1}));
    EXPECT_EQ(all[1].groups[1]->text, "\xE2\x9C\x85");
    // U+2705 is one unit but three bytes. Before it come 4+1+4+2+1 = 12 bytes, and "xy" follows at
    // 15.
    EXPECT_EQ(all[1].groups[1]->bytes, (TextRange{12, 3}));
    EXPECT_EQ(all[1].groups[2]->bytes, (TextRange{15, 2}));
    EXPECT_EQ(all[1].groups[3]->text, "y");
}

TEST(Regex, AGroupThatTookNoPartIsAbsent) {
    // On "xb" the second alternative matches: group 1 belongs to the other branch and the optional
    // group 3 finds no "c". The list still has an entry for each group of the pattern, so its size
    // is 4.
    Regex re("(a)|(b)(c)?");
    std::optional<RegexMatch> m = re.firstMatch("xb");
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->groups.size(), 4u);
    EXPECT_FALSE(m->has(1));
    EXPECT_TRUE(m->has(2));
    EXPECT_FALSE(m->has(3));
    EXPECT_FALSE(m->has(9));
    // group() gives "" for an absent group, for an index past the last one and for an empty
    // capture alike; only has() tells an absent group from an empty one.
    EXPECT_EQ(m->group(1), "");
    EXPECT_EQ(m->group(9), "");
    // An empty group that did take part is present, with an empty range.
    std::optional<RegexMatch> empty = Regex("x(y*)").firstMatch("ax");
    ASSERT_TRUE(empty.has_value());
    ASSERT_TRUE(empty->has(1));
    // "x" sits at 1, so the empty capture lies just after it, at the end of the subject.
    EXPECT_EQ(empty->groups[1]->utf16, (TextRange{2, 0}));
}

TEST(Regex, AllMatchesAreNonOverlappingLeftToRight) {
    Regex re("aa");
    // The search goes on from the end of the last match: 0 to 2, then 2 to 4, and the fifth "a"
    // has no partner.
    std::vector<RegexMatch> all = re.allMatches("aaaaa");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].groups[0]->utf16, (TextRange{0, 2}));
    EXPECT_EQ(all[1].groups[0]->utf16, (TextRange{2, 2}));

    // Byte ranges stay right across several non-BMP characters.
    std::vector<RegexMatch> words = Regex("\\w+").allMatches(
        "\xF0\x9F\x98\x80"
        "one \xF0\x9F\x98\x80\xF0\x9F\x98\x80 two");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].groups[0]->utf16, (TextRange{2, 3}));
    // Units before "two": 2+3+1+4+1 = 11. In bytes the three emoji take 12, which makes 17.
    EXPECT_EQ(words[1].groups[0]->utf16, (TextRange{11, 3}));
    EXPECT_EQ(words[1].groups[0]->bytes, (TextRange{17, 3}));
    EXPECT_EQ(words[1].text(), "two");

    // An empty match moves on by one code point, never splitting a surrogate pair.
    std::vector<RegexMatch> empties = Regex("x*").allMatches(
        "\xF0\x9F\x98\x80"
        "a");
    std::vector<size_t> starts;
    for (const RegexMatch& m : empties) starts.push_back(m.groups[0]->utf16.location);
    // The empty matches lie before the emoji, after it, and at the very end; 1 would be the middle
    // of the surrogate pair.
    EXPECT_EQ(starts, (std::vector<size_t>{0, 2, 3}));

    EXPECT_TRUE(re.allMatches("abc").empty());
}

TEST(Regex, FirstMatchFromAnOffset) {
    Regex re("\\d");
    // The offset only sets where the search begins, so the "1" is passed over. The range found
    // still counts from the start of the subject: 1 + 2 = 3.
    std::optional<RegexMatch> m = re.firstMatch(
        "1\xF0\x9F\x98\x80"
        "2",
        1);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->text(), "2");
    EXPECT_EQ(m->groups[0]->utf16, (TextRange{3, 1}));
    // An offset at the end or beyond it is allowed and finds nothing here, so callers need not
    // check it first.
    EXPECT_FALSE(re.firstMatch("12", 2).has_value());
    EXPECT_FALSE(re.firstMatch("12", 99).has_value());
}

TEST(Regex, ReplaceWithTemplates) {
    Regex re("(\\w+)@(\\w+)");
    EXPECT_EQ(re.replaceFirst("a@b c@d", "$2 at $1"), "b at a c@d");
    EXPECT_EQ(re.replaceAll("a@b c@d", "$2 at $1"), "b at a d at c");
    // The template is \$1 once C++ has read the literal; the backslash makes the dollar sign plain
    // text.
    EXPECT_EQ(re.replaceAll("a@b", "\\$1"), "$1");
    EXPECT_EQ(re.replaceAll("none here", "$1"), "none here");
    // Each run of white space becomes one space, and the multi-byte characters on either side must
    // come through whole.
    EXPECT_EQ(Regex("\\s+").replaceAll("\xC3\xA9  \xF0\x9F\x98\x80\t\tx", " "), "\xC3\xA9 \xF0\x9F\x98\x80 x");
    // A template naming a group the pattern lacks is an error, not silent output.
    EXPECT_THROW(re.replaceAll("a@b", "$7"), RegexError);
}

TEST(Regex, Options) {
    // É against é shows that caseless matching goes beyond ASCII, and that it is off by default.
    EXPECT_FALSE(Regex("caf\xC3\xA9").matchesAnywhere("CAF\xC3\x89"));
    Regex::Options caseless;
    caseless.caseInsensitive = true;
    EXPECT_TRUE(Regex("caf\xC3\xA9", caseless).matchesAnywhere("Le CAF\xC3\x89"));
    EXPECT_TRUE(Regex("\\bi'll\\b", caseless).matchesAnywhere("Fine, I'LL do it"));

    EXPECT_FALSE(Regex("a.b").matchesAnywhere("a\nb"));
    Regex::Options dotAll;
    dotAll.dotAll = true;
    EXPECT_TRUE(Regex("a.b", dotAll).matchesAnywhere("a\nb"));

    EXPECT_FALSE(Regex("^b$").matchesAnywhere("a\nb\nc"));
    Regex::Options multiline;
    multiline.multiline = true;
    EXPECT_TRUE(Regex("^b$", multiline).matchesAnywhere("a\nb\nc"));

    // matchesWhole wants the match to cover the entire subject, so "123a" fails although it
    // contains digits that match.
    EXPECT_TRUE(Regex("\\d+").matchesWhole("123"));
    EXPECT_FALSE(Regex("\\d+").matchesWhole("123a"));
    EXPECT_TRUE(Regex("(?!not)\\w+").matchesAnywhere("word")); // look-aheads work
}

TEST(Regex, InvalidPatternThrowsWithThePattern) {
    // In order: an open group, a reversed range, a quantifier with nothing to repeat, a minimum
    // above the maximum, and a lone backslash.
    const char* bad[] = {"(unclosed", "[z-a]", "*lead", "a{2,1}", "\\"};
    for (const char* pattern : bad) {
        try {
            Regex re(pattern);
            // Reached only when the constructor did not throw. It does not end the test, so the
            // remaining patterns are still tried.
            ADD_FAILURE() << "compiled: " << pattern;
        } catch (const RegexError& e) {
            EXPECT_EQ(e.pattern, pattern);
            EXPECT_NE(std::string(e.what()).find(pattern), std::string::npos);
        }
    }
}

TEST(Regex, OneCompiledPatternServesManyThreadsAndMoves) {
    // Static, so the lambdas can use it without capturing it, and const, so only const calls are
    // made from the threads.
    static const Regex shared("(\\w+)=(\\d+)");
    std::vector<std::thread> threads;
    // Sized before the first thread starts and never resized after, because the threads hold a
    // reference to it. Each writes only its own element, which needs no lock.
    std::vector<size_t> counts(4, 0);
    for (size_t t = 0; t < counts.size(); ++t) {
        threads.emplace_back([t, &counts] {
            for (int i = 0; i < 200; ++i) counts[t] += shared.allMatches("a=1 b=2 \xF0\x9F\x98\x80 c=3").size();
        });
    }
    // The counts may be read only after the joins; each is 200 rounds of 3 matches, 600. A thread
    // destroyed unjoined would also end the process.
    for (std::thread& th : threads) th.join();
    for (size_t c : counts) EXPECT_EQ(c, 600u);

    Regex moved = Regex("x+");
    Regex target("y");
    // The assignment has to replace both the pattern text and the compiled form of "y", so both
    // are checked.
    target = std::move(moved);
    EXPECT_EQ(target.pattern(), "x+");
    EXPECT_TRUE(target.matchesWhole("xxx"));
}

} // namespace
