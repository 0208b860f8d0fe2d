// Tests of word normalisation and turn identifiers: forms, parsing, and
// locating stored ids after turns moved, changed or disappeared.
#include "OstrelMarkdownKit/TurnIdentity.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "OstrelPlatform/Text.h"

namespace {

using ostrel::TranscriptTurnID;
using ostrel::TextNormalize::words;
using Match = ostrel::TranscriptTurnID::Match;
using Turn = ostrel::TranscriptDocument::Turn;

// One speaker for all turns is enough, because only a turn's text and its place in the list decide
// its identifier.
std::vector<Turn> turnsOf(const std::vector<std::string>& texts) {
    std::vector<Turn> turns;
    for (const std::string& text : texts) turns.push_back(Turn{"Ana", text});
    return turns;
}

// Text is lower-cased, and each run of characters that are neither letters, digits nor marks
// becomes one blank, with none at either end. "It's 3:00" becomes "it s 3 00". Text of punctuation
// only becomes empty, which is why such turns share the hash of the empty text.
TEST(TextNormalize, Words) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"Hello, World! It's 3:00", "hello world it s 3 00"},
        {"  Tabs\tand\nlines\r\n  ", "tabs and lines"},
        {"ÄÖÜ straße Ǆ", "äöü straße ǆ"},
        {"café naïve", "café naïve"},
        {"e\u0301 mark stays", "e\u0301 mark stays"},
        {"½ ² ٣", "½ ² ٣"},
        {"a\u00a0b\u2003c", "a b c"},
        {"—!?…", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(words(c.input), c.expected) << c.input;
}

// The code-point pass every text once took, kept to check the byte pass
// plain ASCII takes now.
std::string wordsByCodePoints(std::string_view input) {
    namespace text = ostrel::platform::text;
    std::string out;
    // A blank is only noted here and written once another letter or digit follows. For "  a, b "
    // the leading blanks find the result empty and write nothing, comma and blank together give
    // one blank before "b", and the last blank is never written: "a b".
    bool pendingBlank = false;
    for (char32_t c : text::codePoints(text::lowercased(input))) {
        if (c == U' ' || !text::isAlphanumeric(c)) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && !out.empty()) out.push_back(' ');
        pendingBlank = false;
        out += text::fromCodePoint(c);
    }
    return out;
}

TEST(TextNormalize, ASCIIWordsAreTheCodePointPassesWords) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261217);
    // Every ASCII byte, NUL and controls included, and now and then a
    // letter beyond ASCII that sends the whole text down the code-point pass.
    const std::vector<std::string> extra = {"\xc3\x84", "\xc3\x9f", "\xe2\x80\x94", "\xc4\xb0", "\xff"};
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        // Lengths run from 0 to 39, so empty texts occur. With one character in fifty taken from
        // the extra list, about seven texts in ten stay plain ASCII and both passes get real use.
        // The list also holds "\xff", which no valid UTF-8 contains, so the passes must agree on
        // malformed text as well.
        for (size_t i = 0, n = random() % 40; i < n; ++i) {
            if (random() % 50 == 0)
                input += extra[random() % extra.size()];
            else
                input.push_back(static_cast<char>(random() % 128));
        }
        // PrintToString escapes NUL and control bytes, which would make the failing text
        // unreadable if printed raw.
        ASSERT_EQ(words(input), wordsByCodePoints(input)) << ::testing::PrintToString(input);
    }
}

// An identifier is "t", the position counted from 1 and padded to three digits, "-", and the first
// six hex digits of the SHA-256 of the normalised words. "Abc!" and " ABC " both become "abc",
// hence the same "ba7816".
TEST(TranscriptTurnID, FormsOfIdentifiers) {
    EXPECT_EQ(TranscriptTurnID::hash("Abc!"), "ba7816");
    EXPECT_EQ(TranscriptTurnID::make(0, "Abc!"), "t001-ba7816");
    EXPECT_EQ(TranscriptTurnID::hash(" ABC "), "ba7816");
    EXPECT_EQ(TranscriptTurnID::hash("!!!"), TranscriptTurnID::hash(""));
    EXPECT_EQ(TranscriptTurnID::hash(""), "e3b0c4");
    EXPECT_EQ(TranscriptTurnID::make(9, "Abc"), "t010-ba7816");
    EXPECT_EQ(TranscriptTurnID::make(998, "Abc"), "t999-ba7816");
    // Three digits are a minimum. Index 999 gives four, so the hash does not begin at a fixed
    // place in the text.
    EXPECT_EQ(TranscriptTurnID::make(999, "Abc"), "t1000-ba7816");

    std::vector<Turn> turns = {Turn{"Ana", "abc"}, Turn{"Ben", "ABC."}, Turn{"Ana", "other"}};
    std::vector<std::string> ids = TranscriptTurnID::ids(turns);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], "t001-ba7816");
    EXPECT_EQ(ids[1], "t002-ba7816"); // speakers do not enter the hash
    EXPECT_EQ(ids[2], TranscriptTurnID::make(2, "other"));
}

// The number needs at least three characters, and a single plus sign counts as one: "t+01" passes,
// "t01" does not. Zero is refused because positions start at 1, and so is a number too large to
// hold. The hash must be exactly six lower-case hex digits. Parsed keeps the position counted from
// 1, while Match counts from 0.
TEST(TranscriptTurnID, Parse) {
    using Parsed = TranscriptTurnID::Parsed;
    struct Case {
        const char* id;
        std::optional<Parsed> expected;
    };
    const Case cases[] = {
        {"t001-ba7816", Parsed{1, "ba7816"}},
        {"t010-000fff", Parsed{10, "000fff"}},
        {"t1000-ba7816", Parsed{1000, "ba7816"}},
        {"t0001-ba7816", Parsed{1, "ba7816"}},
        {"t+01-ba7816", Parsed{1, "ba7816"}},
        {"t++01-ba7816", std::nullopt},
        {"t01-ba7816", std::nullopt},
        {"t1-ba7816", std::nullopt},
        {"t000-ba7816", std::nullopt},
        {"t-01-ba7816", std::nullopt},
        {"T001-ba7816", std::nullopt},
        {"t001-BA7816", std::nullopt},
        {"t001-ba781", std::nullopt},
        {"t001-ba78160", std::nullopt},
        {"t001-ba781g", std::nullopt},
        {"t001ba7816", std::nullopt},
        {"t0 1-ba7816", std::nullopt},
        {"t99999999999999999999-ba7816", std::nullopt},
        {"t001-ba-816", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TranscriptTurnID::parse(c.id), c.expected) << c.id;
}

// locate() first looks at the stored position, and the same hash there is exact. Otherwise the
// nearest turn with that hash is moved. Without one, the result is stale if the position still
// exists and missing if it does not.
TEST(TranscriptTurnID, LocateAfterEdits) {
    // This id points at index 1, so turns 0 and 2 are equally far from it in the tie case.
    const std::string budget = TranscriptTurnID::make(1, "Budget is tight.");
    struct Case {
        const char* name;
        std::vector<std::string> now;
        std::string id;
        Match expected;
    };
    // In "the nearer one wins" the id stands for index 2 and the twins sit at 0 and 3, at
    // distances 2 and 1, so 3 is chosen. A position past the end does not mean missing at once:
    // index 4 in a list of one still finds its text at 0.
    const Case cases[] = {
        {"in place", {"Hello there.", "Budget is tight.", "Let's ship Friday."}, budget, Match::exact(1)},
        {"only punctuation, case and spacing changed",
         {"Hello there.", "  BUDGET, is tight!! ", "x"},
         budget,
         Match::exact(1)},
        {"a turn inserted before it", {"Hi.", "Hello there.", "x", "Budget is tight."}, budget, Match::moved(3)},
        {"equal distance before and after: the earlier wins",
         {"Budget is tight.", "changed", "Budget is tight."},
         budget,
         Match::moved(0)},
        {"the nearer one wins",
         {"Budget is tight.", "changed", "z", "Budget is tight."},
         TranscriptTurnID::make(2, "Budget is tight."),
         Match::moved(3)},
        {"reworded in place", {"Hello there.", "Money is tight.", "Let's ship Friday."}, budget, Match::stale(1)},
        {"transcript became shorter", {"Hello there."}, budget, Match::missing()},
        {"moved beyond a shorter list",
         {"Budget is tight."},
         TranscriptTurnID::make(4, "Budget is tight."),
         Match::moved(0)},
        {"no turns", {}, budget, Match::missing()},
        {"unparseable id", {"Hello there.", "Budget is tight."}, "T002-000000", Match::missing()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranscriptTurnID::locate(c.id, turnsOf(c.now)), c.expected) << c.name;
    }
}

TEST(TranscriptTurnID, TwinTurnsHaveTheSameHashButEachIdFindsItself) {
    std::vector<Turn> turns = turnsOf({"Okay.", "Sure", "okay"});
    std::vector<std::string> ids = TranscriptTurnID::ids(turns);
    EXPECT_NE(ids[0], ids[2]);
    // Five characters cover "t001-", which holds for positions up to 999.
    EXPECT_EQ(ids[0].substr(5), ids[2].substr(5));
    EXPECT_EQ(TranscriptTurnID::locate(ids[0], turns), Match::exact(0));
    // Looking at the stored position before searching is what keeps twins apart. A search from the
    // start would give turn 0 for both ids.
    EXPECT_EQ(TranscriptTurnID::locate(ids[2], turns), Match::exact(2));
}

TEST(TranscriptTurnID, WorkedExample) {
    // A stored id keeps working across a re-transcription that adds a turn
    // at the start and rewords another.
    std::vector<Turn> before = turnsOf({"Abc!", "We agreed on the budget.", "Thanks, all."});
    std::vector<std::string> ids = TranscriptTurnID::ids(before);
    EXPECT_EQ(ids[0], "t001-ba7816");
    std::vector<Turn> after = turnsOf({"(joins late)", "abc", "We agreed on a smaller budget.", "Thanks all"});
    EXPECT_EQ(TranscriptTurnID::locate(ids[0], after), Match::moved(1));
    // Position 1 now holds "abc". A stale result names the old position, not the place of the
    // reworded sentence, which is at 2.
    EXPECT_EQ(TranscriptTurnID::locate(ids[1], after), Match::stale(1));
    EXPECT_EQ(TranscriptTurnID::locate(ids[2], after), Match::moved(3));
}

// Hashes made once give what hashing every turn on each call gives, ties,
// twins, stale and missing ids included.
TEST(TranscriptTurnID, LocateThroughHashesMadeOnceMatchesLocate) {
    std::mt19937 random(20261217);
    // pick(n) gives 0 to n - 1 and needs n of at least 1, since n - 1 would wrap around for zero.
    const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    size_t moved = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> texts;
        for (size_t i = 0, n = pick(30); i < n; ++i) texts.push_back("line " + std::to_string(pick(6)));
        const std::vector<Turn> turns = turnsOf(texts);
        const std::vector<std::string_view> views(texts.begin(), texts.end());
        const TranscriptTurnID::Hashes hashes = TranscriptTurnID::Hashes::of(views);
        for (int lookup = 0; lookup < 20; ++lookup) {
            // One lookup in ten uses an id with too few digits to parse. Adding 4 to the size
            // gives positions past the end and keeps pick() valid when there are no turns.
            const std::string id =
                pick(10) == 0 ? "t01-abcdef"
                              : TranscriptTurnID::make(pick(texts.size() + 4), "line " + std::to_string(pick(8)));
            const Match expected = TranscriptTurnID::locate(id, turns);
            ASSERT_EQ(TranscriptTurnID::locate(id, hashes), expected) << id << " in " << texts.size() << " turns";
            if (expected.kind == Match::Kind::moved) ++moved;
        }
    }
    // Guards against a test that passes without searching: of the 40000 lookups, more than 1000
    // must have ended in a moved turn.
    EXPECT_GT(moved, 1000u);
}

} // namespace
